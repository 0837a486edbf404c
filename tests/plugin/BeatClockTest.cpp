#include "plugin/BeatClock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>

// The lines split the grid exactly where the nearest samples change, so a hit belongs to the piece
// holding its sample, and the sample is the one a long double puts nearest, far from beat 0 and at
// rates with a fraction of a Hz as well (no overflow in the tick arithmetic).
TEST(BeatClock, LinesSplitTheGridAtTheNearestSamples)
{
    const struct
    {
        double rate, bpm, beat;
    } cases[] = {
        {44100.0, 137.3, 0.0},     {48000.0, 124.0, -3.7},   {8000.0, 400.0, 12345.678},
        {384000.0, 20.0, 9.99e8},  {44100.5, 97.25, 77.7},   {96000.0, 400.0, -9.99e8},
        {22050.0, 33.3333, 1.0e6}, {192000.0, 151.2, 4.0e5},
    };
    juce::Random random(11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted("%.1f Hz, %.4f bpm, from beat %.3f", c.rate, c.bpm, c.beat)
                         .toStdString());
        tess::BeatClock clock;
        clock.prepare(c.rate);
        clock.setTempo(c.bpm);
        clock.jumpTo(c.beat);
        const int n = 4096;
        const auto first = clock.lineAt(0), last = clock.lineAt(n);
        ASSERT_LT(first, last);
        for (int k = 0; k < 2000; ++k)
        {
            const int64_t g = first - 1000 + (int64_t)(random.nextDouble() * (double)(last - first + 2000));
            const auto s = clock.sampleOf(g);
            if (s >= 0 && s <= n)
            {
                EXPECT_GE(g, clock.lineAt((int)s)) << g;
            }
            if (s + 1 <= n && s >= 0)
            {
                EXPECT_LT(g, clock.lineAt((int)s + 1)) << g;
            }
            // The nearest sample by long double, from the block start's own beat.
            const long double beats = (long double)g / tess::kGridPerBeat - (long double)c.beat;
            const long double at = beats * 60.0L * (long double)c.rate / (long double)c.bpm;
            EXPECT_LE(std::fabs((double)(at - (long double)s)), 0.5 + 1.0e-3) << g;
        }
        // Counting on keeps the block's last line as the next block's first.
        clock.advance(n);
        EXPECT_EQ(clock.lineAt(0), last);
    }
}
