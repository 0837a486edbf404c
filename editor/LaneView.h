#pragma once

// The lane editor: the selected track's shown lane as one bar per step, drawn with the mouse.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class LaneView : public juce::Component
{
public:
    explicit LaneView(Ctx* context) : ctx(context) {}

    struct Range
    {
        int lo, hi;
    };
    /** The values lane 0..5 (VELOCITY, LENGTH, SHIFT, PITCH, REPEATS, CHANCE) takes. */
    static Range range(int lane);
    /** The lane's value of a step, and the step with a value written into that lane. */
    static int value(const tess::Step& s, int lane);
    static void setValue(tess::Step& s, int lane, int v);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** The column of a shown step, and a repaint of only that column. */
    juce::Rectangle<int> column(int step) const;
    void repaintStep(int step);

    Ctx* ctx;

private:
    float yOf(int v, Range r) const;
};

} // namespace tessui
