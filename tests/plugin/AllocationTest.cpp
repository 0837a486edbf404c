#include "support/AllocationCounter.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

using testing_support::AllocationCounter;
using testing_support::Headless;

TEST(AllocationCounter, CountsThisThreadsAllocationsWhileAlive)
{
    AllocationCounter scope;
    const juce::String made(std::string(200, 'x')); // operator new[], out of line
    juce::MidiBuffer grown;                         // malloc and realloc
    grown.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    EXPECT_GE(scope.count(), 2u);
    EXPECT_EQ(made.length(), 200);
}

// Everything a session does on the audio thread: live keys in every mode, recording,
// scene keys and scene switches on the bar, the scene chain, conditional steps and the FILL
// key, auditions, stopping and restarting, host sync with jumps. The host's MIDI and audio
// buffers are sized before playback.
TEST(AudioThread, ProcessBlockAllocatesNothing)
{
    Headless h;
    auto& proc = *h.proc;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        for (int k = 0; k < tess::kScenes; ++k)
        {
            proc.project->scenes[k] = proc.project->current;
            proc.project->scenes[k].tracks[1].steps[k].on = 1;
            for (auto& t : proc.project->scenes[k].tracks)
                for (int s = 0; s < tess::kSteps; ++s)
                    t.steps[s].cond = (uint8_t)((s * 7 + k) % tess::cond::kCount);
            proc.project->stored[k] = 1;
        }
        juce::String why;
        tess::chainFromText("1x1 2x1 3x2 4x1 5x1 6x1 7x1 8x1", proc.chain, why);
    }
    proc.engine.record = true;
    proc.engine.selectedTrack = 8;

    juce::MidiBuffer in;
    for (int k = 0; k < 80; ++k) // more than the 64 collected per block
        in.addEvent(juce::MidiMessage::noteOn(1, 33 + k, (juce::uint8)90), k * 6);
    in.addEvent(juce::MidiMessage::noteOn(1, 24 + 3, (juce::uint8)90), 7); // scene key
    in.addEvent(juce::MidiMessage::noteOn(1, 32, (juce::uint8)90), 8);     // FILL key
    in.addEvent(juce::MidiMessage::noteOff(1, 32), 300);
    in.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 9);
    in.addEvent(juce::MidiMessage::noteOff(1, 40), 11);
    const juce::uint8 sysex[64] = {};
    in.addEvent(juce::MidiMessage::createSysExMessage(sysex, 64), 13);

    const int n = 512;
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    double hostBeat = 0.0;

    for (int mode = 0; mode < 3; ++mode)
    {
        proc.setValue("midi", (float)mode);
        proc.setValue("sync", mode == 2 ? 1.0f : 0.0f); // the last pass follows a host
        proc.chain.on = mode > 0 ? 1 : 0;
        AllocationCounter scope;
        for (int b = 0; b < 400; ++b)
        {
            proc.engine.playing = b % 150 < 140; // stop and restart now and then
            if (b % 9 == 0)
                proc.engine.auditionMask.fetch_or(0x0101 << (b % 8));
            if (b % 40 == 5)
                proc.engine.pendingScene = b % tess::kScenes;
            h.head.set(hostBeat, 128.0, proc.engine.playing.load());
            if (b % 100 >= 50) // positions as frames, as LV2 hosts send them, or none at all
            {
                h.head.info->setPpqPosition(juce::nullopt);
                h.head.info->setTimeInSamples((juce::int64)(hostBeat * 60.0 / 128.0 * 48000.0));
                if (b % 7 == 0)
                    h.head.info = juce::nullopt;
            }
            hostBeat = b % 100 == 99 ? 0.0 : hostBeat + n * 128.0 / (60.0 * 48000.0); // loop back
            midi.clear();
            if (b % 3 == 0)
                midi.addEvents(in, 0, -1, 0);
            proc.processBlock(audio, midi);
        }
        EXPECT_EQ(scope.count(), 0u) << "mode " << mode;
    }
    EXPECT_GT(proc.engine.triggerCount[0].load(), 0);
}
