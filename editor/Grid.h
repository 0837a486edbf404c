#pragma once

// The step grid: 16 rows of 16, 32 or 64 step cells, painted by this one component.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class Batch;

class Grid : public juce::Component
{
public:
    explicit Grid(Ctx* context) : ctx(context) {}

    /** The step under (x, y): its row and column, or false when no step of a track is there. */
    bool stepAt(juce::Point<int> at, int& row, int& column) const;

    /** The rectangle of step cell (row, column) at the shown column count. */
    juce::Rectangle<float> cell(int row, int column) const;
    /** Repaints one step cell (nothing for a column that is not shown, such as -1 when stopped). */
    void repaintStep(int row, int column);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int pos[tess::kTracks] = {};
    Ctx* ctx;
    int dragRow = -1;
    int paintOn = 1;

private:
    void paintStep(int row, int column);
    void paintRow(Batch& cells, Batch& marks, int row) const;
};

} // namespace tessui
