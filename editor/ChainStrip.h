#pragma once

// The scene chain under the scene buttons: the CHAIN switch, the entries in order ("2 x 4": scene 2
// for 4 bars), the one playing lit, and + to add the current scene. An entry is dragged up and down for
// its bars and sideways to move it, turned with the wheel, and clicked for its menu (scene, bars, move,
// remove). Every edit is one undo step. Message thread only.

#include "editor/Widgets.h"

namespace tessui
{

class ChainStrip : public juce::Component, public Refreshable
{
public:
    explicit ChainStrip(Ctx* context);

    /** Entries shown at once; more scroll, following the one playing. */
    static constexpr int kShown = 6;

    void refresh() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Where things are: the switch, entry k (empty when scrolled out of view), the add button and the
        two scroll arrows. */
    juce::Rectangle<float> switchArea() const;
    juce::Rectangle<float> entryArea(int k) const;
    juce::Rectangle<float> addArea() const;
    juce::Rectangle<float> backArea() const;
    juce::Rectangle<float> onArea() const;

    /** The entry menu (ids below) for entry k of the chain shown. */
    juce::PopupMenu entryMenu(int k) const;
    enum MenuId
    {
        kSceneItem = 1,  // + slot 0..7
        kBarsItem = 100, // + bars 1..64
        kMoveLeft = 200,
        kMoveRight,
        kRemove
    };
    /** Carries out a menu answer for entry k. */
    void answer(int k, int id);

    /** The edits, each one undo step (with the other writes of the same press). */
    void toggle();
    void addEntry();
    void setBars(int k, int bars);
    void setScene(int k, int slot);
    void move(int from, int to);
    void remove(int k);

    Ctx* ctx;
    tess::Chain shown; // the chain as last read
    int playing = -1;  // the entry playing, -1 for none
    int first = 0;     // the first entry in view

private:
    int entryAt(juce::Point<float> at) const;
    void showMenu(int k);
    void scrollTo(int k);
    enum class Drag
    {
        none,
        undecided,
        bars,
        place
    };
    Drag drag = Drag::none;
    int pressed = -1, pressBars = 0;
};

} // namespace tessui
