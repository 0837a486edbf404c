// The band-limiting build of one table and the additive helper the spectral
// table formulas use. Both run on the bank's builder thread (and table 0 on the
// thread that creates the bank), never on the audio thread.
//
// JUCE's own FFT engine is used on purpose. Its shared-FFTW engine is about four
// times faster here, but FFTW's planner is process-global and not thread-safe,
// and every JUCE copy in a process (host, this plug-in, other plug-ins) guards it
// with a lock of its own: concurrent builds in two copies corrupted the heap.

#include "wavetables/Wavetables.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace kv
{

namespace
{
constexpr int kOrder = 11;                   // 2048 points
constexpr int kBins = Wavetable::kCycle / 2; // harmonics up to the Nyquist bin
constexpr double kSilent = 1.0e-9;

/** Takes level L's band-limited cycle out of a full spectrum into work (both 2 x kCycle floats). */
void bandLimit(const std::vector<float>& spectrum, std::vector<float>& work, int level,
               const juce::dsp::FFT& fft)
{
    std::copy(spectrum.begin(), spectrum.end(), work.begin());
    const int keep = kBins >> level;
    if (keep < kBins)
        std::fill(work.begin() + 2 * keep + 2, work.begin() + 2 * kBins + 2, 0.0f);
    fft.performRealOnlyInverseTransform(work.data());
}
} // namespace

std::unique_ptr<Wavetable> Wavetable::build(const Fill& fill)
{
    auto table = std::make_unique<Wavetable>();
    table->data.assign((size_t)kFrames * kLevels * kStride, 0.0f);

    const juce::dsp::FFT fft(kOrder);
    std::vector<float> cycle((size_t)kCycle), spectrum(2 * (size_t)kCycle), work(2 * (size_t)kCycle);

    for (int f = 0; f < kFrames; ++f)
    {
        std::fill(cycle.begin(), cycle.end(), 0.0f);
        if (fill)
            fill(f, cycle.data());
        for (auto& s : cycle)
            if (!std::isfinite(s))
                s = 0.0f;

        std::copy(cycle.begin(), cycle.end(), spectrum.begin());
        std::fill(spectrum.begin() + kCycle, spectrum.end(), 0.0f);
        fft.performRealOnlyForwardTransform(spectrum.data(), false);
        spectrum[0] = 0.0f; // no DC

        // The gain comes from level 0 and is shared by all levels, so the levels
        // differ only in their upper harmonics. Double precision makes the
        // level-0 peak exactly 1 after rounding to float.
        double gain = 0.0;
        for (int level = 0; level < kLevels; ++level)
        {
            bandLimit(spectrum, work, level, fft);
            if (level == 0)
            {
                float peak = 0.0f;
                for (int k = 0; k < kCycle; ++k)
                    peak = std::max(peak, std::abs(work[(size_t)k]));
                gain = peak > kSilent ? 1.0 / (double)peak : 0.0;
            }
            float* out = table->data.data() + (f * kLevels + level) * kStride;
            for (int k = 0; k < kCycle; ++k)
                out[k] = (float)((double)work[(size_t)k] * gain);
            out[kCycle] = out[0];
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
        juce::dsp::FFT fft{kOrder};
        std::vector<float> bins = std::vector<float>(2 * (size_t)Wavetable::kCycle);
    };
    thread_local Scratch scratch;

    auto& bins = scratch.bins;
    std::fill(bins.begin(), bins.end(), 0.0f);
    const int n = std::min(count, kBins - 1);
    for (int h = 1; h <= n; ++h)
    {
        const double a = amp(h);
        const double phi = phase ? phase(h) : 0.0;
        bins[2 * (size_t)h] = (float)(a * std::sin(phi));
        bins[2 * (size_t)h + 1] = (float)(-a * std::cos(phi));
    }
    scratch.fft.performRealOnlyInverseTransform(bins.data());
    for (int k = 0; k < Wavetable::kCycle; ++k)
        out[k] += bins[(size_t)k];
}

} // namespace kv
