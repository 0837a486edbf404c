// The wavetable, modal and waveguide models' fast paths (polynomial sines, inlined readers, the
// mode bank in SIMD lanes, coefficients kept while their inputs stay) against reference renders
// made with the exact library functions and everything recomputed on every call: every instrument
// of the three models, at its own pitch and a KEY track's octaves, at 48 and 96 kHz.

#include "sound/PhysModel.h"
#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Headless.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Plays each listed instrument from two identically built voice rigs, one through the voice's own
// render and one through the plain per-sample loops in `exact`, and requires the energy of their
// difference to stay 90 dB below the reference's. The loops keep their state in the GenVoice they
// are given, except the modal resonators, which live in a caller-owned Mode array that must last
// the whole note. Both sides advance in blocks of 32 samples with the same controls, because some
// values are fixed per block. Wavetables have to be built before rendering, since the reference
// uses the table pointer without checking it.
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// The references: the models as they were written before the fast paths.
namespace exact
{
// NaN fails the comparison and comes out as lo, so a bad parameter cannot spread into the voice's
// state.
float slot(float value, float lo, float hi)
{
    return value > lo ? std::min(value, hi) : lo;
}

// Bends the read position only; the caller's phase accumulator is untouched, so the pitch stays
// put. With amount 1, phase 0.25 reads at 0.41.
double modulated(double phase, float amount)
{
    if (!(amount > 0.0f))
        return phase;
    const double p = phase + std::sin(kTwoPi * phase) * 0.16 * (double)amount;
    return p - std::floor(p);
}

float read(const kv::Wavetable& table, int level, int frame, double p)
{
    // Capping p keeps t below kCycle. At the last index c[i + 1] is entry kCycle, so a stored
    // cycle needs one entry beyond its length.
    const double t = std::min(p, 0.999999) * kv::Wavetable::kCycle;
    const int i = juce::jlimit(0, kv::Wavetable::kCycle - 1, (int)t);
    const float* c = table.cycle(frame, level);
    return c[i] + (c[i + 1] - c[i]) * (float)(t - i);
}

float readAt(const kv::Wavetable& table, int level, float position, double p)
{
    const float fp = juce::jlimit(0.0f, 1.0f, position) * (float)(kv::Wavetable::kFrames - 1);
    const int fi = (int)fp;
    const float ff = fp - (float)fi;
    float s = read(table, level, fi, p);
    // At position 1 fp is exactly the last frame and ff is 0, so no frame beyond it is read.
    if (ff > 0.0f)
        s += (read(table, level, std::min(fi, kv::Wavetable::kFrames - 2) + 1, p) - s) * ff;
    return s;
}

/** The wavetable model for a note whose table is built (no arrival fade). */
void renderWavetable(dk::GenVoice& v, float* out, int n)
{
    namespace w = dk::wavetable;
    const float* p = v.p;
    const auto* table = kv::WavetableBank::get(juce::jlimit(0, 127, dk::roundEven(p[w::Table])));
    const float position0 = slot(p[w::Position], -1.0e6f, 1.0e6f);
    const float depth = slot(p[w::MorphDepth], -1.0e6f, 1.0e6f);
    const float pitchDepth = slot(p[w::PitchDepth], -96.0f, 96.0f);
    const float sub = slot(p[w::SubLevel], 0.0f, 1.5f);
    const float noiseLevel = slot(p[w::NoiseLevel], 0.0f, 2.0f);
    const float fold = slot(p[w::Fold], 0.0f, 2.0f);
    const float detune = slot(p[w::Detune], 0.0f, 1.0f);
    const float glitch = slot(p[w::Glitch], 0.0f, 0.98f);
    const float pm = slot(p[w::PhaseMod], 0.0f, 1.5f);
    const float click = slot(p[w::ClickLevel], 0.0f, 1.0e6f);
    const float pitchCoef = v.coef(p[w::PitchTime]), positionCoef = v.coef(p[w::MorphTime]),
                ampCoef = v.coef(p[w::AmpDecay]), noiseCoef = v.coef(p[w::NoiseDecay]),
                clickCoef = v.coef(0.004f);
    v.noiseFilter.setup(slot(p[w::NoiseCutoff], 100.0f, 1.0e6f) * v.keyRatio(), 1.802f, v.sampleRate);
    // The table level is chosen once per block from the highest pitch in it: envPitch at the
    // block's start for an upward sweep that decays, or the plain note when the depth is negative,
    // as max() drops it to 0. Depth 12 at envelope 1 gives twice the frequency.
    const double hzNow = (double)v.freq * std::exp2((double)std::max(pitchDepth * v.envPitch, 0.0f) / 12.0);
    const int level = w::mipLevel(hzNow, fold, v.sampleRate);
    const float g = 1.0f - glitch;
    // Fraction of a hold that passes per sample. Glitch 0.5 gives 0.125, a hold of 8 samples at 48
    // kHz and 16 at 96 kHz; the 0.003 floor limits holds to about 333 samples at 48 kHz.
    const float glitchStep = 48000.0f / v.sampleRate * std::max(g * g * g, 0.003f);
    const bool glitchBand = glitch > 0.0f && v.sampleRate > 48000.0f;
    if (glitchBand)
    {
        // The two damping values make a fourth-order Butterworth low-pass at 24 kHz, so the hold
        // at higher rates does not catch noise that a 48 kHz render cannot contain.
        v.wt.glitchBand[0].setupPlain(24000.0f, 0.7654f, v.sampleRate);
        v.wt.glitchBand[1].setupPlain(24000.0f, 1.8478f, v.sampleRate);
    }
    const double invRate = 1.0 / (double)v.sampleRate;
    for (int i = 0; i < n; ++i)
    {
        // Returning here leaves the rest of the block unwritten and skips the check that ends the
        // note.
        if (!v.beginSample())
            return;
        double hz = v.freq;
        if (pitchDepth != 0.0f)
            hz *= std::exp2((double)(pitchDepth * v.envPitch) / 12.0);
        const double inc = hz * invRate;
        const double spread = detune > 0.0f ? 0.006 * (double)detune : 0.0;
        // Detune 1 puts the two oscillators 0.6 % either side of the note: 100 Hz becomes 99.4 and
        // 100.6 Hz. Without detune this one runs at the exact pitch.
        v.phase[0] += inc * (1.0 - spread);
        dk::wrapPhase(v.phase[0]);
        const float position = position0 + depth * v.wt.morphEnv;
        float x = readAt(*table, level, position, modulated(v.phase[0], pm));
        if (detune > 0.0f)
        {
            v.wt.phase2 += inc * (1.0 + spread);
            dk::wrapPhase(v.wt.phase2);
            x = (x + readAt(*table, level, position, modulated(v.wt.phase2, pm))) * 0.62f;
        }
        // The drive grows from a quarter turn of the sine at x = 1 to a full turn at fold 1. The
        // sub joins afterwards, so it is not folded.
        if (fold > 0.0f)
            x = (float)std::sin((double)x * (3.0 * (double)fold + 1.0) * juce::MathConstants<double>::halfPi);
        if (sub > 0.0f)
        {
            v.wt.subPhase += inc * 0.5;
            dk::wrapPhase(v.wt.subPhase);
            x += (float)std::sin(kTwoPi * v.wt.subPhase) * sub;
        }
        x *= v.envAmp;
        if (noiseLevel > 0.0f)
        {
            float hiss = v.noiseFilter.process(v.noiseSample()).hp;
            if (glitchBand)
                hiss = v.wt.glitchBand[1].process(v.wt.glitchBand[0].process(hiss).lp).lp;
            x += hiss * noiseLevel * v.envNoise;
        }
        x += click * v.envClick;
        if (glitch > 0.0f)
        {
            // A take lands on the sample nearest the moment the hold's clock reaches it.
            v.wt.glitchAcc += glitchStep;
            const float nearest = v.wt.glitchAcc + 0.5f * glitchStep;
            if (nearest >= 1.0f)
            {
                // Subtracting the whole part keeps the timing error, which may be negative, so
                // holds average the right length. With a step of 0.3 the takes fall on samples 3,
                // 7 and 10: holds of 3, 4 and 3 samples.
                v.wt.glitchAcc -= std::floor(nearest);
                v.wt.glitchHold = x;
            }
            else
                x = v.wt.glitchHold;
        }
        v.emit(out, i, x);
        v.envPitch *= pitchCoef;
        v.wt.morphEnv *= positionCoef;
        v.envClick *= clickCoef;
        // Pitch, morph and click decay from the first sample, whereas level and noise wait for
        // stage 2.
        if (v.stage == 2)
        {
            v.envAmp *= ampCoef;
            v.envNoise *= noiseCoef;
        }
    }
    // Noise counts towards the end of the note only when it is mixed in; otherwise its envelope
    // could keep a silent voice alive.
    if (v.stage == 2 && v.envAmp + (noiseLevel > 0.0f ? v.envNoise : 0.0f) < 0.0001f)
        v.active = false;
}

// Mode frequencies relative to the note, one row per modal kind; the last row serves kind 6. The
// fourth row starts at 0.5, so its lowest mode lies an octave below the note.
constexpr float kRatios[5][12] = {
    {1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.501f, 3.6f, 3.652f, 4.06f, 4.154f},
    {1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f, 31.87f, 39.81f, 48.63f, 58.33f, 68.92f},
    {1.0f, 1.47f, 1.98f, 2.23f, 2.67f, 3.14f, 3.38f, 3.93f, 4.29f, 4.71f, 5.23f, 5.87f},
    {0.5f, 1.0f, 1.2f, 1.5f, 2.0f, 2.5f, 2.67f, 3.0f, 4.0f, 5.33f, 6.67f, 8.0f},
    {1.0f, 1.31f, 1.72f, 2.09f, 2.7f, 3.2f, 3.9f, 4.4f, 5.1f, 5.9f, 6.6f, 7.3f},
};

// One two-pole resonator. The coefficients are rewritten on every call, while y1 and y2 carry the
// ringing from block to block.
struct Mode
{
    float y1 = 0.0f, y2 = 0.0f, b = 0.0f, a1 = 0.0f, a2 = 0.0f, g = 0.0f;
};

/** The modal path, its modes one after another. */
void modal(dk::GenVoice& v, Mode* modes, float* out, int n, int kind, const dk::phys::Coefs& c)
{
    namespace ph = dk::phys;
    const float* p = v.p;
    const bool shaker = kind == 6;
    const int row = shaker ? 4 : kind;
    const int count = shaker ? 6 : juce::jlimit(1, 12, dk::roundEven(p[ph::Modes]));
    const float m = juce::jlimit(0.0f, 1.0f, p[ph::Material]);
    const float h = juce::jlimit(0.0f, 1.5f, p[ph::Inharmonicity]);
    const float strike = juce::jlimit(0.02f, 0.5f, p[ph::Strike]);
    const float T = juce::jmax(0.01f, p[ph::Decay]);
    // The exponent of the mode number in each mode's gain. Tilt 0 gives -1.56, meeting the
    // negative branch, and leaves the second mode at 0.34; from 1.3 up it is 0 and the tilt leaves
    // all modes equal.
    const float e = p[ph::Tilt] < 0.0f ? -1.56f : -1.2f * (1.3f - juce::jmin(1.3f, p[ph::Tilt]));
    const double rate = (double)v.sampleRate;
    for (int k = 0; k < count; ++k)
    {
        auto& md = modes[k];
        const float r = kRatios[row][k];
        // The power stretches the upper ratios and leaves 1 alone: ratio 4 at h = 1 becomes
        // 4^1.25, about 5.66.
        const float rr = shaker ? 1.0f + (r - 1.0f) * (h + 0.4f) : std::pow(r, 1.0f + 0.25f * h);
        const double fk = (double)rr * (double)c.fNow;
        if (fk > 0.45 * rate)
        {
            // A mode too near the Nyquist limit is muted. With zero coefficients its history
            // empties within two samples, so it restarts from silence if the pitch falls again.
            md.b = md.a1 = md.a2 = md.g = 0.0f;
            continue;
        }
        // Material shortens the higher modes: at m = 1 a mode one whole ratio above the row's
        // first rings for T / 4. At m = 0 they all ring for T.
        const float ring =
            shaker ? 0.004f + 0.02f * (1.0f - m) : T / (1.0f + (rr - kRatios[row][0]) * 3.0f * m);
        // 6.9078 is ln 1000, so the mode falls by 60 dB in `ring` seconds.
        const double R = std::exp(-6.9078 / ((double)juce::jmax(0.002f, ring) * rate));
        const double w = kTwoPi * fk / rate;
        // With sin(w) as input gain, an impulse rings with the same starting amplitude at any
        // frequency.
        md.b = (float)std::sin(w);
        md.a1 = (float)(2.0 * R * std::cos(w));
        md.a2 = (float)(R * R);
        const float tilt = std::pow((float)(k + 1), e);
        // A strike on a mode's node, such as the second mode at strike 0.5, would silence it; the
        // added 0.15 keeps it sounding.
        const float place =
            std::abs(std::sin((float)(k + 1) * juce::MathConstants<float>::pi * strike)) + 0.15f;
        md.g = shaker ? tilt : tilt * place;
    }
    auto& s = v.phys;
    const float share = juce::jlimit(0.0f, 1.0f, p[ph::NoiseShare]);
    const float grainRate = 0.004f + 0.09f * juce::jlimit(0.0f, 1.5f, p[ph::Density]);
    const float shakerDecay = v.coef(juce::jmax(0.01f, p[ph::Decay]));
    const auto mallet = c.mallet;
    for (int i = 0; i < n; ++i)
    {
        if (!v.beginSample())
            return;
        float input = 0.0f;
        if (shaker)
        {
            // Grains are drawn on a 48 kHz clock so that their density does not follow the rate:
            // one draw every second sample at 96 kHz, and now and then two in a sample at 44.1
            // kHz. The second random draw happens only on a hit.
            for (s.grainClock += c.clockStep; s.grainClock >= 1.0f; s.grainClock -= 1.0f)
                if (grainRate * s.shakerEnv > dk::uniform(v.noise))
                    input += v.white() * s.shakerEnv * 0.9f;
            if (v.stage == 2)
                s.shakerEnv *= shakerDecay;
        }
        else
        {
            const float impulse = s.exciterLeft > 0 ? 3.0f * (1.0f - share) : 0.0f;
            // Noise is drawn on every sample, even after exciterLeft runs out, when only
            // exciterEnv fades the grit. Skipping draws would shift the random sequence away from
            // the voice's.
            const float grit =
                ph::exciterNoise(s.exciter, c.clockStep) * c.clockStep * share * s.exciterEnv * 0.5f;
            if (s.exciterLeft > 0)
                --s.exciterLeft;
            input = mallet.step(s.malletState, s.malletInput, impulse + grit);
            s.exciterEnv *= c.exciterDecay;
        }
        float sum = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            auto& md = modes[k];
            const float y = md.b * input + md.a1 * md.y1 - md.a2 * md.y2;
            md.y2 = md.y1;
            md.y1 = y;
            // The gain is applied outside the recursion, so changing it never disturbs the ringing
            // state.
            sum += y * md.g;
        }
        const float x = sum * (shaker ? 0.8f : 0.9f) + ph::wires(v, c);
        v.emit(out, i, x);
        v.follower = juce::jmax(v.follower * 0.9995f, std::abs(x));
        v.envPitch *= c.pitchDecay;
    }
}

/** The waveguide path. */
void waveguide(dk::GenVoice& v, float* out, int n, int kind, const dk::phys::Coefs& c)
{
    auto& s = v.phys;
    const bool tube = kind == 5;
    const float m = juce::jlimit(0.0f, 1.0f, v.p[dk::phys::Damping]);
    const double T = (double)juce::jmax(0.01f, v.p[dk::phys::Decay]);
    const double rate = (double)v.sampleRate;
    // The tube's feedback is inverted, so its wave repeats after two trips and the loop is half as
    // long: 240 samples for 100 Hz at 48 kHz, against 480 for the string.
    const double loop = rate / (double)c.fNow * (tube ? 0.5 : 1.0);
    // Loss per trip for a 60 dB fall in T seconds: a 480-sample loop at 48 kHz with T = 1 gives
    // about 0.933.
    const double gain = std::exp(-6.9078 * loop / (T * rate));
    dk::phys::setupLoop(s, m, loop / rate, (double)c.fNow, rate, v.delaySize);
    const float d = s.loopDamping;
    const int spacing = s.loopSpacing;
    const double delay = s.loopDelay;
    const float G = (float)(tube ? -gain : gain);
    const auto mallet = c.mallet;
    float* line = v.delayLine;
    const int size = v.delaySize;
    for (int i = 0; i < n; ++i)
    {
        if (!v.beginSample())
            return;
        float ex = 0.0f;
        if (s.exciterLeft > 0)
        {
            --s.exciterLeft;
            // Unlike in the modal path, noise is drawn only while the exciter lasts. The tube's
            // drive also follows exciterEnv; the string's does not.
            mallet.step(s.malletState, s.malletInput, dk::phys::exciterNoise(s.exciter, c.clockStep));
            ex = tube ? s.malletState * s.exciterEnv * 0.6f * 1.6f : s.malletState * 1.6f;
            s.exciterEnv *= c.exciterDecay;
        }
        float read;
        if (spacing == 1)
        {
            // Reads `delay` samples behind the write position, between two neighbours. Write index
            // 10, delay 20.25 and size 1000 give 989.75: entry 989, three quarters of the way to
            // 990.
            double pos = (double)s.writeIndex - delay;
            if (pos < 0.0)
                pos += size;
            const int i0 = juce::jlimit(0, size - 1, (int)pos);
            const float t = (float)(pos - i0);
            read = line[i0] + (line[(i0 + 1) % size] - line[i0]) * t;
        }
        else
        {
            // Interpolates towards an older sample `spacing` entries back, then corrects the
            // remaining delay with a first-order allpass, whose input and output memory must be
            // updated after the read.
            const int i0 = (s.writeIndex - s.loopWhole + size) % size;
            const float x = line[i0] + (line[(i0 - spacing + size) % size] - line[i0]) * s.loopFraction;
            read = s.allpassCoef * (x - s.allpassOut) + s.allpassIn;
            s.allpassIn = x;
            s.allpassOut = read;
        }
        // Each tap owns a damping state and sees every `spacing`-th sample, so at spacing 2 the
        // filter behaves as it would at half the rate.
        float& filtered = s.loopState[s.loopTap];
        filtered = filtered * d + read * (1.0f - d);
        const float o = filtered * G + ex;
        s.loopTap = (s.loopTap + 1) % spacing;
        line[s.writeIndex] = o;
        s.writeIndex = (s.writeIndex + 1) % size;
        // The wires are added to the output only; they neither circulate in the line nor reach the
        // follower that decides when the note ends.
        v.emit(out, i, o * 0.7f + 0.6f * dk::phys::wires(v, c));
        v.follower = juce::jmax(v.follower * 0.9995f, std::abs(o));
        v.envPitch *= c.pitchDecay;
    }
}

void renderPhys(dk::GenVoice& v, Mode* modes, float* out, int n)
{
    namespace ph = dk::phys;
    const float* p = v.p;
    ph::Coefs c;
    c.mallet = ph::malletFilter(p[ph::Hardness], v.sampleRate);
    // Pitch is fixed for the block from the envelope at its start, although envPitch decays per
    // sample. Both renders therefore need the same block size.
    c.fNow = v.freq * std::exp2(dk::bendOctaves(p[ph::PitchDepth] * v.envPitch));
    c.pitchDecay = v.coef(p[ph::PitchTime]);
    c.noiseLevel = juce::jlimit(0.0f, 2.0f, p[ph::NoiseLevel]);
    c.noiseDecay = v.coef(p[ph::NoiseDecay]);
    c.exciterDecay = v.coef(juce::jmax(p[ph::ExciterDecay], 0.002f));
    c.clockStep = 48000.0f / v.sampleRate;
    v.noiseFilter.setup(juce::jmax(p[ph::NoiseCutoff], 100.0f) * v.keyRatio(), 1.802f, v.sampleRate);
    const int kind = ph::kindOf(p);
    if (kind == 4 || kind == 5)
        waveguide(v, out, n, kind, c);
    else
        modal(v, modes, out, n, kind, c);
    // The follower starts low, so the exciter must be spent before quiet output may end the note.
    if (v.active && v.stage == 2 && v.phys.exciterLeft <= 0 && v.follower < 0.0002f)
        v.active = false;
}
} // namespace exact

/** A note rendered by the voice and by the reference, chunk by chunk, for up to `seconds`. */
struct Pair
{
    std::vector<float> fast, slow;
};

Pair renderBoth(int instrument, double rate, float hz, double seconds, const dk::Shaping& shaping = {},
                bool wide = true)
{
    const auto& inst = dk::instrument(instrument);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    testing_support::VoiceRig a(instrument, rate, held ? 0.3f : 0.0f, 7, 1.0f, shaping),
        b(instrument, rate, held ? 0.3f : 0.0f, 7, 1.0f, shaping);
    a.hz = b.hz = hz;
    // `wide` can only switch the vector path off, never force it on where the rig left it off.
    a.v.wideVectors = a.v.wideVectors && wide;
    // Declared outside the loop so the modes ring on across blocks, and zeroed afresh for each
    // note.
    exact::Mode modes[12];
    Pair out;
    const int n = (int)(seconds * rate);
    out.fast.assign((size_t)n, 0.0f);
    out.slow.assign((size_t)n, 0.0f);
    // Stops both as soon as either voice ends; the rest of each buffer stays zero, as does a
    // remainder shorter than 32 samples.
    for (int s = 0; s + 32 <= n && a.v.active && b.v.active; s += 32)
    {
        a.v.setControls(a.ctrl, a.hz, a.gate, 120.0);
        a.v.render(out.fast.data() + s, 32);
        b.v.setControls(b.ctrl, b.hz, b.gate, 120.0);
        if (inst.model == dk::models::Wt)
            exact::renderWavetable(b.v, out.slow.data() + s, 32);
        else
            exact::renderPhys(b.v, modes, out.slow.data() + s, 32);
    }
    return out;
}
} // namespace

TEST(PhysFastPath, EveryInstrumentRendersAsTheExactFormulasDo)
{
    const kv::WavetableBank::Handle bank;
    for (int i = 24; i <= 29; ++i)
        kv::WavetableBank::request(dk::wavetable::tableOf(dk::instrument(i)));
    for (int i = 24; i <= 29; ++i)
        ASSERT_TRUE(testing_support::waitForTable(dk::wavetable::tableOf(dk::instrument(i))));

    // At the catalogue's controls, and with every macro at one end and the decay scaled, as a track may.
    const auto low = testing_support::macrosAtEnd(0.0f, 0.25f),
               high = testing_support::macrosAtEnd(1.0f, 4.0f);
    struct Case
    {
        double rate;
        float octave;
        dk::Shaping shaping;
    };
    const Case cases[] = {{48000.0, 0.5f, {}},  {48000.0, 1.0f, {}},  {48000.0, 4.0f, {}},
                          {96000.0, 0.5f, {}},  {96000.0, 1.0f, {}},  {96000.0, 4.0f, {}},
                          {48000.0, 1.0f, low}, {96000.0, 2.0f, high}};
    for (int i : {24, 25, 26, 27, 28, 29, 38, 39, 40, 41, 42, 43, 44, 45})
        for (const auto& c : cases)
        {
            const auto& inst = dk::instrument(i);
            const double rate = c.rate;
            SCOPED_TRACE(testing::Message() << inst.name << " at " << c.octave * inst.baseHz << " Hz, "
                                            << rate << ", macros at " << c.shaping.macro[0]);
            // The wavetable stages in the plain x86-64 build too, where the processor has AVX2 as well.
            for (const bool wide : {true, false})
            {
                if (!wide && inst.model != dk::models::Wt)
                    continue;
                SCOPED_TRACE(wide ? "wide" : "plain");
                const auto r = renderBoth(i, rate, c.octave * inst.baseHz, 1.0, c.shaping, wide);
                double diff = 0.0, ref = 0.0;
                for (size_t k = 0; k < r.fast.size(); ++k)
                {
                    diff += ((double)r.fast[k] - r.slow[k]) * ((double)r.fast[k] - r.slow[k]);
                    ref += (double)r.slow[k] * r.slow[k];
                }
                // A silent reference would make the ratio below meaningless.
                ASSERT_GT(ref, 0.0);
                // -90 dB is a billionth of the reference's energy. The 1e-30 keeps the logarithm
                // finite when the two renders are identical.
                EXPECT_LT(10.0 * std::log10(diff / ref + 1e-30), -90.0);
            }
        }
}
