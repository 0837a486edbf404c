// The table format and the band-limiting build, checked against hand-made cycles.

#include "support/Spectrum.h"
#include "wavetables/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using kv::Wavetable;
using testing_support::harmonicMagnitude;

namespace
{
constexpr int kN = Wavetable::kCycle;

double sine(int k)
{
    return std::sin(2.0 * M_PI * k / kN);
}

/** Builds a table whose every frame is f(k) for sample k. */
std::unique_ptr<Wavetable> tableOf(double (*f)(int))
{
    return Wavetable::build(
        [f](int, float* out)
        {
            for (int k = 0; k < kN; ++k)
                out[k] = (float)f(k);
        });
}

float peak(const float* x)
{
    float p = 0.0f;
    for (int k = 0; k < kN; ++k)
        p = std::max(p, std::abs(x[k]));
    return p;
}
} // namespace

TEST(Wavetable, LayoutAndGuardSamples)
{
    // A different cycle in every frame, so a wrong frame stride would show.
    const auto t = Wavetable::build(
        [](int frame, float* out)
        {
            for (int k = 0; k < kN; ++k)
                out[k] = (float)std::sin(2.0 * M_PI * (frame + 1) * k / kN + 0.3 * frame);
        });
    ASSERT_EQ(t->data.size(), 524544u);
    for (int f = 0; f < Wavetable::kFrames; ++f)
        for (int level = 0; level < Wavetable::kLevels; ++level)
        {
            const float* c = t->cycle(f, level);
            ASSERT_EQ(c, t->data.data() + (f * 8 + level) * 2049);
            EXPECT_EQ(c[kN], c[0]) << "frame " << f << " level " << level;
        }
    // Frame f holds harmonic f + 1, so the frames stay apart.
    EXPECT_NEAR(harmonicMagnitude(t->cycle(5, 0), 6), 1024.0, 1.0);
    EXPECT_NEAR(harmonicMagnitude(t->cycle(5, 0), 5), 0.0, 1e-2);
}

TEST(Wavetable, ConstantFrameBecomesSilence)
{
    const auto t = tableOf([](int) { return 0.75; });
    EXPECT_TRUE(std::all_of(t->data.begin(), t->data.end(), [](float s) { return s == 0.0f; }));
}

TEST(Wavetable, DcIsRemovedAndNonFiniteSamplesBecomeZero)
{
    const auto clean = tableOf(sine);
    const auto shifted = tableOf([](int k) { return sine(k) + 0.5; });
    const auto broken = tableOf(
        [](int k)
        {
            if (k == 100)
                return std::numeric_limits<double>::quiet_NaN();
            if (k == 900)
                return std::numeric_limits<double>::infinity();
            return sine(k);
        });
    for (int k = 0; k < kN; ++k)
        ASSERT_NEAR(shifted->cycle(3, 0)[k], clean->cycle(3, 0)[k], 1e-5) << k;
    for (int level = 0; level < Wavetable::kLevels; ++level)
    {
        const float* c = broken->cycle(0, level);
        EXPECT_TRUE(std::all_of(c, c + kN + 1, [](float s) { return std::isfinite(s); }));
        EXPECT_NEAR(harmonicMagnitude(c, 1), harmonicMagnitude(clean->cycle(0, level), 1), 2.0);
    }
}

TEST(Wavetable, SineHasPeakOneAndEqualLevels)
{
    const auto t = tableOf(sine);
    const float* level0 = t->cycle(0, 0);
    EXPECT_EQ(peak(level0), 1.0f);
    for (int level = 1; level < Wavetable::kLevels; ++level)
        for (int k = 0; k < kN; ++k)
            ASSERT_NEAR(t->cycle(0, level)[k], level0[k], 1e-5) << "level " << level << " sample " << k;
}

TEST(Wavetable, SquareKeepsAllHarmonicsAtLevelZeroAndEightAtLevelSeven)
{
    const auto t = tableOf([](int k) { return k < kN / 2 ? 1.0 : -1.0; });
    const float* level0 = t->cycle(0, 0);
    const float* level7 = t->cycle(0, 7);

    // Level 0 is the square itself, up to rounding: nothing was taken away.
    EXPECT_EQ(peak(level0), 1.0f);
    for (int k = 0; k < kN; ++k)
        ASSERT_NEAR(level0[k], k < kN / 2 ? 1.0f : -1.0f, 1e-4) << k;

    // Level 7 keeps harmonics 1 to 8 at level 0's gain, and nothing above them.
    for (int h : {1, 3, 5, 7})
        EXPECT_NEAR(harmonicMagnitude(level7, h) / harmonicMagnitude(level0, h), 1.0, 1e-4) << h;
    for (int h : {9, 11, 101, 1023})
    {
        EXPECT_GT(harmonicMagnitude(level0, h), 1.0) << h;
        EXPECT_LT(harmonicMagnitude(level7, h), 1e-2) << h;
    }
    // Not normalised on its own: a band-limited square overshoots.
    EXPECT_GT(peak(level7), 1.05f);

    // Each level L keeps exactly harmonics up to 1024 >> L.
    for (int level = 1; level < Wavetable::kLevels; ++level)
    {
        const int keep = 1024 >> level;
        EXPECT_GT(harmonicMagnitude(t->cycle(0, level), keep - 1), 1.0) << level;
        EXPECT_LT(harmonicMagnitude(t->cycle(0, level), keep + 1), 1e-2) << level;
    }
}
