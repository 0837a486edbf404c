// The waveguide: "Pluck" in tune, "Tube"'s half-length inverting loop, and the
// read delay kept inside the 8192-sample line.

#include "sound/Spectrum.h"
#include "sound/VoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::VoiceRig;

namespace
{
constexpr int kPluck = 43, kTube = 44;

/** The lowest partial sits at f and is a real part of the sound: within 30 dB of the strongest.
    A noise-excited string's strongest partial is wherever the noise put most energy. */
void expectFundamental(const spectrum::Spectrum& s, double f, double toleranceCents)
{
    EXPECT_NEAR(spectrum::cents(spectrum::peakHz(s, f * 0.7, f * 1.3), f), 0.0, toleranceCents);
    EXPECT_GT(spectrum::levelIn(s, f * 0.7, f * 1.3), 0.03 * spectrum::levelIn(s, 20.0, 20000.0));
    EXPECT_LT(spectrum::levelIn(s, 20.0, f * 0.7), 0.1 * spectrum::levelIn(s, f * 0.7, f * 1.3))
        << "nothing below";
}
} // namespace

TEST(WaveguideModel, PluckSoundsAtItsNotesPitch)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        VoiceRig r(kPluck, rate, 0.0f, 0.5f);
        r.render(r.samples(0.5));
        const auto s = spectrum::analyse(r.audio, r.samples(0.05), r.samples(0.4), rate);
        expectFundamental(s, 110.0, 5.0);
    }
}

TEST(WaveguideModel, TubeLoopIsHalfAsLongAndInverts)
{
    // For the same 130 Hz note: loop lengths 48000 / 130 and half that, decay times 1.2 s and 0.6 s.
    const double L = 48000.0 / 130.0;
    VoiceRig pluck(kPluck, 48000.0, 130.0f, 0.5f);
    VoiceRig tube(kTube, 48000.0, 130.0f);
    pluck.render(32);
    tube.render(32);
    EXPECT_NEAR(pluck.voice.phys.loopDelay, L - 0.5 - 0.45 * 0.3, 1e-3);
    EXPECT_NEAR(tube.voice.phys.loopDelay, L / 2 - 0.5 - 0.45 * 0.35, 1e-3);
    EXPECT_NEAR(pluck.voice.phys.loopGain, std::exp(-6.9078 * L / (1.2 * 48000.0)), 1e-5);
    EXPECT_NEAR(tube.voice.phys.loopGain, -std::exp(-6.9078 * L / 2 / (0.6 * 48000.0)), 1e-5);

    // Heard: an inverting half loop rings at the full period with odd harmonics only.
    tube.render(tube.samples(0.5));
    const auto s = spectrum::analyse(tube.audio, tube.samples(0.2), 12000, 48000.0);
    expectFundamental(s, 130.0, 10.0);
    const double first = spectrum::levelIn(s, 120.0, 140.0);
    EXPECT_LT(spectrum::levelIn(s, 250.0, 270.0), 0.05 * first);
    EXPECT_GT(spectrum::levelIn(s, 380.0, 400.0), 0.05 * first);
}

TEST(WaveguideModel, ReadDelayStaysInsideTheLine)
{
    const struct
    {
        double rate;
        float hz;
        double delay;
    } cases[] = {
        {96000.0, 8.0f, 8188.0},                    // asks for a 12,000-sample loop
        {48000.0, 30000.0f, 2.0},                   // clamped to 21.6 kHz: a loop of 2.2 samples
        {96000.0, 45000.0f, 2.0},                   // 43.2 kHz
        {44100.0, 8.0f, 44100.0 / 8.0 - 0.635},     // fits
        {48000.0, 110.0f, 48000.0 / 110.0 - 0.635}, // fits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        VoiceRig r(kPluck, c.rate, c.hz, 0.5f);
        r.render(r.samples(0.3));
        EXPECT_NEAR(r.voice.phys.loopDelay, c.delay, 1e-3);
        EXPECT_TRUE(r.allFinite());
        EXPECT_GT(r.peak(), 0.001f);
    }
}
