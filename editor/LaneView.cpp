#include "editor/LaneView.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

namespace tessui
{

namespace
{
constexpr LaneView::Range ranges[] = {{1, 127}, {5, 200}, {-50, 50}, {-24, 24}, {1, 8}, {0, 100}};
enum Lane
{
    velocity,
    length,
    shift,
    pitch,
    repeats,
    chance
};

int clampedLane(int lane)
{
    return juce::jlimit(0, 5, lane);
}
} // namespace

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
        default:
            return s.chance;
    }
}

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
        default:
            s.chance = (uint8_t)v;
            break;
    }
}

float LaneView::yOf(int v, Range r) const
{
    const float e = (float)getHeight() - 8.0f;
    return (1.0f - (float)(v - r.lo) / (float)(r.hi - r.lo)) * e + 4.0f;
}

void LaneView::mouseDown(const juce::MouseEvent& e)
{
    mouseDrag(e);
}

void LaneView::mouseDrag(const juce::MouseEvent& e)
{
    const int sel = ctx->selected();
    const auto at = e.getPosition();
    const int column = ctx->displaySteps * at.x / juce::jmax(1, getWidth());
    const int step = ctx->firstStep + column;
    if (column < 0 || column >= ctx->displaySteps || step >= tess::trackLen(ctx->pat.tracks[sel]))
        return;

    const int lane = clampedLane(ctx->lane);
    const auto r = range(lane);
    const float t = (float)(at.y - 4) / (float)(getHeight() - 8);
    const float f = t < 0.0f ? 1.0f : 1.0f - juce::jlimit(0.0f, 1.0f, t);
    // A right-drag (or Ctrl-drag) draws each lane's default, as a new step has it.
    const bool reset = e.mods.isPopupMenu() || e.mods.isCtrlDown() || e.mods.isCommandDown();
    const int v = reset ? value(tess::Step{}, lane)
                        : juce::jlimit(r.lo, r.hi, juce::roundToInt((float)r.lo + (float)(r.hi - r.lo) * f));
    ctx->write([=](tess::Pattern& p) { setValue(p.tracks[sel].steps[step], lane, v); }, "lane stroke");

    const bool percent = lane == length || lane == shift || lane == chance;
    ctx->post("Step " + juce::String(step + 1) + "  " + tess::Names::get().lanes[lane] + " " +
              juce::String(v) + (percent ? "%" : ""));
    repaintStep(step);
}

juce::Rectangle<int> LaneView::column(int step) const
{
    const float w = (float)getWidth() / (float)ctx->displaySteps;
    const float x = (float)(step - ctx->firstStep) * w;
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
    const float base = signedLane ? 0.5f * e + 4.0f : e + 4.0f;
    if (signedLane)
    {
        g.setColour(Col::panelHi);
        g.fillRect(0.0f, 0.5f * e + 3.5f, width, 1.0f);
    }
    g.setFont(fnt(kText, true));

    const auto& track = ctx->pat.tracks[sel];
    const int n = juce::jmin(ctx->displaySteps, tess::trackLen(track) - ctx->firstStep);
    const float w = width / (float)ctx->displaySteps;
    const auto clip = g.getClipBounds();
    for (int i = 0; i < n; ++i)
    {
        const int step = ctx->firstStep + i;
        if (!clip.intersects(column(step)))
            continue;
        const auto& s = track.steps[step];
        const int v = juce::jlimit(r.lo, r.hi, value(s, lane));
        const float y = yOf(v, r);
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
            g.drawText(juce::String(v), label, juce::Justification::centred, false);
        }
    }
}

} // namespace tessui
