/*
 * Paints the step cells and turns mouse strokes into step edits. A press flips the step under it,
 * and paintOn keeps the new state so that a drag gives it to the other steps it crosses in that
 * row. Hit testing and cell layout both assume rows 30 pixels high and displaySteps columns across
 * the width, so they have to change together.
 */
#include "editor/Grid.h"
#include "editor/Batch.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

namespace tessui
{

bool Grid::stepAt(juce::Point<int> at, int& row, int& column) const
{
    // Both divisions truncate toward zero, so a little past the top or left edge still hits row or column 0.
    row = at.y / 30;
    if (row < 0 || row >= tess::kTracks)
        return false;
    // With 16 columns, a width of 640 and x = 100, this is 1600 / 640 = column 2. The jmax avoids
    // dividing by a zero width.
    column = ctx->displaySteps * at.x / juce::jmax(1, getWidth());
    return column >= 0 && column < tess::trackLen(ctx->pat.tracks[row]);
}

juce::Rectangle<float> Grid::cell(int row, int column) const
{
    // At width 640 with 16 columns, w is 40, so row 1, column 2 covers x 81 to 119 and y 32 to 58.
    const float w = (float)getWidth() / (float)ctx->displaySteps;
    return {(float)column * w + 1.0f, 30.0f * (float)row + 2.0f, w - 2.0f, 26.0f};
}

void Grid::repaintStep(int row, int column)
{
    if (row >= 0 && row < tess::kTracks && column >= 0 && column < ctx->displaySteps)
        repaint(cell(row, column).expanded(1.0f).getSmallestIntegerContainer());
}

void Grid::paintStep(int row, int column)
{
    // A local copy, so the lambda captures the value itself instead of reading paintOn through
    // this.
    const auto on = (uint8_t)paintOn;
    ctx->write([=](tess::Pattern& p) { p.tracks[row].steps[column].on = on; }, "paint steps");
    repaint();
}

void Grid::mouseDown(const juce::MouseEvent& e)
{
    int row = 0, column = 0;
    if (!stepAt(e.getPosition(), row, column))
    {
        // Makes the drag events of this press do nothing.
        dragRow = -1;
        return;
    }
    ctx->proc->engine.selectedTrack.store(row);
    dragRow = row;
    paintOn = ctx->pat.tracks[row].steps[column].on ? 0 : 1;
    paintStep(row, column);
}

void Grid::mouseDrag(const juce::MouseEvent& e)
{
    int row = 0, column = 0;
    if (dragRow < 0 || !stepAt(e.getPosition(), row, column) || row != dragRow)
        return;
    if (ctx->pat.tracks[row].steps[column].on != paintOn)
        paintStep(row, column);
}

void Grid::paintRow(Batch& cells, Batch& marks, int r) const
{
    const auto& track = ctx->pat.tracks[r];
    const int n = ctx->displaySteps, len = tess::trackLen(track);
    const float w = (float)getWidth() / (float)n;
    const auto trackColour = track.key ? Col::amber : Col::orange;
    const auto ink = alpha(juce::Colours::black, 0xBF);
    const auto font = fnt(9.5f, true);

    // The chance outline is the same shape in every cell: stroke it once.
    juce::Path outline, chanceRing;
    // The ring sits 2.5 pixels inside a cell of w - 2 by 26, which leaves w - 7 by 21.
    outline.addRoundedRectangle(0.0f, 0.0f, juce::jmax(0.0f, w - 7.0f), 21.0f, 2.0f);
    juce::PathStrokeType(1.2f).createStrokedPath(chanceRing, outline);

    for (int i = 0; i < n; ++i)
    {
        const auto area = cell(r, i);
        const float x = area.getX(), y = area.getY();
        if (!cells.visible(area))
            continue;
        // Steps past the track's length are shown as unavailable, and stepAt() refuses them too.
        if (i >= len)
        {
            cells.roundedRect(Col::off, area, 2.0f);
            continue;
        }
        const auto& s = track.steps[i];
        auto c = (i & 4) == 0 ? Col::cellBeat : Col::cell;
        // Velocity sets the tint: 127 gives the full track colour, 64 about 0.65 of it, and 0
        // still 0.3, so a quiet step differs from an off one.
        if (s.on)
            c = Col::cell.interpolatedWith(trackColour,
                                           0.3f + 0.7f * (float)juce::jmin(127, (int)s.vel) / 127.0f);
        if (i == pos[r])
            c = c.interpolatedWith(Col::text, s.on ? 0.45f : 0.2f);
        cells.roundedRect(c, area, 2.5f);
        if (!s.on)
            continue;

        if (tess::stepReps(s) >= 2)
            for (int j = 0; j < tess::stepReps(s); ++j)
                marks.rect(ink, {x + 2.0f + 3.0f * (float)j, y + 21.0f, 2.0f, 3.0f});
        if (s.chance <= 99)
            marks.path(ink, chanceRing, {x + 2.5f, y + 2.5f});
        // Narrow cells skip the number: with 64 columns it needs a grid wider than 1280 pixels.
        if (s.pitch != 0 && w > 20.0f)
            marks.text(ink, font, juce::String((int)s.pitch),
                       {x + 1.0f, y + 1.0f, juce::jmax(0.0f, w - 4.0f), 24.0f},
                       juce::Justification::centredTop);
    }
}

void Grid::paint(juce::Graphics& g)
{
    ++paintCount();
    const int sel = ctx->selected();
    // Drawn straight to g ahead of the batches, so the selected row's band lies under its cells.
    g.setColour(alpha(Col::panelHi, 0xB2));
    g.fillRect(0.0f, 30.0f * (float)sel, (float)getWidth(), 30.0f);

    // Cells first, then the marks on them, each colour in one fill.
    Batch cells(g), marks(g);
    for (int r = 0; r < tess::kTracks; ++r)
        paintRow(cells, marks, r);
    cells.draw(g);
    marks.draw(g);
}

} // namespace tessui
