// Memory one more plug-in instance adds: the heap in use (mallinfo2) before and after making eight
// prepared processors, once the shared wavetable bank has settled, per processor ("bytes"), and the
// heap a voice pair's objects take ("pair_bytes", by value inside the engine).

#include "plugin/SeqProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
size_t heapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd; // large blocks (a processor among them) are mapped, not in the arena
}

/** The heap once the bank's builder thread has stopped growing it. */
size_t settledHeap()
{
    size_t last = heapInUse();
    for (int quiet = 0; quiet < 5;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const size_t now = heapInUse();
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
    return last;
}

void BM_ProcessorMemory(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int kInstances = 8;
    const auto first = std::make_unique<TessarineProcessor>(); // makes the shared bank and its tables
    first->prepareToPlay(48000.0, 512);
    double perProcessor = 0.0;
    for (auto _ : state)
    {
        const size_t before = settledHeap();
        std::vector<std::unique_ptr<TessarineProcessor>> more;
        for (int i = 0; i < kInstances; ++i)
        {
            more.push_back(std::make_unique<TessarineProcessor>());
            more.back()->prepareToPlay(48000.0, 512);
        }
        perProcessor = ((double)settledHeap() - (double)before) / kInstances;
    }
    state.counters["bytes"] = perProcessor;
    state.counters["pair_bytes"] = (double)sizeof(tess::VoicePair);
}
} // namespace

BENCHMARK(BM_ProcessorMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
