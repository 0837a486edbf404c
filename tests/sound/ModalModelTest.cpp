// The modal resonator banks and the shaker: where the modes sound, which are
// left out near the top of the band, the mallet's impulse and how notes end.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::peakAbs;
using testing_support::VoiceRig;

namespace
{

constexpr int kDrumModal = 38, kSnareModal = 39, kMarimba = 40, kShaker = 45;

const float kMembrane[10] = {1, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.501f, 3.6f, 3.652f};
const float kBar[10] = {1, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f, 31.87f, 39.81f, 48.63f};

// Samples after which the follower, falling by 0.9995 per sample from 1, drops below 0.0002:
// 0.9995^17030 < 0.0002, and the end test runs at the end of each 32-sample chunk.
constexpr int kFollowerFloor = 17030;

/** Expects a spectral peak at each ratio x pitch, searching halfway to the neighbouring modes. */
void expectModePeaks(const std::vector<float>& audio, const float* ratios, int count, int from, int len,
                     double pitch, double toleranceCents)
{
    const auto s = testing_support::analyse(audio, from, len, 48000.0);
    for (int k = 0; k < count; ++k)
    {
        const double f = ratios[k] * pitch;
        const double below = k > 0 ? ratios[k - 1] * pitch : 0.5 * f;
        const double above = k + 1 < count ? ratios[k + 1] * pitch : 1.5 * f;
        const double peak = testing_support::peakHz(s, 0.5 * (f + below), 0.5 * (f + above));
        EXPECT_NEAR(testing_support::cents(peak, f), 0.0, toleranceCents)
            << "mode " << k + 1 << " at " << f << " Hz";
    }
}

} // namespace

TEST(ModalModel, ModesAboveTheBandAreLeftOut)
{
    // "Marimba" at 880 Hz: mode 7 lies at 24.81 x 880 = 21,833 Hz, above 0.45 x 48 kHz.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        int audible = 0;
        while (audible < 10 && kBar[audible] * 880.0 <= 0.45 * rate)
            ++audible;
        if (rate == 48000.0)
        {
            EXPECT_EQ(audible, 6);
        }

        VoiceRig r(kMarimba, rate);
        r.hz = 880.0f;
        r.take(32);
        for (int k = 0; k < 10; ++k)
        {
            const auto& m = r.v.phys.modes;
            if (k < audible)
                EXPECT_GT(m.g[k] * m.b[k], 0.0f) << "mode " << k + 1;
            else
                EXPECT_TRUE(m.b[k] == 0.0f && m.a1[k] == 0.0f && m.a2[k] == 0.0f && m.g[k] == 0.0f)
                    << "mode " << k + 1;
        }
    }
}

TEST(ModalModel, DrumAndMarimbaModesSoundAtRatioTimesPitch)
{
    // Drum Modal three octaves up, so its closely spaced upper modes stand apart; from 0.1 s,
    // when its pitch envelope has settled.
    VoiceRig drum(kDrumModal, 48000.0);
    drum.hz = 880.0f;
    expectModePeaks(drum.take(24000), kMembrane, 10, 4800, 16384, 880.0, 5.0);

    // Marimba at its own pitch: the upper bar modes die within tens of milliseconds, so the
    // window is centred on the strike.
    VoiceRig marimba(kMarimba, 48000.0);
    expectModePeaks(marimba.take(24000), kBar, 6, -8192, 16384, 220.0, 5.0);
}

TEST(ModalModel, WithoutNoiseShareTheExciterIsOneImpulseThroughTheMallet)
{
    // One mode, noise share 0: the mallet turns an impulse of 3 into 3(1 - a), 3(1 - a)a, ...
    const auto render = [](float share, int serial)
    {
        VoiceRig r(kDrumModal, 48000.0, 0.0f, serial);
        r.ctrl[3] = share;
        r.ctrl[13] = 1.0f;
        return r.take(2048);
    };
    const auto out = render(0.0f, 1);

    const double rate = 48000.0, f = 110.0 * std::pow(2.0, 3.0 / 12.0); // full pitch envelope at the start
    const double a = std::exp(-2.0 * M_PI * 200.0 * std::pow(2.0, 6.5 * 0.6) / rate);
    const double R = std::exp(-6.9078 / (0.6 * rate));
    const double w = 2.0 * M_PI * f / rate;
    const double gain = 0.9 * (std::abs(std::sin(M_PI * 0.3)) + 0.15); // mode bank output x mode gain
    const double y0 = std::sin(w) * 3.0 * (1.0 - a);
    const double y1 = std::sin(w) * 3.0 * (1.0 - a) * a + 2.0 * R * std::cos(w) * y0;
    EXPECT_NEAR(out[0], gain * y0, 1e-4 * gain * y0);
    EXPECT_NEAR(out[1], gain * y1, 1e-4 * gain * y1);

    EXPECT_EQ(render(0.0f, 2), out) << "no noise in the exciter";
    EXPECT_NE(render(0.3f, 2), render(0.3f, 1));
}

TEST(ModalModel, AShortNoiseStrikeRingsAModeAsLoudlyAtEveryRate)
{
    // "Snare Modal"'s body alone, one mode struck by noise only: the 10 ms strike is the same 48 kHz
    // draws at every rate, so the mode rings as loudly. Its first draws count most; when the high rates
    // kept only the part of the first one after the note's start, a strike came out up to 1 dB louder
    // or softer by chance.
    const auto energy = [](double rate, int serial)
    {
        VoiceRig r(kSnareModal, rate, 0.0f, serial);
        r.ctrl[dk::phys::NoiseLevel] = 0.0f;
        r.ctrl[dk::phys::NoiseShare] = 1.0f;
        r.ctrl[dk::phys::Modes] = 1.0f;
        double e = 0.0;
        for (float x : r.take((int)(1.5 * rate)))
            e += (double)x * x / rate;
        return e;
    };
    for (int serial = 1; serial <= 8; ++serial)
    {
        const double ref = energy(48000.0, serial);
        for (double rate : {44100.0, 96000.0, 192000.0})
            EXPECT_NEAR(10.0 * std::log10(energy(rate, serial) / ref), 0.0, 0.15)
                << "serial " << serial << " at " << rate;
    }
}

TEST(ModalModel, NotesLastAtLeastTheFollowersFall)
{
    // A note whose output stays well below 1 and dies fast (one soft-struck mode, high, 10 ms)
    // is held on by the follower alone: at 48 kHz it ends at the first chunk end past 17,030 samples,
    // and at other rates within a millisecond of the same 355 ms (it used to end at 89 ms at 192 kHz).
    const double floorSeconds = std::log(0.0002) / std::log(0.9995) / 48000.0;
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        VoiceRig r(kDrumModal, rate);
        r.hz = 8000.0f;
        r.ctrl[4] = 0.0f;  // mallet hardness: a 200 Hz low-pass
        r.ctrl[7] = 0.01f; // decay time
        r.ctrl[13] = 1.0f; // one mode
        const auto out = r.take((int)(2.0 * rate));
        EXPECT_LT(peakAbs(out, 0, (int)out.size()), 1.0f);
        if (rate == 48000.0)
        {
            EXPECT_EQ(r.endedAt, 32 * (kFollowerFloor / 32 + 1));
        }
        EXPECT_NEAR((double)r.endedAt / rate, floorSeconds + 16.0 / rate, 0.001) << rate;
    }

    // Every physical instrument, made as short as it goes, outlasts the floor.
    for (int i = 38; i <= 45; ++i)
    {
        VoiceRig r(i, 48000.0);
        r.hz = 8000.0f;
        r.ctrl[7] = 0.01f;
        r.take(240000);
        EXPECT_GE(r.endedAt, kFollowerFloor) << dk::instrument(i).name;
    }
}

TEST(ModalModel, ShakerEndsOnceInStageTwoAndFaded)
{
    VoiceRig r(kShaker, 48000.0);
    r.take(96000);
    EXPECT_GE(r.endedAt, kFollowerFloor);
    EXPECT_EQ(r.v.stage, 2);
    EXPECT_LT(r.v.follower, 0.0002f);

    // Held for a gate, its grains keep coming until the gate ends.
    VoiceRig held(kShaker, 48000.0, 1.0f);
    std::vector<float> out;
    held.render(out, 48000);
    EXPECT_TRUE(held.v.active);
    EXPECT_EQ(held.v.stage, 1);
    held.render(out, 144000);
    EXPECT_GT(held.endedAt, 48000);
    EXPECT_EQ(held.v.stage, 2);
}
