#include "editor/Grid.h"
#include "editor/Batch.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

namespace tessui
{

bool Grid::stepAt(juce::Point<int> at, int& row, int& step) const
{
    // Both divisions truncate toward zero, so a little past the top or left edge still hits row or column 0.
    row = at.y / kRowHeight;
    if (row < 0 || row >= tess::kTracks)
        return false;
    const int column = ctx->displaySteps * at.x / juce::jmax(1, getWidth());
    step = ctx->firstStep + column;
    return column >= 0 && column < ctx->displaySteps && step < tess::trackLen(ctx->pat.tracks[row]);
}

juce::Rectangle<float> Grid::cell(int row, int column) const
{
    const float w = (float)getWidth() / (float)ctx->displaySteps;
    return {(float)column * w + 1.0f, (float)(kRowHeight * row) + 2.0f, w - 2.0f, (float)kRowHeight - 4.0f};
}

void Grid::repaintStep(int row, int step)
{
    if (row >= 0 && row < tess::kTracks && ctx->shows(step))
        repaint(cell(row, step - ctx->firstStep).expanded(2.0f).getSmallestIntegerContainer());
}

juce::Rectangle<float> Grid::blockArea(juce::Rectangle<int> block) const
{
    const int first = juce::jmax(block.getX(), ctx->firstStep);
    const int last = juce::jmin(block.getRight(), ctx->firstStep + ctx->displaySteps) - 1;
    if (last < first || block.isEmpty())
        return {};
    return cell(block.getY(), first - ctx->firstStep)
        .getUnion(cell(block.getBottom() - 1, last - ctx->firstStep))
        .expanded(1.0f);
}

void Grid::repaintCursor(const Cursor& c)
{
    if (c.shown)
        repaint(blockArea(c.block()).expanded(2.0f).getSmallestIntegerContainer());
}

void Grid::placeCursor(int row, int step, bool extend)
{
    const auto before = ctx->cursor;
    if (extend && before.shown)
    {
        ctx->cursor.row = row;
        ctx->cursor.step = step;
    }
    else
        ctx->cursor.place(row, step);
    repaintCursor(before);
    repaintCursor(ctx->cursor);
}

void Grid::repaintRow(int row)
{
    if (row >= 0 && row < tess::kTracks)
        repaint(0, kRowHeight * row, getWidth(), kRowHeight);
}

void Grid::paintStep(int row, int step)
{
    const auto on = (uint8_t)paintOn;
    ctx->write([=](tess::Pattern& p) { p.tracks[row].steps[step].on = on; }, "paint steps");
    repaintStep(row, step);
}

void Grid::mouseDown(const juce::MouseEvent& e)
{
    int row = 0, step = 0;
    if (!stepAt(e.getPosition(), row, step))
    {
        dragRow = -1;
        return;
    }
    ctx->proc->engine.selectedTrack.store(row);
    if (e.mods.isShiftDown()) // selects a block from the cursor, switching nothing
    {
        dragRow = -1;
        placeCursor(row, step, true);
        return;
    }
    placeCursor(row, step, false);
    dragRow = row;
    // A right-click (or Ctrl-click) erases, as does the drag it starts.
    const bool erase = e.mods.isPopupMenu() || e.mods.isCtrlDown() || e.mods.isCommandDown();
    paintOn = erase || ctx->pat.tracks[row].steps[step].on ? 0 : 1;
    if (ctx->pat.tracks[row].steps[step].on != paintOn)
        paintStep(row, step);
}

void Grid::mouseDrag(const juce::MouseEvent& e)
{
    int row = 0, step = 0;
    if (dragRow < 0 || !stepAt(e.getPosition(), row, step) || row != dragRow)
        return;
    if (ctx->pat.tracks[row].steps[step].on != paintOn)
        paintStep(row, step);
}

namespace
{
juce::String times()
{
    return juce::String(juce::CharPointer_UTF8("\xc3\x97"));
}

/** What a lit step shows: its colour (velocity, KEY), how much of it chance fills, its repeats, pitch
    and condition as text. */
struct StepMarks
{
    const juce::Font& font;
    Batch& cells;
    Batch& marks;
    const juce::Path& ring; // the chance outline of one cell, at the origin

    void draw(const tess::Step& s, juce::Rectangle<float> area, juce::Colour c, bool wide) const
    {
        const int chance = juce::jlimit(0, 100, (int)s.chance);
        // Chance fills the cell from the bottom: a step that always plays is solid.
        float top = area.getY();
        if (chance < 100)
        {
            // Over the empty cell drawn in the cell batch: every shape of one batch is one colour's fill.
            marks.path(c, ring, area.getPosition());
            const float h = area.getHeight() * (float)chance / 100.0f;
            top = area.getBottom() - h;
            if (h > 0.0f)
                marks.rect(c, area.withTop(top));
        }
        else
            cells.roundedRect(c, area, 2.5f);

        // Two lines clear of the cell's edges: the pitch above, the repeats below.
        const auto upper = area.withTrimmedTop(1.0f).withHeight(12.0f);
        const auto lower = area.withTrimmedTop(area.getHeight() - 13.0f).withHeight(12.0f);
        const auto inkFor = [&](juce::Rectangle<float> r)
        { return top < r.getCentreY() ? inkOn(c) : Col::text; };
        const int reps = tess::stepReps(s);
        if (reps >= 2) // a repeat count reads as "x3"; in the narrow overview the count alone
            marks.text(inkFor(lower), font, (wide ? times() : juce::String()) + juce::String(reps), lower,
                       juce::Justification::centred);
        const auto pitchText = (s.pitch > 0 ? "+" : "") + juce::String((int)s.pitch); // always with its sign
        const int condition = tess::stepCondition(s);
        if (condition == tess::cond::always)
        {
            if (s.pitch != 0 && wide)
                marks.text(inkFor(upper), font, pitchText, upper, juce::Justification::centred);
            return;
        }
        // The condition's short text at the top, beside the pitch where the cell is wide enough for both;
        // in the narrow overview a notch in the corner says the step has one.
        if (!wide)
        {
            juce::Path notch;
            notch.addTriangle(0.0f, 0.0f, 6.0f, 0.0f, 0.0f, 6.0f);
            marks.path(inkFor(upper), notch, area.getPosition());
            return;
        }
        const auto text = tess::Names::get().conditionShort[condition];
        if (s.pitch != 0 && area.getWidth() > 40.0f)
        {
            marks.text(inkFor(upper), font, text, upper.reduced(3.0f, 0.0f),
                       juce::Justification::centredLeft);
            marks.text(inkFor(upper), font, pitchText, upper.reduced(3.0f, 0.0f),
                       juce::Justification::centredRight);
        }
        else
            marks.text(inkFor(upper), font, text, upper, juce::Justification::centred);
    }
};
} // namespace

void Grid::paintRow(Batch& cells, Batch& marks, int r) const
{
    const auto& track = ctx->pat.tracks[r];
    const int n = ctx->displaySteps, first = ctx->firstStep, len = tess::trackLen(track);
    const float w = (float)getWidth() / (float)n;
    const auto font = fnt(kText, true);

    juce::Path outline, ring;
    outline.addRoundedRectangle(0.75f, 0.75f, juce::jmax(0.0f, w - 3.5f), (float)kRowHeight - 5.5f, 2.0f);
    juce::PathStrokeType(1.5f).createStrokedPath(ring, outline);
    const StepMarks lit{font, cells, marks, ring};

    for (int i = 0; i < n; ++i)
    {
        const int step = first + i;
        const auto area = cell(r, i);
        if (!cells.visible(area.expanded(2.0f)))
            continue;
        if (step >= len)
        {
            cells.roundedRect(Col::off, area, 2.0f);
            continue;
        }
        const auto& s = track.steps[step];
        const bool playing = step == pos[r];
        if (!s.on)
        {
            cells.roundedRect(playing           ? Col::playhead
                              : (step & 4) == 0 ? Col::cellBeat
                                                : Col::cell,
                              area, 2.5f);
        }
        else
        {
            const auto c = playing ? Col::flash : Col::step(s.vel, track.key != 0);
            if (s.chance < 100) // the unfilled part is an empty step
                cells.roundedRect((step & 4) == 0 ? Col::cellBeat : Col::cell, area, 2.5f);
            lit.draw(s, area, c, w > 20.0f);
        }
        if (step == len - 1) // where this row's own loop ends
            marks.rect(Col::orangeHi,
                       {area.getRight() - 0.5f, area.getY() - 1.0f, 2.5f, area.getHeight() + 2.0f});
    }
}

void Grid::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    const int sel = ctx->selected();
    g.setColour(alpha(Col::panelHi, 0xB2));
    g.fillRect(0.0f, (float)(kRowHeight * sel), (float)getWidth(), (float)kRowHeight);

    // Cells first, then the marks on them, each colour in one fill.
    Batch cells(g), marks(g);
    for (int r = 0; r < tess::kTracks; ++r)
        paintRow(cells, marks, r);
    cells.draw(g);
    marks.draw(g);
    paintCursor(g);
}

void Grid::paintCursor(juce::Graphics& g) const
{
    const auto& c = ctx->cursor;
    if (!c.shown)
        return;
    if (c.selecting())
    {
        const auto area = blockArea(c.block());
        g.setColour(alpha(Col::text, 0x30));
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(Col::text);
        g.drawRoundedRectangle(area, 3.0f, 1.0f);
    }
    const auto at = blockArea({c.step, c.row, 1, 1});
    if (!at.isEmpty())
    {
        g.setColour(Col::text);
        g.drawRoundedRectangle(at, 3.0f, 2.0f);
    }
}

} // namespace tessui
