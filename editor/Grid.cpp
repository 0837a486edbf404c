#include "editor/Grid.h"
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
    column = ctx->displaySteps * at.x / juce::jmax(1, getWidth());
    return column >= 0 && column < tess::trackLen(ctx->pat.tracks[row]);
}

void Grid::paintStep(int row, int column)
{
    const auto on = (uint8_t)paintOn;
    ctx->write([=](tess::Pattern& p) { p.tracks[row].steps[column].on = on; });
    repaint();
}

void Grid::mouseDown(const juce::MouseEvent& e)
{
    int row = 0, column = 0;
    if (!stepAt(e.getPosition(), row, column))
    {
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

void Grid::paintRow(juce::Graphics& g, int r, int sel) const
{
    const auto& track = ctx->pat.tracks[r];
    const int n = ctx->displaySteps, len = tess::trackLen(track);
    const float w = (float)getWidth() / (float)n;
    const float y = 30.0f * (float)r + 2.0f;
    const auto trackColour = track.key ? Col::amber : Col::orange;
    if (r == sel)
    {
        g.setColour(alpha(Col::panelHi, 0xB2));
        g.fillRect(0.0f, 30.0f * (float)r, (float)getWidth(), 30.0f);
    }
    for (int i = 0; i < n; ++i)
    {
        const float x = (float)i * w + 1.0f;
        if (i >= len)
        {
            g.setColour(Col::off);
            g.fillRoundedRectangle(x, y, w - 2.0f, 26.0f, 2.0f);
            continue;
        }
        const auto& s = track.steps[i];
        auto c = (i & 4) == 0 ? Col::cellBeat : Col::cell;
        if (s.on)
            c = Col::cell.interpolatedWith(trackColour,
                                           0.3f + 0.7f * (float)juce::jmin(127, (int)s.vel) / 127.0f);
        if (i == pos[r])
            c = c.interpolatedWith(Col::text, s.on ? 0.45f : 0.2f);
        g.setColour(c);
        g.fillRoundedRectangle(x, y, w - 2.0f, 26.0f, 2.5f);
        if (!s.on)
            continue;

        g.setColour(alpha(juce::Colours::black, 0xBF));
        if (tess::stepReps(s) >= 2)
            for (int j = 0; j < tess::stepReps(s); ++j)
                g.fillRect(x + 2.0f + 3.0f * (float)j, y + 21.0f, 2.0f, 3.0f);
        if (s.chance <= 99)
            g.drawRoundedRectangle(x + 2.5f, y + 2.5f, juce::jmax(0.0f, w - 7.0f), 21.0f, 2.0f, 1.2f);
        if (s.pitch != 0 && w > 20.0f)
            g.drawText(juce::String((int)s.pitch),
                       juce::Rectangle<float>(x + 1.0f, y + 1.0f, juce::jmax(0.0f, w - 4.0f), 24.0f),
                       juce::Justification::centredTop, false);
    }
}

void Grid::paint(juce::Graphics& g)
{
    ++paintCount();
    const int sel = ctx->selected();
    g.setFont(fnt(9.5f, true));
    for (int r = 0; r < tess::kTracks; ++r)
        paintRow(g, r, sel);
}

} // namespace tessui
