// The waveguide of the physical models: a tuned delay line with a damped
// feedback loop. "Pluck" fills one period with filtered noise; "Tube" runs a
// half-length loop with an inverting reflection, excited by a breath.

#include "sound/PhysModel.h"

namespace dk
{

bool readsDelayLine(const InstDef& inst)
{
    if (inst.model != models::Phys)
        return false;
    float p[kParams];
    applyMacros(inst, p);
    const int kind = phys::kindOf(p);
    return kind == 4 || kind == 5;
}

} // namespace dk

namespace dk::phys
{

int loopSpacing(double rate)
{
    return juce::jlimit(1, PhysState::kMaxSpacing, (int)std::lround(rate / 48000.0));
}

double readDelay(double loop, double damping, double w, double longest)
{
    // The one-pole loop filter delays the note's frequency by atan(d sin w / (1 - d cos w)) / w samples.
    const double filter = std::atan2(damping * std::sin(w), 1.0 - damping * std::cos(w)) / w;
    const double want = juce::jlimit(2.0, longest, loop - filter);
    // Linear interpolation of a fraction x between two samples delays w by atan(x sin w / (1 - x + x cos w))
    // / w, a little less than x at high notes; the fraction is chosen to give the wanted delay exactly.
    const double whole = std::floor(want);
    const double t = std::tan(w * (want - whole));
    const double x = t / (std::sin(w) + t * (1.0 - std::cos(w)));
    return whole + juce::jlimit(0.0, 1.0, std::isfinite(x) ? x : want - whole);
}

namespace
{
/** Magnitude at w (radians per sample) of linear interpolation at a fraction x between two samples. */
double interpolationGain(double x, double w)
{
    return std::sqrt(std::max(0.0, 1.0 - 2.0 * x * (1.0 - x) * (1.0 - std::cos(w))));
}

/** Magnitude at w of the loop's one-pole z = z d + v (1 - d). */
double onePoleGain(double d, double w)
{
    return (1.0 - d) / std::sqrt(1.0 - 2.0 * d * std::cos(w) + d * d);
}

/** The loop damping at `rate` whose pass through the loop, with the line's interpolation, loses at
    4 kHz what the 48 kHz loop loses there, so a note darkens pass by pass as it does at 48 kHz. A
    one-pole set only to the same cutoff would lose more near the top of the band than 48 kHz's does. */
double matchedDamping(double d48, double loopSeconds, double hz, double rate)
{
    constexpr double refHz = 4000.0;
    const auto fraction = [&](double d, double r)
    {
        const double delay = readDelay(loopSeconds * r, d, juce::MathConstants<double>::twoPi * hz / r);
        return delay - std::floor(delay);
    };
    const double w48 = juce::MathConstants<double>::twoPi * refHz / 48000.0;
    const double w = juce::MathConstants<double>::twoPi * refHz / rate;
    const double target = onePoleGain(d48, w48) * interpolationGain(fraction(d48, 48000.0), w48) /
                          interpolationGain(fraction(std::pow(d48, 48000.0 / rate), rate), w);
    if (!(target < 1.0))
        return 0.0;
    // Solve (1 - d)^2 = g^2 (1 - 2 d cos w + d^2) for the root in [0, 1).
    const double g2 = target * target, c = std::cos(w);
    const double b = 1.0 - g2 * c, a = 1.0 - g2;
    return juce::jlimit(0.0, 0.99, (b - std::sqrt(std::max(0.0, b * b - a * a))) / a);
}
} // namespace

double loopDamping(float damping, double loopSeconds, double hz, double rate)
{
    const double d48 = (double)juce::jlimit(0.0f, 0.95f, 0.9f * damping);
    // Fed back over N samples at N x 48 kHz, the 48 kHz filter is heard as it is at 48 kHz.
    const double filterRate = rate / loopSpacing(rate);
    return filterRate == 48000.0 ? d48 : matchedDamping(d48, loopSeconds, hz, filterRate);
}

namespace
{
/** The line of `size` samples read `delay` samples back, linearly interpolated. */
inline float readLine(const float* line, int size, int writeIndex, double delay)
{
    double pos = (double)writeIndex - delay;
    if (pos < 0.0)
        pos += size;
    const int i0 = juce::jlimit(0, size - 1, (int)pos);
    const float t = (float)(pos - i0);
    return line[i0] + (line[(i0 + 1) % size] - line[i0]) * t;
}

/** The line (of kDelaySize samples) read between two samples `spacing` apart, then through the tuning
    allpass. */
inline float readSpaced(PhysState& s, const float* line, int spacing)
{
    constexpr int mask = GenVoice::kDelaySize - 1;
    const int i0 = (s.writeIndex - s.loopWhole) & mask;
    const float x = line[i0] + (line[(i0 - spacing) & mask] - line[i0]) * s.loopFraction;
    const float y = s.allpassCoef * (x - s.allpassOut) + s.allpassIn;
    s.allpassIn = x;
    s.allpassOut = y;
    return y;
}
} // namespace

void setupLoop(PhysState& s, float damping, double loopSeconds, double hz, double rate, int lineSize)
{
    const double longest = lineSize - 4.0;
    const double loop = loopSeconds * rate, w = juce::MathConstants<double>::twoPi * hz / rate;
    s.loopSpacing = loopSpacing(rate);
    s.loopDamping = (float)loopDamping(damping, loopSeconds, hz, rate);
    if (s.loopSpacing == 1)
    {
        s.loopDelay = readDelay(loop, (double)s.loopDamping, w, longest);
        return;
    }
    // The line is read as the filter's rate reads it, between two samples `spacing` apart at the
    // fraction that rate's loop reads at, so a pass through the loop loses what it loses there.
    const int N = s.loopSpacing;
    const double filterRate = rate / N, nw = N * w;
    const double there = readDelay(loopSeconds * filterRate, (double)s.loopDamping, nw, longest);
    const double x = there - std::floor(there), d = (double)s.loopDamping;
    const double pair = std::atan2(x * std::sin(nw), 1.0 - x + x * std::cos(nw)) / w;
    const double filter = std::atan2(d * std::sin(nw), 1.0 - d * std::cos(nw)) / w;
    s.loopDelay = juce::jlimit(2.0, longest, loop - pair - filter);
    // The rest of the delay is whole samples and a first-order allpass, which loses nothing, with a
    // phase delay at the note of exactly the remaining 0.5 to 1.5 samples.
    s.loopWhole = juce::jlimit(1, lineSize - 1 - N, (int)std::floor(s.loopDelay - 0.5));
    const double tau = s.loopDelay - s.loopWhole;
    s.loopFraction = (float)x;
    s.allpassCoef =
        (float)juce::jlimit(-0.9, 0.9, std::sin(0.5 * (1.0 - tau) * w) / std::sin(0.5 * (1.0 + tau) * w));
}

void renderWaveguide(GenVoice& v, float* out, int n, int kind, const Coefs& c, bool setup)
{
    const int size = v.delaySize;
    if (v.delayLine == nullptr || size != GenVoice::delayLineSize((double)v.sampleRate))
    {
        v.active = false; // no line lent for this rate
        return;
    }
    auto& s = v.phys;
    const bool tube = kind == 5;
    if (setup)
    {
        const float m = juce::jlimit(0.0f, 1.0f, v.p[Damping]);
        const double T = (double)juce::jmax(0.01f, v.p[Decay]);
        const double rate = (double)v.sampleRate;
        // The loop gain is set per pass, so the loop decays by 60 dB in T at any pitch.
        const double loop = rate / (double)c.fNow * (tube ? 0.5 : 1.0);
        const double gain = std::exp(-6.9078 * loop / (T * rate));
        setupLoop(s, m, loop / rate, (double)c.fNow, rate, size);
        s.loopGain = (float)(tube ? -gain : gain);
    }
    const float G = s.loopGain, d = s.loopDamping;
    const int spacing = s.loopSpacing;
    const double delay = s.loopDelay;
    const MalletCoefs mallet = c.mallet;
    float* line = v.delayLine;

    for (int i = 0; i < n; ++i)
    {
        if (!v.beginSample())
            return;

        float ex = 0.0f;
        if (s.exciterLeft > 0)
        {
            --s.exciterLeft;
            mallet.step(s.malletState, s.malletInput, exciterNoise(s.exciter, c.clockStep));
            ex = tube ? s.malletState * s.exciterEnv * 0.6f * 1.6f : s.malletState * 1.6f;
            s.exciterEnv *= c.exciterDecay;
        }

        const float read =
            spacing == 1 ? readLine(line, size, s.writeIndex, delay) : readSpaced(s, line, spacing);

        float& filtered = s.loopState[s.loopTap]; // the filter's output `spacing` samples ago
        filtered = filtered * d + read * (1.0f - d);
        const float o = filtered * G + ex;
        if (++s.loopTap == spacing)
            s.loopTap = 0;
        line[s.writeIndex] = o;
        s.writeIndex = (s.writeIndex + 1) % size;

        v.emit(out, i, o * 0.7f + 0.6f * wires(v, c));
        v.follower = juce::jmax(v.follower * v.followerDecay, std::abs(o));
        v.envPitch *= c.pitchDecay;
    }
}

} // namespace dk::phys
