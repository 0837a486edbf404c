/*
 * Draws the current lane's value for each shown step of the selected track as a bar, and turns
 * mouse strokes into edits of those values. A stroke finds its step with stepAt, maps its height
 * back through the scale yOf uses, and writes with setValue inside ctx->write. On the condition
 * lane a plain press waits in pressStep, passes to menuStep on release, and a timer then opens the
 * list unless a drag or double-click comes first. The list and the typed entry answer later, so
 * both check the view and the selected track before setCondition writes.
 */
#include "editor/LaneView.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

namespace tessui
{

namespace
{
// Indexed by lane number, so the order must match the Lane enum below, with the condition lane
// last.
constexpr LaneView::Range ranges[] = {
    {1, 127}, {5, 200}, {-50, 50}, {-24, 24}, {1, 8}, {0, 100}, {0, tess::cond::kCount - 1}};
enum Lane
{
    velocity,
    length,
    shift,
    pitch,
    repeats,
    chance,
    condition
};
} // namespace

int LaneView::clampedLane(int lane)
{
    return juce::jlimit(0, kConditionLane, lane);
}

juce::String LaneView::valueText(int lane, int v)
{
    lane = clampedLane(lane);
    if (lane == condition)
        return tess::Names::get().conditions[juce::jlimit(0, tess::cond::kCount - 1, v)];
    const bool percent = lane == length || lane == shift || lane == chance;
    return juce::String(v) + (percent ? "%" : "");
}

LaneView::Range LaneView::range(int lane)
{
    return ranges[clampedLane(lane)];
}

int LaneView::value(const tess::Step& s, int lane)
{
    switch (clampedLane(lane))
    {
        case velocity:
            return s.vel;
        case length:
            return s.length;
        case shift:
            return s.shift;
        case pitch:
            return s.pitch;
        case repeats:
            return s.reps;
        case chance:
            return s.chance;
        default:
            return tess::stepCondition(s);
    }
}

// Nothing is clamped here and the casts would wrap, so the caller passes a value already inside
// range(lane), as draw does.
void LaneView::setValue(tess::Step& s, int lane, int v)
{
    switch (clampedLane(lane))
    {
        case velocity:
            s.vel = (uint8_t)v;
            break;
        case length:
            s.length = (uint8_t)v;
            break;
        case shift:
            s.shift = (int8_t)v;
            break;
        case pitch:
            s.pitch = (int8_t)v;
            break;
        case repeats:
            s.reps = (uint8_t)v;
            break;
        case chance:
            s.chance = (uint8_t)v;
            break;
        default:
            s.cond = (uint8_t)v;
            break;
    }
}

float LaneView::yOf(int v, Range r) const
{
    // Four pixels stay free at the top and bottom. In a view 108 high, e is 100, so velocity 127
    // lies at y = 4, 64 at 54 and 1 at 104.
    const float e = (float)getHeight() - 8.0f;
    return (1.0f - (float)(v - r.lo) / (float)(r.hi - r.lo)) * e + 4.0f;
}

int LaneView::stepAt(int x) const
{
    // With 16 steps shown in 320 pixels, x = 50 gives column 2, which is step 18 when the page
    // starts at 16. A column past the page or past the track's end gives -1.
    const int column = ctx->displaySteps * x / juce::jmax(1, getWidth());
    const int step = ctx->firstStep + column;
    const bool inside =
        column >= 0 && column < ctx->displaySteps && step < tess::trackLen(ctx->pat.tracks[ctx->selected()]);
    return inside ? step : -1;
}

void LaneView::mouseDown(const juce::MouseEvent& e)
{
    // On the CONDITION lane a plain click opens the list; only a drag draws.
    const bool reset = e.mods.isPopupMenu() || e.mods.isCtrlDown() || e.mods.isCommandDown();
    pressStep = clampedLane(ctx->lane) == condition && !reset ? stepAt(e.x) : -1;
    if (pressStep < 0)
        draw(e);
}

void LaneView::mouseDrag(const juce::MouseEvent& e)
{
    // Under 4 pixels of movement the press still counts as a click. Beyond that pressStep is
    // dropped, so the release opens no list even if the pointer returns.
    if (pressStep >= 0 && e.getDistanceFromDragStart() < 4)
        return;
    pressStep = -1;
    draw(e);
}

void LaneView::mouseUp(const juce::MouseEvent&)
{
    // The list opens once no second click makes this a double-click, which types a condition instead.
    if (pressStep >= 0)
    {
        // menuStep keeps the step for the timer, because pressStep is cleared at the end of this
        // release.
        menuStep = pressStep;
        startTimer(juce::MouseEvent::getDoubleClickTimeout());
    }
    pressStep = -1;
}

void LaneView::mouseDoubleClick(const juce::MouseEvent& e)
{
    // Cancels the list a release has scheduled, so it cannot open over the text entry.
    stopTimer();
    const int step = stepAt(e.x);
    if (clampedLane(ctx->lane) == condition && step >= 0)
        typeCondition(step);
}

void LaneView::timerCallback()
{
    stopTimer();
    // The lane may have been changed by key during the wait, and then the list no longer applies.
    if (menuStep >= 0 && clampedLane(ctx->lane) == condition)
        openMenu(menuStep);
    menuStep = -1;
}

void LaneView::draw(const juce::MouseEvent& e)
{
    const int sel = ctx->selected();
    const auto at = e.getPosition();
    const int step = stepAt(at.x);
    if (step < 0)
        return;

    const int lane = clampedLane(ctx->lane);
    const auto r = range(lane);
    // The inverse of yOf: at height 108, y = 29 gives t = 0.25 and f = 0.75, so PITCH becomes -24
    // + 48 * 0.75 = 12. Positions beyond the margins hold the lane's highest or lowest value.
    const float t = (float)(at.y - 4) / (float)(getHeight() - 8);
    const float f = t < 0.0f ? 1.0f : 1.0f - juce::jlimit(0.0f, 1.0f, t);
    // A right-drag (or Ctrl-drag) draws each lane's default, as a new step has it.
    const bool reset = e.mods.isPopupMenu() || e.mods.isCtrlDown() || e.mods.isCommandDown();
    const int v = reset ? value(tess::Step{}, lane)
                        : juce::jlimit(r.lo, r.hi, juce::roundToInt((float)r.lo + (float)(r.hi - r.lo) * f));
    ctx->write([=](tess::Pattern& p) { setValue(p.tracks[sel].steps[step], lane, v); }, "lane stroke");
    ctx->post("Step " + juce::String(step + 1) + "  " + tess::Names::get().lanes[lane] + " " +
              valueText(lane, v));
    repaintStep(step);
}

juce::PopupMenu LaneView::conditionMenu(int current)
{
    const auto& names = tess::Names::get().conditions;
    juce::PopupMenu menu;
    // Item ids are the condition plus 1, because a menu result of 0 means it was dismissed;
    // openMenu subtracts the 1 again.
    const auto item = [&](juce::PopupMenu& m, int c) { m.addItem(c + 1, names[c], true, c == current); };
    item(menu, tess::cond::always);
    // One submenu for each cycle length b, holding ratios 1 to b: b = 3 gives three entries. The
    // flag here ticks the submenu that contains the current condition, so it can be found without
    // opening each one.
    for (int b = 2; b <= tess::cond::kMaxRatio; ++b)
    {
        juce::PopupMenu every;
        bool here = false;
        for (int a = 1; a <= b; ++a)
        {
            item(every, tess::cond::ratio(a, b));
            here = here || tess::cond::ratio(a, b) == current;
        }
        menu.addSubMenu("Every " + juce::String(b) + " passes", every, true, nullptr, here);
    }
    menu.addSeparator();
    for (int c = tess::cond::fill; c < tess::cond::kCount; ++c)
        item(menu, c);
    return menu;
}

void LaneView::openMenu(int step)
{
    const int sel = ctx->selected();
    const int current = tess::stepCondition(ctx->pat.tracks[sel].steps[step]);
    // The menu answers asynchronously, when this view may already be deleted; the safe pointer
    // then reads as null.
    juce::Component::SafePointer<LaneView> self(this);
    conditionMenu(current).showMenuAsync(juce::PopupMenu::Options(),
                                         [self, sel, step](int result)
                                         {
                                             if (self == nullptr || result <= 0 ||
                                                 self->ctx->selected() != sel)
                                                 return; // closed, dismissed, or another track since
                                             self->setCondition(step, result - 1);
                                         });
}

void LaneView::setCondition(int step, int c)
{
    const int sel = ctx->selected();
    // The step is checked again because the track may have become shorter while the list or text
    // entry was open.
    if (step < 0 || step >= tess::trackLen(ctx->pat.tracks[sel]) || c < 0 || c >= tess::cond::kCount)
        return;
    ctx->write([=](tess::Pattern& p) { p.tracks[sel].steps[step].cond = (uint8_t)c; }, "condition");
    ctx->post("Step " + juce::String(step + 1) + "  CONDITION " + valueText(condition, c));
    repaintStep(step);
}

void LaneView::typeCondition(int step)
{
    const int sel = ctx->selected();
    const auto shown = tess::Names::get().conditions[tess::stepCondition(ctx->pat.tracks[sel].steps[step])];
    // A narrow column still gets a box 64 wide. For a 20 pixel column at the left edge, centring
    // would start it at -22, so constrainedWithin moves it back inside the view.
    auto area = column(step).withSizeKeepingCentre(juce::jmax(64, column(step).getWidth()), 24);
    juce::Component::SafePointer<LaneView> self(this);
    typing.in(*this).start(area.constrainedWithin(getLocalBounds()), shown,
                           [self, step, sel](const juce::String& text)
                           {
                               if (self == nullptr || self->ctx->selected() != sel)
                                   return;
                               // A negative result means the text names no condition; the step
                               // then stays as it is and a message lists accepted forms.
                               const int c = tess::conditionFromText(text);
                               if (c >= 0)
                                   self->setCondition(step, c);
                               else
                                   self->ctx->post(
                                       "Not a condition: " + text.trim() +
                                       " (try 3:4, FILL, NOT FILL, FIRST, NOT FIRST, PRE, NOT PRE)");
                           });
}

juce::Rectangle<int> LaneView::column(int step) const
{
    const float w = (float)getWidth() / (float)ctx->displaySteps;
    const float x = (float)(step - ctx->firstStep) * w;
    // Rounds outwards so that a repaint covers partly filled edge pixels: a column from 20.625 to
    // 41.25 becomes 20 to 42.
    return juce::Rectangle<float>(x, 0.0f, w, (float)getHeight()).getSmallestIntegerContainer();
}

void LaneView::repaintStep(int step)
{
    if (ctx->shows(step))
        repaint(column(step));
}

void LaneView::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    const float width = (float)getWidth(), e = (float)getHeight() - 8.0f;
    g.setColour(Col::panel);
    g.fillRoundedRectangle(0.0f, 0.0f, width, (float)getHeight(), 4.0f);

    const int sel = ctx->selected(), lane = clampedLane(ctx->lane);
    const auto r = range(lane);
    const bool signedLane = r.lo < 0;
    // Signed lanes grow up or down from the middle, which is zero because their ranges are
    // symmetric; the others grow from the bottom.
    const float base = signedLane ? 0.5f * e + 4.0f : e + 4.0f;
    if (signedLane)
    {
        g.setColour(Col::panelHi);
        g.fillRect(0.0f, 0.5f * e + 3.5f, width, 1.0f);
    }
    g.setFont(fnt(kText, true));

    const auto& track = ctx->pat.tracks[sel];
    // Zero or negative when the track ends before this page, and the loop then draws no bars.
    const int n = juce::jmin(ctx->displaySteps, tess::trackLen(track) - ctx->firstStep);
    const float w = width / (float)ctx->displaySteps;
    const auto clip = g.getClipBounds();
    for (int i = 0; i < n; ++i)
    {
        const int step = ctx->firstStep + i;
        // After repaintStep only columns touching the dirty area are drawn again.
        if (!clip.intersects(column(step)))
            continue;
        const auto& s = track.steps[step];
        // Keeps a stored value outside the lane's range from drawing beyond the margins, and v is
        // also the index into conditionShort below.
        const int v = juce::jlimit(r.lo, r.hi, value(s, lane));
        const float y = yOf(v, r);
        // At least 2 pixels high, so a value on the base line, such as PITCH 0, stays visible.
        const auto bar = juce::Rectangle<float>((float)i * w + 2.0f, juce::jmin(base, y), w - 4.0f,
                                                juce::jmax(2.0f, std::abs(base - y)));
        const auto fill = s.on ? Col::lit : Col::barOff;
        g.setColour(fill);
        g.fillRoundedRectangle(bar, 2.0f);
        if (w > 20.0f && s.on)
        {
            // The number sits on the panel just above the bar, or inside its top where there is no room.
            const bool above = bar.getY() >= 15.0f;
            const juce::Rectangle<float> label((float)i * w, above ? bar.getY() - 14.0f : bar.getY() + 1.0f,
                                               w, 13.0f);
            g.setColour(above ? Col::text : inkOn(fill));
            const auto text = lane == condition ? tess::Names::get().conditionShort[v] : juce::String(v);
            g.drawText(text, label, juce::Justification::centred, false);
        }
    }
}

} // namespace tessui
