#include "editor/Root.h"
#include "editor/StepEdits.h"

// The keys: a step cursor in the grid (arrows, Home and End; with Shift they select a block), Return
// and Delete on the cursor's steps, Alt or Ctrl with up and down on their lane values, Page Up and Down,
// Tab and the digits for the lanes, and Ctrl with Z, Y, C, X, V and A.

namespace tessui
{

void Root::setCursor(int row, int step, bool extend)
{
    const auto before = ctx.cursor;
    auto& c = ctx.cursor;
    c.row = juce::jlimit(0, tess::kTracks - 1, row);
    // A block keeps its width across a shorter row; the cursor alone stays on the row's steps.
    const bool acrossRows = extend && before.shown && c.row != before.row && step == before.step;
    c.step = juce::jlimit(0, acrossRows ? tess::kSteps - 1 : tess::trackLen(ctx.pat.tracks[c.row]) - 1, step);
    if (!extend || !before.shown)
        c.anchorRow = c.row, c.anchorStep = c.step;
    c.shown = true;
    cursorMoved(before);
}

void Root::moveCursor(int rows, int steps, bool extend)
{
    const auto& c = ctx.cursor;
    if (!c.shown) // the first key shows the cursor where the eye is: the selected track, the page's start
        setCursor(ctx.selected(), ctx.firstStep, false);
    else
        setCursor(c.row + rows, c.step + steps, extend);
}

void Root::cursorMoved(const Cursor& before)
{
    const auto& c = ctx.cursor;
    ctx.proc->engine.selectedTrack.store(c.row);
    if (!ctx.shows(c.step))
    {
        // Following the playhead would take the page away from the cursor at once.
        if (ctx.follow && ctx.proc->engine.shownPlaying.load())
            ctx.follow = false;
        showPage(c.step / ctx.displaySteps);
    }
    grid.repaintCursor(before);
    grid.repaintCursor(c);
    refreshViews();
}

namespace
{
int lanes()
{
    return tess::Names::get().lanes.size();
}
} // namespace

void Root::pickLane(int lane)
{
    ctx.lane = (lane + lanes()) % lanes();
    laneView.repaint();
}

bool Root::handleKey(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool shift = mods.isShiftDown(), command = mods.isCommandDown(), alt = mods.isAltDown();
    using K = juce::KeyPress;

    if (command && !alt)
        return clipboardKey(juce::CharacterFunctions::toLowerCase((juce::juce_wchar)code), shift) ||
               ((code == K::upKey || code == K::downKey) && editKey(key));
    if (alt)
        return (code == K::upKey || code == K::downKey) && editKey(key);

    const auto& c = ctx.cursor;
    if (code == K::leftKey || code == K::rightKey)
        moveCursor(0, code == K::leftKey ? -1 : 1, shift);
    else if (code == K::upKey || code == K::downKey)
        moveCursor(code == K::upKey ? -1 : 1, 0, shift);
    else if (code == K::homeKey || code == K::endKey)
        setCursor(c.shown ? c.row : ctx.selected(), code == K::homeKey ? 0 : tess::kSteps - 1, shift);
    else if (code == K::pageUpKey || code == K::pageDownKey)
    {
        ctx.follow = ctx.follow && !ctx.proc->engine.shownPlaying.load();
        showPage(ctx.page() + (code == K::pageUpKey ? -1 : 1));
    }
    else if (code == K::tabKey) // never leaves the editor: the standalone window's buttons take no keys
        pickLane(ctx.lane + (shift ? -1 : 1));
    else if (code == K::escapeKey && c.selecting())
        setCursor(c.row, c.step, false);
    else if (key.getTextCharacter() >= '1' && key.getTextCharacter() < '1' + lanes() && !shift)
        pickLane(key.getTextCharacter() - '1');
    else
        return editKey(key);
    return true;
}

bool Root::editKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    using K = juce::KeyPress;
    const bool value = code == K::upKey || code == K::downKey;
    if (!value && code != K::returnKey && code != K::deleteKey && code != K::backspaceKey)
        return false;
    if (!ctx.cursor.shown)
    {
        moveCursor(0, 0, false); // the first press shows where the keys act
        return true;
    }
    if (value)
    {
        // By lane; PITCH moves by an octave.
        static constexpr int coarse[] = {10, 10, 10, 12, 2, 10, 8};
        const int step = key.getModifiers().isShiftDown() ? coarse[LaneView::clampedLane(ctx.lane)] : 1;
        nudgeSteps(ctx, code == K::upKey ? step : -step);
    }
    else if (code == K::returnKey)
        toggleSteps(ctx);
    else
        clearSteps(ctx);
    grid.repaintCursor(ctx.cursor);
    laneView.repaint();
    return true;
}

bool Root::clipboardKey(int code, bool shift)
{
    const bool block = ctx.cursor.shown && ctx.cursor.selecting();
    if (code == 'z')
        shift ? redo() : undo();
    else if (code == 'y' && !shift)
        redo();
    else if ((code == 'c' || code == 'x') && !shift && (block || code == 'x'))
    {
        if (!ctx.cursor.shown)
            moveCursor(0, 0, false);
        const auto steps = copySteps(ctx);
        juce::SystemClipboard::copyTextToClipboard(tess::stepsToText(steps));
        if (code == 'x')
            clearSteps(ctx);
        ctx.post((code == 'x' ? "Cut " : "Copied ") + juce::String(steps.rows) + " x " +
                 juce::String(steps.steps) + " steps");
        grid.repaintCursor(ctx.cursor);
    }
    else if (code == 'c' && !shift)
        copyTrack();
    else if (code == 'v' && !shift)
    {
        tess::StepBlock steps;
        if (!tess::stepsFromText(juce::SystemClipboard::getTextFromClipboard(), steps))
            pasteTrack();
        else
        {
            if (!ctx.cursor.shown)
                moveCursor(0, 0, false);
            pasteSteps(ctx, steps);
            refreshAll();
        }
    }
    else if (code == 'a' && !shift)
    {
        // The whole row under the cursor (the selected track without one).
        const int row = ctx.cursor.shown ? ctx.cursor.row : ctx.selected();
        setCursor(row, 0, false);
        setCursor(row, tess::kSteps - 1, true);
    }
    else
        return false;
    return true;
}

} // namespace tessui
