#include "plugin/ParamIds.h"
#include "support/AllocationCounter.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

using testing_support::AllocationCounter;

// Every track retriggers an instrument every 7.5 ms (1/32 steps with eight repeats), so
// each note chokes a voice that is still sounding: 32 voices at once. Tracks play sixteen
// consecutive instruments from a first one: analog, then analog and wavetable, then FM and physical;
// last, analog again with every output enabled, every other track on its own output and every track's
// pan and sound controls (macros, tune, decay) moving.
TEST(AudioThread, SoundMixWithThirtyTwoVoicesAllocatesNothing)
{
    const struct
    {
        int first;
        bool multiOut;
    } passes[] = {{0, false}, {16, false}, {30, false}, {0, true}};
    for (const auto [first, multiOut] : passes)
    {
        SCOPED_TRACE(testing::Message() << "instruments " << first << " to " << first + 15
                                        << (multiOut ? ", every output" : ""));
        testing_support::Headless h;
        auto& proc = *h.proc;
        if (multiOut)
        {
            proc.enableAllBuses();
            proc.prepareToPlay(48000.0, 512);
            proc.ownOutputs = 0x5555;
        }
        {
            const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
            for (int t = 0; t < tess::kTracks; ++t)
            {
                auto& track = proc.project->current.tracks[t];
                track.sound = (uint8_t)(first + t);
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
        proc.provideDelayLines(); // as an edit of a track's instrument does

        const int n = 512;
        juce::AudioBuffer<float> audio(proc.getTotalNumOutputChannels(), n);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 16);
        int most = 0;
        float loudest = 0.0f;
        std::atomic<float>*pans[tess::kTracks], *macros[tess::kTracks], *tunes[tess::kTracks],
            *decays[tess::kTracks];
        for (int t = 0; t < tess::kTracks; ++t)
        {
            pans[t] = proc.params.getRawParameterValue(tess::ids::pan(t));
            macros[t] = proc.params.getRawParameterValue(tess::ids::macro(t, t % 3));
            tunes[t] = proc.params.getRawParameterValue(tess::ids::tune(t));
            decays[t] = proc.params.getRawParameterValue(tess::ids::decay(t));
        }
        AllocationCounter scope;
        for (int b = 0; b < 400; ++b)
        {
            midi.clear();
            if (multiOut) // as a host's automation leaves them, between blocks
                for (int t = 0; t < tess::kTracks; ++t)
                {
                    *pans[t] = (float)((b + 7 * t) % 50 * 4 - 100);
                    *macros[t] = (float)((b + 3 * t) % 100);
                    *tunes[t] = (float)((b + t) % 48 - 24);
                    *decays[t] = 25.0f + (float)((b + 5 * t) % 75 * 5);
                }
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
}
