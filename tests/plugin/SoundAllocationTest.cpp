#include "support/AllocationCounter.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

using testing_support::AllocationCounter;

// Every track retriggers an analog instrument every 7.5 ms (1/32 steps with eight
// repeats), so each note chokes a voice that is still sounding: 32 voices at once.
TEST(AudioThread, SoundMixWithThirtyTwoVoicesAllocatesNothing)
{
    testing_support::Headless h;
    auto& proc = *h.proc;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        for (int t = 0; t < tess::kTracks; ++t)
        {
            auto& track = proc.project->current.tracks[t];
            track.sound = (uint8_t)t;
            track.rate = 5;
            track.len = 16;
            for (auto& s : track.steps)
            {
                s.on = 1;
                s.reps = 8;
            }
        }
    }
    proc.setValue("sounds", 1.0f);

    const int n = 512;
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    const auto sounding = [&]
    {
        int count = 0;
        for (auto& pair : proc.engine.voices)
            for (auto& v : pair.voice)
                count += v.active ? 1 : 0;
        return count;
    };

    int most = 0;
    AllocationCounter scope;
    for (int b = 0; b < 400; ++b)
    {
        midi.clear();
        proc.processBlock(audio, midi);
        most = std::max(most, sounding());
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(most, 32);
    EXPECT_GT(audio.getMagnitude(0, 0, n), 0.01f);
}
