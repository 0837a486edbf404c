// A busy drum session rendered offline at 48 kHz in 512-sample blocks through processBlock: 16 tracks
// of 16 drum instruments (analog, analog-FM, virtual-analog, FM and modal), every 16th step on. Reports
// the time per sounding voice-sample as "per_voice_sample" (seconds) and the real-time factor as "rtf".
// The voice-samples per bar are counted once, untimed, in single-sample blocks.

#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A drum kit across the models: kicks, snares, clap, hats, cymbal, tom, rim, cowbell.
constexpr int kKit[tess::kTracks] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 20, 31, 33, 38};

void makeDrumSession(TessarineProcessor& proc)
{
    auto& pattern = proc.project->current;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = pattern.tracks[i];
        t = tess::Track{};
        t.rate = 3; // 1/16
        t.len = 16;
        t.sound = (uint8_t)kKit[i];
        for (int s = 0; s < 16; ++s)
            t.steps[s].on = 1;
    }
    proc.setValue("sync", 0.0f);
    proc.setValue("sounds", 1.0f);
}

int64_t barSamples(TessarineProcessor& proc)
{
    return (int64_t)std::llround(4.0 * 60.0 / proc.engine.bpm * kRate);
}

/** The benchmark's timed loop: a block of kBlock samples through every output the processor has, an
    iteration each; returns the samples played. */
double timeBlocks(benchmark::State& state, TessarineProcessor& proc)
{
    juce::AudioBuffer<float> audio(juce::jmax(2, proc.getTotalNumOutputChannels()), kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 12);
    for (auto _ : state)
    {
        midi.clear();
        proc.processBlock(audio, midi);
        benchmark::DoNotOptimize(audio.getReadPointer(0));
    }
    return (double)kBlock * (double)state.iterations();
}

/** Plays n samples in blocks of `block`; returns the voice-samples that sounded (counted per block). */
int64_t play(TessarineProcessor& proc, int64_t n, int block)
{
    juce::AudioBuffer<float> audio(juce::jmax(2, proc.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    int64_t voiceSamples = 0;
    for (int64_t done = 0; done < n; done += block)
    {
        midi.clear();
        proc.processBlock(audio, midi);
        for (const auto& pair : proc.engine.voices)
            voiceSamples += block * ((pair.sounding(0) ? 1 : 0) + (pair.sounding(1) ? 1 : 0));
    }
    return voiceSamples;
}

/** The session with every track's sound controls at their defaults (argument 0); all moved (1): macros at
    80, 30 and 65 %, tune +3 semitones, decay x1.5; or (2) the same but with the three semitones in every
    step's pitch rather than in TUNE, which sounds the same notes: what the higher notes themselves cost. */
void BM_DrumSession16Tracks(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeDrumSession(proc);
    const int moved = (int)state.range(0);
    if (moved != 0)
        for (int i = 0; i < tess::kTracks; ++i)
        {
            const float macros[3] = {80.0f, 30.0f, 65.0f};
            for (int k = 0; k < 3; ++k)
                proc.setValue(tess::ids::macro(i, k), macros[k]);
            proc.setValue(tess::ids::decay(i), 150.0f);
            if (moved == 1)
                proc.setValue(tess::ids::tune(i), 3.0f);
            else
                for (auto& step : proc.project->current.tracks[i].steps)
                    step.pitch = 3;
        }

    // One bar in single-sample blocks gives the session's voices per output sample.
    proc.prepareToPlay(kRate, 1);
    proc.engine.playing = true;
    const int64_t bar = barSamples(proc);
    play(proc, bar, 1); // the first bar has no tails from the bar before
    const double voicesPerSample = (double)play(proc, bar, 1) / (double)bar;

    proc.prepareToPlay(kRate, kBlock);
    proc.engine.playing = true;
    play(proc, bar, kBlock);
    const double samples = timeBlocks(state, proc);
    state.counters["voices"] = voicesPerSample;
    state.counters["per_voice_sample"] = benchmark::Counter(
        samples * voicesPerSample, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

/** The session through its outputs: (0) every track centred on the main output; (1) every output enabled
    and every track on its own; (2) the main output alone with every track off centre (alternately 40 %
    left and right); (3) both. Time per output sample as "per_sample". */
void BM_DrumSessionOutputs(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeDrumSession(proc);
    const bool own = (state.range(0) & 1) != 0, panned = (state.range(0) & 2) != 0;
    if (own)
    {
        proc.enableAllBuses();
        proc.ownOutputs = 0xFFFF;
    }
    if (panned)
        for (int i = 0; i < tess::kTracks; ++i)
            proc.setValue(tess::ids::pan(i), i % 2 == 0 ? -40.0f : 40.0f);
    proc.prepareToPlay(kRate, kBlock);
    proc.engine.playing = true;
    play(proc, 2 * barSamples(proc), kBlock); // past the glides and the first bar
    state.counters["per_sample"] = benchmark::Counter(
        timeBlocks(state, proc), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_DrumSession16Tracks)->DenseRange(0, 2);
BENCHMARK(BM_DrumSessionOutputs)->DenseRange(0, 3);
