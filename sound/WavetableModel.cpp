// The wavetable model: a band-limited table read at a position that an envelope
// sweeps across its frames, with an optional detuned second reader, wave
// folding, a sub oscillator an octave down, phase modulation, high-passed noise,
// a click and a sample-and-hold glitch. The table comes from the shared bank;
// while the wanted one is still being built the voice plays table 0, and when
// it arrives mid-note the voice fades over to it in 10 ms, so the waveform never
// jumps.

#include "sound/WavetableModel.h"
#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

#include <algorithm>

namespace dk
{

namespace wavetable
{

int tableOf(const InstDef& inst)
{
    if (inst.model != models::Wt)
        return -1;
    float p[kParams];
    applyMacros(inst, p);
    return juce::jlimit(0, 127, roundEven(p[Table]));
}

int mipLevel(double hz, float fold, float sampleRate)
{
    // Harmonics stop at 21.6 kHz (0.45 of 48 kHz) at every rate from 44.1 kHz up: what lies beyond is not
    // heard, but folding and the glitch would bring it down into the band, so each rate would sound
    // different.
    const double band = std::min(0.49 * (double)sampleRate, 0.45 * 48000.0);
    const double harmonics = band / std::max((2.0 * (double)fold + 1.0) * hz, 1.0);
    int level = 0;
    for (double keep = kv::Wavetable::kCycle / 2; level < kv::Wavetable::kLevels - 1 && !(harmonics >= keep);
         keep /= 2)
        ++level;
    return level;
}

float read(const kv::Wavetable& table, int level, int frame, double p)
{
    const double t = std::min(p, 0.999999) * kv::Wavetable::kCycle;
    const int i = juce::jlimit(0, kv::Wavetable::kCycle - 1, (int)t);
    const float* c = table.cycle(frame, level);
    return c[i] + (c[i + 1] - c[i]) * (float)(t - i); // c[2048] is the guard sample
}

float readAt(const kv::Wavetable& table, int level, float position, double p)
{
    const float fp = juce::jlimit(0.0f, 1.0f, position) * (float)(kv::Wavetable::kFrames - 1);
    const int fi = (int)fp;
    const float ff = fp - (float)fi;
    float s = read(table, level, fi, p);
    if (ff > 0.0f)
        s += (read(table, level, std::min(fi, kv::Wavetable::kFrames - 2) + 1, p) - s) * ff;
    return s;
}

} // namespace wavetable

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

/** A slot clamped into [lo, hi]; a value that is not a number counts as lo. */
inline float slot(float value, float lo, float hi)
{
    return value > lo ? std::min(value, hi) : lo;
}

constexpr float kArrivalSeconds = 0.01f; // the fade from table 0 to a table published mid-note

/** A reader's phase bent by phase modulation of the given amount, wrapped into [0, 1). */
inline double modulated(double phase, float amount)
{
    if (!(amount > 0.0f))
        return phase;
    const double p = phase + std::sin(kTwoPi * phase) * 0.16 * (double)amount;
    return p - std::floor(p);
}

/** Everything the model fixes for one render call. */
struct WtSetup
{
    const kv::Wavetable* table;
    float arrivalStep;
    int level;
    float position, depth, pitchDepth;
    float sub, noiseLevel, fold, detune, glitch, pm, click;
    float glitchStep;
    bool glitchBand;
    float pitchCoef, positionCoef, ampCoef, noiseCoef, clickCoef;
};
} // namespace

void GenVoice::renderWavetable(float* out, int n)
{
    WtSetup s;
    // Asked again on every call, so a table published mid-note is picked up at the next one.
    s.table = kv::WavetableBank::get(juce::jlimit(0, 127, roundEven(p[wavetable::Table])));
    if (s.table == nullptr) // no bank in this process: nothing to play
    {
        active = false;
        return;
    }
    if (s.table != wt.table)
    {
        // Only a note that began on the bank's table 0 fades; that table lives as long as the bank.
        const bool standIn = wt.table != nullptr && wt.table == kv::WavetableBank::get(0);
        wt.leaving = standIn ? wt.table : nullptr;
        wt.arrival = standIn ? 0.0f : 1.0f;
        wt.table = s.table;
    }
    s.arrivalStep = 1.0f / (kArrivalSeconds * sampleRate);
    // The voice's table at a position and phase, faded in from table 0 while it is arriving.
    const auto readTable = [&](float position, double at)
    {
        const float x = wavetable::readAt(*s.table, s.level, position, at);
        if (wt.leaving == nullptr)
            return x;
        const float from = wavetable::readAt(*wt.leaving, s.level, position, at);
        return from + (x - from) * wt.arrival;
    };
    s.position = slot(p[wavetable::Position], -1.0e6f, 1.0e6f);
    s.depth = slot(p[wavetable::MorphDepth], -1.0e6f, 1.0e6f);
    s.pitchDepth = slot(p[wavetable::PitchDepth], -96.0f, 96.0f);
    s.sub = slot(p[wavetable::SubLevel], 0.0f, 1.5f);
    s.noiseLevel = slot(p[wavetable::NoiseLevel], 0.0f, 2.0f);
    s.fold = slot(p[wavetable::Fold], 0.0f, 2.0f);
    s.detune = slot(p[wavetable::Detune], 0.0f, 1.0f);
    s.glitch = slot(p[wavetable::Glitch], 0.0f, 0.98f);
    s.pm = slot(p[wavetable::PhaseMod], 0.0f, 1.5f);
    s.click = slot(p[wavetable::ClickLevel], 0.0f, 1.0e6f);

    s.pitchCoef = coef(p[wavetable::PitchTime]);
    s.positionCoef = coef(p[wavetable::MorphTime]);
    s.ampCoef = coef(p[wavetable::AmpDecay]);
    s.noiseCoef = coef(p[wavetable::NoiseDecay]);
    s.clickCoef = coef(0.004f);
    noiseFilter.setup(slot(p[wavetable::NoiseCutoff], 100.0f, 1.0e6f) * keyRatio(), 1.802f, sampleRate);

    // Folding adds harmonics, so it lowers the level; the level follows the pitch envelope per call.
    const double hzNow = (double)freq * std::exp2((double)std::max(s.pitchDepth * envPitch, 0.0f) / 12.0);
    s.level = wavetable::mipLevel(hzNow, s.fold, sampleRate);
    // The glitch counts at 48 kHz, so it holds for the same time at any rate.
    const float g = 1.0f - s.glitch;
    s.glitchStep = 48000.0f / sampleRate * std::max(g * g * g, 0.003f);
    s.glitchBand = s.glitch > 0.0f && sampleRate > 48000.0f;
    if (s.glitchBand)
    {
        // A fourth-order Butterworth low-pass on the noise (the table stops at 21.6 kHz already): the
        // noise a held value carries is the 48 kHz band's, not four times as much at 192 kHz.
        wt.glitchBand[0].setup(24000.0f, 0.7654f, sampleRate);
        wt.glitchBand[1].setup(24000.0f, 1.8478f, sampleRate);
    }

    const double invRate = 1.0 / (double)sampleRate;
    for (int i = 0; i < n; ++i)
    {
        if (!beginSample())
            return;

        double hz = freq;
        if (s.pitchDepth != 0.0f)
            hz *= std::exp2((double)(s.pitchDepth * envPitch) / 12.0);
        const double inc = hz * invRate;
        // A detuned pair sits either side of the note, so the pitch heard is the note's.
        const double spread = s.detune > 0.0f ? 0.006 * (double)s.detune : 0.0;

        phase[0] += inc * (1.0 - spread);
        wrapPhase(phase[0]);
        const float position = s.position + s.depth * wt.morphEnv;
        float x = readTable(position, modulated(phase[0], s.pm));
        if (s.detune > 0.0f)
        {
            // Both readers carry the phase modulation, so they are equally loud at the fundamental.
            wt.phase2 += inc * (1.0 + spread);
            wrapPhase(wt.phase2);
            x = (x + readTable(position, modulated(wt.phase2, s.pm))) * 0.62f;
        }
        if (s.fold > 0.0f)
            x = (float)std::sin((double)x * (3.0 * (double)s.fold + 1.0) *
                                juce::MathConstants<double>::halfPi);
        if (s.sub > 0.0f)
        {
            wt.subPhase += inc * 0.5;
            wrapPhase(wt.subPhase);
            x += (float)std::sin(kTwoPi * wt.subPhase) * s.sub;
        }
        x *= envAmp;
        if (s.noiseLevel > 0.0f)
        {
            float hiss = noiseFilter.process(noiseSample()).hp;
            if (s.glitchBand)
                hiss = wt.glitchBand[1].process(wt.glitchBand[0].process(hiss).lp).lp;
            x += hiss * s.noiseLevel * envNoise;
        }
        x += s.click * envClick;

        if (s.glitch > 0.0f)
        {
            // Sample and hold: the accumulator starts at 1, so the first sample is taken.
            wt.glitchAcc += s.glitchStep;
            if (wt.glitchAcc >= 1.0f)
            {
                wt.glitchAcc -= std::floor(wt.glitchAcc);
                wt.glitchHold = x;
            }
            else
                x = wt.glitchHold;
        }

        emit(out, i, x);

        if (wt.leaving != nullptr && (wt.arrival += s.arrivalStep) >= 1.0f)
            wt.leaving = nullptr;

        envPitch *= s.pitchCoef;
        wt.morphEnv *= s.positionCoef;
        envClick *= s.clickCoef;
        if (stage == 2)
        {
            envAmp *= s.ampCoef;
            envNoise *= s.noiseCoef;
        }
    }

    if (stage == 2 && envAmp + (s.noiseLevel > 0.0f ? envNoise : 0.0f) < 0.0001f)
        active = false;
}

} // namespace dk
