#pragma once

// When the standalone app saves its session as the musician works: a few seconds after a change, once the
// session has held still, and at least every ten seconds while it keeps changing. Message thread.

#include "plugin/SeqProcessor.h"

#include <memory>

namespace tess
{

class SessionWatch
{
public:
    static constexpr juce::uint32 kQuietMs = 2000; // a change is saved once the session held still this long
    static constexpr juce::uint32 kLongestMs =
        10000; // and never waits longer than this after the first change

    /** Watches proc, taking the session as it is now as the saved one. */
    explicit SessionWatch(TessarineProcessor& proc);
    ~SessionWatch();

    /** Looks at the session (the project, every parameter, the solo mask and the scene playing) at time
        nowMs; true when it should be saved now. */
    bool due(juce::uint32 nowMs);

    /** The session as it was last looked at is the one saved. */
    void saved();

private:
    juce::uint64 fingerprint();

    TessarineProcessor& proc;
    std::unique_ptr<Project> copy; // reused: a look copies the project and allocates nothing
    juce::uint64 savedPrint = 0, lastPrint = 0;
    juce::uint32 changedAt = 0, firstChangeAt = 0;
    bool pending = false;
};

} // namespace tess
