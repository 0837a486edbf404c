// The four-operator FM model: four sine operators in one of six algorithms,
// self-feedback on operators 4 and 2, a pitch envelope, high-passed noise and
// a click. Modulation is phase modulation: a modulator's output is added to
// its carrier's angle in radians. The sample loop works in turns (angle / 2 pi)
// so the sines are a short polynomial, with the levels scaled to match.

#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

namespace dk
{

namespace
{

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DK_FM_AVX2 1
#define DK_FM_KERNEL inline __attribute__((always_inline))
#else
#define DK_FM_AVX2 0
#define DK_FM_KERNEL inline
#endif

constexpr float kInvTwoPi = 1.0f / juce::MathConstants<float>::twoPi;

/** sin(2 pi u) for |u| below 2^22 turns, within 3e-7: u is brought into [-0.5, 0.5] by rounding, and
    r (0.25 - r^2) carries the zeros at 0 and +-0.5, so the rest is smooth and short. For a float or a
    vector of them. */
template <typename T> DK_FM_KERNEL T sinTurns(T u)
{
    constexpr float kRound = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const T r = u - ((u + kRound) - kRound);
    const T x = r * r, x2 = x * x;
    const T lo = 25.13273048f - 64.83467865f * x, mid = 67.04389954f - 38.12319946f * x;
    return r * (0.25f - x) * (lo + x2 * (mid + 12.23330307f * x2));
}

/** 2^x for |x| up to 126 within 2e-7 (its series to the sixth power on [-0.5, 0.5], then the
    exponent), exactly 1 at 0 so a spent pitch envelope leaves the note exactly in tune. */
DK_FM_KERNEL float exp2Fast(float x)
{
    constexpr float kRound = 12582912.0f;
    const float n = (x + kRound) - kRound;
    const float t = x - n;
    const float p =
        0.693147181f +
        t * (0.240226507f +
             t * (0.0555041087f + t * (0.00961812911f + t * (0.00133335581f + t * 1.54035304e-4f))));
    const auto bits = (uint32_t)((int32_t)n + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return (1.0f + t * p) * scale;
}

typedef float Lanes __attribute__((vector_size(16)));
typedef float Octet __attribute__((vector_size(32)));
typedef double Phases __attribute__((vector_size(32))); // the four operators' phases

/** A render call's operator work, one entry per (over)sample: phases in turns and envelopes going in,
    operator outputs coming out. Passes over it are plain loops the compiler vectorises, except where a
    feedback memory chains one oversample to the next. */
struct Chunk
{
    static constexpr int kMax = 32 * 4;
    static constexpr int kLag = 4;        // oversamples between the lanes of the feedback pass
    static constexpr int kPad = 2 * kLag; // silent oversamples either side, for those lanes
    static constexpr int kSpan = kPad + kMax + kPad;
    int count = 0;
    alignas(32) float phases[4][kSpan];
    alignas(32) float envelopes[4][kSpan];
    alignas(32) float outputs[2][kSpan]; // operators 4 and 2
    Lanes history[kSpan];                // the feedback pass's outputs as modulators, in turns
    alignas(32) float y[kMax];

    float* u(int op) { return phases[op] + kPad; } // operator phases
    float* env(int op)
    {
        return envelopes[op] + kPad;
    } // operator envelopes, held over a sample's oversamples
    float* s4() { return outputs[0] + kPad; }
    float* s2() { return outputs[1] + kPad; }
    Lanes* mods() { return history + kPad; }
};

/** Lane i + d of v in lane i, zeros above. */
template <int D> DK_FM_KERNEL Lanes shiftDown(Lanes v)
{
    const Lanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
    return __builtin_shufflevector(v, zero, D, D + 1, D + 2, D + 3);
}

/** Estrin's scheme for c[0] + c[1] m + ... + c[Terms - 1] m^(Terms - 1), from its first level
    p[i] = c[2 i] + c[2 i + 1] m: its depth is the log of the degree, where Horner's is the degree. */
template <size_t Terms> DK_FM_KERNEL Lanes estrin(Lanes* p, Lanes m)
{
    static_assert(Terms % 2 == 0, "pairs of terms");
    Lanes x = m * m;
    for (size_t n = Terms / 2; n > 1; n = (n + 1) / 2)
    {
        for (size_t i = 0; 2 * i < n; ++i)
            p[i] = 2 * i + 1 < n ? p[2 * i] + x * p[2 * i + 1] : p[2 * i];
        x = x * x;
    }
    return p[0];
}

/** Two lane vectors as one of eight lanes, and back. */
DK_FM_KERNEL Octet join(Lanes lo, Lanes hi)
{
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
DK_FM_KERNEL Lanes low(Octet v)
{
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
}
DK_FM_KERNEL Lanes high(Octet v)
{
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}

/** Operators 4, 3 and 2 with feedback in the lanes of one vector, kLag oversamples apart (4 at t, 3 at
    t - kLag, 2 at t - 2 kLag), so what an operator takes from another was formed steps before. Each
    lane's sine, sin(a + fb m), is S cos(fb m) + C sin(fb m) with S and C the sine and cosine of the
    known angle a: written as a polynomial in the memory m whose coefficients come from S and C, the
    chain from one memory to the next is one Estrin polynomial and one update. Writes k.s4 and, in
    algorithms 0 to 3, k.s2; 4 and 5 leave operator 2's memory alone. */
template <size_t Terms, int K> DK_FM_KERNEL void staggeredChains(FmState& s, const FmSetup& c, Chunk& k)
{
    constexpr int D = Chunk::kLag;
    static_assert(D % K == 0, "the lanes trail by whole samples");
    constexpr int kTrail = 2 * D / K; // samples operator 2 trails operator 4 by
    const int N = k.count, alg = c.algorithm;
    const bool op2Fb = alg <= 3;
    const float fb = juce::MathConstants<float>::twoPi * c.feedback;
    // sin(x + d) = S (1 - d^2 / 2 + ...) + C (d - d^3 / 6 + ...) with d = fb m: the coefficients' factors.
    // The factors in pairs, an even term's for the sine beside the odd term's for the cosine.
    Octet kappa[Terms / 2];
    const Lanes fbLanes = {0.0f, op2Fb ? fb : 0.0f, 0.0f, fb};
    Lanes power = {1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t j = 0; j < Terms; j += 2)
    {
        const Lanes even = power * ((j / 2) % 2 == 0 ? 1.0f : -1.0f);
        power = power * fbLanes / (float)(j + 1);
        kappa[j / 2] = join(even, power * ((j / 2) % 2 == 0 ? 1.0f : -1.0f));
        power = power * fbLanes / (float)(j + 2);
    }
    const Lanes half = {0.0f, op2Fb ? 0.5f : 0.0f, 0.0f, 0.5f};
    const Lanes scale = {0.0f, 0.0f, c.turns[2], c.turns[3]};
    const Lanes from3 = {0.0f, alg <= 1 ? 1.0f : 0.0f, alg == 0 ? 1.0f : 0.0f, 0.0f}; // one lane up
    const Lanes from4 = {0.0f, alg == 1 ? 1.0f : 0.0f, 0.0f, 0.0f};                   // two lanes up
    const float *u1 = k.u(1), *u2 = k.u(2), *u3 = k.u(3), *e1 = k.env(1), *e2 = k.env(2), *e3 = k.env(3);
    float *s4 = k.s4(), *s2 = k.s2();
    Lanes* mods = k.mods();
    std::fill(k.history, k.history + Chunk::kPad, Lanes{}); // read before the chunk starts
    Lanes m = {0.0f, s.m2, 0.0f, s.m4};
    const auto step = [&](int t, Lanes keep, Lanes gain, Lanes modGain) __attribute__((always_inline))
    {
        const int t3 = t - D, t2 = t - 2 * D;
        const Lanes u = {0.0f, u1[t2], u2[t3], u3[t]};
        const Lanes a = u + from3 * shiftDown<1>(mods[t3]) + from4 * shiftDown<2>(mods[t2]);
        const Octet sines = sinTurns(join(a, a + 0.25f)); // the sine and the cosine
        Lanes p[Terms / 2];
        for (size_t i = 0; i < Terms / 2; ++i)
        {
            const Octet coef = kappa[i] * sines;
            p[i] = low(coef) + high(coef) * m;
        }
        const Lanes out = estrin<Terms>(p, m);
        m = gain * out + keep * m;
        mods[t] = out * modGain;
        s4[t] = out[3];
        s2[t2] = out[1];
    };
    // The lanes trail by whole samples, so their envelopes hold over each sample's K steps.
    const auto sample = [&](int i, Lanes keep) __attribute__((always_inline))
    {
        const int t = i * K;
        const Lanes e = {0.0f, e1[t - 2 * D], e2[t - D], e3[t]};
        const Lanes gain = half * e, modGain = scale * e;
        for (int j = 0; j < K; ++j)
            step(t + j, keep, gain, modGain);
    };
    // Past the chunk's ends a lane's envelope is silent and its memory kept.
    const float op2Keep = op2Fb ? 0.5f : 1.0f;
    const int n = N / K;
    int i = 0;
    for (; i < std::min(kTrail, n); ++i)
        sample(i, Lanes{1.0f, 1.0f, 1.0f, 0.5f});
    for (; i < n; ++i)
        sample(i, Lanes{1.0f, op2Keep, 1.0f, 0.5f});
    for (; i < n + kTrail; ++i)
        sample(i, Lanes{1.0f, i >= kTrail ? op2Keep : 1.0f, 1.0f, 1.0f});
    s.m4 = m[3];
    s.m2 = m[1];
}

/** 2^-(Chunk::kMax - i) at i: the weights of a memory's inputs, the newest last. */
struct MemoryWeights
{
    float w[Chunk::kMax + 1];
    MemoryWeights()
    {
        for (int i = 0; i <= Chunk::kMax; ++i)
            w[i] = std::ldexp(1.0f, i - Chunk::kMax);
    }
};
const MemoryWeights kMemoryWeights;

/** A memory m after n oversamples of m = (x e + m) / 2, at once: m / 2^n plus each x e over 2 to the
    power of its age, a weighted sum in eight lanes, which do not wait on one another. The powers of two
    are exact, so only the order of the additions differs from stepping it. */
DK_FM_KERNEL float memoryAfter(float m, const float* x, const float* e, int n)
{
    const float* w = kMemoryWeights.w + Chunk::kMax - n;
    float lanes[8] = {};
    int t = 0;
    for (; t + 8 <= n; t += 8)
        for (int j = 0; j < 8; ++j)
            lanes[j] += x[t + j] * e[t + j] * w[t + j + 1];
    for (; t < n; ++t)
        lanes[t % 8] += x[t] * e[t] * w[t + 1];
    return m * w[0] + (((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                       ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7])));
}

/** Operators 4 and 2 without feedback: each a vector pass, then the memories follow their outputs. */
DK_FM_KERNEL void plainChains(FmState& s, const FmSetup& c, Chunk& k)
{
    const float t2 = c.turns[2], t3 = c.turns[3];
    const int alg = c.algorithm, N = k.count;
    for (int t = 0; t < N; ++t)
        k.s4()[t] = sinTurns(k.u(3)[t]);
    s.m4 = memoryAfter(s.m4, k.s4(), k.env(3), N);
    if (alg >= 4)
        return;
    if (alg == 0)
        for (int t = 0; t < N; ++t)
            k.s2()[t] =
                sinTurns(k.u(1)[t] + sinTurns(k.u(2)[t] + k.s4()[t] * t3 * k.env(3)[t]) * t2 * k.env(2)[t]);
    else if (alg == 1)
        for (int t = 0; t < N; ++t)
            k.s2()[t] =
                sinTurns(k.u(1)[t] + sinTurns(k.u(2)[t]) * t2 * k.env(2)[t] + k.s4()[t] * t3 * k.env(3)[t]);
    else
        for (int t = 0; t < N; ++t)
            k.s2()[t] = sinTurns(k.u(1)[t]);
    s.m2 = memoryAfter(s.m2, k.s2(), k.env(1), N);
}

/** The heard operators of the algorithm, from operators 4 and 2's outputs, into k.y. */
DK_FM_KERNEL void carriers(const FmSetup& c, Chunk& k)
{
    const float* L = c.turns;
    const float* W = c.weight;
    const int N = k.count;
    const float *u0 = k.u(0), *u1 = k.u(1), *u2 = k.u(2), *e0 = k.env(0), *e1 = k.env(1), *e2 = k.env(2),
                *e3 = k.env(3), *s4 = k.s4(), *s2 = k.s2();
    float* y = k.y;
    switch (c.algorithm)
    {
        case 0: // 4 -> 3 -> 2 -> 1
        case 1: // (3 + 4) -> 2 -> 1
            for (int t = 0; t < N; ++t)
                y[t] = sinTurns(u0[t] + s2[t] * L[1] * e1[t]) * W[0] * e0[t];
            break;
        case 2: // 4 -> 3, (2 + 3) -> 1
            for (int t = 0; t < N; ++t)
            {
                const float s3 = sinTurns(u2[t] + s4[t] * L[3] * e3[t]);
                y[t] = sinTurns(u0[t] + s2[t] * L[1] * e1[t] + s3 * L[2] * e2[t]) * W[0] * e0[t];
            }
            break;
        case 3: // 2 -> 1 and 4 -> 3
            for (int t = 0; t < N; ++t)
            {
                const float s3 = sinTurns(u2[t] + s4[t] * L[3] * e3[t]);
                y[t] = sinTurns(u0[t] + s2[t] * L[1] * e1[t]) * W[0] * e0[t] + s3 * W[2] * e2[t];
            }
            break;
        case 4: // 4 -> 1, 2, 3
            for (int t = 0; t < N; ++t)
            {
                const float o4 = s4[t] * L[3] * e3[t];
                y[t] = sinTurns(u0[t] + o4) * W[0] * e0[t] +
                       0.5f * (sinTurns(u1[t] + o4) * W[1] * e1[t] + sinTurns(u2[t] + o4) * W[2] * e2[t]);
            }
            break;
        default: // 1, 2, 3, 4 side by side
            for (int t = 0; t < N; ++t)
                y[t] = sinTurns(u0[t]) * W[0] * e0[t] +
                       0.5f * (sinTurns(u1[t]) * W[1] * e1[t] + sinTurns(u2[t]) * W[2] * e2[t] +
                               s4[t] * W[3] * e3[t]);
            break;
    }
}

/** A half-band low-pass as two branches of first-order allpass sections (in the square of the
    oversampled delay), which decimates by two at the low rate. Elliptic, so a few sections reject
    what would fold into the audible band by 90 dB, with a delay of a few samples. The branches run side
    by side, the older oversample's in lane 0 and the newer's in lane 1, one section of each per level, so
    the sections' feedback loops overlap instead of queueing. */
template <size_t Count> struct HalfBand
{
    static constexpr size_t kLevels = (Count + 1) / 2;
    Lanes a[kLevels] = {}; // even sections in lane 1 (the newer branch), odd ones in lane 0

    HalfBand(double transition, double stopDb)
    {
        const auto design = juce::dsp::FilterDesign<double>::designIIRLowpassHalfBandPolyphaseAllpassMethod(
            transition, stopDb);
        jassert(design.alpha.size() == (int)Count);
        for (int i = 0; i < (int)Count && i < design.alpha.size(); ++i)
            a[(size_t)i / 2][i % 2 == 0 ? 1 : 0] = (float)design.alpha[i];
    }

    /** The branches' outputs (older in lane 0, newer in lane 1) from two oversamples in the same lanes;
        x1 and y1 hold each level's last input and output. */
    DK_FM_KERNEL Lanes process(Lanes* x1, Lanes* y1, Lanes in) const
    {
        Lanes p = in;
        for (size_t l = 0; l < kLevels; ++l)
        {
            // a (p - y1) + x1, with the section's own output last: its loop is then one multiply-add.
            Lanes y = (a[l] * p + x1[l]) - a[l] * y1[l];
            if (Count % 2 == 1 && l + 1 == kLevels) // the older branch is a section short: its input passes
                y = __builtin_shufflevector(y, p, 4, 1, 2, 3);
            x1[l] = p;
            y1[l] = p = y;
        }
        return p;
    }
};

// From 4x to 2x the band above 0.375 of the rate is rejected (nothing folds below 27 kHz), from 2x to
// the voice's rate the band above 0.28 (nothing folds below 0.44 of the voice's rate).
constexpr size_t kFirstSections = 4, kLastSections = 7;
const HalfBand<kFirstSections> kFirstHalf(0.25, -90.0);
const HalfBand<kLastSections> kLastHalf(0.06, -90.0);
constexpr size_t kFirstLevels = HalfBand<kFirstSections>::kLevels,
                 kLevels = kFirstLevels + HalfBand<kLastSections>::kLevels;
static_assert(4 * kLevels <= FmState::kSections, "room for both stages' state");

/** Half the sum of the branches in lanes 0 and 1: the half-band's output. */
DK_FM_KERNEL float halfSum(Lanes branches)
{
    return 0.5f * (branches[1] + branches[0]);
}

/** Two oversamples in lanes 0 and 1. */
DK_FM_KERNEL Lanes pairAt(const float* q)
{
    typedef double Halves __attribute__((vector_size(16)));
    double both;
    std::memcpy(&both, q, sizeof both); // one 8-byte load, the upper lanes zero
    return (Lanes)Halves{both, 0.0};
}

/** The chunk's output samples from its K (over)samples each, into y[0 .. n). The sections' state is
    held in locals over the chunk. */
DK_FM_KERNEL void decimate(FmState& s, const float* sub, float* y, int n, int K)
{
    Lanes x1[kLevels], y1[kLevels];
    std::memcpy(x1, s.sectionIn, sizeof x1);
    std::memcpy(y1, s.sectionOut, sizeof y1);
    Lanes *x2 = x1 + kFirstLevels, *y2 = y1 + kFirstLevels;
    if (K == 2) // already at 176.4 kHz or more after one halving: the wide filter is enough
        for (int i = 0; i < n; ++i)
            y[i] = halfSum(kFirstHalf.process(x1, y1, pairAt(sub + 2 * i)));
    else
        for (int i = 0; i < n; ++i)
        {
            const float* q = sub + 4 * i;
            const Lanes f = kFirstHalf.process(x1, y1, pairAt(q)),
                        g = kFirstHalf.process(x1, y1, pairAt(q + 2));
            // The two halves' outputs, older in lane 0, as the last stage's input.
            const Lanes older = __builtin_shufflevector(f, g, 0, 4, 2, 6),
                        newer = __builtin_shufflevector(f, g, 1, 5, 3, 7);
            y[i] = halfSum(kLastHalf.process(x2, y2, 0.5f * (newer + older)));
        }
    std::memcpy(s.sectionIn, x1, sizeof x1);
    std::memcpy(s.sectionOut, y1, sizeof y1);
}

/** Whether the patch's highest sideband, roughly, passes the rate's band. */
bool bright(const FmSetup& c, double hz, double sampleRate)
{
    double top = 0.0, index = 1.0;
    for (int k = 0; k < 4; ++k)
    {
        top = std::max(top, c.ratio[k]);
        index += c.level[k];
    }
    return hz * top * index > 0.45 * sampleRate;
}

/** Oversampling of a bright patch: at 48, 96 and 192 kHz its operators then run at 192 kHz, so the
    feedback and what is left of the folding sound alike at each. */
int oversampleFor(const FmSetup& c, double hz, float sampleRate)
{
    if (!bright(c, hz, (double)sampleRate))
        return 1;
    return sampleRate < 88200.0f ? 4 : (sampleRate < 176400.0f ? 2 : 1);
}

// 44.1, 88.2 and 176.4 kHz against 48, 96 and 192 kHz.
constexpr int kUp = 160, kDown = 147;

/** The 48 kHz family's rate whose 147 / 160 the voice's rate is, or 0. A bright patch's operators fold
    what passes their Nyquist limit back into each other's sidebands, so at 176.4 kHz they sound
    unlike at 192 (the hat 6 % brighter); running them at the 48 kHz family's rate and resampling
    keeps the sound. */
double innerRateOf(float sampleRate)
{
    for (const double rate : {48000.0, 96000.0, 192000.0})
        if (std::abs((double)sampleRate * kUp / kDown - rate) < 0.5)
            return rate;
    return 0.0;
}

/** Windowed-sinc interpolation from a stream at 160 / 147 of the voice's rate: for each of the 147
    places a voice's sample falls between two of the stream's, kTaps taps cut off at the voice's
    Nyquist limit, so what the stream holds above it does not fold into the audible band. The taps
    are centred on the voice's sample: no delay. */
struct Resampler
{
    static constexpr int kTaps = 64;
    static constexpr int kBefore = kTaps / 2 - 1; // stream samples before the one at or below
    float taps[kDown][kTaps] = {};

    Resampler()
    {
        const auto besselI0 = [](double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 30; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        const double cutoff = (double)kDown / kUp, beta = 7.0; // about 70 dB of rejection
        for (int r = 0; r < kDown; ++r)
        {
            double row[kTaps], sum = 0.0;
            for (int t = 0; t < kTaps; ++t)
            {
                const double x = (double)(t - kBefore) - (double)r / kDown, w = x / (kTaps / 2);
                const double arg = juce::MathConstants<double>::pi * cutoff * x;
                const double sinc = arg == 0.0 ? 1.0 : std::sin(arg) / arg;
                row[t] = w * w < 1.0
                             ? cutoff * sinc * besselI0(beta * std::sqrt(1.0 - w * w)) / besselI0(beta)
                             : 0.0;
                sum += row[t];
            }
            for (int t = 0; t < kTaps; ++t)
                taps[r][t] = (float)(row[t] / sum); // each place passes DC unchanged
        }
    }
};

const Resampler kResampler;
static_assert((FmState::kRing & (FmState::kRing - 1)) == 0, "the ring wraps by a mask");
static_assert(Resampler::kTaps % 16 == 0, "whole vectors");
// The ring holds a 32-sample voice piece's windows and the chunk made past the last of them.
static_assert(Resampler::kTaps + 32 * kUp / kDown + 1 + Chunk::kMax <= FmState::kRing, "room in the ring");

/** The first of the next n samples after whose envelope step the voice is in stage 2 (n if none): the
    voice's attack ramp, then its gate, stepped as beginSample steps them. */
int releaseFrom(const GenVoice& v, int n)
{
    int stage = v.stage;
    float rise = v.attackPos, left = v.gateLeft;
    for (int i = 0; i < n; ++i)
    {
        if (stage == 0)
        {
            rise += v.attackStep;
            if (rise >= 1.0f - 0.5f * v.attackStep)
                stage = 1;
        }
        else if (stage == 1)
        {
            left -= 1.0f;
            if (left <= 0.0f)
                stage = 2;
        }
        if (stage == 2)
            return i;
    }
    return n;
}

/** A sample's four oversamples of the operators' phases (one vector each), stored operator by operator. */
DK_FM_KERNEL void storeByOperator(Chunk& k, int j, const Lanes* x)
{
    const Lanes lo01 = __builtin_shufflevector(x[0], x[1], 0, 4, 1, 5),
                hi01 = __builtin_shufflevector(x[0], x[1], 2, 6, 3, 7),
                lo23 = __builtin_shufflevector(x[2], x[3], 0, 4, 1, 5),
                hi23 = __builtin_shufflevector(x[2], x[3], 2, 6, 3, 7);
    const Lanes ops[4] = {
        __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5), __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
        __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5), __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
    for (int op = 0; op < 4; ++op)
        std::memcpy(k.u(op) + j, &ops[op], sizeof(Lanes));
}

/** Where a chunk's operators start from and how their envelopes move over its samples. */
struct OperatorClock
{
    const float* env;   // the envelopes at the chunk's start
    const float* decay; // their fall per sample, from sample decayFrom on
    int decayFrom;
    float pitch, pitchDecay; // the pitch envelope at the start, and its fall per sample
    double rate;             // of the chunk's samples, before oversampling
};

/** Each operator's envelope held over a sample's K oversamples. */
template <int K> DK_FM_KERNEL void holdEnvelopes(const OperatorClock& t, Chunk& k, int n)
{
    for (int op = 0; op < 4; ++op)
    {
        float e = t.env[op], *out = k.env(op);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < K; ++j)
                out[i * K + j] = e;
            if (i >= t.decayFrom)
                e *= t.decay[op];
        }
    }
}

/** The same for four oversamples a sample, the four operators' envelopes stepped as one vector. */
template <> DK_FM_KERNEL void holdEnvelopes<4>(const OperatorClock& t, Chunk& k, int n)
{
    Lanes e, decay;
    std::memcpy(&e, t.env, sizeof e);
    std::memcpy(&decay, t.decay, sizeof decay);
    for (int i = 0; i < n; ++i)
    {
        for (int op = 0; op < 4; ++op)
        {
            const Lanes held = {e[op], e[op], e[op], e[op]};
            std::memcpy(k.env(op) + 4 * i, &held, sizeof held);
        }
        if (i >= t.decayFrom)
            e *= decay;
    }
}

/** The phases of a steady pitch. Each run of oversamples takes its start from the chunk's in double
    and steps from there in float, one sum per oversample, which vectorises; a run spans at most a turn,
    so its sums keep the phase within 1.2e-7 turns. They come out within a turn of [-0.5, 0.5]. */
DK_FM_KERNEL void steadyPhases(FmState& fm, const Phases& inc, Chunk& k)
{
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr int kLongest = 16;
    for (int op = 0; op < 4; ++op)
    {
        const double start = fm.opPhase[op], step = inc[op];
        int run = kLongest;
        while (run > 1 && (double)run * std::abs(step) > 1.0)
            run /= 2;
        float offset[kLongest];
        for (int j = 0; j < run; ++j)
            offset[j] = (float)((double)(j + 1) * step);
        float* u = k.u(op);
        for (int j0 = 0; j0 < k.count; j0 += run)
        {
            const double x = start + (double)j0 * step;
            const float base = (float)(x - ((x + kRound) - kRound));
            const int len = std::min(run, k.count - j0);
            for (int j = 0; j < len; ++j)
                u[j0 + j] = base + offset[j];
        }
        const double end = start + (double)k.count * step;
        fm.opPhase[op] = end - ((end + kRound) - kRound);
    }
}

/** Phases and envelopes of every oversample of the next n samples of a note at freq. */
DK_FM_KERNEL void prepareChunk(FmState& fm, const FmSetup& c, const OperatorClock& t, float freq, Chunk& k,
                               int n)
{
    const int K = fm.oversample;
    const double invRate = 1.0 / (t.rate * K);
    Phases ph = {fm.opPhase[0], fm.opPhase[1], fm.opPhase[2], fm.opPhase[3]};
    const Phases ratio = {c.ratio[0], c.ratio[1], c.ratio[2], c.ratio[3]};
    float pitch = t.pitch;
    k.count = n * K;
    for (int op = 0; op < 4; ++op)
        for (int j = 1; j <= Chunk::kPad; ++j)
        {
            k.u(op)[-j] = k.env(op)[-j] = 0.0f;
            k.u(op)[k.count + j - 1] = k.env(op)[k.count + j - 1] = 0.0f;
        }
    if (K == 1)
        holdEnvelopes<1>(t, k, n);
    else if (K == 2)
        holdEnvelopes<2>(t, k, n);
    else
        holdEnvelopes<4>(t, k, n);
    if (c.pitchDepth == 0.0f)
        return steadyPhases(fm, (double)freq * invRate * ratio, k);

    // The pitch is highest at the chunk's start (or the note's own, for a falling envelope).
    const float topBend = std::max(pitch * c.pitchDepth, 0.0f);
    const double topInc = (double)freq * (double)exp2Fast(bendOctaves(topBend)) * 1.001 * invRate *
                          std::max({c.ratio[0], c.ratio[1], c.ratio[2], c.ratio[3]});
    const bool small = topInc < 1.0;
    for (int i = 0; i < n; ++i)
    {
        const double f = (double)freq * (double)exp2Fast(bendOctaves(pitch * c.pitchDepth));
        pitch *= t.pitchDecay;
        const Phases inc = f * invRate * ratio;
        if (small && K == 4) // the usual case of an oversampled patch, four values at a time
        {
            Lanes u[4];
            for (auto& x : u)
            {
                ph += inc;
                ph = ph >= 1.0 ? ph - 1.0 : ph;
                x = __builtin_convertvector(ph, Lanes);
            }
            storeByOperator(k, 4 * i, u);
        }
        else if (small)
            for (int j = i * K; j < (i + 1) * K; ++j) // a phase below 2 wraps by one
            {
                ph += inc;
                ph = ph >= 1.0 ? ph - 1.0 : ph;
                const Lanes u = __builtin_convertvector(ph, Lanes);
                for (int op = 0; op < 4; ++op)
                    k.u(op)[j] = u[op];
            }
        else
            for (int j = i * K; j < (i + 1) * K; ++j)
                for (int op = 0; op < 4; ++op)
                {
                    ph[op] = ph[op] + inc[op] - std::floor(ph[op] + inc[op]);
                    k.u(op)[j] = (float)ph[op];
                }
    }
    for (int op = 0; op < 4; ++op)
        fm.opPhase[op] = ph[op];
}

/** The four operators' envelopes after `steps` samples of their fall, stepped as one vector: the same
    products as one operator at a time, without waiting on each in turn. */
DK_FM_KERNEL void fall(float* env, const float* decay, int steps)
{
    Lanes e, d;
    std::memcpy(&e, env, sizeof e);
    std::memcpy(&d, decay, sizeof d);
    for (int i = 0; i < steps; ++i)
        e *= d;
    std::memcpy(env, &e, sizeof e);
}

/** The noise and the click over the model's output, and the envelopes stepped as the samples went by:
    stage 2, where the operators and the noise decay, begins at releaseAt. The voice's fields are copied to
    locals, which the stores to y cannot change. */
DK_FM_KERNEL void finishChunk(GenVoice& v, const FmSetup& c, float* y, int n, int releaseAt)
{
    float hiss[Chunk::kMax];
    if (c.noiseLevel > 0.0f)
    {
        v.noiseSamples(hiss, n);
        v.noiseBlock.high(v.noiseFilter, hiss, n);
        for (int i = 0; i < n; ++i)
            hiss[i] *= c.noiseLevel;
    }
    float pitch = v.envPitch, click = v.envClick, noise = v.envNoise;
    for (int i = 0; i < n; ++i)
    {
        float x = y[i];
        if (c.noiseLevel > 0.0f)
            x += hiss[i] * noise;
        y[i] = c.click * click + x;
        pitch *= c.pitchDecay;
        click *= c.clickDecay;
        if (i >= releaseAt)
            noise *= c.noiseDecay;
    }
    v.envPitch = pitch;
    v.envClick = click;
    v.envNoise = noise;
    fall(v.fm.opEnv, c.decay, n - releaseAt);
}

/** The operators over a prepared chunk of n samples, down to one value per sample in k.y. */
template <size_t Terms> DK_FM_KERNEL void runOperators(FmState& fm, const FmSetup& c, Chunk& k, int n)
{
    if constexpr (Terms > 0)
    {
        if (fm.oversample == 4)
            staggeredChains<Terms, 4>(fm, c, k);
        else if (fm.oversample == 2)
            staggeredChains<Terms, 2>(fm, c, k);
        else
            staggeredChains<Terms, 1>(fm, c, k);
    }
    else
        plainChains(fm, c, k);
    carriers(c, k);
    if (fm.oversample > 1)
        decimate(fm, k.y, k.y, n, fm.oversample); // in place: sample i's oversamples start at or after i
}

/** One piece of a render call, whole passes over its samples; false when the voice ended inside it. */
template <size_t Terms> DK_FM_KERNEL bool fmPiece(GenVoice& v, const FmSetup& c, Chunk& k, float* out, int n)
{
    FmState& fm = v.fm;
    float level[Chunk::kMax];
    int releaseAt = n;
    const int fadeEnd = v.beginChunk(n, level, releaseAt);
    prepareChunk(fm, c, {fm.opEnv, c.decay, releaseAt, v.envPitch, c.pitchDecay, (double)v.sampleRate},
                 v.freq, k, n);
    runOperators<Terms>(fm, c, k, n);
    finishChunk(v, c, k.y, n, releaseAt);
    v.emitChunk(out, k.y, level, n, fadeEnd);
    return v.active;
}

/** The resampled patch's operator stream, stepped at its own rate, in whole chunks up to at least
    sample `until` (not included), into the ring. The voice's release reaches the operators'
    envelopes on the stream's clock. */
template <size_t Terms> DK_FM_KERNEL void makeInner(GenVoice& v, const FmSetup& c, Chunk& k, int64_t until)
{
    FmState& fm = v.fm;
    const int K = fm.oversample;
    constexpr int kAhead = 128; // voice samples: more than the stream runs ahead of the voice
    const int toRelease = releaseFrom(v, kAhead);
    // The first stream sample at or after the voice's release, its envelopes falling from there.
    const int64_t decayFrom =
        toRelease < kAhead ? ((fm.hostDone + toRelease) * kUp + kDown - 1) / kDown : INT64_MAX;
    while (fm.made < until)
    {
        const int m = Chunk::kMax / K; // whole chunks: the feedback pass's lanes cost 2 kLag steps each
        const int falling = (int)juce::jlimit<int64_t>(0, m, decayFrom - fm.made);
        prepareChunk(fm, c,
                     {fm.innerEnv, c.innerDecay, falling, fm.innerPitch, c.innerPitchDecay,
                      (double)v.sampleRate * kUp / kDown},
                     v.freq, k, m);
        fall(fm.innerEnv, c.innerDecay, m - falling);
        for (int j = 0; j < m; ++j)
            fm.innerPitch *= c.innerPitchDecay;
        runOperators<Terms>(fm, c, k, m);
        for (int j = 0; j < m; ++j)
        {
            const auto at = (size_t)((fm.made + j) & (FmState::kRing - 1));
            fm.ring[at] = fm.ring[at + FmState::kRing] = k.y[j];
        }
        fm.made += m;
    }
}

/** The sample loop of a resampled patch: each voice sample read from the operators' stream. */
template <size_t Terms>
DK_FM_KERNEL bool fmPieceResampled(GenVoice& v, const FmSetup& c, Chunk& k, float* out, int n)
{
    FmState& fm = v.fm;
    makeInner<Terms>(v, c, k, (fm.hostDone + n - 1) * kUp / kDown + Resampler::kTaps - Resampler::kBefore);
    float level[32], y[32];
    int releaseAt = n;
    const int fadeEnd = v.beginChunk(n, level, releaseAt);
    for (int i = 0; i < n; ++i)
    {
        const int64_t at = (fm.hostDone + i) * kUp;
        const float* h = kResampler.taps[at % kDown];
        const float* x = fm.ring + ((at / kDown - Resampler::kBefore) & (FmState::kRing - 1));
        Lanes sum[4] = {};
        for (int t = 0; t < Resampler::kTaps; t += 16)
            for (int a = 0; a < 4; ++a)
            {
                Lanes hv, xv;
                std::memcpy(&hv, h + t + 4 * a, sizeof hv);
                std::memcpy(&xv, x + t + 4 * a, sizeof xv);
                sum[a] += hv * xv;
            }
        const Lanes all = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        y[i] = (all[0] + all[1]) + (all[2] + all[3]);
    }
    fm.hostDone += n;
    finishChunk(v, c, y, n, releaseAt);
    v.emitChunk(out, y, level, n, fadeEnd);
    return v.active;
}

template <size_t Terms> DK_FM_KERNEL bool resampledLoop(GenVoice& v, const FmSetup& c, float* out, int n)
{
    Chunk k;
    for (int i = 0; i < n; i += 32)
        if (!fmPieceResampled<Terms>(v, c, k, out + i, juce::jmin(32, n - i)))
            return false;
    return true;
}

// Out of line, so the common loop is compiled as if the resampled one were not there.
template <size_t Terms>
__attribute__((noinline)) bool resampledLoopPlain(GenVoice& v, const FmSetup& c, float* out, int n)
{
    return resampledLoop<Terms>(v, c, out, n);
}

template <size_t Terms> DK_FM_KERNEL bool fmLoop(GenVoice& v, const FmSetup& c, float* out, int n)
{
    Chunk k;
    const int piece = Chunk::kMax / v.fm.oversample;
    for (int i = 0; i < n; i += piece)
        if (!fmPiece<Terms>(v, c, k, out + i, juce::jmin(piece, n - i)))
            return false;
    return true;
}

template <size_t Terms> bool fmLoopPlain(GenVoice& v, const FmSetup& c, float* out, int n)
{
    return v.fm.resampled ? resampledLoopPlain<Terms>(v, c, out, n) : fmLoop<Terms>(v, c, out, n);
}

#if DK_FM_AVX2
// The same loop with fused multiply-adds, picked at run time where the processor has them.
template <size_t Terms>
__attribute__((target("avx2,fma"), noinline)) bool resampledLoopAvx2(GenVoice& v, const FmSetup& c,
                                                                     float* out, int n)
{
    return resampledLoop<Terms>(v, c, out, n);
}

template <size_t Terms>
__attribute__((target("avx2,fma"))) bool fmLoopAvx2(GenVoice& v, const FmSetup& c, float* out, int n)
{
    return v.fm.resampled ? resampledLoopAvx2<Terms>(v, c, out, n) : fmLoop<Terms>(v, c, out, n);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#endif

/** How far, at most, the heard output moves over a render call if the feedback is left out. sin(a + fb m)
    is within fb |m| of sin(a); over the call |m| stays within the larger of its size now and its
    operator's envelope (see feedbackTerms); and what a feedback operator gives reaches the output
    through the operators after it in the algorithm, each passing on at most g = (largest level)
    (largest envelope) of it, the carrier at most its envelope. A fading note's feedback drops below
    any use long before its end: the hat's from about -45 dB. */
float withoutFeedback(const FmSetup& c, const float* e, float m4, float m2, float fb)
{
    const float top = std::max({e[0], e[1], e[2], e[3]});
    const float g = top * std::max({c.level[0], c.level[1], c.level[2], c.level[3]});
    // Operator 4's paths to the output, and operator 2's (which has feedback in algorithms 0 to 3).
    const float paths[6][2] = {{g * g * g, g}, {g * g, g},       {g * g, g},
                               {g, g},         {2.0f * g, 0.0f}, {1.0f, 0.0f}};
    const auto& p = paths[c.algorithm];
    return fb * top * (std::max(std::abs(m4), e[3]) * p[0] + std::max(std::abs(m2), e[1]) * p[1]);
}

/** The feedback terms kept: the sines' series in fb m, within about 1e-6 of the sine. A memory averages
    its operator's output, which the operator's envelope scales, and the envelopes only fall within a
    render call, so |m| stays within the larger of its envelope and its own size now: a fading note
    needs fewer terms. 16 cover the largest feedback, 2.8 rad; 0 with none. */
int feedbackTerms(const FmSetup& c, const FmState& s)
{
    const float fb = juce::MathConstants<float>::twoPi * c.feedback;
    if (fb == 0.0f)
        return 0;
    const float* e = s.resampled ? s.innerEnv : s.opEnv; // the envelopes the operators run on
    if (withoutFeedback(c, e, s.m4, s.m2, fb) <= 1.0e-6f)
        return 0;
    const float reach = fb * std::max({std::abs(s.m4), e[3], std::abs(s.m2), e[1]});
    for (const auto& [terms, upTo] : {std::pair{4, 0.069f}, {6, 0.29f}, {8, 0.66f}, {10, 1.2f}, {12, 1.6f}})
        if (reach <= upTo)
            return terms;
    return 16;
}

/** The sample loop with a series of the given terms, in the build the processor runs best. */
template <size_t Terms> bool loopWith(GenVoice& v, const FmSetup& c, float* out, int n)
{
#if DK_FM_AVX2
    if (kHasAvx2)
        return fmLoopAvx2<Terms>(v, c, out, n);
#endif
    return fmLoopPlain<Terms>(v, c, out, n);
}

bool runLoop(GenVoice& v, const FmSetup& c, float* out, int n)
{
    switch (feedbackTerms(c, v.fm))
    {
        case 0:
            return loopWith<0>(v, c, out, n);
        case 4:
            return loopWith<4>(v, c, out, n);
        case 6:
            return loopWith<6>(v, c, out, n);
        case 8:
            return loopWith<8>(v, c, out, n);
        case 10:
            return loopWith<10>(v, c, out, n);
        case 12:
            return loopWith<12>(v, c, out, n);
        default:
            return loopWith<16>(v, c, out, n);
    }
}

} // namespace

void GenVoice::fmSetup()
{
    FmSetup& c = fm.setup;
    const int rank = roundEven(p[fm::Algorithm]);
    c.algorithm = juce::jlimit(0, 5, rank);
    c.endRank = rank;
    for (int k = 0; k < 4; ++k)
    {
        c.ratio[k] = (double)juce::jlimit(0.1f, 32.0f, p[fm::Ratio1 + k]);
        c.level[k] = juce::jlimit(0.0f, 12.0f, p[fm::Level1 + k]);
        c.weight[k] = juce::jmin(c.level[k], 1.0f);
        c.turns[k] = c.level[k] * kInvTwoPi;
        c.decay[k] = coef(p[fm::Decay1 + k]);
    }
    c.feedback = 1.4f * juce::jlimit(0.0f, 2.0f, p[fm::Feedback]) * kInvTwoPi;
    c.pitchDepth = p[fm::PitchDepth];
    c.pitchDecay = coef(p[fm::PitchTime]);
    c.noiseLevel = juce::jlimit(0.0f, 2.0f, p[fm::NoiseLevel]);
    c.noiseDecay = coef(p[fm::NoiseDecay]);
    c.click = juce::jmax(0.0f, p[fm::ClickLevel]);
    c.clickDecay = coef(0.004f);
    noiseFilter.setup(juce::jmax(p[fm::NoiseCutoff], 100.0f) * keyRatio(), 1.802f, sampleRate);
    if (const double inner = innerRateOf(sampleRate); inner > 0.0)
    {
        for (int k = 0; k < 4; ++k)
            c.innerDecay[k] = decayCoef(p[fm::Decay1 + k], (float)inner);
        c.innerPitchDecay = decayCoef(p[fm::PitchTime], (float)inner);
    }
}

void GenVoice::renderFm(float* out, int n)
{
    // The exponentials and the filter's tangent are made again only when the controls move.
    if (!fm.setupValid || fm.setupSerial != controlsSerial)
    {
        fmSetup();
        fm.setupSerial = controlsSerial;
        fm.setupValid = true;
    }
    const FmSetup& c = fm.setup;

    if (fm.oversample == 0) // the note's highest pitch is at its start
    {
        const double top = (double)freq * std::exp2(bendOctaves(std::max(c.pitchDepth, 0.0f)));
        const double inner = innerRateOf(sampleRate);
        fm.resampled = inner > 0.0 && bright(c, top, (double)sampleRate);
        fm.oversample = oversampleFor(c, top, fm.resampled ? (float)inner : sampleRate);
    }
    if (!runLoop(*this, c, out, n))
        return;

    if (stage != 2)
        return;
    // The carriers of the played structure, plus the noise, decide when the note is over.
    const float* e = fm.opEnv;
    float w = e[0] * c.weight[0] + (c.noiseLevel > 0.0f ? envNoise : 0.0f);
    if (c.endRank >= 3)
        w += e[2] * c.weight[2];
    if (c.endRank >= 4)
        w += e[1] * c.weight[1];
    if (c.endRank >= 5)
        w += e[3] * c.weight[3];
    if (w < 0.0001f)
        active = false;
}

} // namespace dk
