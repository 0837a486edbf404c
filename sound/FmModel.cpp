// The four-operator FM model: four sine operators in one of six algorithms,
// self-feedback on operators 4 and 2, a pitch envelope, high-passed noise and
// a click. Modulation is phase modulation: a modulator's output is added to
// its carrier's angle in radians.

#include "sound/DrumVoice.h"

#include <algorithm>

namespace dk
{

namespace
{

constexpr float kTwoPi = juce::MathConstants<float>::twoPi;

/** Everything the FM model derives from the parameters, once per render call. */
struct FmCoefs
{
    int algorithm = 0; // clamped, the structure played
    int endRank = 0;   // rounded, unclamped: which operators the end test counts
    double ratio[4] = {};
    float level[4] = {};  // modulation index when modulating
    float weight[4] = {}; // output weight min(level, 1) when heard
    float decay[4] = {};
    float feedback = 0.0f;
    float pitchDepth = 0.0f, pitchDecay = 0.0f;
    float noiseLevel = 0.0f, noiseDecay = 0.0f;
    float click = 0.0f, clickDecay = 0.0f;
};

/** Operator 2 with feedback; its memory follows the operator's enveloped output. */
inline float feedbackOp2(FmState& s, float angle, float fb)
{
    const float s2 = std::sin(angle + fb * s.m2);
    s.m2 = (s2 * s.opEnv[1] + s.m2) * 0.5f;
    return s2;
}

/** One sample of the algorithm's operator network, operator angles a[0..3]. */
float operators(FmState& s, const FmCoefs& c, const float* a)
{
    const float* e = s.opEnv;
    const float* L = c.level;
    const float* C = c.weight;

    // Operator 4 feeds back on itself in every algorithm.
    const float s4 = std::sin(a[3] + c.feedback * s.m4);
    s.m4 = (s4 * e[3] + s.m4) * 0.5f;
    const float o4 = s4 * L[3] * e[3];

    switch (c.algorithm)
    {
        case 0: // 4 -> 3 -> 2 -> 1
        {
            const float o3 = std::sin(a[2] + o4) * L[2] * e[2];
            const float s2 = feedbackOp2(s, a[1] + o3, c.feedback);
            return std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0];
        }
        case 1: // (3 + 4) -> 2 -> 1
        {
            const float o3 = std::sin(a[2]) * L[2] * e[2];
            const float s2 = feedbackOp2(s, a[1] + o3 + o4, c.feedback);
            return std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0];
        }
        case 2: // 4 -> 3, (2 + 3) -> 1
        {
            const float s3 = std::sin(a[2] + o4);
            const float s2 = feedbackOp2(s, a[1], c.feedback);
            return std::sin(a[0] + s2 * L[1] * e[1] + s3 * L[2] * e[2]) * C[0] * e[0];
        }
        case 3: // 2 -> 1 and 4 -> 3
        {
            const float s3 = std::sin(a[2] + o4);
            const float s2 = feedbackOp2(s, a[1], c.feedback);
            return std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0] + s3 * C[2] * e[2];
        }
        case 4: // 4 -> 1, 2, 3
            return std::sin(a[0] + o4) * C[0] * e[0] +
                   0.5f * (std::sin(a[1] + o4) * C[1] * e[1] + std::sin(a[2] + o4) * C[2] * e[2]);
        default: // 1, 2, 3, 4 side by side
            return std::sin(a[0]) * C[0] * e[0] +
                   0.5f * (std::sin(a[1]) * C[1] * e[1] + std::sin(a[2]) * C[2] * e[2] + s4 * C[3] * e[3]);
    }
}

/** Advances the operator phases by one (over)sample of the note's frequency times inc and plays the network.
 */
inline float step(FmState& s, const FmCoefs& c, double inc)
{
    float angle[4];
    for (int k = 0; k < 4; ++k)
    {
        double& ph = s.opPhase[k];
        ph += inc * c.ratio[k];
        wrapPhase(ph);
        angle[k] = kTwoPi * (float)ph;
    }
    return operators(s, c, angle);
}

/** Low-pass FIRs (Blackman-windowed sinc) that take 2x and 4x oversampled operators back to the
    voice's rate, passing up to 0.45 of it. */
struct Decimators
{
    float half[48];
    float quarter[FmState::kMaxTaps];

    static void design(float* c, int taps, int factor)
    {
        const double fc = 0.45 / factor; // cycles per oversampled sample
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
        {
            const double m = i - (taps - 1) / 2.0;
            const double x = juce::MathConstants<double>::twoPi * fc * m;
            const double sinc = m == 0.0 ? 1.0 : std::sin(x) / x;
            const double t = juce::MathConstants<double>::twoPi * i / (taps - 1);
            const double w = 0.42 - 0.5 * std::cos(t) + 0.08 * std::cos(2.0 * t);
            c[i] = (float)(sinc * w);
            sum += c[i];
        }
        for (int i = 0; i < taps; ++i)
            c[i] = (float)(c[i] / sum);
    }

    Decimators()
    {
        design(half, 48, 2);
        design(quarter, FmState::kMaxTaps, 4);
    }
};

const Decimators kDecimators; // built at load time, never on the audio thread

/** Oversampling of a patch whose highest sideband, roughly, passes the rate's band: its operators then
    run at 176.4 kHz or more, so the feedback and what is left of the folding sound alike at every rate. */
int oversampleFor(const FmCoefs& c, double hz, float sampleRate)
{
    double top = 0.0, index = 1.0;
    for (int k = 0; k < 4; ++k)
    {
        top = std::max(top, c.ratio[k]);
        index += c.level[k];
    }
    if (hz * top * index <= 0.45 * (double)sampleRate)
        return 1;
    return sampleRate < 88200.0f ? 4 : (sampleRate < 176400.0f ? 2 : 1);
}

/** Stores one oversampled output; with the last of a sample's group, the filtered output sample. */
float decimate(FmState& s, float y, bool last)
{
    const int taps = s.oversample == 2 ? 48 : FmState::kMaxTaps;
    const float* c = s.oversample == 2 ? kDecimators.half : kDecimators.quarter;
    s.history[s.historyPos] = s.history[s.historyPos + taps] = y;
    s.historyPos = s.historyPos + 1 == taps ? 0 : s.historyPos + 1;
    if (!last)
        return 0.0f;
    // history[historyPos .. historyPos + taps) runs from the oldest output to the newest.
    float acc = 0.0f;
    const float* h = s.history + s.historyPos;
    for (int i = 0; i < taps; ++i)
        acc += c[i] * h[i];
    return acc;
}

} // namespace

void GenVoice::renderFm(float* out, int n)
{
    FmCoefs c;
    const int rank = roundEven(p[0]);
    c.algorithm = juce::jlimit(0, 5, rank);
    c.endRank = rank;
    for (int k = 0; k < 4; ++k)
    {
        c.ratio[k] = (double)juce::jlimit(0.1f, 32.0f, p[1 + k]);
        c.level[k] = juce::jlimit(0.0f, 12.0f, p[5 + k]);
        c.weight[k] = juce::jmin(c.level[k], 1.0f);
        c.decay[k] = coef(p[9 + k]);
    }
    c.feedback = 1.4f * juce::jlimit(0.0f, 2.0f, p[13]);
    c.pitchDepth = p[14];
    c.pitchDecay = coef(p[15]);
    c.noiseLevel = juce::jlimit(0.0f, 2.0f, p[16]);
    c.noiseDecay = coef(p[17]);
    c.click = juce::jmax(0.0f, p[19]);
    c.clickDecay = coef(0.004f);
    noiseFilter.setup(juce::jmax(p[18], 100.0f) * keyRatio(), 1.802f, sampleRate);

    if (fm.oversample == 0) // the note's highest pitch is at its start
        fm.oversample =
            oversampleFor(c, (double)freq * std::exp2(bendOctaves(std::max(c.pitchDepth, 0.0f))), sampleRate);
    const int K = fm.oversample;
    const double invRate = 1.0 / ((double)sampleRate * K);
    for (int i = 0; i < n; ++i)
    {
        if (!beginSample())
            return;

        double f = (double)freq;
        if (c.pitchDepth != 0.0f)
            f *= (double)std::exp2(bendOctaves(envPitch * c.pitchDepth));

        float y = 0.0f;
        if (K == 1)
            y = step(fm, c, f * invRate);
        else
            for (int j = 0; j < K; ++j)
                y = decimate(fm, step(fm, c, f * invRate), j == K - 1);
        if (c.noiseLevel > 0.0f)
            y += noiseFilter.process(noiseSample()).hp * c.noiseLevel * envNoise;
        emit(out, i, c.click * envClick + y);

        envPitch *= c.pitchDecay;
        envClick *= c.clickDecay;
        if (stage == 2)
        {
            for (int k = 0; k < 4; ++k)
                fm.opEnv[k] *= c.decay[k];
            envNoise *= c.noiseDecay;
        }
    }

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
