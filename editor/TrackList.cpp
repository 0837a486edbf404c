#include "editor/TrackList.h"
#include "editor/Batch.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"
#include "plugin/ParamIds.h"

namespace tessui
{

namespace
{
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
    columns
};

constexpr int edges[columns + 1] = {0, 36, 84, 110, 144, 192, 222, 258, 284, 310};

const char* const helps[columns] = {
    "Click to select the track and hear it.",
    "NOTE: the MIDI note this track sends. Drag up or down.",
    "CH: MIDI channel (1-16). Drag.",
    "LEN: how many steps before the track loops (1-64). Different lengths drift against each other. Drag.",
    "SPEED: how long one step is. Click to choose.",
    "DIRECTION: forward, reverse, ping-pong or random. Click to change.",
    "KEY: on = the track follows the scale and the transpose (basslines, arps). Off = fixed note (drums).",
    "MUTE",
    "SOLO"};

constexpr int kRow = TrackList::kRowHeight;

int rowAt(juce::Point<int> at)
{
    return at.y / kRow;
}
} // namespace

juce::Rectangle<int> TrackList::col(int c, int r)
{
    return {edges[c], kRow * r + 1, edges[c + 1] - edges[c], kRow - 2};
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
    for (int c = 0; c < columns; ++c)
        if (edges[c] <= at.x && at.x < edges[c + 1])
            return c;
    return -1;
}

void TrackList::mouseMove(const juce::MouseEvent& e)
{
    const int c = columnAt(e.getPosition(), rowAt(e.getPosition()));
    if (c >= 0)
        getProperties().set("help", help(c));
}

void TrackList::mouseDown(const juce::MouseEvent& e)
{
    dragRow = rowAt(e.getPosition());
    dragCol = columnAt(e.getPosition(), dragRow);
    if (dragCol < 0)
        return;
    ctx->proc->engine.selectedTrack.store(dragRow);
    const auto& t = ctx->pat.tracks[dragRow];
    dragStart = dragCol == note ? t.note : dragCol == ch ? t.chan : t.len;
    press(dragCol, dragRow);
    repaint();
}

void TrackList::press(int column, int r)
{
    auto& proc = *ctx->proc;
    switch (column)
    {
        case trk:
            proc.engine.auditionMask.fetch_or(1 << r);
            break;
        case speed:
            showSpeedMenu(r);
            break;
        case direction:
        {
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
            const auto id = tess::ids::mute(r);
            proc.setValue(id, proc.value(id) > 0.5f ? 0.0f : 1.0f);
            break;
        }
        case solo:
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
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(i + 1, names[i], true, ctx->pat.tracks[r].rate == i);
    const auto area = localAreaToGlobal(col(speed, r).reduced(1));
    juce::Component::SafePointer<TrackList> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(area),
                       [self, r](int result) { answerSpeed(self, r, result); });
}

void TrackList::answerSpeed(juce::Component::SafePointer<TrackList> list, int row, int result)
{
    if (list == nullptr || result < 1)
        return;
    const auto rate = (uint8_t)juce::jlimit(0, 5, result - 1);
    list->ctx->write([=](tess::Pattern& p) { p.tracks[row].rate = rate; }, "track settings");
    list->repaint();
}

void TrackList::mouseDrag(const juce::MouseEvent& e)
{
    if (dragCol != note && dragCol != ch && dragCol != len)
        return;
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    const int r = dragRow;
    if (dragCol == note)
    {
        const auto v = (uint8_t)juce::jlimit(0, 127, dragStart - dy / 4);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].note = v; }, "track settings");
    }
    else if (dragCol == ch)
    {
        const auto v = (uint8_t)juce::jlimit(1, 16, dragStart - dy / 8);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].chan = v; }, "track settings");
    }
    else
    {
        const auto v = (uint8_t)juce::jlimit(1, tess::kSteps, dragStart - dy / 4);
        ctx->write([=](tess::Pattern& p) { p.tracks[r].len = v; }, "track settings");
    }
    repaint();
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
    const float f = flash[r];
    const auto number = selected ? Col::orange.interpolatedWith(Col::amber, 0.8f * f)
                                 : Col::cellBeat.interpolatedWith(Col::orange, 0.7f * f);
    cell(trk, number, inkOn(number), juce::String(r + 1));
    cell(note, Col::cell, Col::text,
         t.note < 128 ? juce::MidiMessage::getMidiNoteName(t.note, true, true, 3) : "");
    cell(ch, Col::cell, Col::dim, juce::String((int)t.chan));
    cell(len, Col::cell, Col::orangeHi, juce::String((int)t.len));
    cell(speed, Col::cell, Col::text, names.rates[tess::trackRate(t)]);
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
    ++paintCount();
    const int sel = ctx->selected();
    const int soloMask = ctx->proc->solo.load();
    Batch bands(g), cells(g);
    for (int r = 0; r < tess::kTracks; ++r)
        if (bands.visible({0.0f, (float)(kRow * r), (float)getWidth(), (float)kRow}))
            paintRow(bands, cells, r, r == sel, ((soloMask >> r) & 1) != 0,
                     ctx->proc->value(tess::ids::mute(r)) > 0.5f);
    bands.draw(g);
    cells.draw(g);
}

} // namespace tessui
