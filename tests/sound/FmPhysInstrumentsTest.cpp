// Every FM and physical instrument, low, middle and high, at the common rates:
// finite, bounded, audible, and over in reasonable time; played by the engine,
// none of them allocates.

#include "support/AllocationCounter.h"
#include "support/AudioProbe.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testing_support::VoiceRig;

TEST(FmPhysInstruments, RenderFiniteBoundedAudibleNotesThatEnd)
{
    for (int i = 30; i <= 45; ++i)
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int note : {24, 60, 96})
            {
                const auto& inst = dk::instrument(i);
                SCOPED_TRACE(testing::Message() << inst.name << ", note " << note << ", " << rate << " Hz");
                // As a KEY track plays them (reference note 48); pitched sounds held 0.25 s.
                const float hz = inst.baseHz * std::pow(2.0f, (float)(note - 48) / 12.0f);
                const bool pitched = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
                // At full velocity, as the engine would play them.
                VoiceRig r(i, rate, pitched ? 0.25f : 0.0f, note * 7 + i, dk::kVarGain[i]);
                r.hz = hz;
                const auto out = r.take((int)(8.0 * rate));
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
                const float peak = testing_support::peakAbs(out, 0, (int)out.size());
                EXPECT_LT(peak, 2.0f);
                EXPECT_GT(peak, 0.001f);
                EXPECT_FALSE(r.v.active) << "still sounding after 8 s";
            }
}

// Each track plays one of the sixteen at 1/32 with eight repeats, so every note chokes
// a voice still sounding: 32 voices at once, delay lines cleared at every physical trigger.
TEST(FmPhysInstruments, PlayedByTheEngineAllocateNothing)
{
    testing_support::Headless h;
    auto& proc = *h.proc;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        for (int t = 0; t < tess::kTracks; ++t)
        {
            auto& track = proc.project->current.tracks[t];
            track.sound = (uint8_t)(30 + t);
            track.rate = 5;
            track.len = 16;
            for (auto& step : track.steps)
            {
                step.on = 1;
                step.reps = 8;
            }
        }
    }
    proc.setValue("sounds", 1.0f);

    const int n = 512;
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    int most = 0;
    float loudest = 0.0f;
    testing_support::AllocationCounter scope;
    for (int b = 0; b < 400; ++b)
    {
        midi.clear();
        proc.processBlock(audio, midi);
        int sounding = 0;
        for (auto& pair : proc.engine.voices)
            for (auto& v : pair.voice)
                sounding += v.active ? 1 : 0;
        most = std::max(most, sounding);
        loudest = std::max(loudest, audio.getMagnitude(0, 0, n));
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(most, 32);
    EXPECT_GT(loudest, 0.01f);
}
