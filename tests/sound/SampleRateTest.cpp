// Every analog instrument sounds the same at 44.1, 48, 96 and 192 kHz, as a listener hears it: the
// same level in the audible band, the same spectral centre, and no more aliasing in its tones than
// the same note rendered at 192 kHz shows. 48 kHz is the reference.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using testing_support::VoiceRig;

namespace
{
constexpr int kAnalogInstruments = 24; // catalogue entries 0 to 23
constexpr double kRates[] = {44100.0, 96000.0, 192000.0};

using Band = testing_support::AudibleBand;

/** One note of instrument i at its own pitch, until it ends or 1.5 s; held sounds held 0.3 s. */
std::vector<float> note(int i, double rate, int serial, bool noiseOff = false)
{
    const auto& inst = dk::instrument(i);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    VoiceRig rig(i, rate, held ? 0.3f : 0.0f, serial);
    if (noiseOff)
        rig.ctrl[dk::analog::NoiseLevel] = 0.0f;
    std::vector<float> out;
    while (rig.v.active && out.size() < (size_t)(1.5 * rate))
        rig.render(out, 4096);
    return out;
}

/** The audible band of a few notes: noise varies by some tenths of a dB from one seed to the next. */
Band audibleBand(int i, double rate)
{
    float p[dk::kParams];
    dk::applyMacros(dk::instrument(i), p);
    const int notes = p[dk::analog::NoiseLevel] > 0.0f || p[dk::analog::RatioLevel] > 0.0f ? 16 : 1;
    Band b;
    for (int serial = 1; serial <= notes; ++serial)
        b.add(note(i, rate, serial), rate);
    return b;
}

/** Share of the energy below 20 kHz that a render at the rate has beyond the 192 kHz render, band by band
    (250 Hz wide): what folded back from above the Nyquist limit. The noise is off, so both renders play
    the same waveform. */
double aliasedShare(int i, double rate)
{
    const auto low = note(i, rate, 3, true), high = note(i, 192000.0, 3, true);
    const double seconds = std::max((double)low.size() / rate, (double)high.size() / 192000.0);
    const auto a = testing_support::analyse(low, 0, (int)(seconds * rate), rate);
    const auto b = testing_support::analyse(high, 0, (int)(seconds * 192000.0), 192000.0);
    const auto bandEnergy = [](const testing_support::Spectrum& s, double lo, double rateHz)
    {
        double e = 0.0;
        for (size_t k = (size_t)std::ceil(lo / s.binHz); (double)k * s.binHz < lo + 250.0 && k < s.mag.size();
             ++k)
            e += (double)s.mag[k] * s.mag[k];
        return e * s.binHz / (rateHz * rateHz);
    };
    double extra = 0.0, all = 0.0;
    for (double lo = 20.0; lo < 20000.0 && lo + 250.0 < 0.5 * rate; lo += 250.0)
    {
        const double ea = bandEnergy(a, lo, rate), eb = bandEnergy(b, lo, 192000.0);
        extra += std::max(0.0, ea - eb);
        all += eb;
    }
    return all > 0.0 ? extra / all : 0.0;
}

} // namespace

TEST(SampleRate, EveryAnalogInstrumentSoundsTheSameAtEveryRate)
{
    // 0.5 dB of band level, 5 % of spectral centre, and under 2 % of the tones' energy aliased. The figures
    // are printed as a table, one instrument a line.
    std::printf("%-14s band dB and centre %% at 44.1, 96, 192 kHz | aliased %% at 44.1, 48, 96\n", "");
    for (int i = 0; i < kAnalogInstruments; ++i)
    {
        const auto& inst = dk::instrument(i);
        const auto ref = audibleBand(i, 48000.0);
        std::printf("%-14s", inst.name);
        for (double rate : kRates)
        {
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            const auto b = audibleBand(i, rate);
            const double level = 10.0 * std::log10(b.energy / ref.energy),
                         centre = b.centreHz() / ref.centreHz() - 1.0;
            std::printf(" %+6.2f %+6.1f", level, 100.0 * centre);
            EXPECT_LT(std::abs(level), 0.5) << "band level " << level << " dB";
            EXPECT_LT(std::abs(centre), 0.05)
                << "centre " << 100.0 * centre << " % of " << ref.centreHz() << " Hz";
        }
        for (double rate : {44100.0, 48000.0, 96000.0})
        {
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            const double share = aliasedShare(i, rate);
            std::printf(" %5.1f", 100.0 * share);
            EXPECT_LT(share, 0.02) << "aliased " << 100.0 * share << " %";
        }
        std::printf("   (centre %.0f Hz at 48 kHz)\n", ref.centreHz());
    }
}
