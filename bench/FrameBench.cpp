// The editor's refresh pass, as its 33 ms timer runs it: idle (nothing changed), idle with the caches
// gone cold between passes (as in the open app, where other work runs meanwhile), and with every track's
// playhead and trigger counter moving on every tick. Off-screen, so painting is not included. At thirty
// passes a second the share of one core is 30 x the time of one pass.

#include "editor/SeqEditor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void refresh(benchmark::State& state, bool moving)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TessarineProcessor proc;
    TessarineEditor editor(proc);
    int tick = 0;
    for (auto _ : state)
    {
        if (moving)
            for (int i = 0; i < tess::kTracks; ++i)
            {
                proc.engine.shownStep[(size_t)i] = (tick + i) % 16;
                proc.engine.triggerCount[(size_t)i] += 1;
            }
        editor.root->refreshAll();
        ++tick;
    }
}

void BM_RefreshIdle(benchmark::State& state)
{
    refresh(state, false);
}
void BM_RefreshPlaying(benchmark::State& state)
{
    refresh(state, true);
}

/** The idle pass as the open editor meets it: between two passes thirty milliseconds of other work have
    gone through the caches (here 40 MiB written, more than the last-level cache holds), so the pass
    reads its widgets, their callbacks and what they show from memory. */
void BM_RefreshIdleCold(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TessarineProcessor proc;
    TessarineEditor editor(proc);
    std::vector<char> other(40 << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < other.size(); i += 64)
            other[i] = (char)(other[i] + 1);
        benchmark::ClobberMemory();
        state.ResumeTiming();
        editor.root->refreshAll();
    }
}
} // namespace

BENCHMARK(BM_RefreshIdleCold)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshPlaying)->Unit(benchmark::kMicrosecond);
