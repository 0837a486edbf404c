#pragma once

// Spectral measurements for the sound and wavetable tests: what a listener hears
// as pitch is the strongest component near where it should be.
//   auto s = testing_support::analyse(audio, 4800, 16384, 48000.0);
//   double hz = testing_support::peakHz(s, 400.0, 480.0);
// harmonicMagnitude is a plain DFT, independent of the FFT the wavetable bank uses.

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace testing_support
{

struct Spectrum
{
    std::vector<float> mag; // magnitude per bin, 0 .. size / 2
    double binHz = 0.0;
};

/** Hann-windowed magnitude spectrum of x[from, from + len), zero-padded to at least 4 x len.
    Samples outside x count as silence, so a window may start before an onset. */
inline Spectrum analyse(const std::vector<float>& x, int from, int len, double sampleRate)
{
    int order = 1;
    while ((1 << order) < 4 * len)
        ++order;
    const int size = 1 << order;
    std::vector<float> buf((size_t)(2 * size), 0.0f);
    for (int i = 0; i < len; ++i)
    {
        const int k = from + i;
        if (k < 0 || k >= (int)x.size())
            continue;
        const double w = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / (len - 1));
        buf[(size_t)i] = (float)(x[(size_t)k] * w);
    }
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(buf.data());
    Spectrum s;
    s.mag.assign(buf.begin(), buf.begin() + size / 2 + 1);
    s.binHz = sampleRate / size;
    return s;
}

/** Frequency of the strongest bin between lo and hi Hz, refined by a parabola through log magnitudes. */
inline double peakHz(const Spectrum& s, double lo, double hi)
{
    const int a = juce::jmax(1, (int)std::ceil(lo / s.binHz));
    const int b = juce::jmin((int)s.mag.size() - 2, (int)std::floor(hi / s.binHz));
    int best = a;
    for (int k = a; k <= b; ++k)
        if (s.mag[(size_t)k] > s.mag[(size_t)best])
            best = k;
    const auto db = [&](int k) { return std::log(s.mag[(size_t)k] + 1e-30); };
    const double l = db(best - 1), c = db(best), r = db(best + 1);
    const double den = l - 2.0 * c + r;
    const double shift = den < 0.0 ? 0.5 * (l - r) / den : 0.0;
    return (best + shift) * s.binHz;
}

/** Frequency of the strongest spectral peak of x[from, from + len) between lo and hi Hz. */
inline double peakHz(const std::vector<float>& x, int from, int len, double rate, double lo, double hi)
{
    return peakHz(analyse(x, from, len, rate), lo, hi);
}

/** Strongest magnitude between lo and hi Hz. */
inline double levelIn(const Spectrum& s, double lo, double hi)
{
    const int a = juce::jmax(0, (int)std::floor(lo / s.binHz));
    const int b = juce::jmin((int)s.mag.size() - 1, (int)std::ceil(hi / s.binHz));
    float m = 0.0f;
    for (int k = a; k <= b; ++k)
        m = juce::jmax(m, s.mag[(size_t)k]);
    return m;
}

/** The energy more than width Hz from hz, relative to all of it, in dB: steps in a gain spread a tone's
    energy far from it, a smooth glide does not. */
inline double dbAwayFrom(const Spectrum& s, double hz, double width)
{
    double all = 0.0, far = 0.0;
    for (size_t k = 0; k < s.mag.size(); ++k)
    {
        const double e = (double)s.mag[k] * s.mag[k];
        all += e;
        if (std::abs((double)k * s.binHz - hz) > width)
            far += e;
    }
    return 10.0 * std::log10(far / all);
}

/** Distance of f from target in cents. */
inline double cents(double f, double target)
{
    return 1200.0 * std::log2(f / target);
}

/** Magnitude of the Hann-windowed DFT of x[from, from + len) at hz, normalised to a sine's amplitude. */
inline double dftMag(const std::vector<float>& x, int from, int len, double hz, double rate)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    const double step = juce::MathConstants<double>::twoPi * hz / rate;
    for (int i = 0; i < len; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * i / (len - 1));
        const double v = (double)x[(size_t)(from + i)] * w;
        re += v * std::cos(step * i);
        im -= v * std::sin(step * i);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

/** |X_h| of one cycle x of n samples: a sine of amplitude A at harmonic h gives A * n / 2. */
inline double harmonicMagnitude(const float* x, int h, int n = 2048)
{
    std::complex<double> sum;
    for (int k = 0; k < n; ++k)
    {
        // k * h reduced modulo n keeps the angle exact for large harmonics.
        const double angle = -juce::MathConstants<double>::twoPi * (double)((long long)k * h % n) / n;
        sum += (double)x[k] * std::polar(1.0, angle);
    }
    return std::abs(sum);
}

/** Energy and power-weighted mean frequency between 20 Hz and 20 kHz, summed over the renders added.
    Energy is scaled by the rate and the transform length, so equal sounds at different rates compare equal.
 */
struct AudibleBand
{
    double energy = 0.0, moment = 0.0;

    double centreHz() const { return moment / energy; }

    void add(const std::vector<float>& x, double rate)
    {
        int order = 1;
        while ((1 << order) < (int)x.size())
            ++order;
        const int size = 1 << order;
        std::vector<float> buf((size_t)(2 * size), 0.0f);
        std::copy(x.begin(), x.end(), buf.begin());
        juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(buf.data());
        const double binHz = rate / size;
        for (int k = (int)std::ceil(20.0 / binHz); k <= (int)(20000.0 / binHz) && k <= size / 2; ++k)
        {
            const double e = (double)buf[(size_t)k] * buf[(size_t)k] / (rate * size);
            energy += e;
            moment += e * k * binHz;
        }
    }
};

} // namespace testing_support
