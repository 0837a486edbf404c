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
std::vector<float> note(int i, double rate, double seconds = 1.5, int serial = 5)
{
    const auto& inst = dk::instrument(i);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    VoiceRig rig(i, rate, held ? 0.3f : 0.0f, serial);
    std::vector<float> out;
    while (rig.v.active && out.size() < (size_t)(seconds * rate))
        rig.render(out, 4096);
    out.resize((size_t)(seconds * rate), 0.0f);
    return out;
}

/** The audible band of a note, or of 64 hits (0.5 s each, one after another's serial) for one that holds
    noise: a hold of noise makes one hit's spectral centre vary by several percent from another's. */
testing_support::AudibleBand heard(int i, double rate, bool hits)
{
    if (!hits)
        return audibleBand(note(i, rate), rate);
    testing_support::AudibleBand b;
    for (int serial = 1; serial <= 64; ++serial)
        b.add(note(i, rate, 0.5, serial), rate);
    return b;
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
    // 7 % of centre at 44.1 kHz (its holds were 7 or 8 samples, not 7.35; then -7.5 % over 64 hits, and
    // -3 dB at 16 kHz, while a hold's first sample was blended with the last one's), and the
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
        const bool hits = r.instrument == 26; // "HH Glitch" holds its noise
        const auto ref = heard(r.instrument, 48000.0, hits);
        for (double rate : {44100.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            const auto b = heard(r.instrument, rate, hits);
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

TEST(SampleRatePhys, HhGlitchHoldsItsNoiseAsAt48kHzBandByBand)
{
    // Its takes fall on whole samples where a hold is not a whole number of them (44.1 and 88.2 kHz):
    // over 64 hits each octave band from 63 Hz to 16 kHz within 2 dB of 48 kHz's (a blended take left
    // 16 kHz 3 dB down, and the centre 7.5 % low).
    const kv::WavetableBank::Handle bank;
    const int table = dk::wavetable::tableOf(dk::instrument(26));
    kv::WavetableBank::request(table);
    ASSERT_TRUE(testing_support::waitForTable(table));
    const auto octaves = [](double rate)
    {
        std::vector<double> bands(9, 0.0);
        for (int serial = 1; serial <= 64; ++serial)
        {
            const auto x = note(26, rate, 0.5, serial);
            const auto s = testing_support::analyse(x, 0, (int)x.size(), rate);
            const double size = 2.0 * (double)(s.mag.size() - 1); // the transform's length
            for (size_t b = 0; b < bands.size(); ++b)
            {
                const double centre = 62.5 * std::exp2((double)b);
                for (size_t k = (size_t)std::ceil(centre / std::sqrt(2.0) / s.binHz);
                     (double)k * s.binHz < centre * std::sqrt(2.0) && k < s.mag.size(); ++k)
                    bands[b] += (double)s.mag[k] * s.mag[k] / (rate * size);
            }
        }
        return bands;
    };
    const auto ref = octaves(48000.0);
    for (double rate : {44100.0, 88200.0})
    {
        const auto got = octaves(rate);
        for (size_t b = 0; b < ref.size(); ++b)
            EXPECT_NEAR(10.0 * std::log10(got[b] / ref[b]), 0.0, 2.0)
                << rate << " Hz, the octave at " << 62.5 * std::exp2((double)b) << " Hz";
    }
}
