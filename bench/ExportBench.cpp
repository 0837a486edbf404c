// The MIDI file export of a worst-case pattern: 16 tracks at 1/32, every step on, 8 repeats
// (32768 notes in eight bars), as bytes and as a file written to the temporary folder.
// Reports the file's size in bytes as "bytes".

#include "plugin/MidiExport.h"

#include <benchmark/benchmark.h>

namespace
{
tess::Pattern worstCase()
{
    tess::Pattern p;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = p.tracks[i];
        t.rate = 5;
        t.len = 64;
        t.note = (uint8_t)(36 + i);
        for (auto& s : t.steps)
        {
            s.on = 1;
            s.reps = 8;
        }
    }
    return p;
}

void BM_ExportWorstCase(benchmark::State& state)
{
    const auto p = worstCase();
    size_t size = 0;
    for (auto _ : state)
    {
        const auto bytes = tess::exportMidi(p, {}, 124.0);
        size = bytes.getSize();
        benchmark::DoNotOptimize(bytes.getData());
    }
    state.counters["bytes"] = (double)size;
}

void BM_ExportWorstCaseToFile(benchmark::State& state)
{
    const auto p = worstCase();
    juce::TemporaryFile out(".mid");
    for (auto _ : state)
        if (!tess::writeMidiFile(tess::exportMidi(p, {}, 124.0), out.getFile()))
            state.SkipWithError("cannot write the file");
}
} // namespace

BENCHMARK(BM_ExportWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportWorstCaseToFile)->Unit(benchmark::kMillisecond);
