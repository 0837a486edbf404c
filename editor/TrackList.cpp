/*
 * Paints the tracks as rows of fixed-width cells and turns mouse input over them into edits. The
 * mouse handlers first turn the pointer's position into a row and a column with rowAt and
 * columnAt; a column of -1 means nothing was hit. Edits then go out as small functions handed to
 * ctx->write, or as a parameter for mute and a mask for solo. Menus and the typing field answer
 * later, so they hold a pointer that turns null when the list goes. mouseDown has to run before
 * mouseDrag, which works from the row, column and value stored there.
 */
#include "editor/TrackList.h"
#include "editor/Batch.h"
#include "editor/Instruments.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"
#include "plugin/ParamIds.h"
#include "sound/DrumVoice.h"

#include <algorithm>

namespace tessui
{

namespace
{
// The instrument's column came last and sits second, beside the track's number.
enum Column
{
    trk,
    note,
    ch,
    len,
    speed,
    direction,
    key,
    mute,
    solo,
    sound,
    columns
};

// Left edge and width of a cell in pixels, the same in every row.
struct Span
{
    int x, width;
};
// In the order of Column, not of the screen. The cells touch with no gap: SOUND runs from 24 to
// 88, where NOTE begins, and S ends at 310. Widening one cell means moving the ones to its right.
constexpr Span spans[columns] = {{0, 24},   {88, 36},  {124, 22}, {146, 24}, {170, 38},
                                 {208, 22}, {230, 28}, {258, 26}, {284, 26}, {24, 64}};

const char* const titles[columns] = {"TRK", "NOTE", "CH", "LEN", "SPEED", "DIR", "KEY", "M", "S", "SOUND"};

// Indexed by Column like spans and titles, so a new column needs an entry at the same place in all
// three.
const char* const helps[columns] = {
    "Click to select the track and hear it.",
    "NOTE: the MIDI note this track sends. Drag up or down or turn the wheel (Shift: octaves); double-click "
    "to type it (C3 = 60).",
    "CH: MIDI channel (1-16). Drag or turn the wheel; double-click to type it.",
    "LEN: how many steps before the track loops (1-64). Different lengths drift against each other. Drag, "
    "turn the wheel (Shift: 4) or double-click to type.",
    "SPEED: how long one step is. Click to choose, or turn the wheel.",
    "DIRECTION: forward, reverse, ping-pong or random. Click to change.",
    "KEY: on = the track follows the scale and the transpose (basslines, arps). Off = fixed note (drums).",
    "MUTE",
    "SOLO",
    "SOUND: the track's built-in instrument. Click to choose another, or turn the wheel to try the next; "
    "the SOUND tab under the list shapes it."};

constexpr int kRow = TrackList::kRowHeight;

// Checks no bounds: a point below the last row gives a row past the end, and one slightly above
// the list gives 0, as the division rounds toward zero. columnAt turns both away.
int rowAt(juce::Point<int> at)
{
    return at.y / kRow;
}
} // namespace

// One pixel is left free above and below: row 2 starts at y 57 and is 26 high. c is clamped to the
// table, r is not.
juce::Rectangle<int> TrackList::col(int c, int r)
{
    const auto& span = spans[juce::jlimit(0, columns - 1, c)];
    return {span.x, kRow * r + 1, span.width, kRow - 2};
}

juce::String TrackList::title(int c)
{
    return titles[juce::jlimit(0, columns - 1, c)];
}

int TrackList::numColumns()
{
    return columns;
}

juce::String TrackList::fitName(const juce::String& name, float width, juce::Font& font)
{
    // Narrowed a little if need be, then shortened word by word from the end: never cut mid-word.
    auto text = name;
    for (;;)
    {
        // Measured as if unsqueezed, because the font still carries the scale set on the pass
        // before.
        const float w = font.getStringWidthFloat(text) / font.getHorizontalScale();
        // The floor of one pixel keeps an empty name from dividing by zero.
        font.setHorizontalScale(juce::jlimit(kNarrowest, 1.0f, width / juce::jmax(1.0f, w)));
        // With a width of 50, a name 60 wide stays whole, since 60 * 0.82 is 49.2, and is drawn at
        // a scale of 0.83. One 70 wide needs 57.4 and loses its last word. A single word that is
        // still too wide is returned as it is, which also ends the loop.
        if (w * kNarrowest <= width || !text.containsChar(' '))
            return text;
        text = text.upToLastOccurrenceOf(" ", false, false);
    }
}

juce::String TrackList::help(int c)
{
    return helps[juce::jlimit(0, columns - 1, c)];
}

int TrackList::columnAt(juce::Point<int> at, int row)
{
    // The first and last pixel rows of each band are gaps, so a press between rows hits nothing.
    if (row < 0 || row >= tess::kTracks || at.y <= kRow * row || at.y >= kRow * (row + 1) - 1)
        return -1;
    // The left edge belongs to a cell and the right edge to the next one: x 88 is NOTE, not SOUND.
    for (int c = 0; c < columns; ++c)
        if (spans[c].x <= at.x && at.x < spans[c].x + spans[c].width)
            return c;
    return -1;
}

void TrackList::mouseMove(const juce::MouseEvent& e)
{
    const int r = rowAt(e.getPosition());
    const int c = columnAt(e.getPosition(), r);
    // A column found means the row is in range too, so r can index the tracks. In a gap the last
    // help text stays.
    if (c == sound)
        getProperties().set("help", "Track " + juce::String(r + 1) + ": " +
                                        dk::instrument(tess::trackSound(ctx->pat.tracks[r])).name + ". " +
                                        help(c));
    else if (c >= 0)
        getProperties().set("help", help(c));
}

void TrackList::mouseDown(const juce::MouseEvent& e)
{
    dragRow = rowAt(e.getPosition());
    // A miss leaves -1 here, which also makes the drag that follows do nothing.
    dragCol = columnAt(e.getPosition(), dragRow);
    if (dragCol < 0)
        return;
    ctx->proc->engine.selectedTrack.store(dragRow);
    const auto& t = ctx->pat.tracks[dragRow];
    // Only NOTE, CH and LEN are dragged, so the value stored for the other columns is not used.
    dragStart = dragCol == note ? t.note : dragCol == ch ? t.chan : t.len;
    press(dragCol, dragRow);
    repaintRow(dragRow);
}

void TrackList::press(int column, int r)
{
    auto& proc = *ctx->proc;
    switch (column)
    {
        case trk:
            // Sets this track's bit and keeps those of other tracks: row 3 adds 8 to the mask.
            proc.engine.auditionMask.fetch_or(1 << r);
            break;
        case speed:
            showSpeedMenu(r);
            break;
        case sound:
            showSoundMenu(r);
            break;
        case direction:
        {
            // The mask wraps the four directions: 3 + 1 is 4, and 4 & 3 is 0 again.
            ctx->write([r](tess::Pattern& p) { p.tracks[r].dir = (uint8_t)((p.tracks[r].dir + 1) & 3); },
                       "track settings");
            ctx->post("Track " + juce::String(r + 1) + ": " +
                      tess::Names::get().dirs[ctx->pat.tracks[r].dir]);
            break;
        }
        case key:
            ctx->write([r](tess::Pattern& p) { p.tracks[r].key = p.tracks[r].key ? 0 : 1; },
                       "track settings");
            break;
        case mute:
        {
            // Mute is a parameter rather than part of the pattern, so it is read and set through
            // the processor, with 0.5 as the line between off and on.
            const auto id = tess::ids::mute(r);
            proc.setValue(id, proc.value(id) > 0.5f ? 0.0f : 1.0f);
            break;
        }
        case solo:
            // Flips one bit and leaves the other solos alone: a mask of 5 with row 0 becomes 4.
            ctx->setSolo(proc.solo.load() ^ (1 << r));
            break;
        default: // NOTE, CH and LEN change by dragging
            break;
    }
}

void TrackList::showSpeedMenu(int r)
{
    const auto& names = tess::Names::get().rates;
    juce::PopupMenu menu;
    // Item ids start at 1 because a menu answers 0 when it is dismissed.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(i + 1, names[i], true, ctx->pat.tracks[r].rate == i);
    const auto area = localAreaToGlobal(col(speed, r).reduced(1));
    // The menu returns at once and answers later, when the list may be gone. The row is captured
    // by value, so a later press can't redirect the answer.
    juce::Component::SafePointer<TrackList> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(area),
                       [self, r](int result) { answerSpeed(self, r, result); });
}

void TrackList::showSoundMenu(int r)
{
    // Sections set the order on screen, but each item's id is still its place in the instrument
    // list plus one.
    auto menu = Pick::menuOf(instrumentNames(), ctx->pat.tracks[r].sound, instrumentSections());
    const auto area = localAreaToGlobal(col(sound, r).reduced(1));
    juce::Component::SafePointer<TrackList> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(area),
                       [self, r](int result) { answerSound(self, r, result); });
}

void TrackList::answerSound(juce::Component::SafePointer<TrackList> list, int row, int result)
{
    // A dismissed menu gives 0 and changes nothing.
    if (list == nullptr || result < 1)
        return;
    chooseInstrument(*list->ctx, row, result - 1);
    list->repaintRow(row);
}

void TrackList::answerSpeed(juce::Component::SafePointer<TrackList> list, int row, int result)
{
    if (list == nullptr || result < 1)
        return;
    // Undoes the shift of the menu ids: item 1 is rate 0.
    const auto rate = (uint8_t)juce::jlimit(0, 5, result - 1);
    list->ctx->write([=](tess::Pattern& p) { p.tracks[row].rate = rate; }, "track settings");
    list->repaint();
}

// The common end of dragging, the wheel and typing, which may all pass values out of range. Each
// column has its own limits; a column without a branch here writes nothing.
void TrackList::setValue(int column, int r, int value)
{
    if (column == note)
    {
        // Clamped while still an int: -3 becomes 0, where a cast first would wrap it to 253.
        const auto v = (uint8_t)juce::jlimit(0, 127, value);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].note = v; }, "track settings");
    }
    else if (column == ch)
    {
        const auto v = (uint8_t)juce::jlimit(1, 16, value);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].chan = v; }, "track settings");
    }
    else if (column == len)
    {
        const auto v = (uint8_t)juce::jlimit(1, tess::kSteps, value);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].len = v; }, "track settings");
    }
    else if (column == speed)
    {
        const auto v = (uint8_t)juce::jlimit(0, 5, value);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].rate = v; }, "track settings");
    }
    repaint(col(column, r));
}

void TrackList::mouseDrag(const juce::MouseEvent& e)
{
    if (dragCol != note && dragCol != ch && dragCol != len)
        return;
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    // Measured from the press rather than the last event, so rounding never builds up and going
    // back restores the value. From note 60, 20 pixels up is 60 + 20 / 4, or 65. CH needs 8 pixels
    // a step, having fewer values.
    setValue(dragCol, dragRow, dragStart - dy / (dragCol == ch ? 8 : 4));
}

void TrackList::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int r = rowAt(e.getPosition());
    const int c = columnAt(e.getPosition(), r);
    // Some systems turn a wheel with Shift held into a sideways one, and Shift is the coarse step
    // here, so deltaX stands in when deltaY is zero.
    const float d = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    if (c == sound)
    {
        // Down the menu's order (the wheel toward you), so a turn tries one instrument after another.
        std::vector<int> order;
        for (const auto& section : instrumentSections())
            order.insert(order.end(), section.items.begin(), section.items.end());
        const auto at = std::find(order.begin(), order.end(), (int)ctx->pat.tracks[r].sound);
        // An instrument found in no section starts from the first entry. Otherwise the place moves
        // by one: from 4, a turn away from you gives 3 and one toward you gives 5.
        const int i = at == order.end() ? 0 : (int)(at - order.begin()) + (d > 0.0f ? -1 : 1);
        // The ends of the list stop the wheel instead of wrapping round.
        if (i >= 0 && i < (int)order.size() && d != 0.0f)
        {
            const WheelTurn turn;
            chooseInstrument(*ctx, r, order[(size_t)i]);
            repaintRow(r);
        }
        return;
    }
    if (c != note && c != ch && c != len && c != speed)
        return;
    const auto& t = ctx->pat.tracks[r];
    const int current = c == note ? t.note : c == ch ? t.chan : c == len ? t.len : tess::trackRate(t);
    const int coarse = c == note ? 12 : c == speed ? 1 : 4;
    const WheelTurn turn;
    // The sum may pass the limits, as setValue clamps it: note 120 with Shift asks for 132 and
    // gets 127.
    setValue(c, r, current + (d > 0.0f ? 1 : -1) * (e.mods.isShiftDown() ? coarse : 1));
}

int TrackList::noteFromText(const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    // Plain digits are the note number itself: "60" is taken, "128" and the four digits of "0060"
    // are refused.
    if (t.isNotEmpty() && t.containsOnly("0123456789"))
        return t.length() <= 3 && t.getIntValue() <= 127 ? t.getIntValue() : -1;
    // Semitones above C, indexed by the letter's distance from A.
    static constexpr int letters[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (t.isEmpty() || t[0] < 'A' || t[0] > 'G')
        return -1;
    // An accidental may push pc outside 0 to 11, which the sum below carries into the next octave:
    // "Cb4" gives 6 * 12 - 1 = 71, the same as "B3".
    int pc = letters[t[0] - 'A'], i = 1;
    // The text is in upper case by now, so a flat reads as B. Only the second character is tested,
    // which keeps the note B itself apart: "Bb3" is a flat, "B3" is not.
    if (t[i] == '#')
        ++pc, ++i;
    else if (t[i] == 'B')
        --pc, ++i;
    const auto octave = t.substring(i);
    const bool negative = octave.startsWithChar('-');
    const auto digits = negative ? octave.substring(1) : octave;
    // Exactly one octave digit is needed, so "C" alone and "C10" are refused.
    if (digits.isEmpty() || digits.length() > 1 || !digits.containsOnly("0123456789"))
        return -1;
    // "F#-1" gives (-1 + 2) * 12 + 6 = 18. The top is "G8" at 127; "G#8" comes to 128 and is
    // refused.
    const int n = (digits.getIntValue() * (negative ? -1 : 1) + 2) * 12 + pc; // C3 is 60
    return n >= 0 && n <= 127 ? n : -1;
}

void TrackList::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int r = rowAt(e.getPosition());
    const int c = columnAt(e.getPosition(), r);
    if (c != note && c != ch && c != len)
        return;
    const auto& t = ctx->pat.tracks[r];
    // Middle C is named with octave 3, as noteFromText reads it, so a name left untouched gives
    // the same note back.
    const auto text = c == note ? juce::MidiMessage::getMidiNoteName(t.note, true, true, 3)
                                : juce::String(c == ch ? (int)t.chan : (int)t.len);
    juce::Component::SafePointer<TrackList> self(this);
    typeIn.in(*this).start(
        col(c, r), text,
        [self, c, r](const juce::String& typed)
        {
            if (self == nullptr)
                return;
            const int v = c == note ? noteFromText(typed) : typed.trim().getIntValue();
            // Text that is no number leaves the value alone. The empty case needs its own test
            // because containsOnly accepts an empty string. A CH of 0 passes here and is raised to
            // 1 by setValue.
            if (c == note ? v >= 0 : typed.trim().containsOnly("0123456789") && typed.trim().isNotEmpty())
                self->setValue(c, r, v);
        });
}

// ---------------------------------------------------------------------------------------------

void TrackList::paintRow(Batch& bands, Batch& cells, int r, bool selected, bool soloed, bool muted) const
{
    const auto& t = ctx->pat.tracks[r];
    bands.roundedRect(selected ? Col::panelHi : Col::panel,
                      {0.0f, (float)(kRow * r) + 1.0f, (float)getWidth(), (float)kRow - 2.0f}, 4.0f);

    const auto font = fnt(kText, true);
    const auto cell = [&](int c, juce::Colour fill, juce::Colour ink, const juce::String& text)
    {
        const auto area = col(c, r).toFloat().reduced(1.0f, 1.0f);
        cells.roundedRect(fill, area, 3.0f);
        cells.text(ink, font, text, area, juce::Justification::centred);
    };

    const auto& names = tess::Names::get();
    // At 0 the number cell has its resting colour, at 1 it is mixed most of the way to the flash
    // colour: 0.8 of amber if selected, 0.7 of orange if not.
    const float f = flash[r];
    const auto number = selected ? Col::orange.interpolatedWith(Col::amber, 0.8f * f)
                                 : Col::cellBeat.interpolatedWith(Col::orange, 0.7f * f);
    cell(trk, number, inkOn(number), juce::String(r + 1));
    {
        // The instrument's name, plain, so it reads as a name beside the numbers.
        const auto area = col(sound, r).toFloat().reduced(1.0f, 1.0f);
        // A font of its own, because fitName changes its scale and the other cells share the one
        // above.
        auto nameFont = fnt(kText, false);
        const auto name = fitName(dk::instrument(tess::trackSound(t)).name, area.getWidth() - 4.0f, nameFont);
        cells.roundedRect(Col::cell, area, 3.0f);
        cells.text(Col::text, nameFont, name, area, juce::Justification::centred);
    }
    cell(note, Col::cell, Col::text,
         t.note < 128 ? juce::MidiMessage::getMidiNoteName(t.note, true, true, 3) : "");
    cell(ch, Col::cell, Col::dim, juce::String((int)t.chan));
    cell(len, Col::cell, Col::orangeHi, juce::String((int)t.len));
    cell(speed, Col::cell, Col::text, names.rates[tess::trackRate(t)]);
    // The limit keeps a stored direction above 3 from indexing past the four names.
    cell(direction, Col::cell, Col::text, names.dirShort[juce::jmin(3, (int)t.dir)]);
    if (t.key)
        cell(key, Col::amber, juce::Colours::black, "KEY");
    else
        cell(key, Col::cell, Col::dim, "KEY");
    cell(mute, muted ? Col::red : Col::cell, muted ? inkOn(Col::red) : Col::dim, "M");
    cell(solo, soloed ? Col::amber : Col::cell, soloed ? inkOn(Col::amber) : Col::dim, "S");
}

void TrackList::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    const int sel = ctx->selected();
    // Read once, so all rows of one pass agree on which tracks are soloed.
    const int soloMask = ctx->proc->solo.load();
    Batch bands(g), cells(g);
    for (int r = 0; r < tess::kTracks; ++r)
        if (bands.visible({0.0f, (float)(kRow * r), (float)getWidth(), (float)kRow}))
            paintRow(bands, cells, r, r == sel, ((soloMask >> r) & 1) != 0,
                     ctx->proc->value(tess::ids::mute(r)) > 0.5f);
    // Bands go first, since the cells lie on top of them.
    bands.draw(g);
    cells.draw(g);
}

} // namespace tessui
