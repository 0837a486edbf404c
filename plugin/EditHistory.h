#pragma once

// The editor's undo history of one instance: each step keeps only the byte ranges of the project
// that it changed, before and after, so a step that paints twelve cells costs a few dozen bytes and
// even a whole new session stays far below two projects. Owned by the processor so it outlives the
// editor; cleared when a session is loaded.
//
// Message thread only. Undo and redo write the live project under the model lock, as any other edit
// does; the audio thread never touches the history.

#include "plugin/Chain.h"
#include "plugin/SeqModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <bitset>
#include <deque>
#include <memory>
#include <vector>

namespace tess
{

class EditHistory
{
public:
    static constexpr int kMaxSteps = 256;
    // The steps' own storage, per instance: room for 200 steps even when each rewrites the whole
    // project (about 150 KB each); ordinary steps cost tens of bytes to a few KB.
    static constexpr size_t kMaxBytes = (size_t)32 << 20;

    /** liveChain: the chain that undo and redo write back (under the lock they are given), if any;
        liveOutputs: the mask of tracks on their own outputs that they write back, if any. */
    explicit EditHistory(Chain* liveChain = nullptr, std::atomic<int>* liveOutputs = nullptr);

    /** One write to bytes [offset, offset + size) of the project, with their contents before and after.
        press is 0 for a write of its own; writes with the same nonzero press (one mouse press) join one
        step, and while a take is open every write joins the take. */
    void record(const juce::String& name, int offset, const void* before, const void* after, int size,
                juce::int64 press);

    /** A change of the solo mask (kept beside the project in the session), joined as record() joins. */
    void recordSolo(const juce::String& name, int before, int after, juce::int64 press);

    /** A change of the tracks on their own outputs (a mask kept beside the project in the session),
        joined as record() joins. */
    void recordOutputs(const juce::String& name, int before, int after, juce::int64 press);

    /** A change of the scene chain (kept beside the project in the session), joined as record() joins. */
    void recordChain(const juce::String& name, const Chain& before, const Chain& after, juce::int64 press);

    /** Ends the open step of a mouse press, if any (a take stays open). */
    void closePress();

    /** Opens one step that gathers everything the current pattern gains until endTake (a recording
        take, written by the audio thread); now is the current pattern as it is at the start. */
    void beginTake(const juce::String& name, const Pattern& now);

    /** Closes the take with the current pattern as it is now. Does nothing when no take is open. */
    void endTake(const Pattern& now);

    bool takeOpen() const { return open.take; }

    bool canUndo() const;
    bool canRedo() const;

    /** Writes the bytes of the last step back as they were, under lock (and the solo mask), and returns
        the step's name (empty when there is nothing to undo). An open take must be ended first. */
    juce::String undo(Project& live, juce::SpinLock& lock, std::atomic<int>& solo);

    /** Writes the bytes of the last undone step as they were after it, under lock; returns its name. */
    juce::String redo(Project& live, juce::SpinLock& lock, std::atomic<int>& solo);

    /** Forgets every step (a loaded session). */
    void clear();

    int undoSteps() const { return (int)done.size(); }
    int redoSteps() const { return (int)undone.size(); }

    /** The memory the history holds now: the steps and the open step's fixed buffers. */
    size_t bytesHeld() const;

private:
    struct Range
    {
        int offset, size;
    };
    /** A mask kept beside the project, before and after a step (-1 while the step leaves it alone). */
    struct MaskChange
    {
        int before = -1, after = -1;
        bool changed() const { return before >= 0 && before != after; }
    };
    struct Step
    {
        juce::String name;
        std::vector<Range> ranges;
        std::vector<juce::uint8> bytes; // before, then after, of each range in turn
        MaskChange solo, outputs;
        std::vector<Chain> chains; // the chain before and after, when the step changed it
        size_t cost() const;
    };
    struct Open
    {
        bool active = false, take = false, changed = false;
        juce::int64 press = 0;
        juce::String name;
        int lo = kProjectBytes, hi = 0; // extent of the dirty bytes
        MaskChange solo, outputs;       // first before, last after
        bool chainSet = false;
        Chain chainFirst, chainLast;
    };

    void join(const juce::String& name, juce::int64 press);
    void recordMask(MaskChange Open::*mask, const juce::String& name, int before, int after,
                    juce::int64 press);
    void start(const juce::String& name, juce::int64 press, bool take);
    void commit();
    void apply(const Step& s, bool after, Project& live, juce::SpinLock& lock, std::atomic<int>& solo) const;
    void trim();

    Chain* chain = nullptr;
    std::atomic<int>* outputs = nullptr;
    Open open;
    std::unique_ptr<Project> base, latest; // per byte of the open step: first before, last after
    std::bitset<(size_t)kProjectBytes> dirty;
    std::deque<Step> done, undone;
    size_t held = 0; // cost of done and undone
};

} // namespace tess
