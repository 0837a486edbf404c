#pragma once

// The track list: one row of nine cells per track, painted by this one component.
// Message thread only.

#include "editor/Snapshot.h"
#include "editor/TypeIn.h"

namespace tessui
{

class Batch;

class TrackList : public juce::Component
{
public:
    static constexpr int kRowHeight = 28;

    explicit TrackList(Ctx* context) : ctx(context) {}

    /** Cell c of row r: TRK, NOTE, CH, LEN, SPEED, DIRECTION, KEY, MUTE, SOLO, then SOUND (which sits
        beside TRK). */
    static juce::Rectangle<int> col(int c, int r);
    /** The title over column c, and the number of columns. */
    static juce::String title(int c);
    static int numColumns();
    /** The name as a cell of the given width shows it in the font, which it narrows (to no less than
        kNarrowest of its width) where the name needs it: whole, or short of its last words. */
    static juce::String fitName(const juce::String& name, float width, juce::Font& font);
    static constexpr float kNarrowest = 0.82f;

    /** The help text of column c. */
    static juce::String help(int c);
    /** The column under (x, y) in row `row`, or -1 in a gap or outside every cell. */
    static int columnAt(juce::Point<int> at, int row);

    /** The sound menu's answer: gives the pressed row's track the chosen instrument while the list
        still exists. */
    static void answerSound(juce::Component::SafePointer<TrackList> list, int row, int result);

    /** The speed menu's answer: writes the pressed row's speed while the list still exists. */
    static void answerSpeed(juce::Component::SafePointer<TrackList> list, int row, int result);

    /** Repaints the number cell of a row, which shows its flash, or the whole row. */
    void repaintNumber(int row) { repaint(col(0, row)); }
    void repaintRow(int row)
    {
        if (row >= 0 && row < tess::kTracks)
            repaint(0, kRowHeight * row, getWidth(), kRowHeight);
    }

    /** The MIDI note of a typed name ("C3" is 60, "F#-1", "Db4") or number, or -1 for neither. */
    static int noteFromText(const juce::String& text);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    /** NOTE, CH, LEN and SPEED move by one a notch (Shift: an octave, 4 channels or 4 steps). */
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    /** A double-click on NOTE, CH or LEN opens a field to type the value. */
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    float flash[tess::kTracks] = {};
    Ctx* ctx;
    int dragRow = 0;
    int dragCol = -1;
    int dragStart = 0;

private:
    void press(int column, int row);
    void setValue(int column, int row, int v);
    TypeInSlot typeIn;
    void showSpeedMenu(int row);
    void showSoundMenu(int row);
    void paintRow(Batch& bands, Batch& cells, int row, bool selected, bool soloed, bool muted) const;
};

} // namespace tessui
