// The waveguide: "Pluck" in tune, "Tube"'s half-length inverting loop, and the
// read delay kept inside the 8192-sample line.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testing_support::VoiceRig;

namespace
{
constexpr int kPluck = 43, kTube = 44;

/** The lowest partial sits at f and is a real part of the sound: within 30 dB of the strongest.
    A noise-excited string's strongest partial is wherever the noise put most energy. */
void expectFundamental(const testing_support::Spectrum& s, double f, double toleranceCents)
{
    EXPECT_NEAR(testing_support::cents(testing_support::peakHz(s, f * 0.7, f * 1.3), f), 0.0, toleranceCents);
    EXPECT_GT(testing_support::levelIn(s, f * 0.7, f * 1.3),
              0.03 * testing_support::levelIn(s, 20.0, 20000.0));
    EXPECT_LT(testing_support::levelIn(s, 20.0, f * 0.7), 0.1 * testing_support::levelIn(s, f * 0.7, f * 1.3))
        << "nothing below";
}
} // namespace

TEST(WaveguideModel, PluckSoundsAtItsNotesPitch)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        VoiceRig r(kPluck, rate, 0.5f);
        const auto s =
            testing_support::analyse(r.take((int)(0.5 * rate)), (int)(0.05 * rate), (int)(0.4 * rate), rate);
        expectFundamental(s, 110.0, 5.0);
    }
}

TEST(WaveguideModel, TubeLoopIsHalfAsLongAndInverts)
{
    // For the same 130 Hz note: loop lengths 48000 / 130 and half that, decay times 1.2 s and 0.6 s.
    const double L = 48000.0 / 130.0;
    VoiceRig pluck(kPluck, 48000.0, 0.5f);
    VoiceRig tube(kTube, 48000.0);
    pluck.hz = tube.hz = 130.0f;
    pluck.take(32);
    std::vector<float> out;
    tube.render(out, 32);
    // Less the loop filter's delay, d / (1 - d) samples at low notes: d = 0.27 and 0.315.
    EXPECT_NEAR(pluck.v.phys.loopDelay, L - 0.27 / 0.73, 0.01);
    EXPECT_NEAR(tube.v.phys.loopDelay, L / 2 - 0.315 / 0.685, 0.01);
    EXPECT_NEAR(pluck.v.phys.loopGain, std::exp(-6.9078 * L / (1.2 * 48000.0)), 1e-5);
    EXPECT_NEAR(tube.v.phys.loopGain, -std::exp(-6.9078 * L / 2 / (0.6 * 48000.0)), 1e-5);

    // Heard: an inverting half loop rings at the full period with odd harmonics only.
    tube.render(out, 24000);
    const auto s = testing_support::analyse(out, 9600, 12000, 48000.0);
    expectFundamental(s, 130.0, 10.0);
    const double first = testing_support::levelIn(s, 120.0, 140.0);
    EXPECT_LT(testing_support::levelIn(s, 250.0, 270.0), 0.05 * first);
    EXPECT_GT(testing_support::levelIn(s, 380.0, 400.0), 0.05 * first);
}

TEST(WaveguideModel, ReadDelayStaysInsideTheLine)
{
    const struct
    {
        double rate;
        float hz;
        double delay;
    } cases[] = {
        {96000.0, 8.0f, 8188.0},  // asks for a 12,000-sample loop
        {48000.0, 30000.0f, 2.0}, // clamped to 21.6 kHz: a loop of 2.2 samples, at least 2
        {96000.0, 45000.0f, 2.0}, // 43.2 kHz
        // fits, less the loop filter's delay d / (1 - d) with the damping d chosen for 44.1 kHz
        {44100.0, 8.0f, -1.0},
        {48000.0, 110.0f, 48000.0 / 110.0 - 0.27 / 0.73}, // fits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        VoiceRig r(kPluck, c.rate, 0.5f);
        r.hz = c.hz;
        const auto out = r.take((int)(0.3 * c.rate));
        if (c.delay == 2.0)
        {
            EXPECT_GE(r.v.phys.loopDelay, 2.0f);
            EXPECT_LT(r.v.phys.loopDelay, 3.0f);
        }
        else
        {
            const double d = r.v.phys.loopDamping;
            EXPECT_NEAR(r.v.phys.loopDelay, c.delay > 0.0 ? c.delay : c.rate / c.hz - d / (1.0 - d), 0.01);
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
        EXPECT_GT(testing_support::peakAbs(out, 0, (int)out.size()), 0.001f);
    }
}

TEST(WaveguideModel, InTuneFromTheLowestNoteTo2kHz)
{
    // The loop filter's own delay at the note's frequency is taken off the read delay, so the loop is
    // one period long (half a period for the inverting "Tube") at every pitch and rate. The lowest
    // note is the longest loop the 8192-sample line holds.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (int kind : {kPluck, kTube})
        {
            const double lowest = std::max(8.0, rate / 8000.0 / (kind == kTube ? 2.0 : 1.0));
            for (double hz : {lowest, 27.5, 55.0, 110.0, 440.0, 880.0, 1760.0, 2000.0})
            {
                SCOPED_TRACE(testing::Message()
                             << dk::instrument(kind).name << " " << hz << " Hz at " << rate);
                VoiceRig r(kind, rate, 2.0f);
                r.hz = (float)hz;
                // Long enough for a dozen periods of the lowest note, short enough to stay above the noise.
                const int len = (int)std::max(0.2 * rate, 12.0 * rate / hz);
                const auto s =
                    testing_support::analyse(r.take((int)(0.05 * rate) + len), (int)(0.05 * rate), len, rate);
                EXPECT_NEAR(testing_support::cents(testing_support::peakHz(s, hz * 0.9, hz * 1.1), hz), 0.0,
                            3.0);
            }
        }
}

TEST(WaveguideModel, EveryHarmonicDecaysAsAt48kHzAtEveryDamping)
{
    // A pass through the loop loses at each harmonic what it loses at 48 kHz, with the line's
    // interpolation, so the note darkens as it does there: the same band level and spectral centre at
    // either end of the damping control and at a higher note. With the damping matched at 4 kHz only,
    // an undamped Pluck was 33 / 54 % brighter at 96 / 192 kHz, its interpolation losing less there.
    const auto band = [](int kind, double rate, float damping, float hz)
    {
        VoiceRig r(kind, rate, 1.0f, 3);
        r.ctrl[dk::phys::Damping] = damping;
        r.hz = hz;
        testing_support::AudibleBand b;
        b.add(r.take((int)(1.0 * rate)), rate);
        return b;
    };
    for (int kind : {kPluck, kTube})
        for (float damping : {0.0f, 1.0f})
            for (float hz : {110.0f, 880.0f})
            {
                const auto ref = band(kind, 48000.0, damping, hz);
                for (double rate : {96000.0, 192000.0})
                {
                    SCOPED_TRACE(testing::Message() << dk::instrument(kind).name << " damping " << damping
                                                    << " at " << hz << " Hz, " << rate);
                    const auto b = band(kind, rate, damping, hz);
                    EXPECT_NEAR(10.0 * std::log10(b.energy / ref.energy), 0.0, 0.5);
                    EXPECT_NEAR(b.centreHz() / ref.centreHz(), 1.0, 0.05);
                }
            }
}
