// The editor's refresh pass, as its 33 ms timer runs it: idle (nothing changed) and with every track's
// playhead and trigger counter moving on every tick. Off-screen, so painting is not included.

#include "editor/SeqEditor.h"

#include <benchmark/benchmark.h>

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
    // One core's share at thirty passes a second.
    state.counters["core_share_at_30fps"] = benchmark::Counter(
        30.0 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RefreshIdle(benchmark::State& state)
{
    refresh(state, false);
}
void BM_RefreshPlaying(benchmark::State& state)
{
    refresh(state, true);
}
} // namespace

BENCHMARK(BM_RefreshIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshPlaying)->Unit(benchmark::kMicrosecond);
