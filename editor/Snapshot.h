#pragma once

// The editor's snapshot of the model, and its one seam for writing to it. Views paint from the
// pattern copy; every edit goes through write() (or writeProject() / replaceProject()), which
// hold the model lock only for the store itself, so a later undo history can wrap this one place.
// Message thread only.

#include "plugin/SeqProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessui
{

struct Ctx
{
    TessarineProcessor* proc = nullptr;
    tess::Pattern pat;
    int lane = 0;
    int displaySteps = 16;
    juce::String status;
    int statusTime = 0;
    std::unique_ptr<juce::FileChooser> chooser;

    /** Copies the current pattern under the model lock and sets displaySteps from its longest track. */
    void pull();

    /** Shows a short message in the help line for 3.5 seconds. */
    void post(const juce::String& text);

    /** Applies an edit to the live current pattern under the model lock, then to the copy. */
    template <typename Edit> void write(Edit&& edit)
    {
        {
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            edit(proc->project->current);
        }
        edit(pat);
    }

    /** Applies an edit to the whole live project under the model lock (scenes, custom scale). */
    template <typename Edit> void writeProject(Edit&& edit)
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        edit(*proc->project);
    }

    /** Reads from the live project under the model lock. */
    template <typename Read> auto read(Read&& r) const
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        return r(static_cast<const tess::Project&>(*proc->project));
    }

    /** Replaces the whole project with one built aside, in one copy under the lock. */
    void replaceProject(const tess::Project& next);

    /** The selected track, clamped to 0..15. */
    int selected() const;
};

/** 16, 32 or 64: the step columns that show every track's length. */
int displayStepsFor(const tess::Pattern& p);

} // namespace tessui
