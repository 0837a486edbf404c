// Wavetable costs: one 2048-point real transform each way (the builder's own and,
// for comparison, JUCE's), building one table and all 128, and how long a first
// processor takes to construct and waits until the sixteen family heads are published.

#include "plugin/SeqProcessor.h"
#include "wavetables/Generators.h"
#include "wavetables/RealFft.h"
#include "wavetables/Wavetables.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int kN = kv::Wavetable::kCycle;

std::vector<float> sawSpectrum(const juce::dsp::FFT& fft)
{
    std::vector<float> data(2 * kN, 0.0f);
    for (int k = 0; k < kN; ++k)
        data[(size_t)k] = 2.0f * (float)k / kN - 1.0f;
    fft.performRealOnlyForwardTransform(data.data(), false);
    return data;
}

void BM_RealFftForward2048(benchmark::State& state)
{
    kv::RealFft fft;
    std::vector<float> input(kN), re(kv::RealFft::kBins), im(kv::RealFft::kBins);
    for (int k = 0; k < kN; ++k)
        input[(size_t)k] = (float)k / kN;
    for (auto _ : state)
    {
        fft.forward(input.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}

void BM_RealFftInverse2048(benchmark::State& state)
{
    kv::RealFft fft;
    std::vector<float> cycle(kN), re(kv::RealFft::kBins), im(kv::RealFft::kBins);
    for (int k = 0; k < kN; ++k)
        cycle[(size_t)k] = 2.0f * (float)k / kN - 1.0f;
    fft.forward(cycle.data(), re.data(), im.data());
    for (auto _ : state)
    {
        fft.inverse(re.data(), im.data(), kv::RealFft::kBins - 1, cycle.data());
        benchmark::DoNotOptimize(cycle.data());
    }
}

void BM_JuceFftForward2048(benchmark::State& state)
{
    const juce::dsp::FFT fft(11);
    std::vector<float> input(2 * kN, 0.0f), work(2 * kN);
    for (int k = 0; k < kN; ++k)
        input[(size_t)k] = (float)k / kN;
    for (auto _ : state)
    {
        std::copy(input.begin(), input.end(), work.begin());
        fft.performRealOnlyForwardTransform(work.data(), false);
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_JuceFftInverse2048(benchmark::State& state)
{
    const juce::dsp::FFT fft(11);
    const auto spectrum = sawSpectrum(fft);
    std::vector<float> work(2 * kN);
    for (auto _ : state)
    {
        std::copy(spectrum.begin(), spectrum.end(), work.begin());
        fft.performRealOnlyInverseTransform(work.data());
        benchmark::DoNotOptimize(work.data());
    }
}

std::unique_ptr<kv::Wavetable> buildTable(int n)
{
    return kv::Wavetable::build([n](int frame, float* out) { kv::generate(n / 8, n % 8, frame, out); });
}

/** One table, by number: 0 is written sample by sample, 16 and 48 (600 harmonics) as spectra. */
void BM_BuildOneTable(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTable(n));
    state.SetLabel("table " + std::to_string(n));
}

/** The formulas alone, without the transforms: the 32 frames of one table. */
void BM_GenerateFrames(benchmark::State& state)
{
    const int n = (int)state.range(0);
    std::vector<float> cycle(kN);
    for (auto _ : state)
        for (int frame = 0; frame < kv::Wavetable::kFrames; ++frame)
        {
            std::fill(cycle.begin(), cycle.end(), 0.0f);
            kv::generate(n / 8, n % 8, frame, cycle.data());
            benchmark::DoNotOptimize(cycle.data());
        }
}

void BM_BuildAllTables(benchmark::State& state)
{
    for (auto _ : state)
        for (int n = 0; n < kv::WavetableBank::kTables; ++n)
            benchmark::DoNotOptimize(buildTable(n));
}

/** As the bank does it: every table kept, so each build also pays for 2 MB of fresh memory. */
void BM_BuildAllTablesKept(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<kv::Wavetable>> tables;
        for (int n = 0; n < kv::WavetableBank::kTables; ++n)
            tables.push_back(buildTable(n));
        benchmark::DoNotOptimize(tables.data());
        state.PauseTiming(); // freeing 268 MB is not part of the build
        tables.clear();
        state.ResumeTiming();
    }
}

/** The first processor's constructor, which builds table 0 inline; each iteration starts a fresh bank. */
void BM_FirstProcessorConstructed(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto proc = std::make_unique<TessarineProcessor>();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        proc.reset();
    }
}

/** From a first processor's construction until the builder has published tables 0, 8, ..., 120. */
void BM_FamilyHeadsPublished(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto proc = std::make_unique<TessarineProcessor>();
        for (int n = 0; n < kv::WavetableBank::kTables; n += kv::WavetableBank::kVariants)
            while (!kv::WavetableBank::isReady(n))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        proc.reset(); // the last handle: the next iteration starts a fresh bank
    }
}
} // namespace

BENCHMARK(BM_RealFftForward2048);
BENCHMARK(BM_RealFftInverse2048);
BENCHMARK(BM_JuceFftForward2048);
BENCHMARK(BM_JuceFftInverse2048);
BENCHMARK(BM_BuildOneTable)->Arg(0)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateFrames)->Arg(0)->Arg(16)->Arg(48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAllTables)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildAllTablesKept)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstProcessorConstructed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FamilyHeadsPublished)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
