// processBlock at 48 kHz in 512-sample blocks: the starter session and a worst
// case of 16 tracks at 1/32 with every step on, 8 repeats and shifts, sounds off;
// the same worst case with a condition on every step (every note still playing), and
// played by a scene chain that brings in another scene on every bar line.
// Reports the real-time factor (audio seconds per CPU second) as "rtf". The worst cases run
// again as exactly the first 2000 blocks ("/blocks:2000"), so callgrind's instruction counts
// of two variants cover the same stretch of music.

#include "plugin/SeqProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void makeWorstCase(TessarineProcessor& proc)
{
    auto& pattern = proc.project->current;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = pattern.tracks[i];
        t.rate = 5;
        t.len = 64;
        t.note = (uint8_t)(36 + i);
        for (int s = 0; s < tess::kSteps; ++s)
        {
            t.steps[s].on = 1;
            t.steps[s].reps = 8;
            t.steps[s].shift = (int8_t)((s % 7) * 7 - 21);
        }
    }
    proc.setValue("sounds", 0.0f);
}

/** A condition on every step that leaves every note of the worst case playing. followed: NOT FILL and
    PRE by turns, each PRE following the step before it; alone: every step NOT PRE with nothing to follow,
    so a fresh look back walks a whole loop before it knows (playback remembers what it saw). */
void addConditions(TessarineProcessor& proc, bool alone)
{
    for (auto& t : proc.project->current.tracks)
        for (int s = 0; s < tess::kSteps; ++s)
            t.steps[s].cond = (uint8_t)(alone   ? tess::cond::notPre
                                        : s % 2 ? tess::cond::pre
                                                : tess::cond::notFill);
}

void runBlocks(benchmark::State& state, TessarineProcessor& proc)
{
    proc.setValue("sync", 0.0f);
    proc.prepareToPlay(kRate, kBlock);
    proc.engine.playing = true;
    juce::AudioBuffer<float> audio(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(1 << 16);
    for (auto _ : state)
    {
        midi.clear();
        proc.processBlock(audio, midi);
        benchmark::DoNotOptimize(midi.getNumEvents());
    }
    state.counters["rtf"] =
        benchmark::Counter((double)kBlock / kRate * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ProcessBlockStarter(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    runBlocks(state, proc);
}

void BM_ProcessBlockWorstCase(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeWorstCase(proc);
    runBlocks(state, proc);
}

void BM_ProcessBlockWorstCaseChain(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeWorstCase(proc);
    for (int k = 0; k < tess::kScenes; ++k)
    {
        proc.project->scenes[k] = proc.project->current;
        proc.project->stored[k] = 1;
    }
    juce::String why;
    tess::chainFromText("1x1 2x1 3x1 4x1 5x1 6x1 7x1 8x1", proc.chain, why);
    proc.chain.on = 1;
    runBlocks(state, proc);
}

void BM_ProcessBlockWorstCaseConditions(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeWorstCase(proc);
    addConditions(proc, false);
    runBlocks(state, proc);
}

void BM_ProcessBlockWorstCasePreAlone(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    makeWorstCase(proc);
    addConditions(proc, true);
    runBlocks(state, proc);
}
} // namespace

BENCHMARK(BM_ProcessBlockStarter);
BENCHMARK(BM_ProcessBlockWorstCase);
BENCHMARK(BM_ProcessBlockWorstCaseChain);
BENCHMARK(BM_ProcessBlockWorstCaseConditions);
BENCHMARK(BM_ProcessBlockWorstCasePreAlone);
BENCHMARK(BM_ProcessBlockWorstCase)->Name("BM_ProcessBlockWorstCase/blocks:2000")->Iterations(2000);
BENCHMARK(BM_ProcessBlockWorstCaseChain)->Name("BM_ProcessBlockWorstCaseChain/blocks:2000")->Iterations(2000);
BENCHMARK(BM_ProcessBlockWorstCaseConditions)
    ->Name("BM_ProcessBlockWorstCaseConditions/blocks:2000")
    ->Iterations(2000);
BENCHMARK(BM_ProcessBlockWorstCasePreAlone)
    ->Name("BM_ProcessBlockWorstCasePreAlone/blocks:2000")
    ->Iterations(2000);
BENCHMARK_MAIN();
