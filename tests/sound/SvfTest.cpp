// The state-variable filter against its analog prototype, s^2 + k s + 1 over the cutoff: each output's
// gain for steady sines across the audible band, at the rates a host may run.

#include "sound/DrumVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
/** Gain in dB of output 0 (low-pass), 1 (band-pass) or 2 (high-pass) for a sine at hz, after settling. */
double measuredDb(float cutoff, float k, double rate, int output, double hz)
{
    dk::Svf f;
    f.setup(cutoff, k, (float)rate);
    // Ten time constants of the resonance, so its ringing from the sine's start has died away.
    const int settle = (int)((0.05 + 20.0 / (k * juce::MathConstants<double>::twoPi * cutoff)) * rate);
    const int len = (int)(0.1 * rate);
    double power = 0.0;
    for (int i = 0; i < settle + len; ++i)
    {
        const auto o = f.process((float)std::sin(juce::MathConstants<double>::twoPi * hz * i / rate));
        const float y = output == 0 ? o.lp : (output == 1 ? o.bp : o.hp);
        if (i >= settle)
            power += (double)y * y;
    }
    return 10.0 * std::log10(2.0 * power / len);
}

double prototypeDb(float cutoff, float k, int output, double hz)
{
    const std::complex<double> s(0.0, hz / cutoff);
    const auto h = (output == 0 ? 1.0 : (output == 1 ? s : s * s)) / (s * s + (double)k * s + 1.0);
    return 20.0 * std::log10(std::abs(h));
}
} // namespace

TEST(Svf, EachOutputFollowsItsAnalogPrototypeUpTo20kHz)
{
    // The sounds' filters: a plain trapezoidal design is 8 to 9 dB low at 20 kHz on these band-passes
    // and 15 dB on the low-pass at 48 kHz, and up to 1.7 dB off on the high-passes.
    const struct
    {
        int output;
        float cutoff, k;
    } cases[] = {
        {1, 1150.0f, 1.307f}, // "Clap Analog"
        {1, 5600.0f, 1.802f}, // "Snare Crisp"
        {1, 180.0f, 0.812f},  // "Noise Sweep" at the start of its sweep
        {0, 9000.0f, 1.604f}, // "VA Snare"
        {0, 40.0f, 1.604f},   // the lowest cutoff the analog sounds use
        {2, 8000.0f, 1.604f}, // "Hat Analog"
        {2, 5000.0f, 2.0f},   // its colour high-pass
        {2, 300.0f, 2.0f},    // "Rim Analog"'s
    };
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const auto& c : cases)
            for (double hz : {50.0, 500.0, 2000.0, 5000.0, 10000.0, 15000.0, 20000.0})
            {
                const double want = prototypeDb(c.cutoff, c.k, c.output, hz);
                if (want < -60.0)
                    continue; // far in the stop band, where only the slope matters
                SCOPED_TRACE(testing::Message() << "output " << c.output << " at " << c.cutoff << " Hz, k "
                                                << c.k << ", " << hz << " Hz at " << rate);
                EXPECT_NEAR(measuredDb(c.cutoff, c.k, rate, c.output, hz), want, 0.5);
            }
}

TEST(Svf, BandPassIsInPhaseAtItsCutoffAndVeryLowCutoffsStillWork)
{
    // At the cutoff the band-pass passes 1/k in phase, as the prototype does, give or take the few degrees a
    // design matched in magnitude only may turn.
    dk::Svf f;
    f.setup(2000.0f, 1.0f, 48000.0f);
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const double a = juce::MathConstants<double>::twoPi * 2000.0 * i / 48000.0;
        const float y = f.process((float)std::sin(a)).bp;
        if (i >= 24000)
        {
            inPhase += y * std::sin(a);
            quadrature += y * std::cos(a);
        }
    }
    EXPECT_NEAR(inPhase / 12000.0, 1.0, 0.01);
    EXPECT_NEAR(quadrature / 12000.0, 0.0, 0.1);

    // A 12 Hz resonant low-pass at 192 kHz, whose matched zeros have no real solution, keeps the plain
    // design, which is exact that far below the Nyquist limit.
    EXPECT_NEAR(measuredDb(12.0f, 0.119f, 192000.0, 0, 100.0), prototypeDb(12.0f, 0.119f, 0, 100.0), 0.1);
    EXPECT_NEAR(measuredDb(12.0f, 0.119f, 192000.0, 2, 100.0), prototypeDb(12.0f, 0.119f, 2, 100.0), 0.1);
}
