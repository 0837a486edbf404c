#pragma once

// The lane editor: the selected track's shown lane as one bar per step, drawn with the mouse. On the
// CONDITION lane a bar's height is the condition's place in the list, a drag draws through the list, a
// click offers the list as a menu and a double-click takes a typed condition. Message thread only.

#include "editor/Snapshot.h"
#include "editor/TypeIn.h"

namespace tessui
{

class LaneView : public juce::Component, private juce::Timer
{
public:
    explicit LaneView(Ctx* context) : ctx(context) {}

    struct Range
    {
        int lo, hi;
    };
    static constexpr int kConditionLane = 6;

    /** The values lane 0..6 (VELOCITY, LENGTH, SHIFT, PITCH, REPEATS, CHANCE, CONDITION) takes. */
    static Range range(int lane);
    /** The lane's value of a step, and the step with a value written into that lane. */
    static int value(const tess::Step& s, int lane);
    static void setValue(tess::Step& s, int lane, int v);
    /** A lane's value as the status line says it: "64", "-10%", "3:4". */
    static juce::String valueText(int lane, int v);
    /** The lane shown, clamped to the lanes there are. */
    static int clampedLane(int lane);

    /** The conditions as a menu (item id = condition + 1), the step's own ticked. */
    static juce::PopupMenu conditionMenu(int current);

    /** Writes a condition into step `step` of the selected track, as its own undo step. */
    void setCondition(int step, int condition);
    /** Opens the field over a step's column that takes a typed condition. */
    void typeCondition(int step);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** The column of a shown step, and a repaint of only that column. */
    juce::Rectangle<int> column(int step) const;
    void repaintStep(int step);

    Ctx* ctx;

private:
    float yOf(int v, Range r) const;
    /** The shown step under x, or -1. */
    int stepAt(int x) const;
    void draw(const juce::MouseEvent& e);
    void openMenu(int step);
    void timerCallback() override;
    int pressStep = -1; // the CONDITION lane's step under a press that has not moved yet
    int menuStep = -1;  // the step whose list opens when no double-click comes
    TypeInSlot typing;
};

} // namespace tessui
