/*
 * Paints the strip of step numbers, one equal-width column per displayed step. Page and zoom come
 * from the shared Ctx, and the selected track's rate decides which steps are marked, so selecting
 * a track with another rate can move the marks. Both public tests go through one helper and differ
 * only in the beat count.
 */
#include "editor/Ruler.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

#include <cmath>

namespace tessui
{

namespace
{
/** True when step s starts on a multiple of `beats` at the speed's step length. */
bool startsOn(int step, int rate, double beats)
{
    const double at = (double)step * tess::rateQ(rate) / beats;
    // The tolerance absorbs rounding in fractional step lengths: at 1/3 beat per step, step 3 must
    // still count as beat 1.
    return std::abs(at - std::round(at)) < 1.0e-6;
}
} // namespace

bool Ruler::startsBeat(int step, int rate)
{
    return startsOn(step, rate, 1.0);
}

bool Ruler::startsBar(int step, int rate)
{
    return startsOn(step, rate, 4.0);
}

void Ruler::paint(juce::Graphics& g)
{
    notePaint(*this, g);
    const int n = ctx->displaySteps, rate = tess::trackRate(ctx->pat.tracks[ctx->selected()]);
    const float w = (float)getWidth() / (float)n, h = (float)getHeight();
    g.setColour(Col::panel);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
    const auto font = fnt(kText, true);
    g.setFont(font);
    float free = 0.0f; // where the last number ended
    for (int i = 0; i < n; ++i)
    {
        // Marks follow the absolute step, not the column, so later pages stay in phase.
        const int step = ctx->firstStep + i;
        const bool beat = startsBeat(step, rate), bar = startsBar(step, rate);
        const juce::Rectangle<float> area((float)i * w, 0.0f, w, h);
        if (beat)
        {
            g.setColour(Col::panelHi);
            g.fillRect(area.reduced(1.0f, 2.0f));
        }
        if (bar)
        {
            g.setColour(Col::orangeHi);
            g.fillRect(area.getX() + 1.0f, 2.0f, 2.0f, h - 4.0f);
        }
        const auto number = juce::String(step + 1);
        if (w > 20.0f)
        {
            g.setColour(beat ? Col::text : Col::dim);
            g.drawText(number, area, juce::Justification::centred, false);
        }
        else if (beat && area.getX() >= free)
        {
            // In the overview a beat's number runs on over the next columns, where there is room.
            const float width = font.getStringWidthFloat(number) + 2.0f;
            g.setColour(Col::text);
            g.drawText(number, area.withX(area.getX() + 3.0f).withWidth(width),
                       juce::Justification::centredLeft, false);
            // Leaves a 3 pixel gap: a 16 pixel wide number in a column at 100 blocks others until
            // 122.
            free = area.getX() + 3.0f + width + 3.0f;
        }
    }
}

} // namespace tessui
