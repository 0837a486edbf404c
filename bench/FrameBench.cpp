// The editor's refresh pass, as its 33 ms timer runs it: idle (nothing changed) and with every track's
// playhead and trigger counter moving on every tick. Off-screen, so painting is not included. At thirty
// passes a second the share of one core is 30 x the time of one pass.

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
