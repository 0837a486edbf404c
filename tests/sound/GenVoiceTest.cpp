#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using testing_support::VoiceRig;

namespace
{
constexpr int kBassAnalog = 11;
constexpr int kKickAnalog = 0;

/** The xorshift step and uniform value, written out independently of the voice. */
uint32_t step(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
float u(uint32_t x)
{
    return (float)x / 4294967296.0f;
}

/** Fills the stack below the caller with x, where the next call's locals will lie. */
__attribute__((noinline)) void fillStack(float x)
{
    volatile float junk[8192];
    for (auto& j : junk)
        j = x;
}

/** A second of a note, each render call made on a stack that the last call to fillStack(x) left. */
std::vector<float> renderOnStack(int instrument, float x)
{
    const auto& inst = dk::instrument(instrument);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    VoiceRig rig(instrument, 48000.0, held ? 0.3f : 0.0f, 7);
    std::vector<float> out(48000, 0.0f);
    for (size_t s = 0; s < out.size() && rig.v.active; s += 32)
    {
        rig.v.setControls(rig.ctrl, rig.hz, rig.gate, 120.0);
        fillStack(x);
        rig.v.render(out.data() + s, 32);
    }
    return out;
}
} // namespace

TEST(GenVoice, ChokeFadeFalls80dBIn55MillisecondsAtEveryRate)
{
    // 0.9965 per sample at 48 kHz passes 0.0001 on sample 2627 (54.7 ms); other rates take the same time.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        VoiceRig rig(kBassAnalog, rate, 2.0f); // held for 2 s so only the choke can end it
        std::vector<float> out;
        rig.render(out, 512);
        rig.v.releasing = true;
        const int crossing = (int)std::ceil(2627.0 * rate / 48000.0);
        rig.render(out, crossing - 2, 1);
        EXPECT_GT(rig.v.fade, 1e-4f);
        rig.render(out, 2, 1);
        EXPECT_LT(rig.v.fade, 1e-4f);

        // It stops in the middle of a chunk, once its sample is inaudible, and leaves the rest untouched.
        std::vector<float> last;
        rig.render(last, (int)(0.05 * rate), 32);
        EXPECT_FALSE(rig.v.active);
        const auto end = std::find(last.begin(), last.end(), 0.0f);
        EXPECT_TRUE(std::all_of(end, last.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST(GenVoice, GateZeroHoldsOneSampleAndAGateHoldsItsTime)
{
    VoiceRig drum(kKickAnalog, 48000.0, 0.0f);
    std::vector<float> out;
    drum.render(out, 1, 1);
    EXPECT_EQ(drum.v.stage, 1);
    drum.render(out, 1, 1);
    EXPECT_EQ(drum.v.stage, 2);

    // 0.01 s at 48 kHz is 480 samples in stage 1, after the held sound's 0.1 ms (6-sample) rise.
    VoiceRig bass(kBassAnalog, 48000.0, 0.01f);
    bass.render(out, 5, 1);
    EXPECT_EQ(bass.v.stage, 0);
    bass.render(out, 480, 1);
    EXPECT_EQ(bass.v.stage, 1);
    EXPECT_FLOAT_EQ(bass.v.envAmp, 1.0f);
    bass.render(out, 1, 1);
    EXPECT_EQ(bass.v.stage, 2);
}

TEST(GenVoice, NoteFrequencyIsClampedToTheAudibleRange)
{
    VoiceRig rig(kBassAnalog, 48000.0);
    rig.v.setControls(rig.ctrl, 5.0f, 0.0f, 120.0);
    EXPECT_FLOAT_EQ(rig.v.freq, 8.0f);
    rig.v.setControls(rig.ctrl, 30000.0f, 0.0f, 120.0);
    EXPECT_FLOAT_EQ(rig.v.freq, 21600.0f);
    rig.v.setControls(rig.ctrl, std::nanf(""), 0.0f, 120.0);
    EXPECT_FLOAT_EQ(rig.v.freq, 8.0f);
}

TEST(GenVoice, SerialSeedsTheRandomValues)
{
    // Serial 0 seeds with 0x9E3779B9: six phases, then drift and held, then the noise state.
    dk::GenVoice v;
    v.prepare(48000.0);
    v.trigger(dk::instrument(6), 1.0f, 0);
    uint32_t x = 0x9E3779B9u;
    for (int k = 0; k < 6; ++k)
    {
        x = step(x);
        EXPECT_EQ(v.randomPhase[k], (double)u(x)) << k;
    }
    x = step(x);
    EXPECT_FLOAT_EQ(v.drift, 2.0f * u(x) - 1.0f);
    x = step(x);
    EXPECT_FLOAT_EQ(v.held, 2.0f * u(x) - 1.0f);
    EXPECT_EQ(v.noise, x);

    // The same serial gives the same hat, sample for sample; another serial a different one.
    const auto a = VoiceRig(6, 48000.0, 0.0f, 77).take(4096);
    const auto b = VoiceRig(6, 48000.0, 0.0f, 77).take(4096);
    const auto c = VoiceRig(6, 48000.0, 0.0f, 78).take(4096);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(GenVoice, SilentModelsEndAtTheirFirstRender)
{
    for (int index : {46, 47, 48, 49})
    {
        SCOPED_TRACE(dk::instrument(index).name);
        VoiceRig rig(index, 48000.0);
        ASSERT_TRUE(rig.v.active);
        const auto out = rig.take(32);
        EXPECT_FALSE(rig.v.active);
        for (float s : out)
            EXPECT_EQ(s, 0.0f);
    }
}

TEST(GenVoice, EveryInstrumentPlaysTheSameWhateverTheStackHeld)
{
    // A render pass that reads a scratch value it did not write would play what the last call left
    // there: a NaN makes the note NaN from then on.
    const kv::WavetableBank::Handle bank;
    for (int i = 0; i < dk::kNumInstruments; ++i)
        if (const int table = dk::wavetable::tableOf(dk::instrument(i)); table >= 0)
        {
            kv::WavetableBank::request(table);
            ASSERT_TRUE(testing_support::waitForTable(table));
        }
    for (int i = 0; i < dk::kNumInstruments; ++i)
    {
        SCOPED_TRACE(dk::instrument(i).name);
        const auto clean = renderOnStack(i, 0.0f);
        EXPECT_EQ(renderOnStack(i, std::numeric_limits<float>::quiet_NaN()), clean);
        EXPECT_EQ(renderOnStack(i, 1.0e30f), clean);
    }
}

TEST(GenVoice, RetriggerStartsFromScratch)
{
    VoiceRig rig(kBassAnalog, 48000.0, 0.5f, 5);
    const auto first = rig.take(2048);
    rig.v.releasing = true;
    rig.take(100);

    rig.v.trigger(dk::instrument(kBassAnalog), 1.0f, 5);
    EXPECT_TRUE(rig.v.active);
    EXPECT_FALSE(rig.v.releasing);
    EXPECT_EQ(rig.v.fade, 1.0f);
    const auto again = rig.take(2048);
    EXPECT_EQ(first, again);
}

TEST(GenVoice, OutputScalesWithVelocityGain)
{
    const auto full = VoiceRig(kKickAnalog, 48000.0, 0.0f, 3, 1.0f).take(2000);
    const auto half = VoiceRig(kKickAnalog, 48000.0, 0.0f, 3, 0.5f).take(2000);
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_FLOAT_EQ(half[i], 0.5f * full[i]) << i;
}

TEST(SharedHelpers, DecaySoftClipAndFilter)
{
    // An envelope falls by 60 dB in its decay time; times below 0.4 ms count as 0.4 ms.
    EXPECT_NEAR(std::pow((double)dk::decayCoef(0.5f, 48000.0f), 24000.0), 0.001, 2.0e-5);
    EXPECT_EQ(dk::decayCoef(0.0f, 48000.0f), dk::decayCoef(0.0004f, 48000.0f));

    // The soft clip is odd, passes 1 at 3 and holds its value at 4.5 beyond it.
    EXPECT_EQ(dk::sat(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(dk::sat(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(dk::sat(4.5f), 212.625f / 209.25f);
    EXPECT_FLOAT_EQ(dk::sat(100.0f), dk::sat(4.5f));
    EXPECT_FLOAT_EQ(dk::sat(-1.0f), -28.0f / 36.0f);

    // At its cutoff the filter passes 1/k on each of its three outputs.
    dk::Svf f;
    const float k = 1.604f;
    f.setup(1000.0f, k, 48000.0f);
    std::vector<float> lp, bp, hp;
    for (int i = 0; i < 48000; ++i)
    {
        const auto o = f.process((float)std::sin(juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
        lp.push_back(o.lp);
        bp.push_back(o.bp);
        hp.push_back(o.hp);
    }
    for (const auto* out : {&lp, &bp, &hp})
        EXPECT_NEAR(testing_support::peakAbs(*out, 24000, 24000), 1.0f / k, 0.01f);
}
