// The formulas of the 128 tables: 16 families of 8 variants, each of 32 frames.
// Table t is variant t % 8 of family t / 8; the frame index sweeps one control
// of the family from x = 0 (frame 0) to x = 1 (frame 31). Half the families are
// written sample by sample, half as spectra through additive(). The build
// removes DC and normalises, so no formula cares about level or aliasing.

#include "wavetables/Generators.h"
#include "wavetables/Wavetables.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kv
{

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr int kN = Wavetable::kCycle;

double frac(double y)
{
    return y - std::trunc(y);
}
double saw(double p)
{
    return 2.0 * p - 1.0;
}
double sqr(double p)
{
    return p < 0.5 ? 1.0 : -1.0;
}

/** A triangle that starts at 0 and rises, in phase with the sine. */
double tri(double p)
{
    if (p < 0.25)
        return 4.0 * p;
    if (p < 0.75)
        return 2.0 - 4.0 * p;
    return 4.0 * p - 4.0;
}

/** Morphs sine (m = 0) to triangle (1) to saw (2) to square (3); sine is sin(2 pi p). */
double shape(double p, double sine, double m)
{
    if (m < 1.0)
        return sine + (tri(p) - sine) * m;
    if (m < 2.0)
        return tri(p) + (saw(p) - tri(p)) * (m - 1.0);
    return saw(p) + (sqr(p) - saw(p)) * (m - 2.0);
}

/** Writes wave(k, p) for p = k / 2048, k = 0..2047. */
template <typename Wave> void eachSample(float* out, Wave wave)
{
    for (int k = 0; k < kN; ++k)
        out[k] = (float)wave(k, (double)k / kN);
}

/** sin(2 pi k / 2048) and sin(pi k / 2048), computed once: the sample-by-sample families read
    whole and half sine cycles at the sample points from here instead of calling sin each time. */
struct Sines
{
    std::array<double, kN> full, half;

    Sines()
    {
        for (int k = 0; k < kN; ++k)
        {
            const double p = (double)k / kN;
            full[(size_t)k] = std::sin(2.0 * kPi * p);
            half[(size_t)k] = std::sin(kPi * p);
        }
    }

    /** sin(2 pi j / 2048) for any whole j >= 0: sin(h theta) of harmonic h at sample k is at(h k). */
    double at(long j) const { return full[(size_t)(j & (kN - 1))]; }
};

const Sines& sines()
{
    static const Sines table;
    return table;
}

// Waveform families ---------------------------------------------------------

void shapeMorph(int v, double x, float* out) // 0
{
    const double m = 3.0 * x, d = 1.0 + 0.8 * v, norm = std::tanh(d);
    const auto& sine = sines().full;
    // tanh(y) as 1 - 2 / (e^2y + 1): the same curve to 1e-16 of full scale, at a third of the cost.
    eachSample(out, [&](int k, double p)
               { return (1.0 - 2.0 / (std::exp(2.0 * d * shape(p, sine[(size_t)k], m)) + 1.0)) / norm; });
}

void pulseWidth(int v, double x, float* out) // 1
{
    const double w = 0.5 - 0.46 * x, u = v / 7.0;
    const bool odd = (v & 1) != 0;
    const double g = odd ? 0.6 : 1.0;
    const auto pulse = [w](double q) { return frac(q) < w ? 1.0 : -1.0; };
    eachSample(out,
               [&](int, double p)
               {
                   const double y = g * ((1.0 - u) * pulse(p) + u * saw(p));
                   return odd ? y + 0.4 * pulse(p + 0.5) : y;
               });
}

void twoModulatorFm(int v, double x, float* out) // 3
{
    static constexpr double ratios[8] = {2, 3, 4, 5, 6, 7, 9, 11};
    const int r = (int)ratios[v];
    const double index = x * (v + 5);
    const auto& sine = sines();
    eachSample(out,
               [&](int k, double p)
               {
                   const double th = 2.0 * kPi * p;
                   return std::sin(th + index * sine.at((long)r * k) +
                                   0.35 * index * sine.at((long)(r + 2) * k));
               });
}

void hardSync(int v, double x, float* out) // 7
{
    const double s = 1.0 + x * (2.0 + 0.75 * v);
    const auto& half = sines().half;
    eachSample(out,
               [&](int k, double p)
               {
                   const double q = frac(p * s);
                   const double e = v < 4 ? 1.0 : half[(size_t)k];
                   return (v & 1) != 0 ? e * std::sin(2.0 * kPi * q) : e * (2.0 * q - 1.0);
               });
}

void waveFolder(int v, double x, float* out) // 8
{
    const double g = 1.0 + x * (2.0 + 1.5 * v);
    const auto& full = sines().full;
    eachSample(out,
               [&](int k, double p)
               {
                   const double sine = full[(size_t)k];
                   const double b = v < 4 ? sine : sine + 0.99 * (tri(p) - sine);
                   return std::sin(g * b * kPi / 2.0);
               });
}

void crusher(int v, double x, float* out) // 9
{
    const double m = 3.0 * v / 7.0, steps = 64.0 - 6.0 * v;
    const double levels = std::pow(2.0, 7.0 - 6.0 * x) + 1.0;
    // The step's value changes only steps times a cycle, so it is worked out once per step.
    double lastQ = -1.0, value = 0.0;
    eachSample(out,
               [&](int, double p)
               {
                   const double q = std::floor(p * steps) / steps;
                   if (q != lastQ)
                   {
                       lastQ = q;
                       value = std::round(shape(q, std::sin(2.0 * kPi * q), m) * levels) / levels;
                   }
                   return value;
               });
}

void windowedResonance(int v, double x, float* out) // 10
{
    const double s = 1.0 + x * (4.0 + 2.0 * v);
    const auto& half = sines().half;
    eachSample(out,
               [&](int k, double p)
               {
                   const double e = (v & 1) == 0 ? half[(size_t)k] : 1.0 - p;
                   return e * std::cos(2.0 * kPi * frac(p * s));
               });
}

void pulseTrain(int v, double x, float* out) // 15
{
    const double c = v + 1.0, w = 0.01 + 0.12 * x;
    eachSample(out, [&](int, double p) { return frac(c * p) < w ? 1.0 : 0.0; });
}

// Spectral families ---------------------------------------------------------

double gauss(double d, double s)
{
    return std::exp(-(d / s) * (d / s));
}

void vowels(int v, double x, float* out) // 2
{
    static constexpr double fm[5][3] = {
        {800, 1150, 2900}, {400, 1700, 2600}, {300, 2200, 3000}, {450, 800, 2830}, {325, 700, 2530}};
    const double f0 = 70.0 + 18.0 * v;
    const int i = std::min((int)(4.0 * x), 3);
    const double t = 4.0 * x - i;
    double formant[3];
    for (int j = 0; j < 3; ++j)
        formant[j] = fm[i][j] + t * (fm[i + 1][j] - fm[i][j]);
    additive(out, 200,
             [&](int h)
             {
                 const double f = f0 * h;
                 const double peaks = gauss(f - formant[0], 80.0) + 0.5 * gauss(f - formant[1], 120.0) +
                                      gauss(f - formant[2], 160.0) / 3.0;
                 return 0.015 / h + peaks / std::sqrt((double)h);
             });
}

void organ(int v, double x, float* out) // 4
{
    static constexpr int harmonics[9] = {1, 2, 3, 4, 6, 8, 10, 12, 16};
    static constexpr int sets[8][9] = {{8, 8, 8, 0, 0, 0, 0, 0, 0}, {8, 0, 8, 0, 8, 0, 0, 0, 8},
                                       {6, 8, 4, 6, 0, 0, 0, 3, 0}, {8, 8, 8, 8, 8, 8, 8, 8, 8},
                                       {0, 8, 0, 8, 0, 8, 0, 8, 0}, {8, 3, 0, 0, 0, 0, 0, 0, 8},
                                       {4, 8, 8, 4, 0, 4, 0, 0, 0}, {8, 6, 4, 2, 6, 4, 2, 6, 8}};
    additive(out, 16,
             [&](int h)
             {
                 for (int j = 0; j < 9; ++j)
                     if (harmonics[j] == h)
                         return sets[v][j] * 0.125 * (j >= 3 ? 0.1 + 1.2 * x : 1.0);
                 return 0.0;
             });
}

void movingResonance(int v, double x, float* out) // 5
{
    const double a = 1.0 + 60.0 * std::pow(x, 1.5), b = 0.8 + 0.6 * v;
    additive(out, 200, [&](int h) { return 1.6 * gauss(h - a, 0.05 * a + b) + 0.4 / h; });
}

void randomSpectrum(int v, int frame, double x, float* out) // 6
{
    // Amplitude and phase draw alternately from one sequence, in additive's call order.
    Rand48 s{(uint64_t)(101 * v + 7 * frame + 1234)};
    const double e = 1.8 - 1.5 * x;
    additive(
        out, 600, [&](int h) { return std::pow((double)h, -e) * (0.3 + s.next()); },
        [&](int) { return 2.0 * kPi * s.next(); });
}

void sparsePartials(int v, double x, float* out) // 11
{
    Rand48 s{(uint64_t)(v + 500)};
    std::array<double, 64> partial{};
    for (auto& value : partial)
        value = s.next() > 0.6 ? s.next() : 0.0;
    partial[0] = 1.0; // the fundamental is always there
    additive(out, 64, [&](int h) { return std::pow((double)h, -(1.2 - x)) * partial[(size_t)h - 1]; });
}

void oddToEven(int v, double x, float* out) // 12
{
    const double q = 0.6 + 0.2 * v;
    additive(out, 300,
             [&](int h)
             {
                 const double c = (h & 1) != 0 ? 1.0 - x : x;
                 return c * std::pow((double)h, -q) + (h == 1 ? 0.5 : 0.0);
             });
}

void comb(int v, double x, float* out) // 13
{
    const double w = 0.02 + 0.125 * (v + 1) * x;
    additive(out, 300, [&](int h) { return std::abs(std::cos(kPi * h * w)) / h; });
}

void randomBlend(int v, double x, float* out) // 14
{
    Rand48 sa{(uint64_t)(v + 900)}, sb{(uint64_t)(v + 1900)};
    std::array<double, 128> a{}, b{};
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = sa.next() / (1.0 + 0.15 * (double)i);
        b[i] = sb.next() / (1.0 + 0.08 * (double)i);
    }
    additive(out, 128, [&](int h) { return (1.0 - x) * a[(size_t)h - 1] + x * b[(size_t)h - 1]; });
}
} // namespace

void generate(int family, int variant, int frame, float* out)
{
    if (out == nullptr || variant < 0 || variant >= WavetableBank::kVariants || frame < 0 ||
        frame >= Wavetable::kFrames)
        return;
    const int v = variant;
    const double x = frame / 31.0;
    switch (family)
    {
        case 0:
            shapeMorph(v, x, out);
            break;
        case 1:
            pulseWidth(v, x, out);
            break;
        case 2:
            vowels(v, x, out);
            break;
        case 3:
            twoModulatorFm(v, x, out);
            break;
        case 4:
            organ(v, x, out);
            break;
        case 5:
            movingResonance(v, x, out);
            break;
        case 6:
            randomSpectrum(v, frame, x, out);
            break;
        case 7:
            hardSync(v, x, out);
            break;
        case 8:
            waveFolder(v, x, out);
            break;
        case 9:
            crusher(v, x, out);
            break;
        case 10:
            windowedResonance(v, x, out);
            break;
        case 11:
            sparsePartials(v, x, out);
            break;
        case 12:
            oddToEven(v, x, out);
            break;
        case 13:
            comb(v, x, out);
            break;
        case 14:
            randomBlend(v, x, out);
            break;
        case 15:
            pulseTrain(v, x, out);
            break;
        default:
            break;
    }
}

} // namespace kv
