#pragma once

// The editor's snapshot of the model, and its one seam for writing to it. Views paint from the
// pattern copy; every edit goes through write() (or writeProject() / replaceProject()), which
// hold the model lock only for the store itself and hand what changed to the undo history.
// Message thread only.

#include "plugin/SeqProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tessui
{

/** The grid's step cursor and the block of steps selected from it (rows and steps, anchor to cursor). */
struct Cursor
{
    int row = 0, step = 0;
    int anchorRow = 0, anchorStep = 0;
    bool shown = false; // the cursor shows once a step was clicked or a cursor key pressed

    /** The selected block: x and width in steps, y and height in rows (one cell without a selection). */
    juce::Rectangle<int> block() const
    {
        return juce::Rectangle<int>::leftTopRightBottom(
            juce::jmin(step, anchorStep), juce::jmin(row, anchorRow), juce::jmax(step, anchorStep) + 1,
            juce::jmax(row, anchorRow) + 1);
    }
    bool selecting() const { return row != anchorRow || step != anchorStep; }
    /** Puts the cursor at a step with no block selected. */
    void place(int r, int s)
    {
        row = anchorRow = r;
        step = anchorStep = s;
        shown = true;
    }
};

struct Ctx
{
    TessarineProcessor* proc = nullptr;
    tess::Pattern pat;
    /** The scene slots' stored flags and the custom scale, copied with the pattern. */
    uint8_t stored[tess::kScenes] = {};
    juce::uint16 customScale = 0;
    int lane = 0;
    /** The step columns the grid and the lane editor show: 16 or 32 on a page, 64 in the overview. */
    int displaySteps = 16;
    /** The first step shown (a multiple of displaySteps), and the steps every track's length spans
        together: 16, 32 or 64. */
    int firstStep = 0;
    int span = 16;
    /** The columns a page holds at most (16, 32, or 64 for all), and whether the page follows the
        selected track's playhead while the pattern runs. */
    int zoom = 16;
    bool follow = true;
    Cursor cursor;
    juce::String status;
    int statusTime = 0;
    std::unique_ptr<juce::FileChooser> chooser;

    /** Copies the current pattern (with the stored flags and custom scale) under the model lock and sets
        the shown steps from its longest track; true when the pattern differs from the copy before. */
    bool pull();

    /** The pages of the shown span, and the one shown now (0-based). */
    int pages() const { return span / displaySteps; }
    int page() const { return firstStep / displaySteps; }
    /** Shows page i (clamped to the pages there are); false when it was shown already. */
    bool showPage(int i);
    /** Shows at most this many columns (16, 32 or 64), keeping the first shown step on the page. */
    void setZoom(int columns);
    /** True when step s of the pattern is shown. */
    bool shows(int s) const { return s >= firstStep && s < firstStep + displaySteps; }

    /** Shows a short message in the help line for 3.5 seconds. */
    void post(const juce::String& text);

    /** Applies an edit to the live current pattern under the model lock, then to the copy; the change
        becomes one undo step named name (with the other writes of the same mouse press). */
    template <typename Edit> void write(Edit&& edit, const juce::String& name = "edit")
    {
        tess::Pattern before, after;
        {
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            before = proc->project->current;
            edit(proc->project->current);
            after = proc->project->current;
        }
        edit(pat);
        remember(name, 0, &before, &after, (int)sizeof(tess::Pattern));
    }

    /** Applies an edit to the whole live project under the model lock (scenes, custom scale), as one
        undo step named name. */
    template <typename Edit> void writeProject(Edit&& edit, const juce::String& name = "edit")
    {
        auto& copies = scratch(); // before and after
        {
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            copies[0] = *proc->project;
            edit(*proc->project);
            copies[1] = *proc->project;
        }
        mirror(copies[1]);
        remember(name, 0, &copies[0], &copies[1], tess::kProjectBytes);
    }

    /** Applies an edit to the live scene chain under the model lock, as an undo step named name (with
        the other writes of the same mouse press). */
    template <typename Edit> void writeChain(Edit&& edit, const juce::String& name = "chain")
    {
        tess::Chain before, after;
        {
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            before = proc->chain;
            edit(proc->chain);
            after = proc->chain;
        }
        rememberChain(name, before, after);
    }

    /** The live scene chain, copied under the model lock. */
    tess::Chain chain() const;

    /** Reads from the live project under the model lock. */
    template <typename Read> auto read(Read&& r) const
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        return r(static_cast<const tess::Project&>(*proc->project));
    }

    /** Loads a saved session (the library's, a file's) as one undo step of its project, solo mask and
       outputs, with the host parameters as a host's load sets them and the instance's setup kept; false, with
        nothing changed, when the bytes hold no session. */
    bool loadSession(const juce::MemoryBlock& state, const juce::String& name);

    /** Replaces the whole project with one built aside, in one copy under the lock, as one undo step. */
    void replaceProject(const tess::Project& next, const juce::String& name = "new session");

    /** Sets the solo mask (one bit per track), as an undo step named name. */
    void setSolo(int mask, const juce::String& name = "solo");

    /** Puts a track on its own output (own) or on the main one, as an undo step named name. */
    void setOwnOutput(int track, bool own, const juce::String& name = "output");

    /** Undoes or redoes the last step, posting what it was; false when there was none. */
    bool undo();
    bool redo();

    /** A recording take as one undo step: begin when REC goes on, end when it goes off. settle() ends
        it by itself when REC is seen off or the transport stops after running. */
    void beginTake();
    void endTake();

    /** Runs on every refresh: a released mouse button ends its step, and a finished take is closed. */
    void settle();

    /** The selected track, clamped to 0..15. */
    int selected() const;

    /** True while audio blocks come (one seen within the last half second): false in the standalone
        app without an audio device, or in a host that has stopped processing. */
    bool audioRunning() const;

    /** Switches to a stored scene at once, as the audio thread does while stopped (no undo step, as
        a switch on the bar has none). */
    void switchScene(int slot);

private:
    /** The copies of what views and widgets show, from a project just written. */
    void mirror(const tess::Project& p);
    void remember(const juce::String& name, int offset, const void* before, const void* after, int size);
    void rememberChain(const juce::String& name, const tess::Chain& before, const tess::Chain& after);
    std::array<tess::Project, 2>& scratch();
    std::unique_ptr<std::array<tess::Project, 2>> scratchProjects;
    bool takeRan = false;
    juce::uint32 blocksSeen = 0;
    juce::uint32 blocksSeenAt = 0; // the millisecond counter when blocksSeen last changed, 0 for never
};

/** Held while a wheel event edits: wheel events less than 400 ms apart are one gesture, so a turn of
    the wheel is one undo step. */
class WheelTurn
{
public:
    WheelTurn();
    ~WheelTurn();
    /** True while the last turn's gesture may still go on. */
    static bool recent();
};

/** 16, 32 or 64: the step columns that show every track's length. */
int displayStepsFor(const tess::Pattern& p);

} // namespace tessui
