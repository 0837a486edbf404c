/*
 * Draws the editor's small controls and ties them to the program through callbacks. Tog, Val, Pick
 * and KeyStrip each keep a copy of what they last showed; refresh compares it with the present
 * state and repaints on a difference. Val, Pick and KeyStrip refresh right after their own edits,
 * while changes made elsewhere wait for someone to call refresh. Wheel edits hold a WheelTurn
 * while they write.
 */
#include "editor/Widgets.h"
#include "editor/Theme.h"
#include "plugin/ParamIds.h"

namespace tessui
{

juce::Font fnt(float height, bool bold)
{
    const int style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height, style));
#else
    return juce::Font(height, style);
#endif
}

// One counter for the whole program, returned by reference so a caller can reset it as well as
// read it.
int& paintCount()
{
    static int count = 0;
    return count;
}

// Empty means areas are not recorded; notePaint adds to the list only while there is one.
std::optional<juce::RectangleList<int>>& paintedArea()
{
    static std::optional<juce::RectangleList<int>> area;
    return area;
}

void notePaint(const juce::Component& c, const juce::Graphics& g)
{
    ++paintCount();
    // The clip is in the component's own coordinates, so its position is added to give the
    // parent's: a clip at y 28 in a component at y 40 is recorded at 68.
    if (auto& area = paintedArea())
        area->add(g.getClipBounds() + c.getPosition());
}

// The component less a pixel on each side. A component under two pixels wide or high gets a size
// of zero, not a negative one.
juce::Rectangle<float> face(const juce::Component& c)
{
    return {1.0f, 1.0f, (float)juce::jmax(0, c.getWidth() - 2), (float)juce::jmax(0, c.getHeight() - 2)};
}

static void setHelp(juce::Component& c, const juce::String& help)
{
    c.getProperties().set("help", help);
}

void paintLabelled(juce::Graphics& g, const juce::Component& c, const juce::String& label)
{
    const auto f = face(c);
    g.setColour(Col::panelHi);
    g.fillRoundedRectangle(f, 4.0f);
    g.setColour(Col::dim);
    const auto font = fnt(kCaption, true);
    g.setFont(font);
    // The caption has the top 42 percent. Val and Pick place their text below the same fraction,
    // so the three must change together.
    const auto area = f.withHeight(0.42f * f.getHeight());
    // A label a little too long for its face is narrowed rather than cut.
    if (font.getStringWidthFloat(label) > area.getWidth())
        g.drawFittedText(label, area.toNearestInt(), juce::Justification::centredBottom, 1, 0.85f);
    else
        g.drawText(label, area, juce::Justification::centredBottom, false);
}

// ---------------------------------------------------------------------------------------------

Tog::Tog(const juce::String& caption, const juce::String& help) : text(caption)
{
    setHelp(*this, help);
}

void Tog::refresh()
{
    // Callbacks may be left unset: the button is then off, keeps its text and counts as active.
    const bool nowOn = isOn ? isOn() : false;
    const auto nowText = textFn ? textFn() : text;
    const bool nowActive = enabled ? enabled() : true;
    if (nowOn != on || nowText != text || nowActive != active)
    {
        on = nowOn;
        text = nowText;
        active = nowActive;
        repaint();
    }
}

void Tog::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    juce::Colour fill = Col::panelHi;
    // On wins over pressed, so the darker shade shows just on a button that is off.
    if (on)
        fill = red ? Col::red : Col::orange;
    else if (down)
    {
        // Each channel loses about a tenth, rounded down: 200 becomes 181.
        const auto shade = [](juce::uint8 v) { return (juce::uint8)(v / 1.1); };
        fill = juce::Colour(shade(fill.getRed()), shade(fill.getGreen()), shade(fill.getBlue()),
                            fill.getAlpha());
    }
    g.setColour(fill);
    g.fillRoundedRectangle(face(*this), 4.0f);
    g.setColour(on ? inkOn(fill) : active ? Col::text : Col::dim);
    g.setFont(fnt(kText, true));
    g.drawText(text, face(*this), juce::Justification::centred, false);
}

void Tog::mouseDown(const juce::MouseEvent& e)
{
    // Asks afresh rather than using the copy from the last refresh, which may be out of date.
    if (enabled && !enabled())
        return;
    down = true;
    repaint();
    // Acts on the press, not the release.
    if (onClick)
        onClick(e);
}

void Tog::mouseUp(const juce::MouseEvent& e)
{
    down = false;
    repaint();
    if (onRelease)
        onRelease(e);
}

// ---------------------------------------------------------------------------------------------

Val::Val(const juce::String& labelText, float low, float high, float defaultValue,
         std::function<float()> getter, std::function<void(float)> setter,
         std::function<juce::String(float)> formatter, const juce::String& help)
    : label(labelText), lo(low), hi(high), def(defaultValue), get(std::move(getter)), set(std::move(setter)),
      fmt(std::move(formatter))
{
    // How every value is changed, unless its own help says already.
    const bool told = help.isEmpty() || help.containsIgnoreCase("wheel");
    setHelp(*this,
            told ? help : help + "  Wheel: one step (Shift: more). Double-click: type. Ctrl-click: default.");
}

Val::~Val()
{
    endGesture(); // a widget destroyed mid-drag still closes the host's gesture
}

void Val::refresh()
{
    // Formatting is the pass's dearest work: an unchanged value keeps its text.
    const float v = get();
    const auto caption = labelFn ? labelFn() : label;
    // The caption is compared too, as labelFn can change it while the value stays.
    if (shownValue == v && caption == label)
        return;
    shownValue = v;
    // A change too small to alter the text costs the formatting but no repaint.
    const auto text = fmt(v);
    if (text != shown || caption != label)
    {
        shown = text;
        label = caption;
        repaint();
    }
}

void Val::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    paintLabelled(g, *this, label);
    const auto f = face(*this);
    g.setColour(Col::orangeHi);
    g.setFont(fnt(kValue, true));
    g.drawText(shown, f.withTrimmedTop(0.42f * f.getHeight()), juce::Justification::centred, false);
}

// Dragging, the wheel, typing and the reset to the default all come through here, so this one
// clamp holds the range for them.
void Val::write(float v)
{
    set(juce::jlimit(lo, hi, v));
    refresh();
}

// Can be called at any time: the flag makes sure a begin gets just one end, though a release, a
// double-click and the destructor all call this.
void Val::endGesture()
{
    if (inGesture && gesture)
        gesture(false);
    inGesture = false;
}

void Val::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isAltDown())
    {
        // No gesture is opened for a reset.
        write(def); // back to the default, as a double-click does in many plug-ins
        return;
    }
    dragStart = get();
    // Closes a gesture whose release never came, before another is opened.
    endGesture();
    if (gesture)
    {
        gesture(true);
        inGesture = true;
    }
}

void Val::mouseDrag(const juce::MouseEvent& e)
{
    // The press was a reset and stored no dragStart, so a drag would overwrite the default from an
    // old value.
    if (e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isAltDown())
        return;
    const float range = perPixel > 0.0f ? 150.0f * perPixel : hi - lo;
    // The whole range takes 150 pixels, or 600 with Shift: 0 to 300 moves by 2 or 0.5 a pixel. The
    // step is at least 0.02, so 0 to 1 takes 50 pixels either way. With perPixel set, the 150
    // cancels out and a pixel moves by exactly that much.
    const float step = juce::jmax(0.02f, range / (e.mods.isShiftDown() ? 600.0f : 150.0f));
    const int dy = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    write(dragStart - step * (float)dy);
}

void Val::mouseUp(const juce::MouseEvent&)
{
    endGesture();
}

void Val::mouseDoubleClick(const juce::MouseEvent&)
{
    // The second press of the double-click has opened a gesture, which must not stay open while
    // the user types.
    endGesture();
    const auto f = face(*this);
    const auto area = f.withTrimmedTop(0.42f * f.getHeight()).getSmallestIntegerContainer();
    juce::Component::SafePointer<Val> self(this);
    // Without a parser the unit is stripped, so "120 Hz" opens as "120". A parser gets the full
    // text as shown.
    typeIn.in(*this).start(area, parse ? shown : shown.retainCharacters("+-.0123456789"),
                           [self](const juce::String& text)
                           {
                               if (self == nullptr)
                                   return;
                               // Text that can't be read gives nothing, and the value stays.
                               if (const auto v = self->parse ? self->parse(text) : typedNumber(text))
                                   self->write(*v);
                           });
}

float notch(const juce::MouseWheelDetails& wheel)
{
    // Only the sign counts, so a fast turn moves no further per event than a slow one.
    const float d = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    return d > 0.0f ? 1.0f : -1.0f;
}

void Val::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const WheelTurn turn;
    write(get() + notch(wheel) * (e.mods.isShiftDown() ? coarse : 1.0f));
}

// ---------------------------------------------------------------------------------------------

Pick::Pick(const juce::String& labelText, std::function<juce::StringArray()> itemsFn,
           std::function<int()> indexFn, std::function<void(int)> chooseFn, const juce::String& help)
    : label(labelText), items(std::move(itemsFn)), index(std::move(indexFn)), choose(std::move(chooseFn))
{
    setHelp(*this, help);
}

void Pick::refresh()
{
    const int at = index();
    // With a fixed list the index alone tells whether anything changed, which saves building the
    // list on each pass.
    if (itemsFixed && shownIndex == at)
        return;
    shownIndex = at;
    const auto list = items();
    // For an empty list the upper limit becomes 0 instead of -1, which keeps the limits in order.
    const int i = juce::jlimit(0, juce::jmax(1, list.size()) - 1, at);
    const auto text = list.isEmpty() ? juce::String() : list[i];
    if (text != shown)
    {
        shown = text;
        repaint();
    }
}

void Pick::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    paintLabelled(g, *this, label);
    const auto f = face(*this);
    const float top = 1.0f + 0.42f * f.getHeight();
    g.setColour(Col::text);
    g.setFont(fnt(kChoice, true));
    g.drawText(shown,
               juce::Rectangle<float>(4.0f, top, juce::jmax(0.0f, f.getWidth() - 6.0f),
                                      juce::jmax(0.0f, f.getBottom() - top)),
               juce::Justification::centred, true);
}

void Pick::mouseDown(const juce::MouseEvent&)
{
    // An owner's own menu must number its items as menuOf does, from 1, because answer subtracts
    // one.
    auto shownMenu = menu ? menu() : menuOf(items(), index(), sections ? sections() : std::vector<Section>{});
    juce::Component::SafePointer<Pick> self(this);
    shownMenu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withMaximumNumColumns(3),
                            [self](int result) { answer(self, result); });
}

juce::PopupMenu Pick::menuOf(const juce::StringArray& list, int current, const std::vector<Section>& sections)
{
    juce::PopupMenu menu;
    const auto item = [&](int i)
    {
        // Blank names are left out but keep their number: in "A", "", "B" the last has id 3, which
        // answer turns back into index 2.
        if (i >= 0 && i < list.size() && list[i].isNotEmpty())
            menu.addItem(i + 1, list[i], true, i == current);
    };
    if (sections.empty())
        for (int i = 0; i < list.size(); ++i)
            item(i);
    // With sections, an entry that none of them names does not appear, and an index outside the
    // list is skipped.
    for (const auto& section : sections)
    {
        if (section.newColumn)
            menu.addColumnBreak();
        menu.addSectionHeader(section.heading);
        for (const int i : section.items)
            item(i);
    }
    return menu;
}

void Pick::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const auto list = items();
    const int n = list.size();
    int i = juce::jlimit(0, juce::jmax(0, n - 1), index());
    const int by = notch(wheel) > 0.0f ? -1 : 1; // away from the user is up the list
    // Steps over blank names to the next real one: going up from 3 with 2 blank chooses 1.
    for (int k = 0; k < n; ++k)
    {
        i += by;
        if (i < 0 || i >= n)
            return; // the ends of the list stop the wheel
        if (list[i].isNotEmpty())
        {
            const WheelTurn turn;
            choose(i);
            refresh();
            return;
        }
    }
}

void Pick::answer(juce::Component::SafePointer<Pick> pick, int result)
{
    // The control may be gone by the time the menu answers, and 0 means nothing was chosen.
    if (pick == nullptr || result < 1)
        return;
    pick->choose(result - 1);
    pick->refresh();
}

// ---------------------------------------------------------------------------------------------

KeyStrip::KeyStrip(Ctx* context)
    : ctx(context), root(context->proc->params.getRawParameterValue(tess::ids::root)),
      scale(context->proc->params.getRawParameterValue(tess::ids::scale))
{
    setHelp(*this, "The notes in the scale, starting from the root. Click a note to add or remove it: that "
                   "makes a custom scale.");
}

void KeyStrip::refresh()
{
    // Bit i of the mask is the note i semitones above the root, so bit 0 is the root whatever its
    // pitch.
    const auto shownMask = tess::scaleMask(juce::roundToInt(scale->load()), ctx->customScale);
    if (shownMask != mask)
    {
        mask = shownMask;
        repaint();
    }
}

void KeyStrip::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    // Indexed by pitch from C, not by place on the strip, since the strip starts at the root.
    static constexpr bool black[12] = {false, true,  false, true,  false, false,
                                       true,  false, true,  false, true,  false};
    const float c = (float)getWidth() / 12.0f;
    const int rootNote = juce::roundToInt(root->load());
    const auto& names = tess::Names::get().roots;
    g.setFont(fnt(kText, true));
    for (int i = 0; i < 12; ++i)
    {
        // From root 9, key 5 is 14 % 12, or pitch 2. The second remainder keeps the index from
        // going negative.
        const int pitch = (((rootNote + i) % 12) + 12) % 12;
        const bool inScale = ((mask >> i) & 1) != 0;
        const auto fill = !inScale ? Col::panelHi : i == 0 ? Col::orange : alpha(Col::orange, 0x8C);
        // Black keys sit 6 pixels higher than white ones and have the same height.
        const juce::Rectangle<float> key((float)i * c + 1.0f, black[pitch] ? 2.0f : 8.0f, c - 2.0f,
                                         (float)getHeight() - 10.0f);
        g.setColour(fill);
        g.fillRoundedRectangle(key, 2.0f);
        // A translucent key shows the canvas through it: its ink reads against what the eye sees.
        g.setColour(inScale ? inkOn(Col::bg.overlaidWith(fill)) : Col::dim);
        g.drawText(names[pitch], key, juce::Justification::centred, false);
    }
}

juce::String KeyStrip::noteHelp(int i) const
{
    const int rootNote = juce::roundToInt(root->load());
    const auto name = tess::Names::get().roots[(((rootNote + i) % 12) + 12) % 12];
    if (i == 0)
        return name + ": the root, always in the scale. Change it with ROOT.";
    return name +
           (((mask >> i) & 1) != 0 ? ": in the scale. Click to leave it out"
                                   : ": not in the scale. Click to add it") +
           " (that makes a custom scale).";
}

int KeyStrip::noteAt(juce::Point<int> at) const
{
    // At a width of 240, x 50 is key 600 / 240 = 2. Points past either end count as the first or
    // last key.
    return juce::jlimit(0, 11, (at.x * 12) / juce::jmax(1, getWidth()));
}

void KeyStrip::mouseMove(const juce::MouseEvent& e)
{
    setHelp(*this, noteHelp(noteAt(e.getPosition())));
}

void KeyStrip::mouseDown(const juce::MouseEvent& e)
{
    const int n = noteAt(e.getPosition());
    // Flips the clicked note and then forces bit 0 on, so clicking the root changes nothing in the
    // mask: 5 with note 2 becomes 1.
    const auto next = (juce::uint16)((mask ^ (1u << n)) | 1u);
    // The notes are written before the scale parameter is set; the other way round, the parameter
    // would move while the old notes were still stored.
    ctx->writeProject([next](tess::Project& p) { p.customScale = next; }, "custom scale");
    ctx->proc->setValue(tess::ids::scale, 13.0f);
    // Has to come before the help text, which reads the mask that this updates.
    refresh();
    setHelp(*this, noteHelp(n));
}

} // namespace tessui
