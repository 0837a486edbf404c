#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::dB;
using testing_support::dftMag;
using testing_support::peakAbs;
using testing_support::peakHz;
using testing_support::rms;
using testing_support::VoiceRig;

namespace
{
namespace slot = dk::analog;
constexpr double kRate = 48000.0;

/** Interval of semitones as a frequency ratio. */
double semis(double s)
{
    return std::exp2(s / 12.0);
}
} // namespace

TEST(AnalogModel, SettledToneSitsAtTheInstrumentPitch)
{
    struct Row
    {
        int index;
        float gate;
        double from, to; // seconds of settled tone to analyse
    };
    const Row rows[] = {
        {0, 0.0f, 0.1, 0.4},  // "Kick Analog", 48 Hz
        {3, 0.0f, 0.03, 0.1}, // "Snare Analog", 180 Hz
        {8, 0.0f, 0.1, 0.3},  // "Tom Analog", 110 Hz
        {11, 1.0f, 0.1, 0.6}, // "Bass Analog", 55 Hz
        {21, 1.0f, 0.1, 0.6}, // "Chords", 220 Hz
        {22, 1.0f, 0.1, 0.6}, // "VA Bass", 55 Hz
    };
    for (const auto& r : rows)
    {
        const auto& inst = dk::instrument(r.index);
        SCOPED_TRACE(inst.name);
        VoiceRig rig(r.index, kRate, r.gate);
        const auto out = rig.take((int)(r.to * kRate));
        const int from = (int)(r.from * kRate);
        const double f =
            peakHz(out, from, (int)out.size() - from, kRate, 0.8 * inst.baseHz, 1.25 * inst.baseHz);
        EXPECT_NEAR(f / inst.baseHz, 1.0, 0.01);
    }
}

TEST(AnalogModel, PitchEnvelopeStartsThirtySemitonesUpAndFalls)
{
    // "Kick Analog" without its click: the output keeps the sign of its sine (the saturation is odd and
    // monotonic), so zero crossings mark half cycles. The expected crossings follow the pitch rule
    // h = 48 Hz x drift x 2^(30 x env / 12), env falling 60 dB in 0.045 s.
    VoiceRig rig(0, kRate);
    rig.ctrl[slot::ClickLevel] = 0.0f;
    const auto out = rig.take(4800);

    const double drift = std::exp2((double)rig.v.drift * 4.0 / 1200.0);
    const double c = std::exp(-6.9078 / (0.045 * kRate));
    std::vector<int> expected;
    double phase = 0.0, env = 1.0;
    for (int i = 0; i < 4800 && expected.size() < 6; ++i)
    {
        const double before = phase;
        phase += 48.0 * drift * std::exp2(30.0 * env / 12.0) / kRate;
        if (std::floor(2.0 * phase) > std::floor(2.0 * before))
            expected.push_back(i);
        env *= c;
    }
    std::vector<int> crossings;
    for (int i = 1; i < (int)out.size() && crossings.size() < 6; ++i)
        if ((out[(size_t)i] < 0.0f) != (out[(size_t)i - 1] < 0.0f))
            crossings.push_back(i);

    ASSERT_EQ(crossings.size(), expected.size());
    // The first half cycle lasts about 2.4 ms, not the 10.4 ms of a steady 48 Hz.
    EXPECT_LT(expected[0], 150);
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(crossings[k], expected[k], 1) << k;
}

TEST(AnalogModel, ClapBurstsAreElevenMillisecondsApart)
{
    // Four bursts: at 0 and then every 0.011 s x 48000 = 528 samples; none after the fourth.
    VoiceRig rig(5, kRate);
    const auto out = rig.take(4000);
    for (int onset : {528, 1056, 1584})
    {
        SCOPED_TRACE(onset);
        EXPECT_GT(peakAbs(out, onset, 48), 20.0f * peakAbs(out, onset - 48, 48));
    }
    EXPECT_LT(peakAbs(out, 2112, 48), 2.0f * peakAbs(out, 2064, 48));
    EXPECT_LT(peakAbs(out, 2112, 48), 0.5f * peakAbs(out, 1584, 48));
}

TEST(AnalogModel, DecaysFallSixtyDecibelsInTheirTimeAndThenEnd)
{
    struct Row
    {
        int index;
        double T;     // amplitude or noise decay time
        int window;   // samples of level measurement: whole periods, or enough noise
        int endsNear; // samples until the remaining envelopes fall below 0.0001
    };
    const Row rows[] = {
        {0, 0.5, 1000, 32000},  // "Kick Analog": 48 Hz sine
        {11, 1.0, 3491, 64000}, // "Bass Analog": saw and a sub pulse at 27.5 Hz
        {6, 0.07, 480, 4480},   // "Hat Analog": metal bank and noise
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(dk::instrument(r.index).name);
        VoiceRig rig(r.index, kRate);
        const auto out = rig.take(100000);

        // Between T/2 and T the envelope falls 30 dB; both points are in the soft clip's linear range.
        const auto level = [&](double t) { return rms(out, (int)(t * kRate) - r.window / 2, r.window); };
        EXPECT_NEAR(dB(level(r.T) / level(0.5 * r.T)), -30.0, 1.0);

        // The end test passes in the render call where the envelope crosses -80 dB; the voice then
        // runs on until its output is below a step anyone could hear, within 20 dB more of decay.
        EXPECT_FALSE(rig.v.active);
        EXPECT_GE(rig.endedAt, r.endsNear);
        EXPECT_LE(rig.endedAt, r.endsNear + (int)(r.T / 3.0 * kRate) + 64);
        EXPECT_LT(std::abs(out[(size_t)rig.endedAt - 33]), dk::GenVoice::kEndStep);
    }
}

TEST(AnalogModel, ChordNumbersStackTheirNotes)
{
    struct Row
    {
        float chord;
        std::vector<int> notes; // semitones above the root
    };
    const Row rows[] = {{1, {0, 7}}, {2, {0, 3, 7}}, {5, {0, 3, 7, 10}}, {7, {0, 3, 10}}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.chord);
        VoiceRig rig(21, kRate, 1.0f); // "Chords", held
        rig.ctrl[slot::Chord] = r.chord;
        rig.ctrl[slot::Detune] = 0.0f;    // no detune
        rig.ctrl[slot::Osc2Level] = 0.0f; // no octave pulse
        const auto out = rig.take(36000);
        for (int s = 0; s < 12; ++s)
        {
            const bool inChord = std::find(r.notes.begin(), r.notes.end(), s) != r.notes.end();
            const double m = dftMag(out, 12000, 24000, 220.0 * semis(s), kRate);
            if (inChord)
                EXPECT_GT(m, 0.15) << s;
            else
                EXPECT_LT(m, 0.01) << s;
        }
        if (r.chord == 7) // row 7 reaches a ninth above the octave: 14 semitones
        {
            EXPECT_GT(dftMag(out, 12000, 24000, 220.0 * semis(14), kRate), 0.15);
        }
    }
}

TEST(AnalogModel, ChordsPresetPlaysThreeDetunedUnisonVoices)
{
    // The chord macro leaves slot 27 at 0.0848, so "Chords" is a unison of ratios 1, 1 + 0.018 x 0.3 and
    // 1 - 0.017 x 0.3. Their tenth harmonics sit 12 Hz apart around 2200 Hz.
    const double voices[] = {2200.0, 2200.0 * (1.0 + 0.018 * 0.3), 2200.0 * (1.0 - 0.017 * 0.3)};
    const auto measure = [&](float detune)
    {
        VoiceRig rig(21, kRate, 1.5f);
        rig.ctrl[slot::Detune] = detune;
        rig.ctrl[slot::Osc2Level] = 0.0f;
        return rig.take(60000);
    };
    const auto unison = measure(0.3f);
    const auto single = measure(0.005f); // below 0.01: one voice
    const double between = dftMag(unison, 12000, 48000, 2206.0, kRate);
    for (double f : voices)
        EXPECT_GT(dftMag(unison, 12000, 48000, f, kRate), 4.0 * between) << f;
    EXPECT_LT(dftMag(single, 12000, 48000, voices[1], kRate),
              0.05 * dftMag(single, 12000, 48000, 2200.0, kRate));
}

TEST(AnalogModel, OnlyDriveSaturatesTheVirtualAnalogVoices)
{
    // A click of 6 alone: the first sample is 6 x envClick(1) before saturation.
    struct Row
    {
        int index;
        float expected;
    };
    const Row rows[] = {
        {18, 6.0f},                                 // "VA Snare", model 2, no drive: unclipped
        {3, dk::sat(6.0f)},                         // "Snare Analog", model 0, no drive: soft clip
        {17, dk::sat(6.0f * 5.2f) / dk::sat(5.2f)}, // "VA Kick", model 2, drive 0.7: G = 5.2
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(dk::instrument(r.index).name);
        VoiceRig rig(r.index, kRate);
        rig.ctrl[slot::Osc1Level] = rig.ctrl[slot::Osc2Level] = 0.0f; // oscillators off
        rig.ctrl[slot::NoiseLevel] = 0.0f;                            // noise off
        rig.ctrl[slot::ClickLevel] = 6.0f;
        const auto out = rig.take(1);
        EXPECT_FLOAT_EQ(out[0], r.expected);
    }
}

TEST(AnalogModel, NoiseSweepOpensItsFilterFromAbout177Hz)
{
    // -30 semitones on the noise filter only: the cutoff starts at 1000 x 2^-2.5 and rises to 1000 Hz.
    VoiceRig rig(23, kRate);
    const auto out = rig.take(48000);
    const auto band = [&](int from, int len, double lo, double hi)
    {
        double e = 0.0;
        for (double f = lo; f <= hi; f += 10.0)
            e += std::pow(dftMag(out, from, len, f, kRate), 2.0);
        return e;
    };
    const double earlyLow = band(0, 2400, 150, 300), earlyHigh = band(0, 2400, 850, 1150);
    const double lateLow = band(40000, 8000, 150, 300), lateHigh = band(40000, 8000, 850, 1150);
    EXPECT_GT(earlyLow, 3.0 * earlyHigh);
    EXPECT_GT(lateHigh, 3.0 * lateLow);
}

TEST(AnalogModel, EveryInstrumentIsFiniteBoundedAudibleAndEnds)
{
    // Notes 24, 60 and 96 against the KEY reference 48: two octaves down, one and four octaves up.
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int index = 0; index <= 23; ++index)
            for (int note : {24, 60, 96})
            {
                const auto& inst = dk::instrument(index);
                SCOPED_TRACE(testing::Message() << inst.name << " note " << note << " at " << rate);
                const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
                VoiceRig rig(index, rate, held ? 0.1f : 0.0f, /* serial */ note);
                rig.hz = inst.baseHz * (float)std::exp2((note - 48) / 12.0);
                const auto out = rig.take((int)(4.0 * rate));

                bool finite = true;
                for (float x : out)
                    finite = finite && std::isfinite(x);
                EXPECT_TRUE(finite);
                EXPECT_LT(peakAbs(out, 0, (int)out.size()), 8.0f);
                EXPECT_GT(peakAbs(out, 0, (int)out.size()), 0.001f);
                EXPECT_FALSE(rig.v.active);
                for (int j = 0; j < 4; ++j)
                {
                    EXPECT_GE(rig.v.phase[j], 0.0);
                    EXPECT_LT(rig.v.phase[j], 1.0);
                }
            }
}
