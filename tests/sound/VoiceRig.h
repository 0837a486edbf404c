#pragma once

// One generator voice driven the way the engine drives it: setControls before
// every chunk of at most 32 samples, then render, the output kept.
//   VoiceRig r(35);              // "FM Bell" at its own pitch, 48 kHz, velocity 127
//   r.renderUntilEnd(5.0);       // until the voice ends or 5 s have passed
//   r.endedAfter                 // samples rendered when it ended, -1 while it sounds

#include "sound/DrumVoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support
{

struct VoiceRig
{
    explicit VoiceRig(int instrument, double rate = 48000.0, float noteHz = 0.0f, float gateSeconds = 0.0f,
                      int serial = 1)
        : inst(dk::instrument(instrument)), sampleRate(rate), gate(gateSeconds)
    {
        dk::applyMacros(inst, ctrl);
        freq = noteHz > 0.0f ? noteHz : inst.baseHz;
        voice.prepare(rate);
        voice.trigger(inst, dk::kVarGain[juce::jlimit(0, dk::kNumInstruments - 1, instrument)], serial);
    }

    /** Renders n more samples in chunks of at most 32. */
    void render(int n)
    {
        while (n > 0)
        {
            const int chunk = std::min(n, 32);
            float buf[32] = {};
            const bool was = voice.active;
            voice.setControls(ctrl, freq, gate, 120.0);
            voice.render(buf, chunk);
            audio.insert(audio.end(), buf, buf + chunk);
            if (was && !voice.active && endedAfter < 0)
                endedAfter = (int)audio.size();
            n -= chunk;
        }
    }

    /** Renders until the voice ends, or for at most the given seconds. */
    void renderUntilEnd(double maxSeconds)
    {
        const auto limit = (size_t)(maxSeconds * sampleRate);
        while (voice.active && audio.size() < limit)
            render(32);
    }

    int samples(double seconds) const { return (int)std::lround(seconds * sampleRate); }

    float peak() const
    {
        float m = 0.0f;
        for (float x : audio)
            m = std::max(m, std::abs(x));
        return m;
    }

    bool allFinite() const
    {
        return std::all_of(audio.begin(), audio.end(), [](float x) { return std::isfinite(x); });
    }

    const dk::InstDef& inst;
    double sampleRate;
    float freq = 440.0f;
    float gate = 0.0f;
    float ctrl[dk::kParams] = {};
    dk::GenVoice voice;
    std::vector<float> audio;
    int endedAfter = -1;
};

} // namespace testing_support
