#pragma once

// A known pattern for the view tests: every track 16 steps long with every step off, track 1
// selected, and the editor's snapshot brought up to date.

#include "EditorRig.h"

#include <cstring>

namespace views
{

struct Fixture : editor_rig::EditorRig
{
    Fixture()
    {
        edit(
            [](tess::Pattern& p)
            {
                for (auto& t : p.tracks)
                {
                    t.len = 16;
                    for (auto& s : t.steps)
                        s = tess::Step();
                }
            });
        proc->engine.selectedTrack = 0;
        tick();
    }

    /** Edits the live pattern behind the editor's back, as the audio side or a host would see it. */
    template <typename Edit> void edit(Edit&& e)
    {
        {
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            e(proc->project->current);
        }
        tick();
    }

    tess::Pattern pattern() { return project().current; }
};

inline bool same(const tess::Pattern& a, const tess::Pattern& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace views
