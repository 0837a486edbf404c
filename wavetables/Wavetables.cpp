// The band-limiting build of one table and the additive helper the spectral
// table formulas use. Both run on the bank's builder thread (and table 0 on the
// thread that creates the bank), never on the audio thread.
//
// The transforms are our own (RealFft), not juce::dsp::FFT: JUCE's fallback engine
// is several times slower, and its shared-FFTW engine loads a library whose
// planner is process-global and guarded by a separate lock in every JUCE copy in
// the host, so concurrent builds in two copies corrupted the heap.

#include "wavetables/Wavetables.h"
#include "wavetables/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace kv
{

namespace
{
constexpr int kBins = Wavetable::kCycle / 2; // harmonics up to the Nyquist bin
constexpr double kSilent = 1.0e-9;
constexpr double kUnheard = 1.0e-12; // a band at -120 dB of its frame changes no sample audibly
static_assert(RealFft::kSize == Wavetable::kCycle, "one transform is one cycle");
} // namespace

std::unique_ptr<Wavetable> Wavetable::build(const Fill& fill)
{
    const juce::ScopedNoDenormals noDenormals; // near-silent bins would otherwise slow the transforms
    auto table = std::make_unique<Wavetable>();
    table->data.assign((size_t)kFrames * kLevels * kStride, 0.0f);

    RealFft fft;
    std::vector<float> cycle((size_t)kCycle), re((size_t)RealFft::kBins), im((size_t)RealFft::kBins);
    std::vector<double> above((size_t)RealFft::kBins); // energy of the bins above each bin

    for (int f = 0; f < kFrames; ++f)
    {
        std::fill(cycle.begin(), cycle.end(), 0.0f);
        if (fill)
            fill(f, cycle.data());
        for (auto& s : cycle)
            if (!std::isfinite(s))
                s = 0.0f;

        fft.forward(cycle.data(), re.data(), im.data());
        re[0] = 0.0f; // no DC

        above[(size_t)kBins] = 0.0;
        for (int k = kBins; k > 0; --k)
            above[(size_t)k - 1] = above[(size_t)k] + (double)re[(size_t)k] * re[(size_t)k] +
                                   (double)im[(size_t)k] * im[(size_t)k];

        // The gain comes from level 0 and is shared by all levels, so the levels
        // differ only in their upper harmonics. Double precision makes the
        // level-0 peak exactly 1 after rounding to float. A level whose removed
        // harmonics hold next to nothing (a spectrum with few harmonics) repeats
        // the level above it instead of another transform.
        double gain = 0.0;
        const float* built = nullptr;
        int builtKeep = 0;
        for (int level = 0; level < kLevels; ++level)
        {
            const int keep = kBins >> level;
            float* out = table->data.data() + (f * kLevels + level) * kStride;
            if (built != nullptr && above[(size_t)keep] - above[(size_t)builtKeep] <= kUnheard * above[0])
            {
                std::copy(built, built + kStride, out);
                continue;
            }
            fft.inverse(re.data(), im.data(), keep, cycle.data());
            if (level == 0)
            {
                float peak = 0.0f;
                for (int k = 0; k < kCycle; ++k)
                    peak = std::max(peak, std::abs(cycle[(size_t)k]));
                gain = peak > kSilent ? 1.0 / (double)peak : 0.0;
            }
            for (int k = 0; k < kCycle; ++k)
                out[k] = (float)((double)cycle[(size_t)k] * gain);
            out[kCycle] = out[0];
            built = out;
            builtKeep = keep;
        }
    }
    return table;
}

void additive(float* out, int count, const Harmonic& amp, const Harmonic& phase)
{
    if (out == nullptr || count < 1 || !amp)
        return;

    // One transform per calling thread, so concurrent builders need no lock.
    struct Scratch
    {
        RealFft fft;
        std::vector<float> re = std::vector<float>((size_t)RealFft::kBins);
        std::vector<float> im = std::vector<float>((size_t)RealFft::kBins);
        std::vector<float> cycle = std::vector<float>((size_t)Wavetable::kCycle);
    };
    thread_local Scratch scratch;

    const juce::ScopedNoDenormals noDenormals;
    std::fill(scratch.re.begin(), scratch.re.end(), 0.0f);
    std::fill(scratch.im.begin(), scratch.im.end(), 0.0f);
    const int n = std::min(count, kBins - 1);
    for (int h = 1; h <= n; ++h)
    {
        const double a = amp(h);
        const double phi = phase ? phase(h) : 0.0;
        scratch.re[(size_t)h] = (float)(a * std::sin(phi));
        scratch.im[(size_t)h] = (float)(-a * std::cos(phi));
    }
    scratch.fft.inverse(scratch.re.data(), scratch.im.data(), n, scratch.cycle.data());
    for (int k = 0; k < Wavetable::kCycle; ++k)
        out[k] += scratch.cycle[(size_t)k];
}

} // namespace kv
