#pragma once

// Listener-style measurements on rendered audio (the spectral ones are in
// Spectrum.h), and a one-voice renderer that drives a voice the way the engine
// does (setControls then render per chunk).

#include "sound/DrumVoice.h"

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

/** One voice of one instrument, driven like the engine drives it, with a delay line of its own. */
struct VoiceRig
{
    dk::GenVoice v;
    std::vector<float> line;
    float ctrl[dk::kParams];
    float hz = 0.0f;
    float gate = 0.0f;
    int endedAt = -1; // end of the chunk in which the voice ended, counted from the trigger

    VoiceRig(int instrument, double rate, float gateSeconds = 0.0f, int serial = 1, float gain = 1.0f)
    {
        const auto& inst = dk::instrument(instrument);
        v.prepare(rate);
        line.assign((size_t)dk::GenVoice::delayLineSize(rate), 0.0f);
        v.setDelayLine(line.data(), (int)line.size());
        dk::applyMacros(inst, ctrl);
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
