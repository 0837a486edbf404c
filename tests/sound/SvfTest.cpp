// The state-variable filter against the plain trapezoidal design at 48 kHz, the sound every session was
// made with: each output's gain for steady sines across the audible band, at the rates a host may run,
// and at 48 kHz the plain design itself, sample for sample.

#include "sound/DrumVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

float outputOf(const dk::Svf::Out& o, int output)
{
    return output == 0 ? o.lp : (output == 1 ? o.bp : o.hp);
}

/** Gain in dB of output 0 (low-pass), 1 (band-pass) or 2 (high-pass) for a sine at hz, after settling. */
double measuredDb(float cutoff, float k, double rate, int output, double hz)
{
    dk::Svf f;
    f.setup(cutoff, k, (float)rate);
    // Ten time constants of the resonance, so its ringing from the sine's start has died away.
    const int settle = (int)((0.05 + 20.0 / (k * kTwoPi * std::min(cutoff, 23520.0f))) * rate);
    const int len = (int)(0.1 * rate);
    double power = 0.0;
    for (int i = 0; i < settle + len; ++i)
    {
        const float y = outputOf(f.process((float)std::sin(kTwoPi * hz * i / rate)), output);
        if (i >= settle)
            power += (double)y * y;
    }
    return 10.0 * std::log10(2.0 * power / len);
}

/** The plain design at 48 kHz: the prototype s^2 + k s + 1 seen through the bilinear map, its cutoff held
    at 0.49 x 48 kHz. */
double plain48Db(float cutoff, float k, int output, double hz)
{
    const double fc = std::min((double)cutoff, 0.49 * 48000.0);
    const double pi = juce::MathConstants<double>::pi;
    const std::complex<double> s(0.0, std::tan(pi * hz / 48000.0) / std::tan(pi * fc / 48000.0));
    const auto h = (output == 0 ? 1.0 : (output == 1 ? s : s * s)) / (s * s + (double)k * s + 1.0);
    return 20.0 * std::log10(std::abs(h));
}

struct Case
{
    int output;
    float cutoff, k;
};

// The sounds' filters, and a cutoff beyond what 48 kHz holds.
const Case kCases[] = {
    {1, 1150.0f, 1.307f}, // "Clap Analog"
    {1, 5600.0f, 1.802f}, // "Snare Crisp"
    {1, 180.0f, 0.812f},  // "Noise Sweep" at the start of its sweep
    {0, 9000.0f, 1.604f}, // "VA Snare"
    {0, 40.0f, 1.604f},   // the lowest cutoff the analog sounds use
    {2, 8000.0f, 1.604f}, // "Hat Analog"
    {2, 5000.0f, 2.0f},   // its colour high-pass
    {2, 300.0f, 2.0f},    // "Rim Analog"'s
    {2, 7000.0f, 1.604f}, // the metal bank's high-pass
    {0, 30000.0f, 1.0f},  // held at 23.5 kHz, as at 48 kHz
    {1, 17000.0f, 0.5f},  // resonant, near 18 kHz
};

/** How near the 48 kHz design each point comes: 0.5 dB, but where a second-order filter cannot follow it. */
double bound(const Case& c, double rate, double hz)
{
    // The 48 kHz low-pass dives into its double zero at 24 kHz; at 20 kHz it is 20 dB and more below its
    // pass band already.
    if (c.output == 0 && rate > 48000.0 && hz > 14000.0)
        return hz > 18000.0 ? 7.5 : 0.6;
    // Matched below its cutoff rather than at 18 kHz, which lies too near it.
    if (c.cutoff > 15000.0f)
        return 1.0;
    // The top of the band, past the 18 kHz match and close to 44.1 kHz's own Nyquist limit.
    if (rate < 48000.0 && hz >= 18000.0)
        return 1.2;
    return 0.5;
}
} // namespace

TEST(Svf, EachOutputSoundsAsAt48kHzUpTo20kHz)
{
    // The plain design at the rate itself bends the band between the cutoff and 20 kHz with its own Nyquist
    // limit, by several dB at 20 kHz on the band- and low-passes.
    for (double rate : {44100.0, 96000.0, 192000.0})
        for (const auto& c : kCases)
            for (double hz : {50.0, 500.0, 2000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0})
            {
                const double want = plain48Db(c.cutoff, c.k, c.output, hz);
                if (want < -60.0)
                    continue; // far in the stop band, where only the slope matters
                SCOPED_TRACE(testing::Message() << "output " << c.output << " at " << c.cutoff << " Hz, k "
                                                << c.k << ", " << hz << " Hz at " << rate);
                EXPECT_NEAR(measuredDb(c.cutoff, c.k, rate, c.output, hz), want, bound(c, rate, hz));
            }
}

TEST(Svf, At48kHzItIsThePlainDesignSampleForSample)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz, k " << c.k);
        dk::Svf f;
        f.setup(c.cutoff, c.k, 48000.0f);
        // g = tan(pi fc / rate), the cutoff held at 0.49 x rate; a1 = 1 / (1 + g (g + k)), a2 = g a1,
        // a3 = g a2.
        const double g =
            std::tan(juce::MathConstants<double>::pi * std::min((double)c.cutoff, 23520.0) / 48000.0);
        const double d1 = 1.0 / (1.0 + g * (g + (double)c.k));
        const float a1 = (float)d1, a2 = (float)(g * d1), a3 = (float)(g * g * d1);
        float ic1 = 0.0f, ic2 = 0.0f;
        uint32_t noise = 12345u;
        for (int i = 0; i < 2000; ++i)
        {
            const float x = 2.0f * dk::uniform(noise) - 1.0f;
            const float t = x - ic2;
            const float bp = a1 * ic1 + a2 * t;
            const float lp = ic2 + a2 * ic1 + a3 * t;
            ic1 = 2.0f * bp - ic1;
            ic2 = 2.0f * lp - ic2;
            const auto o = f.process(x);
            ASSERT_EQ(o.lp, lp) << "sample " << i;
            ASSERT_EQ(o.bp, bp) << "sample " << i;
            ASSERT_EQ(o.hp, x - c.k * bp - lp) << "sample " << i;
        }
    }
}

TEST(Svf, BandPassIsInPhaseAtItsCutoffAndVeryLowCutoffsStillWork)
{
    // At the cutoff the band-pass passes 1/k in phase, as at 48 kHz, give or take the few degrees a design
    // matched in magnitude only may turn.
    dk::Svf f;
    f.setup(2000.0f, 1.0f, 96000.0f);
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        const double a = kTwoPi * 2000.0 * i / 96000.0;
        const float y = f.process((float)std::sin(a)).bp;
        if (i >= 48000)
        {
            inPhase += y * std::sin(a);
            quadrature += y * std::cos(a);
        }
    }
    EXPECT_NEAR(inPhase / 24000.0, 1.0, 0.01);
    EXPECT_NEAR(quadrature / 24000.0, 0.0, 0.1);

    // A 12 Hz resonant low-pass at 192 kHz stays stable and keeps its level.
    EXPECT_NEAR(measuredDb(12.0f, 0.119f, 192000.0, 0, 100.0), plain48Db(12.0f, 0.119f, 0, 100.0), 0.1);
    EXPECT_NEAR(measuredDb(12.0f, 0.119f, 192000.0, 2, 100.0), plain48Db(12.0f, 0.119f, 2, 100.0), 0.1);
}

TEST(Svf, AHighPassOverAWholeCallIsTheSampleBySampleOne)
{
    // Noise through the call-at-a-time high-pass and through the filter stepped, in calls of 32 and now
    // and then a shorter one, with the cutoff moved halfway: within float roundings all along, so the
    // tables follow the coefficients and the state carries over from call to call.
    for (const double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        dk::Svf stepped, called;
        dk::SvfBlock block;
        uint32_t seed = 9;
        double worst = 0.0, peak = 0.0;
        for (int call = 0; call < 400; ++call)
        {
            if (call == 0 || call == 200)
                for (auto* f : {&stepped, &called})
                    f->setup(call == 0 ? 7000.0f : 300.0f, 1.802f, (float)rate);
            const int n = call % 7 == 3 ? 19 : 32;
            float x[32], y[32];
            for (int i = 0; i < n; ++i)
                x[i] = y[i] = 2.0f * dk::uniform(seed) - 1.0f;
            block.high(called, y, n);
            for (int i = 0; i < n; ++i)
            {
                const float want = stepped.high(x[i]);
                worst = std::max(worst, (double)std::abs(y[i] - want));
                peak = std::max(peak, (double)std::abs(want));
            }
        }
        EXPECT_LT(worst, 1.0e-5 * peak);
    }
}
