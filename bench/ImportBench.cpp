// The MIDI file import of a dense groove: 16 drum notes on every sixteenth of four bars (1,024 notes a
// pass, written out over eight bars as EXPORT MIDI writes it), as drums and with KEY parts asked for.
// A frame of the editor is 33 ms.

#include "plugin/MidiExport.h"
#include "plugin/MidiImport.h"

#include <benchmark/benchmark.h>

namespace
{
juce::MemoryBlock denseFile(int channel)
{
    tess::Pattern p;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = p.tracks[i];
        t.len = 64;
        t.note = (uint8_t)(36 + i);
        t.chan = (uint8_t)channel;
        for (int s = 0; s < 64; ++s)
        {
            t.steps[s].on = 1;
            t.steps[s].vel = (uint8_t)(40 + (s * 7 + i * 13) % 80);
            t.steps[s].shift = (int8_t)((s * 5 + i) % 21 - 10);
        }
    }
    return tess::exportMidi(p, {}, 124.0);
}

void BM_ImportDense(benchmark::State& state)
{
    const bool key = state.range(0) != 0;
    const auto bytes = denseFile(key ? 1 : 10); // off channel 10 the KEY mode makes chords of voices
    int tracks = 0;
    for (auto _ : state)
    {
        const auto im = tess::importMidi(bytes.getData(), bytes.getSize(), {key});
        tracks = im.tracks;
        benchmark::DoNotOptimize(&im.pattern);
    }
    state.counters["tracks"] = tracks;
    state.counters["bytes"] = (double)bytes.getSize();
}
} // namespace

BENCHMARK(BM_ImportDense)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
