#pragma once

// Files written so that a reader never sees half of one: each output goes to a temporary file beside
// its target and is renamed over it only once it is complete, so the target holds either what it held
// before or the whole new file. Message thread or a tool's main thread.

#include <juce_core/juce_core.h>

#include <memory>

namespace kv
{

/** One output file. A link is followed to the file it names; a character device (/dev/null) is written
    directly and never replaced; anything else that is not a regular file is refused. Destroyed before
    commit() succeeds, it removes what it wrote and leaves the target as it was. */
class OutputFile
{
public:
    explicit OutputFile(const juce::File& target);
    ~OutputFile();

    /** Empty while the output can be written, else why not ("it is a folder", "No space left on device"). */
    const juce::String& error() const { return problem; }

    /** The file the target names once links are followed. */
    const juce::File& target() const { return resolved; }

    bool isDevice() const { return device; }

    /** True when both outputs would write the same file. */
    bool sameFileAs(const OutputFile& other) const;

    /** A stream on the temporary file (or on the device), or null after an error. */
    std::unique_ptr<juce::FileOutputStream> openStream();

    /** Marks the output failed, so commit() refuses it. */
    void fail(const juce::String& why);

    /** Syncs the temporary file to disk and renames it over the target; false (with error()) when any
        write failed or the rename did. A device only reports what its writes did. */
    bool commit();

private:
    juce::File resolved, temporary;
    juce::String problem;
    bool device = false, committed = false;
    int cleanupSlot = -1;

    void removeTemporary();
    JUCE_DECLARE_NON_COPYABLE(OutputFile)
};

/** Writes bytes to file through an OutputFile: empty when the whole file is in place, else why not. */
juce::String writeFile(const juce::File& file, const void* data, size_t size);

/** Reads a whole file of at most limit bytes; false (with out empty) when it cannot be read or is larger,
    after reading no more than limit + 1 bytes (a device such as /dev/zero never ends). */
bool readFile(const juce::File& file, size_t limit, juce::MemoryBlock& out);

/** A scratch file in the temporary folder ($TMPDIR or /tmp), removed when destroyed or when the process
    ends on a signal (see removeTemporariesOnSignal). */
class ScratchFile
{
public:
    explicit ScratchFile(const juce::String& suffix);
    ~ScratchFile();
    const juce::File& getFile() const { return file; }

private:
    juce::File file;
    int cleanupSlot = -1;
    JUCE_DECLARE_NON_COPYABLE(ScratchFile)
};

/** For a command-line program: on SIGINT or SIGTERM, removes every temporary file an OutputFile or a
    ScratchFile still holds, writes "<program>: stopped by a signal; nothing was written" to standard
    error, and ends as the signal would have ended it. */
void removeTemporariesOnSignal(const char* program);

/** Holds SIGINT and SIGTERM back while it lives, so a group of commits is never cut in the middle. */
class SignalsHeld
{
public:
    SignalsHeld();
    ~SignalsHeld();

private:
    unsigned long long saved[16]; // the signal mask before (a sigset_t fits)
};

} // namespace kv
