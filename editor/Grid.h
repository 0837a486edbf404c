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
};

} // namespace tessui
