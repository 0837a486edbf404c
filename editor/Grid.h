#pragma once

// The step grid: 16 rows of the shown page's 16 or 32 steps (or all 64), painted by this one component.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class Batch;

class Grid : public juce::Component
{
public:
    static constexpr int kRowHeight = 28;

    explicit Grid(Ctx* context) : ctx(context) {}

    /** The step under (x, y): its row and its step in the pattern, or false when no step of a track is
        there. */
    bool stepAt(juce::Point<int> at, int& row, int& step) const;

    /** The rectangle of column (row, column) of the shown page. */
    juce::Rectangle<float> cell(int row, int column) const;
    /** Repaints one step's cell (nothing for a step that is not shown, such as -1 when stopped). */
    void repaintStep(int row, int step);
    /** Repaints a row (nothing for a row that does not exist). */
    void repaintRow(int row);
    /** Repaints the cells of a cursor and its selected block. */
    void repaintCursor(const Cursor& c);
    /** The outline around the shown part of a block of steps (empty when none of it is shown). */
    juce::Rectangle<float> blockArea(juce::Rectangle<int> block) const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int pos[tess::kTracks] = {};
    Ctx* ctx;
    int dragRow = -1;
    int paintOn = 1;

private:
    void paintStep(int row, int step);
    void paintRow(Batch& cells, Batch& marks, int row) const;
    void paintCursor(juce::Graphics& g) const;
    void placeCursor(int row, int step, bool extend);
};

} // namespace tessui
