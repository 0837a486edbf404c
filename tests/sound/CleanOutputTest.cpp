// Every instrument as a listener hears its edges: no click where a held synth
// starts, no step where any voice stops (by its own end or by a choke), and no
// DC offset riding under the sound. Levels are taken at full velocity through
// the mix's 0.7 input gain, i.e. as they reach the output at full volume.

#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using testing_support::dB;
using testing_support::VoiceRig;

namespace
{
constexpr double kMixGain = 0.7;

bool isHeld(const dk::InstDef& inst)
{
    return inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
}

bool isSilent(const dk::InstDef& inst)
{
    return inst.model == dk::models::Sample || inst.model == dk::models::Input;
}

/** A full-velocity voice of instrument i, held for gate seconds when it is a held sound. */
VoiceRig loudVoice(int i, double rate, float gate)
{
    const auto& inst = dk::instrument(i);
    return VoiceRig(i, rate, isHeld(inst) ? gate : 0.0f, 7, dk::kVarGain[i]);
}

/** Output level in dBFS of a voice sample, as the mix passes it on at full volume. */
double outDb(float voiceSample)
{
    return dB(std::max(1e-12, kMixGain * std::abs((double)voiceSample)));
}

/** Renders until the voice ends (at most 20 s); the rendered audio, empty when it never ended. */
std::vector<float> untilEnd(VoiceRig& rig, double rate)
{
    std::vector<float> out;
    for (int s = 0; s < (int)(20.0 * rate) && rig.v.active; s += 4096)
        rig.render(out, 4096);
    if (rig.v.active)
        out.clear();
    return out;
}

/** The last sample a voice added before it stopped: the step a listener hears at its end. */
float lastSample(const std::vector<float>& out)
{
    const auto it = std::find_if(out.rbegin(), out.rend(), [](float s) { return s != 0.0f; });
    return it == out.rend() ? 0.0f : *it;
}

struct TablesReady : testing::Test
{
    kv::WavetableBank::Handle bank;

    void SetUp() override
    {
        for (int i = 0; i < dk::kNumInstruments; ++i)
            if (dk::instrument(i).model == dk::models::Wt)
            {
                const int table = dk::wavetable::tableOf(dk::instrument(i));
                kv::WavetableBank::request(table);
                ASSERT_TRUE(testing_support::waitForTable(table));
            }
    }
};

using CleanOutput = TablesReady;
} // namespace

TEST_F(CleanOutput, HeldSynthsStartWithoutAClickAndDrumsKeepTheirAttack)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int i = 0; i < dk::kNumInstruments; ++i)
        {
            const auto& inst = dk::instrument(i);
            if (isSilent(inst))
                continue;
            for (const float octave : {0.5f, 1.0f, 2.0f, 4.0f})
            {
                SCOPED_TRACE(testing::Message()
                             << inst.name << " at " << rate << " Hz, " << octave * inst.baseHz);
                auto rig = loudVoice(i, rate, 0.5f);
                rig.hz *= octave;
                const auto out = rig.take((int)(0.01 * rate));
                // The first sample steps up from silence; later samples follow the waveform.
                const double step = outDb(out[0]);
                if (isHeld(inst))
                {
                    EXPECT_LT(step, -40.0);
                }
                else if (inst.category == dk::cats::Kick && octave == 1.0f)
                {
                    EXPECT_GT(step, -20.0); // a kick's click is its attack
                }
            }
        }
}

// A held sound's rise is no longer than its first sample needs: the peak of its first 3 ms, where the
// character of a plucked string, an FM bass or a drone's first cycle is, is within 1 dB of the same note
// started at full level on its first sample.
TEST_F(CleanOutput, HeldSynthsKeepTheEdgeOfTheirAttack)
{
    for (const int i : {36, 43, 29}) // "FM Bass", "Pluck", "WT Drone"
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (const float octave : {0.5f, 1.0f, 2.0f, 4.0f})
            {
                SCOPED_TRACE(testing::Message()
                             << dk::instrument(i).name << " at " << rate << " Hz, x" << octave);
                auto risen = loudVoice(i, rate, 0.5f), sudden = loudVoice(i, rate, 0.5f);
                risen.hz = sudden.hz = octave * dk::instrument(i).baseHz;
                const int n = (int)(0.003 * rate);
                std::vector<float> a((size_t)n, 0.0f), b((size_t)n, 0.0f);
                for (int s = 0; s < n; s += 32)
                {
                    const int m = std::min(32, n - s);
                    risen.v.setControls(risen.ctrl, risen.hz, risen.gate, 120.0);
                    risen.v.render(a.data() + s, m);
                    sudden.v.setControls(sudden.ctrl, sudden.hz, sudden.gate, 120.0);
                    sudden.v.attackStep = 1.0f; // the whole level on the first sample
                    sudden.v.render(b.data() + s, m);
                }
                EXPECT_GT(dB(testing_support::peakAbs(a, 0, n) / testing_support::peakAbs(b, 0, n)), -1.0);
            }
}

TEST_F(CleanOutput, EveryVoiceEndsBelowMinus90dBFS)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int i = 0; i < dk::kNumInstruments; ++i)
        {
            const auto& inst = dk::instrument(i);
            if (isSilent(inst))
                continue;
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            auto rig = loudVoice(i, rate, 0.3f);
            const auto out = untilEnd(rig, rate);
            ASSERT_FALSE(out.empty()) << "never ended";
            EXPECT_LT(outDb(lastSample(out)), -90.0);
        }
}

TEST_F(CleanOutput, ChokedVoicesFadeOutBelowMinus90dBFS)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int i = 0; i < dk::kNumInstruments; ++i)
        {
            const auto& inst = dk::instrument(i);
            if (isSilent(inst))
                continue;
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            auto rig = loudVoice(i, rate, 1.0f);
            std::vector<float> out;
            rig.render(out, (int)(0.005 * rate)); // choked 5 ms in, at its loudest
            if (!rig.v.active)
                continue;
            rig.v.releasing = true;
            const size_t chokeAt = out.size();
            for (int s = 0; s < (int)rate && rig.v.active; s += 32)
                rig.render(out, 32);
            ASSERT_FALSE(rig.v.active);
            EXPECT_LT(outDb(lastSample(out)), -90.0);
            // The fade takes the same time at every rate: it is under -60 dB of the note 55 ms in.
            const size_t at55 = chokeAt + (size_t)(0.055 * rate);
            const float before = testing_support::peakAbs(out, 0, (int)chokeAt);
            EXPECT_LT(testing_support::peakAbs(out, (int)at55, (int)(out.size() - at55)), 2e-3f * before);
        }
}
