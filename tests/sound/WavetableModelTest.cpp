// The wavetable model: how it reads a table, which level and table it picks,
// its glitch, and the six wavetable instruments as a listener hears them.

#include "sound/WavetableModel.h"
#include "support/AllocationCounter.h"
#include "support/AudioProbe.h"
#include "support/Headless.h"
#include "support/Spectrum.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using testing_support::dftMag;
using testing_support::peakAbs;
using testing_support::peakHz;
using testing_support::rms;
using testing_support::VoiceRig;
using testing_support::waitForTable;

namespace
{
constexpr int kWtKick = 24, kWtPerc = 25, kHhGlitch = 26, kWtBass = 27, kWtStab = 28, kWtDrone = 29;
constexpr int kFirstWt = 24, kLastWt = 29;

int tableOf(int instrument)
{
    return juce::jlimit(0, 127, dk::roundEven(dk::instrument(instrument).p[0]));
}

/** A table whose frame f, level L, sample k holds 100 f + 10 L + k / 2048, and 100 f + 10 L + 5 as guard. */
std::unique_ptr<kv::Wavetable> rampTable()
{
    auto t = std::make_unique<kv::Wavetable>();
    t->data.resize(32 * 8 * 2049);
    for (int f = 0; f < 32; ++f)
        for (int level = 0; level < 8; ++level)
        {
            float* c = t->data.data() + (f * 8 + level) * 2049;
            for (int k = 0; k < 2048; ++k)
                c[k] = 100.0f * (float)f + 10.0f * (float)level + (float)k / 2048.0f;
            c[2048] = 100.0f * (float)f + 10.0f * (float)level + 5.0f;
        }
    return t;
}
} // namespace

TEST(WavetableModel, MipLevelKeepsTheHarmonicsBelowTheLimit)
{
    // Harmonics that fit: b = min(0.49 rate, 21600) / ((2 fold + 1) hz); level 0 needs 1024, level 7 takes
    // the rest.
    struct Case
    {
        double hz;
        float fold, rate;
        int level;
    };
    const Case cases[] = {
        {21.0, 0.0f, 48000, 0},   // b = 1028.6
        {21.2, 0.0f, 48000, 1},   // b = 1018.9
        {100.0, 0.0f, 48000, 3},  // b = 216
        {100.0, 0.0f, 96000, 3},  // b = 216: no harmonics above 21.6 kHz at high rates either
        {100.0, 0.0f, 22050, 4},  // b = 108
        {100.0, 2.0f, 48000, 5},  // five times the harmonics: b = 43.2
        {1000.0, 0.0f, 44100, 6}, // b = 21.6
        {5000.0, 0.0f, 48000, 7}, // b = 4.3
        {0.1, 0.0f, 48000, 0},    // below 1 Hz counts as 1: b = 21600
    };
    for (const auto& c : cases)
        EXPECT_EQ(dk::wavetable::mipLevel(c.hz, c.fold, c.rate), c.level)
            << c.hz << " Hz, fold " << c.fold << ", " << c.rate << " Hz rate";
}

TEST(WavetableModel, ReaderInterpolatesSamplesAndFrames)
{
    const auto t = rampTable();
    using dk::wavetable::read;
    using dk::wavetable::readAt;

    EXPECT_FLOAT_EQ(read(*t, 2, 7, 0.5), 720.5f);
    // The last sample leans towards the guard sample, and no phase reads past it.
    const double w = 0.999999 * 2048 - 2047;
    const float last = 720.0f + 2047 / 2048.0f;
    EXPECT_NEAR(read(*t, 2, 7, 0.999999), last + (725.0f - last) * w, 1e-3);
    EXPECT_NEAR(read(*t, 2, 7, 1.0), last + (725.0f - last) * w, 1e-3);

    // Position 1 is frame 31 alone; 0.99 is 30.69 frames: 31 % of frame 30 and 69 % of frame 31.
    EXPECT_FLOAT_EQ(readAt(*t, 0, 1.0f, 0.25), 3100.25f);
    EXPECT_NEAR(readAt(*t, 0, 0.99f, 0.25), 3069.25f, 1e-3);
    EXPECT_FLOAT_EQ(readAt(*t, 0, 0.0f, 0.25), 0.25f);
    EXPECT_FLOAT_EQ(readAt(*t, 0, 1.7f, 0.25), 3100.25f);
    EXPECT_FLOAT_EQ(readAt(*t, 0, -3.0f, 0.25), 0.25f);
}

TEST(WavetableModel, GlitchHoldsEachValueForAThirdOfAThousandSamplesAt48k)
{
    const kv::WavetableBank::Handle bank;
    struct Case
    {
        double rate;
        int nextTake; // 1 / (48000 / rate * max(0.02^3, 0.003)) samples after the first
    };
    for (const auto& c : {Case{48000.0, 333}, Case{96000.0, 666}})
    {
        SCOPED_TRACE(c.rate);
        VoiceRig plain(kHhGlitch, c.rate), glitched(kHhGlitch, c.rate);
        for (auto* v : {&plain, &glitched})
        {
            v->ctrl[8] = 0.0f;  // no noise
            v->ctrl[15] = 0.5f; // a click, so the first sample is far from 0
        }
        plain.ctrl[13] = 0.0f;
        glitched.ctrl[13] = 0.98f;
        const auto dry = plain.take(1000);
        const auto out = glitched.take(1000);

        // The first sample is taken, not held from the initial 0.
        EXPECT_GT(std::abs(out[0]), 0.1f);
        EXPECT_EQ(out[0], dry[0]);
        const auto changed = std::find_if(out.begin() + 1, out.end(), [&](float s) { return s != out[0]; });
        const auto held = changed - out.begin();
        EXPECT_GE(held, c.nextTake - 1);
        EXPECT_LE(held, c.nextTake + 1);
        // Then the value of that moment, held from the next sample; the take's own sample blends the two
        // values by how far into it the take fell, since 333.3 samples is not a whole number.
        const float from = out[0], to = dry[(size_t)held];
        EXPECT_EQ(out[(size_t)held + 1], to);
        EXPECT_LE(std::abs(out[(size_t)held] - to), std::abs(from - to) + 1e-6f);
        EXPECT_LE(std::abs(out[(size_t)held] - from), std::abs(from - to) + 1e-6f);
    }
}

TEST(WavetableModel, PlaysTableZeroUntilItsTableArrivesThenFadesOverIn10ms)
{
    const kv::WavetableBank::Handle bank; // a bare handle builds table 0 and nothing else
    ASSERT_FALSE(kv::WavetableBank::isReady(37));
    VoiceRig wanted(kWtStab, 48000.0), fallback(kWtStab, 48000.0), own(kWtStab, 48000.0);
    wanted.ctrl[0] = own.ctrl[0] = 37.0f;
    fallback.ctrl[0] = 0.0f;

    // The same voice on table 0, sample for sample, while 37 is missing; the render asked for it.
    EXPECT_EQ(wanted.take(64), fallback.take(64));
    ASSERT_TRUE(waitForTable(37));
    own.take(64); // a voice that had table 37 from its first sample, at the same point of its note

    // From the first render call after the table is published, table 37's share rises by 1/480 a
    // sample (10 ms at 48 kHz); the model is linear in the table read, so every sample is the
    // matching blend of the two renders, and from then on it is exactly the note on table 37.
    const auto after = wanted.take(960), onZero = fallback.take(960), onOwn = own.take(960);
    float largestStep = 0.0f, largestTableStep = 0.0f, largestGap = 0.0f;
    for (size_t i = 0; i < after.size(); ++i)
    {
        largestGap = std::max(largestGap, std::abs(onOwn[i] - onZero[i]));
        const float share = std::min(1.0f, (float)i / 480.0f);
        if (i <= 480)
            ASSERT_NEAR(after[i], onZero[i] + (onOwn[i] - onZero[i]) * share, 1e-4f) << i;
        else
            ASSERT_EQ(after[i], onOwn[i]) << i;
        if (i > 0)
        {
            largestStep = std::max(largestStep, std::abs(after[i] - after[i - 1]));
            largestTableStep = std::max(
                {largestTableStep, std::abs(onOwn[i] - onOwn[i - 1]), std::abs(onZero[i] - onZero[i - 1])});
        }
    }
    // No break in the waveform: the note moves no faster than on either table alone, give or take
    // the fade's own 1/480 of the gap between them a sample; a hard switch would jump by the gap.
    EXPECT_LE(largestStep, largestTableStep + largestGap / 480.0f + 1e-5f);
    EXPECT_GT(largestGap, 0.1f);
}

TEST(WavetableModel, SixInstrumentsSoundAtEveryRateAndRegister)
{
    const kv::WavetableBank::Handle bank;
    for (int i = kFirstWt; i <= kLastWt; ++i)
        kv::WavetableBank::request(tableOf(i));
    for (int i = kFirstWt; i <= kLastWt; ++i)
        ASSERT_TRUE(waitForTable(tableOf(i)));

    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int i = kFirstWt; i <= kLastWt; ++i)
            for (int note : {24, 60, 96})
            {
                const auto& inst = dk::instrument(i);
                SCOPED_TRACE(testing::Message() << inst.name << " note " << note << " at " << rate);
                const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
                VoiceRig rig(i, rate, held ? 0.3f : 0.0f);
                rig.hz = inst.baseHz * std::exp2((float)(note - 48) / 12.0f); // as a KEY track plays it
                const int n = (int)(0.5 * rate);
                const auto out = rig.take(n);
                ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
                EXPECT_LT(peakAbs(out, 0, n), 4.0f);
                EXPECT_GT(rms(out, 0, n), 1e-3);
            }
}

TEST(WavetableModel, DrumNotesEndWhenTheirAmplitudeHasFallen80dB)
{
    // Decay time T falls 60 dB, so 80 dB takes 4/3 T; the voice ends at the end of that chunk.
    const kv::WavetableBank::Handle bank;
    struct Case
    {
        int instrument;
        double decaySeconds;
    };
    for (const auto& c : {Case{kWtKick, 0.4}, Case{kWtPerc, 0.25}, Case{kWtStab, 0.45}})
    {
        SCOPED_TRACE(dk::instrument(c.instrument).name);
        VoiceRig rig(c.instrument, 48000.0);
        const auto out = rig.take(48000);
        const double expected = 4.0 / 3.0 * c.decaySeconds * 48000.0;
        const auto last = std::find_if(out.rbegin(), out.rend(), [](float s) { return s != 0.0f; });
        const auto sounding = (double)(out.rend() - last);
        // and runs on until its output is below a step anyone could hear, within 20 dB more of decay.
        EXPECT_FALSE(rig.v.active);
        EXPECT_GE(sounding, expected - 40.0);
        EXPECT_LE(sounding, expected + c.decaySeconds / 3.0 * 48000.0);
    }
}

TEST(WavetableModel, BassSitsAtItsNotePitch)
{
    // "WT Bass" settles near a triangle of table 0, its two readers 0.18 % either side and a sub below.
    const kv::WavetableBank::Handle bank;
    for (float hz : {55.0f, 110.0f, 220.0f})
    {
        VoiceRig rig(kWtBass, 48000.0, 1.0f);
        rig.hz = hz;
        const auto out = rig.take(28000);
        EXPECT_NEAR(peakHz(out, 12000, 16000, 48000.0, 0.8 * hz, 1.25 * hz) / hz, 1.0, 0.01) << hz;
        // The sub an octave down is there too.
        EXPECT_GT(dftMag(out, 12000, 16000, hz / 2.0, 48000.0), 0.1 * dftMag(out, 12000, 16000, hz, 48000.0));
    }
}

TEST(WavetableModel, RenderingNeverAllocates)
{
    const kv::WavetableBank::Handle bank;
    for (int i = kFirstWt; i <= kLastWt; ++i)
    {
        VoiceRig rig(i, 48000.0, 0.2f);
        rig.ctrl[0] = 100.0f + (float)i; // also the path of a table still missing
        std::vector<float> out(32);
        const testing_support::AllocationCounter allocations;
        for (int chunk = 0; chunk < 1500 && rig.v.active; ++chunk)
        {
            rig.v.setControls(rig.ctrl, rig.hz, rig.gate, 120.0);
            rig.v.render(out.data(), 32);
        }
        EXPECT_EQ(allocations.count(), 0u) << dk::instrument(i).name;
    }
}

TEST(WavetableModel, TrackOnAWavetableInstrumentIsHeard)
{
    testing_support::Headless h;
    {
        const juce::SpinLock::ScopedLockType sl(h.proc->engine.lock);
        h.proc->project->current.tracks[0].sound = (uint8_t)kWtKick; // the starter kick's track
    }
    float peak = 0.0f;
    for (int b = 0; b < 20; ++b)
    {
        h.block(512);
        peak = std::max(peak, h.audio.getMagnitude(0, 0, 512));
    }
    EXPECT_GT(peak, 0.05f);
}

TEST(WavetableModel, DetunedPairIsHeardAtTheNote)
{
    // The two readers sit symmetrically about the note, so the power centre of the fundamental, which is
    // what the ear takes as the pitch of two close partials, is the note itself.
    const kv::WavetableBank::Handle bank;
    for (int i : {kWtBass, kWtStab, kWtDrone})
    {
        kv::WavetableBank::request(tableOf(i));
        ASSERT_TRUE(waitForTable(tableOf(i)));
        const float base = dk::instrument(i).baseHz;
        for (float hz : {base / 2.0f, base, 2.0f * base, 4.0f * base})
        {
            SCOPED_TRACE(testing::Message() << dk::instrument(i).name << " at " << hz << " Hz");
            VoiceRig rig(i, 48000.0, 2.0f);
            rig.hz = hz;
            const auto s = testing_support::analyse(rig.take(48000), 2400, 38400, 48000.0);
            double power = 0.0, moment = 0.0;
            for (size_t k = (size_t)(0.9 * hz / s.binHz); k <= (size_t)(1.1 * hz / s.binHz); ++k)
            {
                const double e = (double)s.mag[k] * s.mag[k];
                power += e;
                moment += e * (double)k * s.binHz;
            }
            EXPECT_NEAR(testing_support::cents(moment / power, hz), 0.0, 3.0);
        }
    }
}
