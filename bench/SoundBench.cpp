// The built-in sound at 48 kHz (and a few FM voices at 44.1 kHz): one voice of each analog, analog-FM,
// virtual-analog, wavetable, FM and physical instrument rendered in 32-sample chunks (time
// per sample as "per_sample", in seconds), and the engine's sound mix with all 32 voices
// sounding in 512-sample blocks (real-time factor as "rtf"), and a few voices through their pair's
// block buffering as the engine mixes them. Voices that end
// are restarted at once, so every measured chunk is a sounding one.

#include "plugin/SeqEngine.h"
#include "sound/WavetableModel.h"
#include "wavetables/Wavetables.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 32;
constexpr int kBlock = 512;
constexpr int kAnalogInstruments = 24;

/** Every sound control of a track away from its default: macros at 80, 30 and 65 %, tune +3 st, decay x1.5.
 */
tess::TrackSound movedControls()
{
    tess::TrackSound c;
    c.shaping.macro[0] = 0.8f;
    c.shaping.macro[1] = 0.3f;
    c.shaping.macro[2] = 0.65f;
    c.shaping.decay = 1.5f;
    c.tune = 3.0f;
    return c;
}

/** Fills a voice's controls the way the engine does and starts it; held sounds get a 2 s gate. */
void start(tess::VoicePair& pair, int k, int instrument, int serial, const tess::TrackSound& controls = {})
{
    const auto& inst = dk::instrument(instrument);
    pair.noteHz[k] = inst.baseHz;
    pair.shape(k, inst, controls);
    pair.playing = &inst;
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    pair.gate[k] = held ? 2.0f : 0.0f;
    pair.start[k] = 0;
    pair.voice[k].trigger(inst, 0.8f, serial);
}

/** One voice of the instrument given as the benchmark's argument, restarted whenever it ends. */
void runVoice(benchmark::State& state, bool plain = false, double rate = kRate)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const int index = (int)state.range(0);
    tess::VoicePair pair;
    pair.voice[0].prepare(rate);
    std::vector<float> line((size_t)dk::GenVoice::delayLineSize(rate));
    pair.voice[0].setDelayLine(line.data(), (int)line.size());
    if (plain)
        pair.voice[0].wideVectors = false;
    float out[kChunk] = {};
    int serial = 1;
    start(pair, 0, index, serial);
    for (auto _ : state)
    {
        if (!pair.voice[0].active)
            start(pair, 0, index, ++serial);
        pair.voice[0].setControls(pair.ctrl[0], pair.freq[0], pair.gate[0], 120.0);
        pair.voice[0].render(out, kChunk);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(dk::instrument(index).name);
    state.counters["per_sample"] =
        benchmark::Counter((double)kChunk * (double)state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AnalogVoice(benchmark::State& state)
{
    runVoice(state);
}

/** The analog voices with their stages in the plain x86-64 build, where the processor has AVX2 as well. */
void BM_AnalogVoicePlain(benchmark::State& state)
{
    runVoice(state, true);
}

/** The wavetable instruments hold the bank, with the voice's table built before timing. */
void BM_WavetableVoice(benchmark::State& state)
{
    const kv::WavetableBank::Handle bank;
    const int table = dk::wavetable::tableOf(dk::instrument((int)state.range(0)));
    kv::WavetableBank::request(table);
    while (!kv::WavetableBank::isReady(table))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runVoice(state);
}

void BM_FmVoice(benchmark::State& state)
{
    runVoice(state);
}

/** The FM instruments whose operators run at 48 kHz's rate at 44.1 kHz and are resampled. */
void BM_FmVoice44k(benchmark::State& state)
{
    runVoice(state, false, 44100.0);
}

void BM_PhysVoice(benchmark::State& state)
{
    runVoice(state);
}

/** One voice as the engine mixes it: whole chunks on the voice's own clock, buffered across 512-sample
    blocks and summed into its pair's buffer (time per sample as "per_sample"). */
void BM_PairVoice(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int index = (int)state.range(0);
    tess::VoicePair pair;
    pair.voice[0].prepare(kRate);
    pair.sum.assign((size_t)kBlock, 0.0f);
    int serial = 1;
    start(pair, 0, index, serial);
    for (auto _ : state)
    {
        if (!pair.sounding(0))
            start(pair, 0, index, ++serial);
        pair.mixUpTo(kBlock, 120.0);
        pair.endBlock(kBlock);
        benchmark::DoNotOptimize(pair.sum.data());
        std::fill(pair.sum.begin(), pair.sum.end(), 0.0f);
    }
    state.SetLabel(dk::instrument(index).name);
    state.counters["per_sample"] =
        benchmark::Counter((double)kBlock * (double)state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The 32 voices with every track's sound controls at their defaults (argument 0) or all moved (1). */
void BM_SoundMix32Voices(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    tess::Pattern pattern;
    auto engine = std::make_unique<tess::Engine>();
    engine->prepare(kRate);
    engine->pattern = &pattern;
    tess::TrackSound controls[tess::kTracks];
    if (state.range(0) != 0)
        std::fill(std::begin(controls), std::end(controls), movedControls());
    engine->aimSound(controls);
    int serial = 1;
    const auto refill = [&]
    {
        for (int t = 0; t < tess::kTracks; ++t)
            for (int k = 0; k < 2; ++k)
                if (!engine->voices[t].voice[k].active)
                    start(engine->voices[t], k, (t + 12 * k) % kAnalogInstruments, ++serial, controls[t]);
    };
    std::vector<float> left(kBlock), right(kBlock);
    for (auto _ : state)
    {
        refill();
        engine->aimSound(controls); // as every block does
        engine->renderSound(left.data(), right.data(), kBlock, 0.7f);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["rtf"] =
        benchmark::Counter((double)kBlock / kRate * (double)state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_AnalogVoice)->DenseRange(0, kAnalogInstruments - 1);
BENCHMARK(BM_AnalogVoicePlain)->DenseRange(0, kAnalogInstruments - 1);
BENCHMARK(BM_WavetableVoice)->DenseRange(24, 29);
BENCHMARK(BM_FmVoice)->DenseRange(30, 37);
BENCHMARK(BM_FmVoice44k)->Arg(31)->Arg(33)->Arg(34);
BENCHMARK(BM_PhysVoice)->DenseRange(38, 45);
BENCHMARK(BM_PairVoice)->Arg(11)->Arg(21)->Arg(33)->Arg(43);
BENCHMARK(BM_SoundMix32Voices)->Arg(0)->Arg(1);
