// One voice of each FM and physical instrument at its own pitch, 48 kHz, rendered
// in 32-sample chunks as the engine does; a note that ends is struck again, so the
// figure is the mean over whole notes. Denormals are flushed, as in processBlock.
// Reports the time per sample as "per_sample".

#include "sound/DrumVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

namespace
{
void BM_FmPhysVoice(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int index = (int)state.range(0);
    const auto& inst = dk::instrument(index);
    const bool pitched = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    float ctrl[dk::kParams];
    dk::applyMacros(inst, ctrl);
    dk::GenVoice voice;
    voice.prepare(48000.0);
    float out[32] = {};
    int serial = 1;
    for (auto _ : state)
    {
        if (!voice.active)
            voice.trigger(inst, dk::kVarGain[index], serial++);
        voice.setControls(ctrl, inst.baseHz, pitched ? 0.25f : 0.0f, 120.0);
        voice.render(out, 32);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(inst.name);
    state.counters["per_sample"] = benchmark::Counter(
        32.0 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_FmPhysVoice)->DenseRange(30, 45);
