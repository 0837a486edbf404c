/*
 * Draws the scene chain as a row of six entries at a time and turns mouse gestures on it into
 * edits. Painting, hit-testing and editing all work from `shown`, the copy of the chain that
 * refresh() last took, with `first` as the chain index at the left end of the view. An edit hands
 * writeChain a function that changes the chain, then calls refresh() so that the next gesture sees
 * the new entries and indices. A press on an entry stays undecided until the mouse has moved far
 * enough: it then becomes a change of bars or a move, and if released before that it opens the
 * entry's menu.
 */
#include "editor/ChainStrip.h"
#include "editor/Theme.h"

#include <algorithm>
#include <array>

namespace tessui
{

namespace
{
constexpr float kSwitchWidth = 50.0f, kArrowWidth = 10.0f, kEntryWidth = 34.0f, kEntryStep = 36.0f;
// Comes to 50 + 2 + 10 + 2 = 64, so the six entries span 64 to 280 and the add button starts at
// 292.
constexpr float kEntriesX = kSwitchWidth + 2.0f + kArrowWidth + 2.0f;
constexpr int kPixelsPerBar = 6; // a drag up by this much adds a bar
// Only the lengths the menu offers. Dragging and the wheel reach those in between, and for such a
// length, say 5 bars, no item in the menu is ticked.
constexpr int kBarChoices[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};

juce::String times()
{
    return juce::String(juce::CharPointer_UTF8("\xc3\x97"));
}

// The flags are copied out inside the read, so callers can go on using them after it has ended.
std::array<bool, tess::kScenes> storedSlots(const Ctx& ctx)
{
    return ctx.read(
        [](const tess::Project& p)
        {
            std::array<bool, tess::kScenes> s{};
            for (int k = 0; k < tess::kScenes; ++k)
                s[(size_t)k] = p.stored[k] == 1;
            return s;
        });
}

// Scenes count from 0 in the chain and from 1 on screen: scene index 1 for 4 bars shows as 2, the
// sign, then 4.
juce::String entryText(const tess::ChainEntry& e)
{
    return juce::String(tess::entryScene(e) + 1) + times() + juce::String(tess::entryBars(e));
}
} // namespace

ChainStrip::ChainStrip(Ctx* context) : ctx(context)
{
    getProperties().set(
        "help",
        "Scene chain: with CHAIN on, the scenes play in this order for their bars, from the song's start. "
        "+ adds the current scene; drag an entry up or down for its bars, sideways to move it; click it "
        "for more.");
}

juce::Rectangle<float> ChainStrip::switchArea() const
{
    return {0.0f, 0.0f, kSwitchWidth, (float)getHeight()};
}

juce::Rectangle<float> ChainStrip::backArea() const
{
    return {kSwitchWidth + 2.0f, 0.0f, kArrowWidth, (float)getHeight()};
}

// k is an index into the chain, not a place on screen: with first at 2, entry 3 is in the second
// place, at x = 64 + 36 = 100. The chain's length isn't checked here, so callers keep k below it.
juce::Rectangle<float> ChainStrip::entryArea(int k) const
{
    const int at = k - first;
    if (at < 0 || at >= kShown)
        return {};
    return {kEntriesX + kEntryStep * (float)at, 0.0f, kEntryWidth, (float)getHeight()};
}

juce::Rectangle<float> ChainStrip::onArea() const
{
    return {kEntriesX + kEntryStep * kShown, 0.0f, kArrowWidth, (float)getHeight()};
}

juce::Rectangle<float> ChainStrip::addArea() const
{
    const float x = onArea().getRight() + 2.0f;
    return {x, 0.0f, juce::jmax(0.0f, (float)getWidth() - x), (float)getHeight()};
}

int ChainStrip::entryAt(juce::Point<float> at) const
{
    // Entries are 34 wide at a step of 36; widening each by 1 on both sides closes the gap, so a
    // press between two entries still hits one. Places past the chain's end give -1.
    for (int k = first; k < juce::jmin(tess::chainCount(shown), first + kShown); ++k)
        if (entryArea(k).expanded(1.0f, 0.0f).contains(at))
            return k;
    return -1;
}

// Scrolls no further than needed to bring entry k into view: with ten entries and first at 0,
// entry 7 makes first 2. It doesn't repaint; that is left to the caller.
void ChainStrip::scrollTo(int k)
{
    const int most = juce::jmax(0, tess::chainCount(shown) - kShown);
    if (k < first)
        first = k;
    else if (k >= first + kShown)
        first = k - kShown + 1;
    // Passing k == first skips both branches above and leaves just this limit. If ten entries
    // scrolled to 4 shrink to seven, first drops to 1.
    first = juce::jlimit(0, most, first);
}

void ChainStrip::refresh()
{
    const auto now = ctx->chain();
    const int entry = ctx->proc->engine.shownEntry.load();
    // Leaving early also keeps a view scrolled with the arrows where it is, until the chain or the
    // playing entry changes.
    if (now == shown && entry == playing)
        return;
    shown = now;
    playing = entry;
    if (playing >= 0)
        scrollTo(playing); // the song's place stays in view
    scrollTo(first);       // and a shorter chain shows its end
    repaint();
}

void ChainStrip::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    const auto font = fnt(kText, true);
    g.setFont(font);
    const auto face =
        [&](juce::Rectangle<float> r, juce::Colour fill, const juce::String& text, juce::Colour ink)
    {
        g.setColour(fill);
        g.fillRoundedRectangle(r.reduced(0.5f, 1.0f), 4.0f);
        g.setColour(ink);
        g.drawText(text, r, juce::Justification::centred, false);
    };

    const bool on = shown.on != 0;
    face(switchArea(), on ? Col::orange : Col::panelHi, "CHAIN", on ? inkOn(Col::orange) : Col::text);
    const int n = tess::chainCount(shown);
    const auto stored = storedSlots(*ctx);
    for (int k = first; k < juce::jmin(n, first + kShown); ++k)
    {
        const auto& e = shown.entries[k];
        const bool lit = k == playing;
        const bool empty = !stored[(size_t)tess::entryScene(e)]; // a slot emptied since: it plays nothing new
        face(entryArea(k), lit ? Col::lit : Col::panelHi, entryText(e),
             lit     ? inkOn(Col::lit)
             : empty ? Col::dim
                     : Col::text);
    }
    g.setColour(Col::text);
    const auto arrow = [&](juce::Rectangle<float> r, bool left)
    {
        juce::Path p;
        const auto c = r.getCentre();
        p.addTriangle(c.x + (left ? 3.0f : -3.0f), c.y - 5.0f, c.x + (left ? 3.0f : -3.0f), c.y + 5.0f,
                      c.x + (left ? -3.0f : 3.0f), c.y);
        g.fillPath(p);
    };
    // The arrows are drawn under the same conditions as mouseDown() accepts them, so a hidden
    // arrow can't be pressed.
    if (first > 0)
        arrow(backArea(), true);
    if (first + kShown < n)
        arrow(onArea(), false);
    face(addArea(), Col::panelHi, "+", n < tess::Chain::kMaxEntries ? Col::text : Col::dim);
}

void ChainStrip::mouseDown(const juce::MouseEvent& e)
{
    const auto at = e.position;
    // Cleared first, so dragging after a press on the switch, an arrow or the add button does
    // nothing.
    drag = Drag::none;
    pressed = -1;
    if (switchArea().contains(at))
        toggle();
    else if (addArea().contains(at))
        addEntry();
    else if (backArea().contains(at) && first > 0)
    {
        --first;
        repaint();
    }
    else if (onArea().contains(at) && first + kShown < tess::chainCount(shown))
    {
        ++first;
        repaint();
    }
    else if ((pressed = entryAt(at)) >= 0)
    {
        // The menu opens on the press here. The drag stays at none, so mouseUp() doesn't open it a
        // second time.
        if (e.mods.isPopupMenu())
        {
            showMenu(pressed);
            pressed = -1;
            return;
        }
        drag = Drag::undecided;
        pressBars = tess::entryBars(shown.entries[pressed]);
    }
}

void ChainStrip::mouseDrag(const juce::MouseEvent& e)
{
    if (drag == Drag::none || pressed < 0)
        return;
    const auto moved = e.getOffsetFromDragStart();
    if (drag == Drag::undecided)
    {
        if (moved.getDistanceFromOrigin() < 4)
            return;
        // Decided once and kept until release, so a drag for bars that wanders sideways doesn't
        // start moving the entry.
        drag = std::abs(moved.y) > std::abs(moved.x) ? Drag::bars : Drag::place;
    }
    // Counted from the length at the press, not from the last event, so steps don't add up. From 4
    // bars, 13 pixels up gives 4 - (-13 / 6) = 6; the division drops the remainder.
    if (drag == Drag::bars)
        setBars(pressed, pressBars - moved.y / kPixelsPerBar);
    else
    {
        const float x = e.position.x;
        const int n = tess::chainCount(shown);
        // Rounding down, not toward zero, makes a point just left of the entries count as the one
        // before: with first at 2 and x at 60 the target is 1. As move() scrolls to its target,
        // dragging on past the edge carries the entry through the hidden part.
        const int to = juce::jlimit(0, n - 1, first + (int)std::floor((x - kEntriesX) / kEntryStep));
        if (to != pressed)
        {
            move(pressed, to);
            // Follows the entry to its new index, so that the next event moves the same one.
            pressed = to;
        }
    }
}

void ChainStrip::mouseUp(const juce::MouseEvent&)
{
    // Still undecided means the mouse never got 4 pixels away: a click.
    if (drag == Drag::undecided && pressed >= 0)
        showMenu(pressed);
    drag = Drag::none;
    pressed = -1;
}

void ChainStrip::showMenu(int k)
{
    // The answer comes later, when the strip may be gone; the pointer is then null and the answer
    // is dropped.
    juce::Component::SafePointer<ChainStrip> self(this);
    entryMenu(k).showMenuAsync({},
                               [self, k](int id)
                               {
                                   if (self != nullptr)
                                       self->answer(k, id);
                               });
}

void ChainStrip::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int k = entryAt(e.position);
    if (k < 0)
        return;
    const WheelTurn turn;
    // setBars() limits the result, so turning on past either end writes nothing.
    setBars(k, tess::entryBars(shown.entries[k]) + (int)notch(wheel) * (e.mods.isShiftDown() ? 4 : 1));
}

juce::PopupMenu ChainStrip::entryMenu(int k) const
{
    juce::PopupMenu menu;
    if (k < 0 || k >= tess::chainCount(shown))
        return menu;
    const auto& e = shown.entries[k];
    const auto stored = storedSlots(*ctx);
    // Slots with nothing stored are listed but can't be chosen. Ids start at 1 because 0 is what a
    // dismissed menu returns.
    for (int slot = 0; slot < tess::kScenes; ++slot)
        menu.addItem(kSceneItem + slot, "Scene " + juce::String(slot + 1), stored[(size_t)slot],
                     slot == tess::entryScene(e));
    juce::PopupMenu bars;
    for (const int b : kBarChoices)
        bars.addItem(kBarsItem + b, juce::String(b) + (b == 1 ? " bar" : " bars"), true,
                     b == tess::entryBars(e));
    menu.addSubMenu("Bars: " + juce::String(tess::entryBars(e)), bars);
    menu.addSeparator();
    menu.addItem(kMoveLeft, "Move earlier", k > 0);
    menu.addItem(kMoveRight, "Move later", k + 1 < tess::chainCount(shown));
    menu.addItem(kRemove, "Remove from the chain");
    return menu;
}

void ChainStrip::answer(int k, int id)
{
    if (k < 0 || k >= tess::chainCount(shown) || id <= 0)
        return; // dismissed, or the chain changed since
    if (id >= kSceneItem && id < kSceneItem + tess::kScenes)
        setScene(k, id - kSceneItem);
    else if (id > kBarsItem && id <= kBarsItem + tess::Chain::kMaxBars)
        setBars(k, id - kBarsItem);
    else if (id == kMoveLeft || id == kMoveRight)
        move(k, k + (id == kMoveLeft ? -1 : 1));
    else if (id == kRemove)
        remove(k);
}

void ChainStrip::toggle()
{
    const bool on = shown.on == 0;
    ctx->writeChain([on](tess::Chain& c) { c.on = on ? 1 : 0; }, on ? "chain on" : "chain off");
    if (!on)
        ctx->post("Chain off: scenes switch by hand and by MIDI keys");
    else if (tess::chainCount(shown) == 0)
        ctx->post("Chain on: add scenes with +, and the song plays them from bar 1");
    else
        ctx->post("Chain on: the song plays entry by entry from bar 1");
    refresh();
}

void ChainStrip::addEntry()
{
    const int n = tess::chainCount(shown);
    if (n >= tess::Chain::kMaxEntries)
    {
        ctx->post("The chain holds 64 entries at most");
        return;
    }
    // The scene in view, else the last entry's, else the first stored one.
    const auto stored = storedSlots(*ctx);
    const auto usable = [&](int s) { return s >= 0 && s < tess::kScenes && stored[(size_t)s]; };
    int slot = ctx->proc->engine.currentScene.load();
    if (!usable(slot))
        slot = n > 0 ? tess::entryScene(shown.entries[n - 1]) : -1;
    // Each slot is tested by the loop condition on the next round, but the last one isn't, as k
    // has run out by then. The check after the loop covers it.
    for (int k = 0; k < tess::kScenes && !usable(slot); ++k)
        slot = k;
    if (!usable(slot))
        slot = -1;
    if (slot < 0)
    {
        ctx->post("Store a scene first: the chain plays stored scenes");
        return;
    }
    // A new entry takes the length of the one before it; the first gets 4 bars.
    const int bars = n > 0 ? tess::entryBars(shown.entries[n - 1]) : 4;
    ctx->writeChain(
        [n, slot, bars](tess::Chain& c)
        {
            c.count = (uint8_t)(n + 1);
            c.entries[n] = {(uint8_t)slot, (uint8_t)bars};
        },
        "add to the chain");
    ctx->post("Chain: scene " + juce::String(slot + 1) + " for " + juce::String(bars) + " bars added");
    refresh();
    // Must follow refresh(): scrollTo() limits itself by the length of `shown`, and refresh() may
    // have scrolled to the playing entry instead.
    scrollTo(n);
    repaint();
}

void ChainStrip::setBars(int k, int bars)
{
    // Limited before the comparison, so a drag held beyond the range, or within the same 6 pixels,
    // makes no further write.
    bars = juce::jlimit(1, tess::Chain::kMaxBars, bars);
    if (k < 0 || k >= tess::chainCount(shown) || bars == tess::entryBars(shown.entries[k]))
        return;
    ctx->writeChain([k, bars](tess::Chain& c) { c.entries[k].bars = (uint8_t)bars; }, "chain length");
    ctx->post("Chain entry " + juce::String(k + 1) + ": " + juce::String(bars) +
              (bars == 1 ? " bar" : " bars"));
    refresh();
}

// Checks neither argument: answer() has made sure that the entry exists and the slot is in range.
void ChainStrip::setScene(int k, int slot)
{
    ctx->writeChain([k, slot](tess::Chain& c) { c.entries[k].scene = (uint8_t)slot; }, "chain scene");
    ctx->post("Chain entry " + juce::String(k + 1) + ": scene " + juce::String(slot + 1));
    refresh();
}

void ChainStrip::move(int from, int to)
{
    const int n = tess::chainCount(shown);
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    ctx->writeChain(
        [from, to](tess::Chain& c)
        {
            // The entry is saved, those between shift by one place, and it goes into the gap.
            // Moving 0 to 2 turns A B C D into B C A D; moving 3 to 1 gives A D B C. The ranges
            // overlap, so a shift to the right has to copy from the back or it would overwrite
            // entries not yet copied.
            const auto e = c.entries[from];
            if (from < to)
                std::copy(c.entries + from + 1, c.entries + to + 1, c.entries + from);
            else
                std::copy_backward(c.entries + to, c.entries + from, c.entries + from + 1);
            c.entries[to] = e;
        },
        "move in the chain");
    ctx->post("Chain entry " + juce::String(from + 1) + " moved to " + juce::String(to + 1));
    refresh();
    scrollTo(to);
}

void ChainStrip::remove(int k)
{
    const int n = tess::chainCount(shown);
    if (k < 0 || k >= n)
        return;
    ctx->writeChain(
        [k, n](tess::Chain& c)
        {
            // Removing entry 1 of four moves 2 and 3 down to 1 and 2, resets place 3 to a default
            // entry and sets the count to 3. For the last entry the copy is empty and just the
            // reset and the count remain.
            std::copy(c.entries + k + 1, c.entries + n, c.entries + k);
            c.entries[n - 1] = tess::ChainEntry{};
            c.count = (uint8_t)(n - 1);
        },
        "remove from the chain");
    ctx->post("Chain entry " + juce::String(k + 1) + " removed");
    refresh();
}

} // namespace tessui
