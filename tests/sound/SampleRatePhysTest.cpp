// The wavetable, modal and waveguide instruments sound the same at 44.1, 48, 96
// and 192 kHz, as a listener hears them: the same level in the audible band, the
// same spectral centre, and at 48 kHz no more than a trace of energy folded back
// from above the Nyquist limit.

#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Headless.h"
#include "support/Spectrum.h"
#include "support/Tables.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testing_support::VoiceRig;

namespace
{
/** The audible band of one render. */
testing_support::AudibleBand audibleBand(const std::vector<float>& x, double rate)
{
    testing_support::AudibleBand b;
    b.add(x, rate);
    return b;
}

/** One note of instrument i at its own pitch, cut or padded to the given length; held sounds held 0.3 s. */
std::vector<float> note(int i, double rate, double seconds = 1.5)
{
    const auto& inst = dk::instrument(i);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    VoiceRig rig(i, rate, held ? 0.3f : 0.0f, 5);
    std::vector<float> out;
    while (rig.v.active && out.size() < (size_t)(seconds * rate))
        rig.render(out, 4096);
    out.resize((size_t)(seconds * rate), 0.0f);
    return out;
}

/** Share of a 48 kHz note's audible energy that the same note at 192 kHz does not have (250 Hz bands). */
double aliasedShare(int i)
{
    const auto a = note(i, 48000.0, 1.0), b = note(i, 192000.0, 1.0);
    const auto low = testing_support::analyse(a, 0, (int)a.size(), 48000.0);
    const auto high = testing_support::analyse(b, 0, (int)a.size() * 4, 192000.0);
    double extra = 0.0, all = 0.0;
    for (double lo = 20.0; lo < 20000.0; lo += 250.0)
    {
        double x = 0.0, y = 0.0;
        for (size_t k = (size_t)std::ceil(lo / low.binHz); (double)k * low.binHz < lo + 250.0; ++k)
        {
            x += (double)low.mag[k] * low.mag[k];
            y += (double)high.mag[k] * high.mag[k] / 16.0;
        }
        extra += std::max(0.0, x - y);
        all += y;
    }
    return extra / all;
}
} // namespace

TEST(SampleRatePhys, WavetableModalAndWaveguideInstrumentsSoundTheSameAtEveryRate)
{
    // Before: WT Perc's centre moved -15 / +35 / +40 % (its table kept more harmonics at high rates, and
    // folding spread them), HH Glitch gained 1.7 dB at 192 kHz (its hold caught noise up to 96 kHz) and
    // 7 % of centre at 44.1 kHz (its holds were 7 or 8 samples, not 7.35), and the
    // modal bodies and the shaker drew another random strike at each rate (Plate +2.6 dB, Snare Modal at
    // 192 kHz +2.5 dB, Shaker -1.9 dB). Snare Modal's centre then still fell 6 / 12 % at 96 / 192 kHz: its
    // strike kept only three quarters or less of its first noise draw there, which by chance made the
    // body 0.4 / 0.6 dB louder against the wires. Pluck's and Tube's centres fell -4 / -10 / -11 % and
    // -3 / -7 / -7 % (44.1 / 96 / 192 kHz): their loop lost what 48 kHz's loses at 4 kHz only, and
    // their pick filter and the curve through the exciter's draws dulled the top of the band. The goal is 0.5
    // dB and 5 %; where a row allows more, the comment says what is left.
    const struct
    {
        int instrument;
        double levelDb, centre;
    } rows[] = {
        {24, 0.5, 0.05}, // "WT Kick"
        {25, 0.5, 0.05}, // "WT Perc"
        {26, 0.5, 0.05}, // "HH Glitch"
        {27, 0.5, 0.05}, // "WT Bass"
        {28, 0.5, 0.05}, // "WT Stab"
        {29, 0.5, 0.05}, // "WT Drone"
        {38, 0.5, 0.05}, // "Drum Modal"
        {39, 0.5, 0.05}, // "Snare Modal"
        {40, 0.5, 0.05}, // "Marimba"
        {41, 0.5, 0.05}, // "Plate"
        {42, 0.5, 0.05}, // "Bell Modal"
        {43, 0.5, 0.05}, // "Pluck"
        {44, 0.5, 0.05}, // "Tube"
        {45, 0.5, 0.05}, // "Shaker"
    };
    const kv::WavetableBank::Handle bank;
    for (const auto& r : rows)
        kv::WavetableBank::request(dk::wavetable::tableOf(dk::instrument(r.instrument)));
    for (const auto& r : rows)
        ASSERT_TRUE(testing_support::waitForTable(dk::wavetable::tableOf(dk::instrument(r.instrument))));

    for (const auto& r : rows)
    {
        const auto& inst = dk::instrument(r.instrument);
        const auto ref = audibleBand(note(r.instrument, 48000.0), 48000.0);
        for (double rate : {44100.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            const auto b = audibleBand(note(r.instrument, rate), rate);
            const double level = 10.0 * std::log10(b.energy / ref.energy),
                         centre = b.centreHz() / ref.centreHz() - 1.0;
            EXPECT_LT(std::abs(level), r.levelDb) << "band level " << level << " dB";
            EXPECT_LT(std::abs(centre), r.centre)
                << "centre " << 100.0 * centre << " % of " << ref.centreHz() << " Hz";
        }
    }
}

TEST(SampleRatePhys, InstrumentsWithoutRandomNoiseDoNotAliasAtTheirBaseNote)
{
    // What a 48 kHz note has beyond the same note at 192 kHz is folded back (WT Perc's folding was the
    // suspect: 1.5 % before its table was capped, 0.04 % after). HH Glitch and Shaker draw noise per
    // sample, so their two renders differ by more than folding and are left out.
    const kv::WavetableBank::Handle bank;
    for (int i : {24, 25, 27, 28, 29, 38, 39, 40, 41, 42, 43, 44})
    {
        const int table = dk::wavetable::tableOf(dk::instrument(i));
        if (table >= 0)
        {
            kv::WavetableBank::request(table);
            ASSERT_TRUE(testing_support::waitForTable(table));
        }
        EXPECT_LT(aliasedShare(i), 0.02) << dk::instrument(i).name;
    }
}
