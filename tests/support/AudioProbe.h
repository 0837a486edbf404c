#pragma once

// Listener-style measurements on rendered audio (the spectral ones are in
// Spectrum.h), and a one-voice renderer that drives a voice the way the engine
// does (setControls then render per chunk).

#include "sound/DrumVoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support
{

/** Largest magnitude in x[from, from + len). */
inline float peakAbs(const std::vector<float>& x, int from, int len)
{
    float m = 0.0f;
    for (int i = std::max(from, 0); i < from + len && i < (int)x.size(); ++i)
        m = std::max(m, std::abs(x[(size_t)i]));
    return m;
}

/** Root mean square of x[from, from + len). */
inline double rms(const std::vector<float>& x, int from, int len)
{
    double e = 0.0;
    for (int i = from; i < from + len; ++i)
        e += (double)x[(size_t)i] * (double)x[(size_t)i];
    return std::sqrt(e / len);
}

inline double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

/** The time a sound (its power, sample by sample) takes to fall by 60 dB, measured as a reverberation
    time is: the energy left after each moment (Schroeder's backward integral, which smooths beats and
   grains), in dB, fitted by least squares between 5 and 45 dB down. Onsets, bursts and clicks before the fall
   hardly count. Negative when it never falls that far. */
inline double decay60(const std::vector<double>& power, double rate)
{
    const int hop = std::max(1, (int)(0.001 * rate));
    std::vector<double> left(power.size() / (size_t)hop + 1, 0.0);
    double sum = 0.0;
    for (size_t i = power.size(); i-- > 0;)
    {
        sum += power[i];
        if (i % (size_t)hop == 0)
            left[i / (size_t)hop] = sum;
    }
    if (sum <= 0.0)
        return -1.0;
    // From the loudest millisecond on.
    int peak = 0;
    double loudest = 0.0;
    for (int k = 0; k + 1 < (int)left.size(); ++k)
        if (left[(size_t)k] - left[(size_t)k + 1] > loudest)
        {
            loudest = left[(size_t)k] - left[(size_t)k + 1];
            peak = k;
        }
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    int n = 0;
    for (int k = peak; k < (int)left.size(); ++k)
    {
        const double y = 10.0 * std::log10(left[(size_t)k] / left[(size_t)peak] + 1e-300);
        if (y > -5.0 || y < -45.0)
            continue;
        const double t = (double)k * hop / rate;
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
        ++n;
    }
    if (n < 4)
        return -1.0;
    const double slope = (n * sty - st * sy) / (n * stt - st * st); // dB per second
    return slope < 0.0 ? -60.0 / slope : -1.0;
}

/** decay60 of one sound. */
inline double decay60(const std::vector<float>& x, double rate)
{
    std::vector<double> power(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        power[i] = (double)x[i] * (double)x[i];
    return decay60(power, rate);
}

/** A track's shaping with every macro at one end of its control and the decay times scaled. */
inline dk::Shaping macrosAtEnd(float control, float decay)
{
    dk::Shaping s;
    for (auto& m : s.macro)
        m = control;
    s.decay = decay;
    return s;
}

/** One voice of one instrument, driven like the engine drives it, with a delay line of its own. */
struct VoiceRig
{
    dk::GenVoice v;
    std::vector<float> line;
    float ctrl[dk::kParams];
    float hz = 0.0f;
    float gate = 0.0f;
    int endedAt = -1; // end of the chunk in which the voice ended, counted from the trigger

    VoiceRig(int instrument, double rate, float gateSeconds = 0.0f, int serial = 1, float gain = 1.0f,
             const dk::Shaping& shaping = {})
    {
        const auto& inst = dk::instrument(instrument);
        v.prepare(rate);
        line.assign((size_t)dk::GenVoice::delayLineSize(rate), 0.0f);
        v.setDelayLine(line.data(), (int)line.size());
        dk::applyShaping(inst, shaping, ctrl);
        hz = inst.baseHz;
        gate = gateSeconds;
        v.trigger(inst, gain, serial);
    }

    /** Renders n samples in chunks of at most 32, appending them to out. */
    void render(std::vector<float>& out, int n, int chunk = 32)
    {
        const size_t base = out.size();
        out.resize(base + (size_t)n, 0.0f);
        v.setDelayLine(line.data(), (int)line.size()); // this rig's line, after a copy too
        for (int s = 0; s < n; s += chunk)
        {
            if (!v.active)
                break;
            v.setControls(ctrl, hz, gate, 120.0);
            v.render(out.data() + base + s, std::min(chunk, n - s));
            if (!v.active && endedAt < 0)
                endedAt = (int)base + s + std::min(chunk, n - s);
        }
    }

    std::vector<float> take(int n)
    {
        std::vector<float> out;
        render(out, n);
        return out;
    }
};

} // namespace testing_support
