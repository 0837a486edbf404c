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
#include <cstring>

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
/** A slot clamped into [lo, hi]; a value that is not a number counts as lo. */
inline float slot(float value, float lo, float hi)
{
    return value > lo ? std::min(value, hi) : lo;
}

constexpr float kArrivalSeconds = 0.01f; // the fade from table 0 to a table published mid-note

/** x rounded to the nearest whole number, without a branch, for |x| below 2^51. */
inline double nearest(double x)
{
    constexpr double shift = 6755399441055744.0; // 1.5 x 2^52: adding it leaves no fraction bits
    return (x + shift) - shift;
}

/** sin(2 pi t) for any t of moderate size: the quarter wave by its Taylor series to the 13th power
    (within 1e-9 of std::sin), without branches and evaluated in pairs so its multiplications overlap. */
inline double sinTurns(double t)
{
    const double r = t - nearest(t);                                        // [-0.5, 0.5]
    const double q = std::copysign(0.25 - std::abs(0.25 - std::abs(r)), r); // [-0.25, 0.25], same sine
    const double x = juce::MathConstants<double>::twoPi * q, z = x * x, z2 = z * z, z4 = z2 * z2;
    const double a0 = 1.0 - z * (1.0 / 6.0), a1 = 1.0 / 120.0 - z * (1.0 / 5040.0),
                 a2 = 1.0 / 362880.0 - z * (1.0 / 39916800.0), a3 = 1.0 / 6227020800.0;
    return x * ((a0 + z2 * a1) + z4 * (a2 + z2 * a3));
}

/** 2^x for |x| up to 1000: the fraction by the Taylor series of e^(f ln 2) to the 11th power (within
    1e-13 relative of std::exp2), the whole part put straight into the exponent. */
inline double exp2Fast(double x)
{
    const double k = nearest(x), y = (x - k) * 0.69314718055994530942; // |y| <= 0.35
    const double y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const double c0 = 1.0 + y, c1 = 0.5 + y * (1.0 / 6.0), c2 = 1.0 / 24.0 + y * (1.0 / 120.0),
                 c3 = 1.0 / 720.0 + y * (1.0 / 5040.0), c4 = 1.0 / 40320.0 + y * (1.0 / 362880.0),
                 c5 = 1.0 / 3628800.0 + y * (1.0 / 39916800.0);
    const double e = (c0 + y2 * c1) + y4 * (c2 + y2 * c3) + y8 * (c4 + y2 * c5);
    const auto bits = (uint64_t)((int64_t)k + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return e * scale;
}

/** A reader's phase bent by phase modulation of a positive amount, wrapped into [0, 1). Both wraps are
    made and one is chosen, so a loop of these runs without branches. */
inline double modulated(double phase, float amount)
{
    const double p = phase + sinTurns(phase) * 0.16 * (double)amount; // within (-0.24, 1.24)
    const double up = p + 1.0, down = p - 1.0;
    const double low = p < 0.0 ? up : p;
    return p >= 1.0 ? down : low;
}

/** Two neighbouring frames of the level being played, and the weight of the second. */
struct Frames
{
    const float* a;
    const float* b;
    float weight;

    Frames(const kv::Wavetable& table, int level, float position)
    {
        const float fp = juce::jlimit(0.0f, 1.0f, position) * (float)(kv::Wavetable::kFrames - 1);
        const int fi = (int)fp;
        weight = fp - (float)fi;
        a = table.cycle(fi, level);
        b = table.cycle(std::min(fi, kv::Wavetable::kFrames - 2) + 1, level);
    }

    /** The frames at phase p, as wavetable::readAt reads them. */
    float read(double p) const
    {
        const double t = std::min(p, 0.999999) * kv::Wavetable::kCycle;
        const int i = juce::jlimit(0, kv::Wavetable::kCycle - 1, (int)t);
        const float w = (float)(t - i);
        const float s = a[i] + (a[i + 1] - a[i]) * w; // a[2048] is the guard sample
        if (!(weight > 0.0f))
            return s;
        return s + (b[i] + (b[i + 1] - b[i]) * w - s) * weight;
    }
};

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
    double spread;    // the detuned pair's offsets either side of the note
    double foldTurns; // the fold's sine, in turns per unit of the table's value
};

constexpr int kMax = 32;

/** A call's readers: their phases, and where in the table they read (the frames and the weight of the
    second), made pass by pass. */
struct Readers
{
    double at[2][kMax];   // the readers' phases, the second only with detune
    double sub[kMax];     // the sub oscillator's phase
    int frameA[kMax];     // offset of the first frame's cycle in the table
    int frameB[kMax];     // and of the second
    float weight[kMax];   // the second frame's weight
    bool between = false; // some sample reads between two frames
};

/** The readers' phases moved on by a call's increments, summed unwrapped from the call's start in double
    (so a call loses nothing) and wrapped in a pass of their own: only the sums wait on one another. */
forcedinline void readerPhases(GenVoice& v, const WtSetup& s, const double* inc, Readers& r, int n)
{
    auto& wt = v.wt;
    const double spread = s.spread;
    double a = v.phase[0], b = wt.phase2, c = wt.subPhase;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i)
    {
        a += inc[i] * (1.0 - spread);
        b += inc[i] * (1.0 + spread);
        c += inc[i] * 0.5;
        r.at[0][i] = a;
        r.at[1][i] = b;
        r.sub[i] = c;
    }
    for (int i = 0; i < n; ++i)
    {
        r.at[0][i] -= std::floor(r.at[0][i]);
        r.at[1][i] -= std::floor(r.at[1][i]);
        r.sub[i] -= std::floor(r.sub[i]);
    }
    v.phase[0] = r.at[0][n - 1];
    if (s.detune > 0.0f)
        wt.phase2 = r.at[1][n - 1];
    if (s.sub > 0.0f)
        wt.subPhase = r.sub[n - 1];
}

/** Which frames each sample reads and how much of the second, from the morph envelope's values. */
forcedinline void framesOf(const WtSetup& s, const float* morph, Readers& r, int n)
{
    constexpr int levels = kv::Wavetable::kLevels, stride = kv::Wavetable::kStride;
    int between = 0;
    for (int i = 0; i < n; ++i)
    {
        const float position = s.position + s.depth * morph[i];
        const float fp = juce::jlimit(0.0f, 1.0f, position) * (float)(kv::Wavetable::kFrames - 1);
        const int fi = (int)fp;
        r.weight[i] = fp - (float)fi;
        r.frameA[i] = (fi * levels + s.level) * stride;
        r.frameB[i] = ((std::min(fi, kv::Wavetable::kFrames - 2) + 1) * levels + s.level) * stride;
        between |= r.weight[i] > 0.0f ? 1 : 0;
    }
    r.between = between != 0;
}

/** Reader k's values at its phases, as wavetable::readAt reads them. The sample positions are found as a
    vector first; only the reads themselves go one at a time. */
template <bool Between>
forcedinline void readTable(const WtSetup& s, const Readers& r, int k, float* out, int n)
{
    int index[kMax];
    float frac[kMax];
    for (int i = 0; i < n; ++i)
    {
        const double t = std::min(r.at[k][i], 0.999999) * kv::Wavetable::kCycle;
        const int j = std::clamp((int)t, 0, kv::Wavetable::kCycle - 1);
        index[i] = j;
        frac[i] = (float)(t - j);
    }
    const float* data = s.table->cycle(0, 0);
    for (int i = 0; i < n; ++i)
    {
        const float* a = data + r.frameA[i] + index[i]; // a[1] is the next sample or the guard sample
        const float x = a[0] + (a[1] - a[0]) * frac[i];
        if (!Between)
        {
            out[i] = x;
            continue;
        }
        const float* b = data + r.frameB[i] + index[i];
        out[i] = r.weight[i] > 0.0f ? x + (b[0] + (b[1] - b[0]) * frac[i] - x) * r.weight[i] : x;
    }
}

/** First pass: the envelopes that move the readers, their phases, and the table's values. */
forcedinline void readChunk(GenVoice& v, const WtSetup& s, float* raw, Readers& r, int n)
{
    auto& wt = v.wt;
    // The pitch and morph envelopes fall sample by sample (a pitch a little off would put the phase off
    // more and more over a note); the pitch they give is a vector pass.
    float pitch[kMax], morph[kMax];
    for (int i = 0; i < n; ++i)
    {
        pitch[i] = v.envPitch;
        morph[i] = wt.morphEnv;
        v.envPitch *= wt.pitchCoef;
        wt.morphEnv *= wt.positionCoef;
    }
    double inc[kMax];
    const double invRate = 1.0 / (double)v.sampleRate;
    if (s.pitchDepth != 0.0f)
        for (int i = 0; i < n; ++i)
            inc[i] = (double)v.freq * exp2Fast((double)(s.pitchDepth * pitch[i]) / 12.0) * invRate;
    else
        std::fill(inc, inc + n, (double)v.freq * invRate);
    readerPhases(v, s, inc, r, n);
    // The phase modulation on its own, so its sines run side by side.
    if (s.pm > 0.0f)
        for (int k = 0; k < (s.detune > 0.0f ? 2 : 1); ++k)
            for (int i = 0; i < n; ++i)
                r.at[k][i] = modulated(r.at[k][i], s.pm);
    framesOf(s, morph, r, n);

    if (wt.leaving == nullptr)
    {
        // The common case, the voice's own table alone.
        float second[kMax];
        if (r.between)
            readTable<true>(s, r, 0, raw, n);
        else
            readTable<false>(s, r, 0, raw, n);
        if (!(s.detune > 0.0f))
            return;
        // Both readers carry the phase modulation, so they are equally loud at the fundamental.
        if (r.between)
            readTable<true>(s, r, 1, second, n);
        else
            readTable<false>(s, r, 1, second, n);
        for (int i = 0; i < n; ++i)
            raw[i] = (raw[i] + second[i]) * 0.62f;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float position = s.position + s.depth * morph[i];
        const Frames frames(*s.table, s.level, position);
        // The voice's table at a phase, faded in from table 0 while it is arriving.
        const auto readTable = [&](double p)
        {
            const float x = frames.read(p);
            if (wt.leaving == nullptr)
                return x;
            const float from = wavetable::readAt(*wt.leaving, s.level, position, p);
            return from + (x - from) * wt.arrival;
        };
        float x = readTable(r.at[0][i]);
        // Both readers carry the phase modulation, so they are equally loud at the fundamental.
        if (s.detune > 0.0f)
            x = (x + readTable(r.at[1][i])) * 0.62f;
        raw[i] = x;
        if (wt.leaving != nullptr && (wt.arrival += s.arrivalStep) >= 1.0f)
            wt.leaving = nullptr;
    }
}

/** Second pass: the fold, then the sub oscillator an octave down. */
forcedinline void shapeChunk(const WtSetup& s, float* raw, const double* subPhase, int n)
{
    if (s.fold > 0.0f)
        for (int i = 0; i < n; ++i)
            raw[i] = (float)sinTurns((double)raw[i] * s.foldTurns);
    if (s.sub > 0.0f)
        for (int i = 0; i < n; ++i)
            raw[i] += (float)sinTurns(subPhase[i]) * s.sub;
}

/** Third pass: amplitude, noise, click and glitch over the envelope stages that beginChunk ran. The
    amplitude, click and noise envelopes are their starts times the powers of their fall. */
forcedinline void finishChunk(GenVoice& v, const WtSetup& s, float* raw, int n, int releaseFrom)
{
    auto& wt = v.wt;
    const int released = juce::jlimit(0, n, releaseFrom);
    float amp[kMax], click[kMax], noise[kMax];
    const auto fall = [n](float start, const Fall& f, float* out, int from)
    {
        for (int i = 0; i < from; ++i)
            out[i] = start;
        for (int i = from; i < n; ++i)
            out[i] = start * f.power[i - from];
        return start * f.power[n - from];
    };
    v.envAmp = fall(v.envAmp, wt.ampFall, amp, released);
    v.envClick = fall(v.envClick, wt.clickFall, click, 0);
    for (int i = 0; i < n; ++i)
        raw[i] = raw[i] * amp[i] + s.click * click[i];
    if (s.noiseLevel > 0.0f)
    {
        v.envNoise = fall(v.envNoise, wt.noiseFall, noise, released);
        float hiss[kMax];
        v.noiseSamples(hiss, n);
        v.noiseBlock.high(v.noiseFilter, hiss, n);
        if (s.glitchBand)
            for (int i = 0; i < n; ++i)
                hiss[i] = wt.glitchBand[1].lowPass(wt.glitchBand[0].lowPass(hiss[i]));
        for (int i = 0; i < n; ++i)
            raw[i] += hiss[i] * s.noiseLevel * noise[i];
    }
    else
        v.envNoise *= wt.noiseFall.power[n - released];
    if (!(s.glitch > 0.0f))
        return;
    for (int i = 0; i < n; ++i)
    {
        // Sample and hold: the accumulator starts at 1, so the first sample is taken. Where a hold is not
        // whole samples, a take falls on the sample nearest its time: the steps stay as sharp as at 48 kHz
        // and keep their length on average.
        wt.glitchAcc += s.glitchStep;
        const float edge = wt.glitchAcc + 0.5f * s.glitchStep;
        if (edge >= 1.0f)
        {
            wt.glitchAcc -= std::floor(edge);
            wt.glitchHold = raw[i];
        }
        else
            raw[i] = wt.glitchHold;
    }
}

/** One call of at most 32 samples, every pass. */
forcedinline void renderChunk(GenVoice& v, const WtSetup& s, float* out, int n)
{
    float raw[kMax];
    Readers r;
    readChunk(v, s, raw, r, n);
    shapeChunk(s, raw, r.sub, n);
    float level[kMax];
    int releaseFrom = n;
    const int fadeEnd = v.beginChunk(n, level, releaseFrom);
    finishChunk(v, s, raw, n, releaseFrom);
    v.emitChunk(out, raw, level, n, fadeEnd);
}

void renderPlain(GenVoice& v, const WtSetup& s, float* out, int n)
{
    renderChunk(v, s, out, n);
}

#if ORLUNE_WIDE_VECTORS
// The same for AVX2 and FMA.
__attribute__((target("avx2,fma"))) void renderWide(GenVoice& v, const WtSetup& s, float* out, int n)
{
    renderChunk(v, s, out, n);
}
#endif
} // namespace

void GenVoice::wavetableCoefs()
{
    // Kept while the controls and the note stay the same, as they do for most calls.
    if (wt.setupValid && wt.setupSerial == controlsSerial)
        return;
    wt.pitchCoef = coef(p[wavetable::PitchTime]);
    wt.positionCoef = coef(p[wavetable::MorphTime]);
    wt.ampFall.set(coef(p[wavetable::AmpDecay]));
    wt.noiseFall.set(coef(p[wavetable::NoiseDecay]));
    wt.clickFall.set(coef(0.004f));
    noiseFilter.setup(slot(p[wavetable::NoiseCutoff], 100.0f, 1.0e6f) * keyRatio(), 1.802f, sampleRate);
    if (sampleRate > 48000.0f)
    {
        // A fourth-order Butterworth low-pass on the noise (the table stops at 21.6 kHz already): the
        // noise a held value carries is the 48 kHz band's, not four times as much at 192 kHz.
        wt.glitchBand[0].setupPlain(24000.0f, 0.7654f, sampleRate);
        wt.glitchBand[1].setupPlain(24000.0f, 1.8478f, sampleRate);
    }
    wt.setupSerial = controlsSerial;
    wt.setupValid = true;
}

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
    wavetableCoefs();

    // Folding adds harmonics, so it lowers the level; the level follows the pitch envelope per call.
    const float rise = std::max(s.pitchDepth * envPitch, 0.0f);
    const double hzNow = rise > 0.0f ? (double)freq * std::exp2((double)rise / 12.0) : (double)freq;
    s.level = wavetable::mipLevel(hzNow, s.fold, sampleRate);
    // The glitch counts at 48 kHz, so it holds for the same time at any rate.
    const float g = 1.0f - s.glitch;
    s.glitchStep = 48000.0f / sampleRate * std::max(g * g * g, 0.003f);
    s.glitchBand = s.glitch > 0.0f && sampleRate > 48000.0f;

    s.spread = s.detune > 0.0f ? 0.006 * (double)s.detune : 0.0;
    s.foldTurns = (3.0 * (double)s.fold + 1.0) * 0.25;

    // Passes over the chunk, each a short loop whose samples do not wait on one another: the readers,
    // then the sines that shape what they read, then the envelopes, and the output.
    n = std::min(n, kMax);
#if ORLUNE_WIDE_VECTORS
    if (wideVectors)
        renderWide(*this, s, out, n);
    else
#endif
        renderPlain(*this, s, out, n);
    if (!active)
        return; // the choke fade ended the voice
    if (stage == 2 && envAmp + (s.noiseLevel > 0.0f ? envNoise : 0.0f) < 0.0001f)
        active = false;
}

} // namespace dk
