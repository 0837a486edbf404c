// The standalone app's autosave costs, on the message thread: one look at the session (a copy of the
// project under the model lock, a hash of it and of the parameters), taken twice a second, and one save
// (the state and its base-64 text, as the framework's settings store it).

#include "plugin/SessionWatch.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_AutosaveLook(benchmark::State& state)
{
    TessarineProcessor proc;
    tess::SessionWatch watch(proc);
    juce::uint32 now = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(watch.due(now += 500));
}
BENCHMARK(BM_AutosaveLook);

void BM_AutosaveStateText(benchmark::State& state)
{
    TessarineProcessor proc;
    for (auto _ : state)
    {
        juce::MemoryBlock blob;
        proc.getStateInformation(blob);
        benchmark::DoNotOptimize(blob.toBase64Encoding());
    }
}
BENCHMARK(BM_AutosaveStateText);
} // namespace
