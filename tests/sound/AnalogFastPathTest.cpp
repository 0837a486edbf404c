// The analog model's fast path (phase-increment oscillators, polynomial sines and exponentials,
// coefficients kept while their inputs stay) against a reference render made with the exact library
// functions, recomputing everything on every call: every analog instrument, held and moving.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace slot = dk::analog;
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// The reference: the analog model written with std::sin, std::exp2 and per-call setup.
namespace exact
{
// Semitones above the root for each chord number, with -1 marking an unused place. oscRatios
// decides how many entries to read from the row number, so a new row must keep two notes in row 1,
// three in rows 2 to 4 and four from row 5.
constexpr int chordTab[8][4] = {{0, -1, -1, -1}, {0, 7, -1, -1}, {0, 3, 7, -1}, {0, 4, 7, -1},
                                {0, 5, 7, -1},   {0, 3, 7, 10},  {0, 4, 7, 11}, {0, 3, 10, 14}};
constexpr double kMetalRatios[6] = {1.0, 1.483, 1.8, 2.546, 2.63, 3.897};

// Correction that rounds off a step at the phase wrap. It climbs from 0 to 1 over the last w of
// the cycle, jumps to -1 at the wrap and returns to 0 at t = w. Subtracted from a saw, it brings
// both sides of the drop to 0. Callers cap w at 0.45 so the two windows never overlap.
float blep(double t, double w)
{
    if (t < w)
    {
        const double x = t / w;
        return (float)(2.0 * x - x * x - 1.0);
    }
    if (t > 1.0 - w)
    {
        const double x = (t - 1.0) / w;
        return (float)(x * x + 2.0 * x + 1.0);
    }
    return 0.0f;
}

float wave(int shape, double t, double w, double width)
{
    switch (shape)
    {
        case 0:
            return std::sin((float)(kTwoPi * t));
        case 1:
            // The triangle has no jump in value, only corners, so it takes no blep.
            return (float)(t < 0.25 ? 4.0 * t : (t < 0.75 ? 2.0 - 4.0 * t : 4.0 * t - 4.0));
        case 2:
            return (float)(2.0 * t - 1.0) - blep(t, w);
        default:
        {
            // t2 is the phase measured from the falling edge: it wraps to 0 where t reaches width,
            // so the same blep serves both edges, added for the rise and subtracted for the fall.
            // The last term removes the pulse's mean: at width 0.25 the levels become 1.5 and
            // -0.5, which average to 0.
            double t2 = t + 1.0 - width;
            if (t2 >= 1.0)
                t2 -= 1.0;
            return blep(t, w) + (t < width ? 1.0f : -1.0f) - blep(t2, w) + (float)(1.0 - 2.0 * width);
        }
    }
}

// Moves a phase and folds it into one cycle, also when frequency modulation makes inc negative.
// Only a forward wrap returns true: 0.1 with inc -0.3 lands on 0.8 and returns false, so running
// backwards never triggers hard sync.
bool advance(double& phase, double inc)
{
    phase += inc;
    if (phase < 0.0 || phase >= 1.0)
    {
        const bool up = phase >= 1.0;
        phase -= std::floor(phase);
        return up;
    }
    return false;
}

int shapeOf(float slot)
{
    return juce::jlimit(0, 3, dk::roundEven(slot));
}

// Writes one to four frequency ratios for oscillator 1 and returns how many. Below chord 1 the
// result is a single voice or a detuned unison of three; otherwise each chord note is detuned
// alternately down and up. Detune 0.4 with chord 6 gives 0.9976, 1.0024 x 2^(4/12), 0.9976 x
// 2^(7/12) and 1.0024 x 2^(11/12).
int oscRatios(float detuneSlot, float chordSlot, double* ratios)
{
    const double d = juce::jlimit(0.0f, 1.0f, detuneSlot);
    const int c = dk::roundEven(chordSlot);
    if (c < 1)
    {
        ratios[0] = 1.0;
        if (d <= 0.01)
            return 1;
        ratios[1] = 1.0 + 0.018 * d;
        ratios[2] = 1.0 - 0.017 * d;
        return 3;
    }
    // Chord numbers past the table use its last row instead of reading outside it.
    const int row = juce::jmin(c, 7);
    const auto& t = chordTab[row];
    const auto semis = [](int s) { return std::exp2((double)s / 12.0); };
    ratios[0] = (1.0 - 0.006 * d) * semis(t[0]);
    ratios[1] = (1.0 + 0.006 * d) * semis(t[1]);
    int n = 2;
    if (c != 1)
        ratios[n++] = (1.0 - 0.006 * d) * semis(t[2]);
    if (row >= 5)
        ratios[n++] = (1.0 + 0.006 * d) * semis(t[3]);
    return n;
}

/** One render call of the analog model; returns the largest magnitude it added. */
float render(dk::GenVoice& v, float* out, int n)
{
    using dk::sat;
    const float* p = v.p;
    // Drift detunes the note by up to a few cents, 4 per unit of v.drift; the Va model stays
    // exactly on pitch.
    const double d = v.model == dk::models::Va ? 1.0 : std::exp2((double)v.drift * 4.0 / 1200.0);
    const double f0 = (double)v.freq * d;
    double oscRatio[4];
    const int voices = oscRatios(p[slot::Detune], p[slot::Chord], oscRatio);
    // Keeps the level of stacked voices about even: four voices are each scaled by 0.5.
    const float voiceNorm = 1.0f / std::sqrt((float)voices);
    const int wave1 = shapeOf(p[slot::Osc1Wave]), wave2 = shapeOf(p[slot::Osc2Wave]),
              ratioWave = shapeOf(p[slot::RatioWave]);
    const int noiseMode = juce::jlimit(0, 2, dk::roundEven(p[slot::NoiseMode]));
    const float osc1Level = juce::jmax(p[slot::Osc1Level], 0.0f),
                osc2Level = juce::jmax(p[slot::Osc2Level], 0.0f);
    const double r2 = std::exp2((double)p[slot::Osc2Interval] / 12.0);
    const double width = juce::jlimit(0.05f, 0.95f, p[slot::PulseWidth]);
    const bool sync = p[slot::HardSync] > 0.5f;
    const float osc2Fm = juce::jmax(p[slot::Osc2FmDepth], 0.0f);
    const float metalLevel = juce::jlimit(0.0f, 1.5f, p[slot::MetalLevel]);
    const float noiseLevel = juce::jlimit(0.0f, 2.0f, p[slot::NoiseLevel]);
    const float resonance = juce::jlimit(0.0f, 0.95f, p[slot::NoiseResonance]);
    const float ratioLevel = juce::jlimit(0.0f, 1.5f, p[slot::RatioLevel]);
    const double ratio = juce::jlimit(0.1f, 16.0f, p[slot::RatioMultiple]);
    const float ratioFm = juce::jmax(p[slot::RatioFmDepth], 0.0f);
    const float pitchDepth = p[slot::PitchDepth];
    const float click = juce::jmax(p[slot::ClickLevel], 0.0f);
    const float drive = juce::jlimit(0.0f, 2.0f, p[slot::Drive]);
    // Oscillator 2 must run even when its own level is 0 if it modulates oscillator 1 or is synced
    // to it.
    const bool osc2On = p[slot::Osc2FmDepth] > 0.0f || osc2Level > 0.0f || sync;
    const bool ratioOn = p[slot::RatioFmDepth] > 0.0f || ratioLevel > 0.0f;
    const bool pitchOnNoise = p[slot::PitchOnNoise] > 0.5f;
    // The pitch envelope goes either to the oscillators or to the noise cutoff, never to both.
    const bool pitchOnOsc = pitchDepth != 0.0f && !pitchOnNoise;
    const float pitchCoef = v.coef(p[slot::PitchTime]), modCoef = v.coef(2.5f * p[slot::PitchTime] + 0.01f),
                ampCoef = v.coef(p[slot::AmpDecay]);
    const float noiseCoef = v.coef(p[slot::NoiseDecay]),
                burstCoef = v.coef(juce::jmax(1.2f * p[slot::BurstSpacing], 0.004f));
    const float clickCoef = v.coef(0.004f);
    const float kr = v.keyRatio();
    if (noiseLevel > 0.0f)
    {
        // The cutoff takes the envelope's value at the start of the call, so a noise sweep moves
        // once per chunk while the oscillators' pitch moves on every sample. The compared renders
        // must therefore be called with the same chunk lengths.
        float noiseCut = juce::jmax(p[slot::NoiseCutoff], 40.0f) * kr;
        if (pitchOnNoise)
            noiseCut *= std::exp2(v.envPitch * pitchDepth / 12.0f);
        v.noiseFilter.setup(noiseCut, 2.0f - 1.98f * resonance, v.sampleRate);
    }
    if (metalLevel > 0.0f)
        v.analog.metalFilter.setup(juce::jmax(p[slot::MetalCutoff], 200.0f) * kr, 1.604f, v.sampleRate);
    const float colourCut = kr * p[slot::ColourCutoff];
    const bool colourOn = colourCut > 30.0f;
    if (colourOn)
        v.analog.colourFilter.setup(colourCut, 2.0f, v.sampleRate);
    // Dividing by sat(gain) makes an input of 1 come out at 1 whatever the drive; drive 0.7 gives
    // a gain of 5.2.
    const float gain = 6.0f * drive + 1.0f, gainNorm = 1.0f / sat(gain);
    const bool toneOn = osc1Level + osc2Level + ratioLevel > 0.0f;
    const double invRate = 1.0 / (double)v.sampleRate;
    // Makes the blep window the same length in time at every rate: an increment of 0.01 gives w =
    // 0.01 at 48 kHz, one sample, and w = 0.02 at 96 kHz, two samples.
    const double blepScale = (double)v.sampleRate / 48000.0; // steps of 1/48000 s
    // Above 56 kHz noise that meets a clip is low-passed at 30 kHz (fourth-order Butterworth).
    auto& noiseBand = v.analog.noiseBand;
    noiseBand[0].setupPlain(30000.0f, 1.848f, v.sampleRate);
    noiseBand[1].setupPlain(30000.0f, 0.765f, v.sampleRate);

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (!v.beginSample())
            return peak;
        double h = f0;
        if (pitchOnOsc)
            h *= (double)std::exp2(v.envPitch * pitchDepth / 12.0f);
        float r = 0.0f;
        if (ratioOn)
        {
            const double inc = ratio * h * invRate;
            v.phase[5] += inc;
            if (dk::wrapPhase(v.phase[5]))
            {
                // The held noise runs one value ahead, because the correction before a wrap
                // already needs the size of the coming step. The three moves must stay in this
                // order or a value is lost.
                v.analog.heldBefore = v.held;
                v.held = v.analog.heldNext;
                v.analog.heldNext = v.white();
            }
            const float a = (float)(kTwoPi * v.phase[5]);
            const double w = juce::jmin(inc * blepScale, 0.45);
            // Just after a wrap the step is the one already taken, otherwise the one ahead. With
            // half the step times blep, both sides meet in the middle: going from 0.2 to 0.6, each
            // side reaches 0.4 at the wrap.
            const float jump = v.phase[5] < w ? v.held - v.analog.heldBefore : v.analog.heldNext - v.held;
            r = ratioWave == 0   ? std::sin(a)
                : ratioWave == 1 ? std::sin(a + 2.5f * std::sin(a))
                : ratioWave == 2 ? sat(4.0f * std::sin(a))
                                 : v.held + 0.5f * jump * blep(v.phase[5], w);
        }
        if (osc2On)
        {
            const double i2 = r2 * h * invRate * (1.0 + (double)(v.envMod * ratioFm * r * 0.5f));
            advance(v.phase[4], i2);
            // Modulation can turn the increment negative, so the window width uses its magnitude.
            v.analog.osc2Out = wave(wave2, v.phase[4], juce::jmin(std::abs(i2) * blepScale, 0.45), width);
        }
        const float o2 = v.analog.osc2Out;
        float tone = 0.0f;
        if (toneOn)
        {
            const double m = (double)((osc2Fm * o2 + ratioFm * r) * v.envMod) + 1.0;
            float sum = 0.0f;
            if (osc1Level > 0.0f)
                for (int j = 0; j < voices; ++j)
                {
                    const double inc = oscRatio[j] * h * invRate * m;
                    // advance must come first in this condition, since the later tests would
                    // otherwise stop voices 1 to 3 from moving. On sync, oscillator 2 restarts at
                    // the distance oscillator 1 has already run past its wrap, scaled by their
                    // ratio: 0.02 at ratio 1.5 gives 0.03. Its output for this sample is already
                    // computed, so the reset is heard from the next one.
                    if (advance(v.phase[j], inc) && j == 0 && sync)
                        v.phase[4] = v.phase[0] * r2;
                    sum += wave(wave1, v.phase[j], juce::jmin(std::abs(inc) * blepScale, 0.45), width);
                }
            tone = (sum * voiceNorm * osc1Level + o2 * osc2Level + r * ratioLevel) * v.envAmp;
        }
        float x = click * v.envClick + tone;
        if (metalLevel > 0.0f)
        {
            float sq = 0.0f;
            for (int k = 0; k < 6; ++k)
            {
                // The metal bank follows v.freq directly, so neither drift nor the pitch envelope
                // moves it. At 400 Hz its first two squares run at 200 and 296.6 Hz.
                const double inc = (double)v.freq * 0.5 * kMetalRatios[k] * invRate;
                v.randomPhase[k] += inc;
                if (v.randomPhase[k] >= 1.0)
                    v.randomPhase[k] -= 1.0;
                sq += wave(3, v.randomPhase[k], juce::jmin(inc * blepScale, 0.45), 0.5);
            }
            x += v.analog.metalFilter.process(sq / 6.0f).hp * metalLevel * v.envNoise * 1.6f;
        }
        if (noiseLevel > 0.0f)
        {
            float white = v.noiseSample();
            if (v.sampleRate > 56000.0f && (drive > 0.0f || v.model != dk::models::Va))
                white = noiseBand[1].process(noiseBand[0].process(white).lp).lp;
            const auto f = v.noiseFilter.process(white);
            const float filtered =
                noiseMode == 0 ? f.lp : (noiseMode == 1 ? f.bp * (1.0f + 2.0f * resonance) : f.hp);
            x += filtered * noiseLevel * v.envNoise;
        }
        // Drive replaces the plain soft clip rather than adding to it; a Va voice without drive is
        // left unclipped.
        if (drive > 0.0f)
            x = sat(x * gain) * gainNorm;
        else if (v.model != dk::models::Va)
            x = sat(x);
        if (colourOn)
            x = v.analog.colourFilter.process(x).hp;
        v.emit(out, i, x);
        // The caller passes zeroed buffers, so out[i] read back here holds this voice's sample
        // alone.
        peak = std::max(peak, std::abs(out[i]));

        // Envelopes step after the sample that used them, so the first sample hears them at their
        // starting value.
        v.envPitch *= pitchCoef;
        v.envMod *= modCoef;
        v.envClick *= clickCoef;
        if (v.stage == 2)
            v.envAmp *= ampCoef;
        // While bursts remain, the noise envelope falls at the burst rate and jumps back to 1 each
        // time the timer runs out. The reload drops any fraction: a spacing of 0.011 s is 528
        // samples at 48 kHz, but 485.1 at 44.1 kHz, which takes 486 steps. After the last restart
        // the normal noise decay takes over in stage 2.
        if (v.analog.burstsLeft > 0)
        {
            v.envNoise *= burstCoef;
            v.analog.burstTimer -= 1.0f;
            if (v.analog.burstTimer <= 0.0f)
            {
                v.envNoise = 1.0f;
                --v.analog.burstsLeft;
                v.analog.burstTimer = v.sampleRate * juce::jmax(p[slot::BurstSpacing], 0.001f);
            }
        }
        else if (v.stage == 2)
            v.envNoise *= noiseCoef;
    }
    // Tested once per call, so a voice can only end here on a chunk boundary, and not while bursts
    // are still due. Sources that are switched off are left out, as their envelopes would
    // otherwise keep a silent voice alive.
    if (v.stage == 2 && v.analog.burstsLeft == 0)
    {
        const float left = (toneOn ? v.envAmp : 0.0f) + (noiseLevel + metalLevel > 0.0f ? v.envNoise : 0.0f) +
                           click * v.envClick;
        if (left < 0.0001f)
            v.active = false;
    }
    return peak;
}
} // namespace exact

/** Slots set on top of an instrument's own, so paths its catalogue entry leaves unused are compared too. */
enum class Edit
{
    none,
    hardSync, // osc1 resets osc2 on every wrap
    chord     // a four-voice chord, detuned
};

// One setting under which the whole set of analog instruments is compared.
struct Case
{
    double rate;
    bool moving; // controls and pitch change on every chunk, so kept coefficients must follow
    Edit edit = Edit::none;
    dk::Shaping shaping{}; // the instrument's macros and decay as a track sets them
};

/** The controls of chunk c: the instrument's own, or nudged a little more on every chunk. */
void controlsAt(const testing_support::VoiceRig& rig, int c, const Case& k, float* ctrl, float& hz)
{
    // Each chunk starts again from the rig's own controls, so the changes below depend on c alone
    // and do not build up.
    std::copy(rig.ctrl, rig.ctrl + dk::kParams, ctrl);
    hz = rig.hz;
    if (k.edit == Edit::hardSync)
        ctrl[slot::HardSync] = 1.0f;
    if (k.edit == Edit::chord)
    {
        ctrl[slot::Detune] = 0.4f;
        ctrl[slot::Chord] = 6.0f;
    }
    if (!k.moving)
        return;
    // On different chunks, so a setup kept across a change of either shows.
    const float s = 1.0f + 0.01f * (float)((c / 3) % 20);
    // The factor holds for three chunks: 1.00 for chunks 0 to 2, 1.01 for 3 to 5, up to 1.19 for
    // 57 to 59, then back to 1.00. Being a factor, it leaves a slot at 0 where it is, so a stage
    // that is off stays off.
    for (const int moved : {slot::MetalCutoff, slot::NoiseCutoff, slot::RatioMultiple, slot::PitchDepth,
                            slot::PitchTime, slot::AmpDecay, slot::NoiseDecay, slot::ColourCutoff})
        ctrl[moved] *= s;
    // Pitch moves every fifth chunk, up to 1.09 times.
    hz *= 1.0f + 0.01f * (float)((c / 5) % 10);
}

/** Renders the instrument through the voice (fast) and the reference (exact); energy of the difference
    relative to the reference's, in dB. */
double differenceDb(int index, const Case& k, int samples, bool wide)
{
    const auto& inst = dk::instrument(index);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    testing_support::VoiceRig fast(index, k.rate, held ? 0.5f : 0.0f, 7, 1.0f, k.shaping);
    fast.v.wideVectors = wide;
    // Built with the same arguments as the fast rig, serial included, so that both voices start
    // alike and differ only in how they are rendered.
    testing_support::VoiceRig ref(index, k.rate, held ? 0.5f : 0.0f, 7, 1.0f, k.shaping);
    std::vector<float> a((size_t)samples, 0.0f), b((size_t)samples, 0.0f);
    float ctrl[dk::kParams];
    float hz = 0.0f;
    for (int c = 0; c * 32 < samples; ++c)
    {
        controlsAt(fast, c, k, ctrl, hz);
        // The last chunk may be short: 66150 samples make 2067 full chunks and one of 6.
        const int n = std::min(32, samples - c * 32);
        // Each voice stops on its own. If one ends early its buffer stays at zero from there, and
        // whatever the other still plays counts as difference.
        if (fast.v.active)
        {
            fast.v.setControls(ctrl, hz, fast.gate, 120.0);
            fast.v.render(a.data() + c * 32, n);
        }
        if (ref.v.active)
        {
            ref.v.setControls(ctrl, hz, ref.gate, 120.0);
            // As the voice does: a note does not end on a chunk anyone could still hear.
            if (exact::render(ref.v, b.data() + c * 32, n) >= dk::GenVoice::kEndStep)
                ref.v.active = true;
        }
    }
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        diff += ((double)a[i] - (double)b[i]) * ((double)a[i] - (double)b[i]);
        energy += (double)b[i] * (double)b[i];
    }
    // The tiny offset keeps the logarithm finite; identical renders give -300 dB.
    return energy > 0.0 ? 10.0 * std::log10(diff / energy + 1.0e-30) : -300.0;
}
} // namespace

TEST(AnalogFastPath, EveryAnalogInstrumentMatchesTheExactRender)
{
    const Case cases[] = {{48000.0, false},
                          {48000.0, true},
                          {44100.0, true},
                          {96000.0, false},
                          {48000.0, true, Edit::hardSync},
                          {44100.0, false, Edit::chord},
                          {48000.0, false, Edit::none, testing_support::macrosAtEnd(0.0f, 0.25f)},
                          {44100.0, true, Edit::none, testing_support::macrosAtEnd(1.0f, 4.0f)}};
    // The plain build of the stages, and the AVX2 one where this processor has it.
    dk::GenVoice probe;
    // wideVectors is read from a prepared voice. Where it is false, the loop below runs the plain
    // build twice.
    probe.prepare(48000.0);
    for (const bool wide : {false, probe.wideVectors})
        for (const auto& k : cases)
            for (int index = 0; index < 24; ++index)
            {
                SCOPED_TRACE(testing::Message() << dk::instrument(index).name << " at " << k.rate
                                                << (k.moving ? " with moving controls" : "")
                                                << (k.edit == Edit::hardSync ? " with hard sync" : "")
                                                << (k.edit == Edit::chord ? " as a chord" : "")
                                                << " macros at " << k.shaping.macro[0] << ", decay x"
                                                << k.shaping.decay << (wide ? ", AVX2" : ", plain"));
                // -90 dB means the difference holds less than a billionth of the reference's
                // energy over 1.5 seconds.
                EXPECT_LT(differenceDb(index, k, (int)(1.5 * k.rate), wide), -90.0);
            }
}
