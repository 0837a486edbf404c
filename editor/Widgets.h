#pragma once

// The widget kit: a toggle button, a dragged value, a pop-up choice and the scale-note strip.
// A widget keeps no model state: it is given callbacks that read and write the model and it
// re-reads them when the editor's timer calls refresh(), repainting only when what it shows changed.
// Message thread only.

#include "editor/Snapshot.h"
#include "editor/TypeIn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace tessui
{

/** Something the editor's timer brings up to date with the model. */
struct Refreshable
{
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

/** The default sans-serif face at this height, bold or plain (JUCE 7 and 8). */
juce::Font fnt(float height, bool bold);

/** Text heights on the canvas. The window is never narrower than 0.75 of the canvas, where text stays
    at 9 pixels or more and captions at 8 or more. */
constexpr float kText = 12.5f;    // captions of buttons, cells, numbers in the views, the ruler
constexpr float kCaption = 11.5f; // labels over values, column titles
constexpr float kValue = 13.5f;   // the number of a value widget
constexpr float kChoice = 12.5f;  // the choice of a picker, the help line

/** Paint calls of every editor component so far, so a test can see an idle editor paint nothing; and,
    while a test keeps it, what the views and widgets painted in canvas coordinates, so it can see that
    a change repaints only what it changed. */
int& paintCount();
std::optional<juce::RectangleList<int>>& paintedArea();

/** Counts a paint call and the area it paints; every editor component's paint begins with it. */
void notePaint(const juce::Component& c, const juce::Graphics& g);

/** +1 for a wheel notch away from the user, -1 toward (and for none); a sideways wheel counts as one. */
float notch(const juce::MouseWheelDetails& wheel);

/** The face every widget and cell fills: its bounds less a one-pixel margin. */
juce::Rectangle<float> face(const juce::Component& c);

/** A button that acts on press and shows an on state. */
class Tog : public juce::Component, public Refreshable
{
public:
    Tog(const juce::String& caption, const juce::String& help);

    std::function<void(const juce::MouseEvent&)> onClick;
    /** Optional: told when the press ends, for a button held down. */
    std::function<void(const juce::MouseEvent&)> onRelease;
    std::function<bool()> isOn;
    std::function<juce::String()> textFn;
    /** Optional: false greys the caption and ignores presses (nothing to act on). */
    std::function<bool()> enabled;
    bool red = false;

    juce::String text;
    bool on = false;
    bool down = false;
    bool active = true;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
};

/** A number changed by dragging up and down or the wheel (one unit a notch, coarse with Shift),
    typed after a double-click, and set to its default by a Ctrl-click or Alt-click. */
class Val : public juce::Component, public Refreshable
{
public:
    Val(const juce::String& label, float lo, float hi, float def, std::function<float()> get,
        std::function<void(float)> set, std::function<juce::String(float)> fmt, const juce::String& help);
    ~Val() override;

    juce::String label, shown;
    /** Optional: gives the label, so it can follow what the value moves (an instrument's macro names). */
    std::function<juce::String()> labelFn;
    float lo, hi, def, dragStart = 0.0f;
    /** What a wheel notch with Shift moves, and what a pixel of drag moves (0: the range over 150). */
    float coarse = 10.0f, perPixel = 0.0f;
    std::function<float()> get;
    std::function<void(float)> set;
    std::function<juce::String(float)> fmt;
    /** Optional: told true at mouse-down and false at mouse-up, so a drag is one host gesture. */
    std::function<void(bool)> gesture;
    /** Optional: reads a typed text (a value whose text is more than a number, such as "L40"); the field
        then opens on the whole shown text. Without it the field takes the number at the text's start. */
    std::function<std::optional<float>(const juce::String&)> parse;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void write(float v);
    void endGesture();
    bool inGesture = false;
    std::optional<float> shownValue; // what shown was formatted from
    TypeInSlot typeIn;
};

/** A choice from a pop-up list of names. */
class Pick : public juce::Component, public Refreshable
{
public:
    Pick(const juce::String& label, std::function<juce::StringArray()> items, std::function<int()> index,
         std::function<void(int)> choose, const juce::String& help);

    juce::String label, shown;
    std::function<juce::StringArray()> items;
    std::function<int()> index;
    std::function<void(int)> choose;
    /** Optional: the menu itself (sections, submenus), whose item with id n + 1 calls choose(n); without
        it the menu lists the items. */
    std::function<juce::PopupMenu()> menu;

    /** A run of the menu's items (by index) under a heading; newColumn starts a column there. */
    struct Section
    {
        juce::String heading;
        std::vector<int> items;
        bool newColumn = false;
    };
    /** Optional: the menu in headed sections rather than as one list. */
    std::function<std::vector<Section>()> sections;

    /** The menu of a list: its items with ids index + 1, the current one ticked, empty names left out;
        in the sections' order under their headings when there are sections. */
    static juce::PopupMenu menuOf(const juce::StringArray& list, int current,
                                  const std::vector<Section>& sections);
    /** True when the list never changes: the refresh pass then reads it only when the index moves. */
    bool itemsFixed = false;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    /** The next choice down the list (the wheel toward you) or up it, skipping empty ones. */
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** The menu's answer: chooses when the widget still exists and an item was picked. */
    static void answer(juce::Component::SafePointer<Pick> pick, int result);

private:
    std::optional<int> shownIndex;
};

/** The twelve notes of the current scale from the root; a click makes the scale custom. */
class KeyStrip : public juce::Component, public Refreshable
{
public:
    explicit KeyStrip(Ctx* ctx);

    Ctx* ctx;
    juce::uint16 mask = 0;
    const std::atomic<float>*root, *scale; // the host parameters, looked up once

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    /** The help line names the note under the pointer. */
    void mouseMove(const juce::MouseEvent& e) override;

    /** The note cell (0 = the root) under a point, and what the help line says of it. */
    int noteAt(juce::Point<int> at) const;
    juce::String noteHelp(int i) const;
};

/** The label row and value row of a Val or Pick face. */
void paintLabelled(juce::Graphics& g, const juce::Component& c, const juce::String& label);

} // namespace tessui
