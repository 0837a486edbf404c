#pragma once

// Shared pieces of orlune-host: the check report, a scripted transport, and a block
// runner that records the MIDI a processor plays and checks every output sample.

#include "support/Headless.h"
#include "support/SafeSample.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

namespace host
{

/** Prints one check's outcome; the program fails when any check did. */
void check(bool ok, const juce::String& what);

/** A transport script: position, tempo and run state for each block. */
using ScriptedHead = testing_support::ScriptedPlayHead;
using Event = testing_support::Event;

/** The plug-in's own parameters, without the bypass switch that a host may add and the program change that
    the VST3 wrapper adds for the factory sessions (choosing a program loads a whole session). */
inline std::vector<juce::AudioProcessorParameter*> hostParameters(juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> out;
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter() && !(p.getNumPrograms() > 1 && param->getName(100) == "Program"))
            out.push_back(param);
    return out;
}

struct Played
{
    std::vector<Event> events;
    float peak = 0.0f;
    long badSamples = 0; // NaN, infinite, subnormal or beyond the clip
    long blocks = 0;
};

/** Processes one block of n samples at an absolute position, recording its MIDI and checking its samples. */
inline void runBlock(juce::AudioProcessor& proc, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi,
                     int n, juce::int64 position, Played& out)
{
    audio.setSize(juce::jmax(2, proc.getTotalNumOutputChannels()), n, false, false, true);
    midi.clear();
    proc.processBlock(audio, midi);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* x = audio.getReadPointer(c);
        for (int i = 0; i < n; ++i)
        {
            out.badSamples += testing_support::safeSample(x[i]) ? 0 : 1;
            out.peak = juce::jmax(out.peak, std::abs(x[i]));
        }
    }
    for (const auto m : midi)
        out.events.push_back({position + m.samplePosition, {m.data, m.data + m.numBytes}});
    ++out.blocks;
}

/** Blocks of the sizes that nextSize gives for the given seconds, under a host playing at 120 bpm from
    beat 0 with a PPQ position every block. The processor is prepared by the caller. */
inline Played playSynced(juce::AudioProcessor& proc, double rate, double seconds,
                         const std::function<int()>& nextSize)
{
    ScriptedHead head;
    proc.setPlayHead(&head);
    juce::AudioBuffer<float> audio(2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    Played out;
    const double beatsPerSample = 120.0 / 60.0 / rate;
    const auto total = (juce::int64)(seconds * rate);
    for (juce::int64 pos = 0; pos < total;)
    {
        const int n = nextSize();
        juce::AudioPlayHead::PositionInfo p;
        p.setPpqPosition((double)pos * beatsPerSample);
        p.setBpm(120.0);
        p.setIsPlaying(true);
        p.setTimeInSamples(pos);
        head.info = p;
        runBlock(proc, audio, midi, n, pos, out);
        pos += n;
    }
    proc.setPlayHead(nullptr);
    return out;
}

/** The plug-in's own state inside a host's state blob (empty when there is none). */
juce::MemoryBlock pluginState(const juce::MemoryBlock& hosted);

/** A host's state blob with the plug-in's own state replaced by another, as the host would have saved it. */
juce::MemoryBlock withPluginState(const juce::MemoryBlock& hosted, const juce::MemoryBlock& own, bool lv2);

/** Bytes of heap in use, and a wait until it holds still (the wavetable bank builds in the background). */
std::size_t heapInUse();
void settle();

/** The validator-grade checks (HostValidation.cpp). */
void checkRatesAndBlockSizes(juce::AudioPluginInstance& p, bool lv2);
void checkPrepareAgain(juce::AudioPluginInstance& p);
void checkStateRoundTrip(juce::AudioPluginInstance& p, bool lv2);
void checkStateRecall(juce::AudioPluginInstance& p, bool lv2);
void checkHostileStates(juce::AudioPluginInstance& p, bool lv2);
void checkParametersFromAnotherThread(juce::AudioPluginInstance& p, bool lv2);
void checkFactorySessions(juce::AudioPluginInstance& p, bool lv2);
void checkCreateDestroyCycles(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load,
                              int cycles);

/** The track outputs: the layouts a host may ask for, what each output carries, and the validator's
    checks with every output enabled (HostOutputs.cpp). */
void checkOutputs(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load, bool lv2);

/** The editor through the host API, on the screen, while blocks run (HostEditor.cpp). */
void checkEditor(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load, int cycles);

} // namespace host
