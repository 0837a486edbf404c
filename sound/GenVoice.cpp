// The generator voice core: preparation, trigger, per-chunk controls and the
// dispatch to the synthesis models.

#include "sound/DrumVoice.h"

#include <algorithm>
#include <cstring>

namespace dk
{

int GenVoice::delayLineSize(double rate)
{
    // The read stays 4 samples inside the line, as the interpolation and the loop filter's span need.
    const double r = std::isfinite(rate) && rate > 0.0 ? rate : 48000.0;
    return juce::jmin(kDelaySize, (int)std::ceil(r / 8.0) + 4);
}

void GenVoice::prepare(double rate)
{
    sampleRate = (float)(std::isfinite(rate) && rate > 0.0 ? rate : 48000.0);
    // The choke falls by 60 dB in 55 ms at any rate (0.9965 per sample at 48 kHz).
    chokeFactor = (float)std::pow(0.9965, 48000.0 / (double)sampleRate);
    noiseScale = (float)std::sqrt((double)sampleRate / 48000.0);
    // The modal and waveguide end test's peak follower falls 0.9995 per sample at 48 kHz, so a note
    // sounds at least 355 ms at any rate.
    followerDecay = (float)std::pow(0.9995, 48000.0 / (double)sampleRate);
#if ORLUNE_WIDE_VECTORS
    wideVectors = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
    active = false;
}

void GenVoice::trigger(const InstDef& instDef, float gain, int serial)
{
    inst = &instDef;
    model = instDef.model;
    velGain = std::isfinite(gain) ? gain : 0.0f;
    active = true;
    releasing = false;
    fadedOut = false;
    lastOut = 0.0f;
    fresh = true;
    fade = 1.0f;
    stage = 0;
    attackPos = attackLevel = 0.0f;
    gateLeft = 0.0f;
    envAmp = envNoise = envPitch = envMod = envClick = 1.0f;
    follower = 1.0f;
    std::fill(std::begin(phase), std::end(phase), 0.0);
    noiseFilter.reset();
    analog = {};
    wt = {};
    fm = {};
    phys = {};
    if (model == models::Phys && delayLine != nullptr)
        std::fill(delayLine, delayLine + delaySize, 0.0f);

    // The same serial always draws the same values, so a replayed session sounds the same.
    uint32_t x = serial == 0 ? 0x9E3779B9u : (uint32_t)serial;
    for (auto& r : randomPhase)
        r = (double)uniform(x);
    drift = 2.0f * uniform(x) - 1.0f;
    held = 2.0f * uniform(x) - 1.0f;
    noise = x;
}

void GenVoice::setControls(const float* ctrl, float noteHz, float gateSeconds, double bpm)
{
    // The models remake their setups only when these move, which most calls do not.
    const float f = std::isfinite(noteHz) ? juce::jlimit(8.0f, 0.45f * sampleRate, noteHz) : 8.0f;
    if (f != freq || std::memcmp(ctrl, p, sizeof p) != 0)
    {
        std::copy(ctrl, ctrl + kParams, p);
        freq = f;
        ++controlsSerial;
    }
    tempo = bpm;
    // Held synths rise over a tenth of a millisecond, so their first sample is no click and their attack
    // keeps its edge; drums keep a one-sample attack.
    const bool sustained = inst != nullptr && (inst->category == cats::Bass || inst->category == cats::Synth);
    attackStep = sustained ? 1.0f / (kRiseSeconds * sampleRate + 1.0f) : 1.0f;
    if (!fresh)
        return;
    fresh = false;
    gateLeft = std::isfinite(gateSeconds) ? juce::jmax(0.0f, gateSeconds) * sampleRate : 0.0f;
    if (model == models::Analog || model == models::AnalogFm || model == models::Va)
        startAnalog();
    else if (model == models::Phys)
        startPhys();
}

int GenVoice::beginMoving(int n, float* level, int& releaseFrom)
{
    if (stage == 2)
        return chokeChunk(n, level, releaseFrom);
    releaseFrom = n;
    int fadeEnd = n;
    for (int i = 0; i < n; ++i)
    {
        advanceStage();
        if (stage == 2 && releaseFrom == n)
            releaseFrom = i;
        if (releasing)
        {
            fade *= chokeFactor;
            if (fade < 0.0001f && fadeEnd == n)
                fadeEnd = i;
        }
        level[i] = fade * attackLevel;
    }
    return fadeEnd;
}

int GenVoice::chokeChunk(int n, float* level, int& releaseFrom)
{
    // A choked note past its gate, as every drum under a retrigger is: only the fade moves. It never
    // rises, so the samples under the end threshold are the last ones and counting them finds the first.
    releaseFrom = 0;
    int below = 0;
    float f = fade;
    const float a = attackLevel;
    for (int i = 0; i < n; ++i)
    {
        f *= chokeFactor;
        below += f < 0.0001f ? 1 : 0;
        level[i] = f * a;
    }
    fade = f;
    return n - below;
}

void GenVoice::emitFading(float* out, const float* x, const float* level, int n, int fadeEnd)
{
    // The fade runs on until the voice's last sample is too small to be heard as a step.
    for (int i = fadeEnd; i < n; ++i)
    {
        if (lastOut < kEndStep)
        {
            active = false;
            fadedOut = true;
            break;
        }
        const float y = x[i] * level[i] * velGain;
        out[i] += y;
        lastOut = std::abs(y);
        chunkPeak = std::max(chunkPeak, lastOut);
    }
}

void GenVoice::render(float* out, int n)
{
    if (!active || inst == nullptr || out == nullptr || n <= 0)
        return;
    chunkPeak = 0.0f;
    switch (model)
    {
        case models::Analog:
        case models::AnalogFm:
        case models::Va:
            renderAnalog(out, n);
            break;
        case models::Wt:
            renderWavetable(out, n);
            break;
        case models::Fm:
            renderFm(out, n);
            break;
        case models::Phys:
            renderPhys(out, n);
            break;
        default:
            // The sample player and the audio input make no sound of their own, and an
            // unknown model renders nothing: the voice ends at once.
            active = false;
            break;
    }
    // A model's end test stops the note only once its output has fallen below a step anyone could hear.
    if (!active && !fadedOut && chunkPeak >= kEndStep)
        active = true;
}

} // namespace dk
