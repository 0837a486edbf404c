// The table formulas at the points where their values can be worked out by hand.

#include "support/Spectrum.h"
#include "wavetables/Generators.h"
#include "wavetables/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using testing_support::harmonicMagnitude;

namespace
{
constexpr int kN = 2048;

/** One generated cycle, indexed by sample number. */
struct Cycle
{
    std::vector<float> samples = std::vector<float>(kN, 0.0f);
    float operator[](int k) const { return samples[(size_t)k]; }
    const float* data() const { return samples.data(); }
};

Cycle frameOf(int family, int variant, int frame)
{
    Cycle c;
    kv::generate(family, variant, frame, c.samples.data());
    return c;
}

/** The C library's 48-bit generator from a raw state: bits 16 to 47 of the next state. */
double libcRand48(unsigned short state[3])
{
    return (double)(uint32_t)jrand48(state) / 4294967296.0;
}

void setState(unsigned short state[3], uint64_t seed)
{
    for (int i = 0; i < 3; ++i)
        state[i] = (unsigned short)(seed >> (16 * i));
}
} // namespace

TEST(Generators, Rand48FollowsTheDrand48Sequence)
{
    // By hand: state 1 becomes 0x5DEECE66D + 11 = 0x5DEECE678, whose bits 16..47 are 0x5DEEC.
    kv::Rand48 one{1};
    EXPECT_EQ(one.next(), 0x5DEEC / 4294967296.0);

    for (uint64_t seed : {0ull, 507ull, 1234ull, 0xFFFFFFFFFFFFull})
    {
        kv::Rand48 r{seed};
        unsigned short state[3];
        setState(state, seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(r.next(), libcRand48(state)) << "seed " << seed << " draw " << i;
    }
}

TEST(Generators, TableZeroRunsFromSineToSquare)
{
    const auto first = frameOf(0, 0, 0);
    const auto last = frameOf(0, 0, 31);
    for (int k = 0; k < kN; ++k)
    {
        ASSERT_NEAR(first[k], std::tanh(std::sin(2.0 * M_PI * k / kN)) / std::tanh(1.0), 1e-6) << k;
        ASSERT_NEAR(last[k], k < kN / 2 ? 1.0f : -1.0f, 1e-6) << k;
    }
}

TEST(Generators, PulseTrainFirstFrameIsTwentyOneSamples)
{
    const auto pulse = frameOf(15, 0, 0);
    for (int k = 0; k < kN; ++k)
        ASSERT_EQ(pulse[k], k <= 20 ? 1.0f : 0.0f) << k;
}

TEST(Generators, CrusherLastFrameOfLastVariantIsOnlyPlusMinusOne)
{
    // 22 steps of a square with three levels per unit: the square itself, held per step.
    const auto crushed = frameOf(9, 7, 31);
    for (int k = 0; k < kN; ++k)
    {
        const double q = std::floor(k / 2048.0 * 22.0) / 22.0;
        ASSERT_EQ(crushed[k], q < 0.5 ? 1.0f : -1.0f) << k;
    }
}

TEST(Generators, SpectralAmplitudes)
{
    // The additive sum has |X_h| equal to the amplitude of harmonic h.
    const auto organ = frameOf(4, 3, 0);
    for (int h = 1; h <= 20; ++h)
    {
        const bool drawbar = h == 4 || h == 6 || h == 8 || h == 10 || h == 12 || h == 16;
        const double expected = h <= 3 ? 1.0 : drawbar ? 0.1 : 0.0;
        EXPECT_NEAR(harmonicMagnitude(organ.data(), h), expected, 1e-4) << "harmonic " << h;
    }

    const auto combed = frameOf(13, 0, 0); // w = 0.02: close to 1 / h low down
    for (int h = 1; h <= 3; ++h)
        EXPECT_NEAR(harmonicMagnitude(combed.data(), h) * h, std::abs(std::cos(M_PI * h * 0.02)), 1e-4);
}

TEST(Generators, SparsePartialsForceTheFundamental)
{
    for (int v = 0; v < 8; ++v)
    {
        // The partials by hand from the C library's generator.
        unsigned short state[3];
        setState(state, (uint64_t)v + 500);
        double partial[64];
        for (double& p : partial)
            p = libcRand48(state) > 0.6 ? libcRand48(state) : 0.0;

        for (int frame : {0, 31})
        {
            const double slope = 1.2 - frame / 31.0;
            const auto out = frameOf(11, v, frame);
            EXPECT_NEAR(harmonicMagnitude(out.data(), 1), 1.0, 1e-5) << "variant " << v;
            for (int h = 2; h <= 64; ++h)
                ASSERT_NEAR(harmonicMagnitude(out.data(), h), std::pow(h, -slope) * partial[h - 1], 1e-5)
                    << "variant " << v << " frame " << frame << " harmonic " << h;
        }
    }
}

TEST(Generators, AdditiveStopsBelowNyquist)
{
    std::vector<float> wide(kN, 0.0f), capped(kN, 0.0f);
    kv::additive(wide.data(), 2000, [](int) { return 1.0; });
    kv::additive(capped.data(), 1023, [](int) { return 1.0; });
    EXPECT_EQ(wide, capped);
    EXPECT_NEAR(harmonicMagnitude(wide.data(), 1023), 1.0, 1e-4);
    EXPECT_NEAR(harmonicMagnitude(wide.data(), 1024), 0.0, 1e-4);

    // It adds to what is there, and phase pi/2 turns sine into cosine.
    Cycle cosine;
    std::fill(cosine.samples.begin(), cosine.samples.end(), 0.25f);
    kv::additive(
        cosine.samples.data(), 1, [](int) { return 1024.0; }, [](int) { return M_PI / 2.0; });
    for (int k = 0; k < kN; k += 97)
        EXPECT_NEAR(cosine[k], 0.25 + std::cos(2.0 * M_PI * k / kN), 1e-4) << k;
}

TEST(Generators, EveryFrameOfEveryTableIsFiniteAndMoves)
{
    for (int table = 0; table < 128; ++table)
        for (int frame : {0, 10, 21, 31})
        {
            const auto out = frameOf(table / 8, table % 8, frame);
            const auto [lo, hi] = std::minmax_element(out.samples.begin(), out.samples.end());
            ASSERT_TRUE(std::isfinite(*lo) && std::isfinite(*hi)) << "table " << table << " frame " << frame;
            ASSERT_GT(*hi - *lo, 1e-6f) << "table " << table << " frame " << frame;
        }
}
