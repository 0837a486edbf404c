// One voice of each wavetable instrument at 48 kHz, driven as the engine drives
// it (controls, then 32 samples) and retriggered whenever it ends. The time is
// per 32-sample chunk; items are samples.

#include "sound/DrumVoice.h"
#include "wavetables/Wavetables.h"

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace
{
constexpr int kChunk = 32;

void BM_WavetableVoice(benchmark::State& state)
{
    const int index = (int)state.range(0);
    const auto& inst = dk::instrument(index);
    const kv::WavetableBank::Handle bank;
    const int table = juce::jlimit(0, 127, dk::roundEven(inst.p[0]));
    kv::WavetableBank::request(table);
    while (!kv::WavetableBank::isReady(table))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    float ctrl[dk::kParams];
    dk::applyMacros(inst, ctrl);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    const float gate = held ? 0.3f : 0.0f;
    dk::GenVoice voice;
    voice.prepare(48000.0);
    std::vector<float> out(kChunk, 0.0f);
    int serial = 1;

    for (auto _ : state)
    {
        if (!voice.active)
            voice.trigger(inst, 0.8f, serial++);
        voice.setControls(ctrl, inst.baseHz, gate, 120.0);
        voice.render(out.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(inst.name);
    state.SetItemsProcessed(state.iterations() * kChunk); // samples: 1e9 / items_per_second is ns per sample
}
} // namespace

BENCHMARK(BM_WavetableVoice)->DenseRange(24, 29);
