// The session library's work off the audio thread: a factory session's saved state built from its text,
// and a saved session loaded into a processor as LIBRARY loads one (the parameters, and the project in
// one copy under the model lock, which is all the audio thread can wait for).

#include "plugin/FactorySessions.h"
#include "plugin/SeqProcessor.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
void BM_FactoryState(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const auto blob = tess::factoryState(0);
        benchmark::DoNotOptimize(blob.getData());
    }
}

void BM_LoadSession(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    const auto blobs = std::array<juce::MemoryBlock, 2>{tess::factoryState(0), tess::factoryState(1)};
    int k = 0;
    for (auto _ : state)
    {
        const auto& blob = blobs[(size_t)(k++ & 1)];
        proc.applyState(blob.getData(), (int)blob.getSize(), true);
    }
}

void BM_ProjectCopyUnderTheLock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    auto next = std::make_unique<tess::Project>();
    for (auto _ : state)
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        std::memcpy(proc.project.get(), next.get(), sizeof(tess::Project));
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_FactoryState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectCopyUnderTheLock)->Unit(benchmark::kMicrosecond);
