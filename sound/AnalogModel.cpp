// The analog drum and synth model shared by the analog, analog-FM and
// virtual-analog instruments: detuned or chord-stacked main oscillators, a
// second oscillator for FM and hard sync, a ratio oscillator, a click, a bank
// of six square waves (the metal bank), filtered noise with clap bursts, drive
// and a colour high-pass. The parameter slots switch the parts on and set them.

#include "sound/AnalogWaves.h"
#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

namespace dk
{

namespace
{

// Semitone offsets of the chord stacks; -1 marks an unused entry.
constexpr int chordTab[8][4] = {{0, -1, -1, -1}, {0, 7, -1, -1}, {0, 3, 7, -1}, {0, 4, 7, -1},
                                {0, 5, 7, -1},   {0, 3, 7, 10},  {0, 4, 7, 11}, {0, 3, 10, 14}};

// Frequencies of the metal bank's square waves relative to half the note.
constexpr double kMetalRatios[6] = {1.0, 1.483, 1.8, 2.546, 2.63, 3.897};

/** Advances a phase by inc and wraps it into [0, 1); true when it wrapped upwards. */
forcedinline bool advance(double& phase, double inc)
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

inline int shapeOf(float slot)
{
    return juce::jlimit(0, 3, roundEven(slot));
}

/** Frequency ratios of the main oscillator voices; returns how many there are. */
int oscRatios(float detuneSlot, float chordSlot, double* ratios)
{
    const double d = juce::jlimit(0.0f, 1.0f, detuneSlot);
    const int c = roundEven(chordSlot);
    if (c < 1)
    {
        ratios[0] = 1.0;
        if (d <= 0.01)
            return 1;
        ratios[1] = 1.0 + 0.018 * d;
        ratios[2] = 1.0 - 0.017 * d;
        return 3;
    }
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

/** The levels, switches and shapes the slots give. */
void readSlots(const float* p, AnalogSetup& s)
{
    s.voices = oscRatios(p[analog::Detune], p[analog::Chord], s.oscRatio);
    s.voiceNorm = 1.0f / std::sqrt((float)s.voices);
    s.wave1 = shapeOf(p[analog::Osc1Wave]);
    s.wave2 = shapeOf(p[analog::Osc2Wave]);
    s.ratioWave = shapeOf(p[analog::RatioWave]);
    s.noiseMode = juce::jlimit(0, 2, roundEven(p[analog::NoiseMode]));
    s.osc1Level = juce::jmax(p[analog::Osc1Level], 0.0f);
    s.osc2Level = juce::jmax(p[analog::Osc2Level], 0.0f);
    s.r2 = std::exp2((double)p[analog::Osc2Interval] / 12.0);
    s.width = juce::jlimit(0.05f, 0.95f, p[analog::PulseWidth]);
    s.sync = p[analog::HardSync] > 0.5f;
    s.osc2Fm = juce::jmax(p[analog::Osc2FmDepth], 0.0f);
    s.metalLevel = juce::jlimit(0.0f, 1.5f, p[analog::MetalLevel]);
    s.noiseLevel = juce::jlimit(0.0f, 2.0f, p[analog::NoiseLevel]);
    s.resonance = juce::jlimit(0.0f, 0.95f, p[analog::NoiseResonance]);
    s.ratioLevel = juce::jlimit(0.0f, 1.5f, p[analog::RatioLevel]);
    s.ratio = juce::jlimit(0.1f, 16.0f, p[analog::RatioMultiple]);
    s.ratioFm = juce::jmax(p[analog::RatioFmDepth], 0.0f);
    s.pitchDepth = p[analog::PitchDepth];
    s.click = juce::jmax(p[analog::ClickLevel], 0.0f);
    s.drive = juce::jlimit(0.0f, 2.0f, p[analog::Drive]);
    s.osc2On = p[analog::Osc2FmDepth] > 0.0f || s.osc2Level > 0.0f || s.sync;
    s.ratioOn = p[analog::RatioFmDepth] > 0.0f || s.ratioLevel > 0.0f;
    s.toneOn = s.osc1Level + s.osc2Level + s.ratioLevel > 0.0f;
    s.pitchOnNoise = p[analog::PitchOnNoise] > 0.5f;
    s.pitchOnOsc = s.pitchDepth != 0.0f && !s.pitchOnNoise;
    s.steady = !s.pitchOnOsc && s.osc2Fm <= 0.0f && s.ratioFm <= 0.0f;
    s.gain = 6.0f * s.drive + 1.0f;
    s.gainNorm = 1.0f / sat(s.gain);
    // The band-pass is lifted with its resonance, so a resonant clap keeps its level.
    s.noiseGain = (s.noiseMode == 1 ? 1.0f + 2.0f * s.resonance : 1.0f) * s.noiseLevel;
    s.metalGain = s.metalLevel * 1.6f / 6.0f; // the six squares' mean
}
} // namespace

void GenVoice::startAnalog()
{
    analog.burstsLeft = juce::jlimit(1, 8, roundEven(p[analog::Bursts])) - 1;
    analog.burstTimer = sampleRate * juce::jmax(p[analog::BurstSpacing], 0.001f);
    analog.heldBefore = held;
    analog.heldNext = shapeOf(p[analog::RatioWave]) == 3 ? white() : held;
}

// The setup, with the filter coefficients, is remade only when the controls change; filters that are not
// heard keep their old coefficients. The noise filter follows the pitch envelope when it is routed there.
const AnalogSetup& GenVoice::analogSetup()
{
    auto& s = analog.setup;
    if (!analog.setupValid || analog.setupSerial != controlsSerial)
    {
        analog.setupValid = true;
        analog.setupSerial = controlsSerial;
        readSlots(p, s);
        // Random pitch drift of up to 4 cents, except on the virtual-analog instruments.
        const double d = model == models::Va ? 1.0 : std::exp2((double)drift * 4.0 / 1200.0);
        s.f0 = (double)freq * d;
        s.invRate = 1.0 / (double)sampleRate;
        // The band-limiting step of pulses and saws lasts 1/48000 s at every rate rather than one sample,
        // so it dulls their top octave by the same amount at every rate (a one-sample step took 5 dB off
        // 20 kHz at 48 kHz but 0.3 dB at 192).
        s.blepScale = (double)sampleRate / 48000.0;
        for (int k = 0; k < 6; ++k)
        {
            s.metalInc[k] = (double)freq * 0.5 * kMetalRatios[k] * s.invRate;
            s.metalWidth[k] = juce::jmin(s.metalInc[k] * s.blepScale, 0.45);
        }
        s.pitchFall.set(coef(p[analog::PitchTime]));
        s.modFall.set(coef(2.5f * p[analog::PitchTime] + 0.01f));
        s.ampFall.set(coef(p[analog::AmpDecay]));
        s.noiseFall.set(coef(p[analog::NoiseDecay]));
        s.clickFall.set(coef(0.004f));
        s.burstCoef = coef(juce::jmax(1.2f * p[analog::BurstSpacing], 0.004f));
        s.burstSamples = sampleRate * juce::jmax(p[analog::BurstSpacing], 0.001f);
        s.clip = model != models::Va;

        // Above 56 kHz noise that meets a soft clip is white only up to about 30 kHz (a fourth-order
        // Butterworth low-pass), as it is up to 24 kHz at 48: the clip would otherwise squeeze the noise of
        // the higher rates harder, their share above the band being two to four times as strong (a
        // high-passed snare lost 1 dB of band level at 192 kHz, a band-passed one 4 dB, its filter rising
        // again above the zero it keeps at 24 kHz). Without a clip what lies there is never heard.
        s.noiseBandOn = sampleRate > 56000.0f && (s.clip || s.drive > 0.0f);
        if (s.noiseBandOn && s.noiseLevel > 0.0f)
        {
            analog.noiseBand[0].setupPlain(30000.0f, 1.848f, sampleRate);
            analog.noiseBand[1].setupPlain(30000.0f, 0.765f, sampleRate);
        }

        const float kr = keyRatio();
        s.noiseCut = juce::jmax(p[analog::NoiseCutoff], 40.0f) * kr;
        s.noiseDamping = 2.0f - 1.98f * s.resonance;
        if (s.noiseLevel > 0.0f && !s.pitchOnNoise)
            noiseFilter.setup(s.noiseCut, s.noiseDamping, sampleRate);
        if (s.metalLevel > 0.0f)
            analog.metalFilter.setup(juce::jmax(p[analog::MetalCutoff], 200.0f) * kr, 1.604f, sampleRate);
        const float colourCut = kr * p[analog::ColourCutoff];
        s.colourOn = colourCut > 30.0f;
        if (s.colourOn)
            analog.colourFilter.setup(colourCut, 2.0f, sampleRate);
    }
    if (s.noiseLevel > 0.0f && s.pitchOnNoise)
        noiseFilter.setup(s.noiseCut * std::exp2(envPitch * s.pitchDepth / 12.0f), s.noiseDamping,
                          sampleRate);
    return s;
}

namespace
{
constexpr int kMax = 32;

/** The per-sample values of one render call, made stage by stage: envelopes, pitch, noise, oscillators,
    then the filters, each stage a short loop over the call's samples. */
struct Chunk
{
    int n = 0;
    int releaseFrom = 0;                                               // the first sample in stage 2
    float level[kMax];                                                 // fade x attack
    float amp[kMax], noise[kMax], pitch[kMax], mod[kMax], click[kMax]; // the envelopes at each sample
    double h[kMax];                                                    // the pitch in Hz
    float r[kMax];                                                     // the ratio oscillator
    float o2[kMax];                                                    // osc2
    float white[kMax];                                                 // the noise source
    float sum[kMax];                                                   // the osc1 voices
    float metal[kMax];                                                 // the metal bank
    float x[kMax];                                                     // the model's output
    double t[kMax];
    float w[kMax]; // one oscillator's phases and blep widths
    float wave[kMax];
};

/** An envelope's values at the call's samples (written to out unless it is null), falling from sample `from`
    on: its start times the fall's powers, which do not wait on one another. Returns its value after them. */
forcedinline float fallOver(float start, const Fall& fall, float* out, int n, int from)
{
    if (out != nullptr)
    {
        for (int i = 0; i < from; ++i)
            out[i] = start;
        for (int i = from; i < n; ++i)
            out[i] = start * fall.power[i - from];
    }
    return start * fall.power[n - from];
}

/** The pitch and modulation envelopes where the call's oscillators read them: a pitch a little off at each
    sample would put the phase off more and more over a note, so these fall sample by sample. */
forcedinline void fallStepped(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    const float pitchCoef = s.pitchFall.power[1], modCoef = s.modFall.power[1];
    float pitch = v.envPitch, mod = v.envMod;
#pragma GCC unroll 8
    for (int i = 0; i < c.n; ++i)
    {
        c.pitch[i] = pitch;
        c.mod[i] = mod;
        pitch *= pitchCoef;
        mod *= modCoef;
    }
    v.envPitch = pitch;
    v.envMod = mod;
}

/** The five envelopes at each sample, where the parts that sound read them; the voice's are left as they
    are after the call. */
forcedinline void envelopes(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    const int n = c.n, released = juce::jlimit(0, n, c.releaseFrom);
    const bool noiseHeard = s.noiseLevel + s.metalLevel > 0.0f;
    if (s.pitchOnOsc || s.toneOn || s.osc2On)
        fallStepped(v, s, c);
    else
    {
        v.envPitch = fallOver(v.envPitch, s.pitchFall, nullptr, n, 0);
        v.envMod = fallOver(v.envMod, s.modFall, nullptr, n, 0);
    }
    v.envClick = fallOver(v.envClick, s.clickFall, s.click > 0.0f ? c.click : nullptr, n, 0);
    v.envAmp = fallOver(v.envAmp, s.ampFall, s.toneOn ? c.amp : nullptr, n, released);
    auto& a = v.analog;
    if (a.burstsLeft <= 0)
    {
        v.envNoise = fallOver(v.envNoise, s.noiseFall, noiseHeard ? c.noise : nullptr, n, released);
        return;
    }
    // A clap's bursts: each starts the noise again, until the last one falls as the noise does.
    float noise = v.envNoise;
    for (int i = 0; i < n; ++i)
    {
        c.noise[i] = noise;
        if (a.burstsLeft > 0)
        {
            noise *= s.burstCoef;
            a.burstTimer -= 1.0f;
            if (a.burstTimer <= 0.0f)
            {
                noise = 1.0f;
                --a.burstsLeft;
                a.burstTimer = s.burstSamples;
            }
        }
        else if (i >= released)
            noise *= s.noiseFall.power[1];
    }
    v.envNoise = noise;
}

/** The oscillators' pitch at each sample, following the pitch envelope unless it moves the noise filter. */
forcedinline void pitches(const AnalogSetup& s, Chunk& c)
{
    if (!s.pitchOnOsc)
    {
        std::fill(c.h, c.h + c.n, s.f0 * s.invRate);
        return;
    }
    float octaves[kMax];
    for (int i = 0; i < c.n; ++i)
        octaves[i] = waves::exp2(c.pitch[i] * s.pitchDepth / 12.0f);
    const double inc = s.f0 * s.invRate;
    for (int i = 0; i < c.n; ++i)
        c.h[i] = inc * (double)octaves[i];
}

/** The ratio oscillator and the noise source. They share the voice's generator, and each wrap of the
    ratio oscillator draws from it before that sample's noise does. */
forcedinline void ratioAndNoise(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    const bool noise = s.noiseLevel > 0.0f;
    if (!s.ratioOn)
        return; // nothing reads c.r, and the filter stage draws the noise
    double phase = v.phase[5];
    auto& a = v.analog;
    float held[kMax], jump[kMax];
    for (int i = 0; i < c.n; ++i)
    {
        const double inc = s.ratio * c.h[i];
        phase += inc;
        if (wrapPhase(phase))
        {
            a.heldBefore = v.held;
            v.held = a.heldNext;
            a.heldNext = v.white();
        }
        const double w = std::min(inc * s.blepScale, 0.45);
        c.t[i] = phase;
        c.w[i] = (float)w;
        held[i] = v.held;
        // The step being eased: the one just taken, or the one coming.
        jump[i] = phase < w ? v.held - a.heldBefore : a.heldNext - v.held;
        if (noise)
            c.white[i] = v.noiseSample();
    }
    v.phase[5] = phase;
    switch (s.ratioWave)
    {
        case 0:
            for (int i = 0; i < c.n; ++i)
                c.r[i] = waves::sin2pi((float)c.t[i]);
            break;
        case 1:
            // sin(a + 2.5 sin a) with a = 2 pi t, in cycles.
            for (int i = 0; i < c.n; ++i)
            {
                const float t = (float)c.t[i];
                c.r[i] = waves::sin2pi(t + 0.39788736f * waves::sin2pi(t));
            }
            break;
        case 2:
            for (int i = 0; i < c.n; ++i)
                c.r[i] = sat(4.0f * waves::sin2pi((float)c.t[i]));
            break;
        default:
            // Each step band-limited like the pulses' edges: eased in from the value before it, and out
            // towards the next one, which is drawn a period ahead.
            for (int i = 0; i < c.n; ++i)
                c.r[i] =
                    held[i] + 0.5f * jump[i] *
                                  waves::correction(waves::stepDistance(c.t[i], 0.0), c.w[i], 1.0f / c.w[i]);
            break;
    }
}

/** An oscillator's phase moved on by the call's increments into c.t, wrapped into [0, 1), and their blep
    widths into c.w. The phase is summed unwrapped from the call's start, in double so a call loses nothing,
    and wrapped in a pass of its own: only the sums wait on one another. */
forcedinline void phasesOf(const AnalogSetup& s, double& phase, const double* inc, Chunk& c)
{
    if (s.steady)
    {
        // The same increment at every sample: each phase straight from the call's start.
        for (int i = 0; i < c.n; ++i)
        {
            const double t = phase + (double)(i + 1) * inc[0];
            c.t[i] = t - std::floor(t);
            c.w[i] = (float)std::min(std::abs(inc[0]) * s.blepScale, 0.45);
        }
        phase = c.t[c.n - 1];
        return;
    }
    double sum = phase;
#pragma GCC unroll 8
    for (int i = 0; i < c.n; ++i)
    {
        sum += inc[i];
        c.t[i] = sum;
    }
    for (int i = 0; i < c.n; ++i)
    {
        c.t[i] -= std::floor(c.t[i]);
        c.w[i] = (float)std::min(std::abs(inc[i]) * s.blepScale, 0.45);
    }
    phase = c.t[c.n - 1];
}

/** Osc2 on its own, when osc1 does not sync it. */
forcedinline void osc2(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    if (!s.osc2On)
        return; // nothing reads c.o2
    double inc[kMax];
    if (s.ratioFm > 0.0f)
        for (int i = 0; i < c.n; ++i)
            inc[i] = s.r2 * c.h[i] * (1.0 + (double)(c.mod[i] * s.ratioFm * c.r[i] * 0.5f));
    else
        for (int i = 0; i < c.n; ++i)
            inc[i] = s.r2 * c.h[i];
    phasesOf(s, v.phase[4], inc, c);
    waves::waveArray(s.wave2, c.t, c.w, s.width, c.o2, c.n);
    v.analog.osc2Out = c.o2[c.n - 1];
}

/** Osc1's phase increment per cycle of pitch at each sample: frequency modulation by osc2 and the ratio
    oscillator. */
forcedinline void osc1Rates(const AnalogSetup& s, const Chunk& c, double* rate)
{
    // Each term only where its oscillator ran: an idle one's values are whatever the stack held.
    if (s.ratioFm > 0.0f && s.osc2Fm > 0.0f)
        for (int i = 0; i < c.n; ++i)
            rate[i] = c.h[i] * ((double)((s.osc2Fm * c.o2[i] + s.ratioFm * c.r[i]) * c.mod[i]) + 1.0);
    else if (s.ratioFm > 0.0f)
        for (int i = 0; i < c.n; ++i)
            rate[i] = c.h[i] * ((double)(s.ratioFm * c.r[i] * c.mod[i]) + 1.0);
    else if (s.osc2Fm > 0.0f)
        for (int i = 0; i < c.n; ++i)
            rate[i] = c.h[i] * ((double)(s.osc2Fm * c.o2[i] * c.mod[i]) + 1.0);
    else
        std::copy(c.h, c.h + c.n, rate);
}

/** Osc1's voices, summed, when they do not sync osc2. */
forcedinline void osc1(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    double rate[kMax];
    osc1Rates(s, c, rate);
    std::fill(c.sum, c.sum + c.n, 0.0f);
    for (int j = 0; j < s.voices; ++j)
    {
        double inc[kMax];
        for (int i = 0; i < c.n; ++i)
            inc[i] = s.oscRatio[j] * rate[i];
        phasesOf(s, v.phase[j], inc, c);
        waves::waveArray(s.wave1, c.t, c.w, s.width, c.wave, c.n);
        for (int i = 0; i < c.n; ++i)
            c.sum[i] += c.wave[i];
    }
}

/** Osc2 and osc1 sample by sample, as hard sync needs: osc1's wrap resets osc2's phase. */
forcedinline void syncedOscillators(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    const bool osc1On = s.toneOn && s.osc1Level > 0.0f;
    for (int i = 0; i < c.n; ++i)
    {
        const double r = s.ratioOn ? c.r[i] : 0.0f;
        const double i2 = s.r2 * c.h[i] * (1.0 + (double)(c.mod[i] * s.ratioFm * r * 0.5f));
        advance(v.phase[4], i2);
        c.o2[i] =
            waves::wave(s.wave2, v.phase[4], (float)std::min(std::abs(i2) * s.blepScale, 0.45), s.width);
        c.sum[i] = 0.0f;
        if (!osc1On)
            continue;
        const double m = (double)((s.osc2Fm * c.o2[i] + s.ratioFm * r) * c.mod[i]) + 1.0;
        for (int j = 0; j < s.voices; ++j)
        {
            const double inc = s.oscRatio[j] * c.h[i] * m;
            if (advance(v.phase[j], inc) && j == 0)
                v.phase[4] = v.phase[0] * s.r2; // may exceed 1: osc2 wraps it on its next step
            c.sum[i] +=
                waves::wave(s.wave1, v.phase[j], (float)std::min(std::abs(inc) * s.blepScale, 0.45), s.width);
        }
    }
    v.analog.osc2Out = c.o2[c.n - 1];
}

/** The click and the oscillators' tone. */
forcedinline void tone(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    if (s.sync)
        syncedOscillators(v, s, c);
    else
    {
        osc2(v, s, c);
        if (s.toneOn && s.osc1Level > 0.0f)
            osc1(v, s, c);
        else
            std::fill(c.sum, c.sum + c.n, 0.0f);
    }
    // The parts that sound, each added in turn.
    if (!s.toneOn)
        std::fill(c.x, c.x + c.n, 0.0f);
    else
    {
        const float osc1Gain = s.voiceNorm * s.osc1Level;
        for (int i = 0; i < c.n; ++i)
            c.x[i] = c.sum[i] * osc1Gain;
        if (s.osc2Level > 0.0f)
            for (int i = 0; i < c.n; ++i)
                c.x[i] = c.o2[i] * s.osc2Level + c.x[i];
        if (s.ratioLevel > 0.0f)
            for (int i = 0; i < c.n; ++i)
                c.x[i] = c.r[i] * s.ratioLevel + c.x[i];
        for (int i = 0; i < c.n; ++i)
            c.x[i] *= c.amp[i];
    }
    if (s.click > 0.0f)
        for (int i = 0; i < c.n; ++i)
            c.x[i] = s.click * c.click[i] + c.x[i];
}

/** The metal bank: six band-limited squares, summed, before the metal high-pass. Each phase is found from
    the call's start, not step by step, so the six run as vectors; an increment stays below 0.9, so a
    phase stays below 30 within a call. */
forcedinline void metal(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    float* sq = c.metal;
    std::fill(sq, sq + c.n, 0.0f);
    for (int k = 0; k < 6; ++k)
    {
        const double start = v.randomPhase[k], inc = s.metalInc[k];
        const float w = (float)s.metalWidth[k], iw = 1.0f / w;
        for (int i = 0; i < c.n; ++i)
        {
            const double t = start + (double)(i + 1) * inc;
            sq[i] += waves::square((float)(t - (double)(int)t), w, iw);
        }
        const double end = start + (double)c.n * inc;
        v.randomPhase[k] = end - (double)(int)end;
    }
}

/** How the filter stage hears the noise. */
enum Noise
{
    silent, // no noise
    drawn,  // one output of the noise filter, by its mix, of noise drawn already
    draw,   // the same, drawn here
    band    // the band-pass with its zeros at the top of the band, above 48 kHz, of noise drawn already
};

/** The filters, drive and colour in one loop, so that the filters' chains of dependent steps (and the
    noise generator's) overlap. The gains the envelopes give are made before it, in loops of their own. */
template <bool Metal, Noise N, bool Colour>
forcedinline void filters(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    // The metal bank's sum over 6 and the noise's level ride on their envelopes, ahead of the loop.
    float metalGain[kMax], noiseGain[kMax];
    if (Metal)
        for (int i = 0; i < c.n; ++i)
            metalGain[i] = c.noise[i] * s.metalGain;
    if (N != silent)
        for (int i = 0; i < c.n; ++i)
            noiseGain[i] = c.noise[i] * s.noiseGain;
    // Local copies, so the stores to c.x cannot be taken to change them.
    Svf metal = v.analog.metalFilter, noise = v.noiseFilter, colour = v.analog.colourFilter;
    const Svf::Mix tap = s.noiseMode == 0 ? noise.lpMix : (s.noiseMode == 1 ? noise.bpMix : noise.hpMix);
    uint32_t generator = v.noise;
    const float whiteScale = v.whiteScale();
    const float drive = s.drive, gain = s.gain, gainNorm = s.gainNorm;
    const bool clip = s.clip;
    const auto clipped = [&](float x)
    { return drive > 0.0f ? sat(x * gain) * gainNorm : (clip ? sat(x) : x); };
    for (int i = 0; i < c.n; ++i)
    {
        float x = c.x[i];
        if (Metal)
            x += metal.high(c.metal[i]) * metalGain[i];
        if (N == drawn || N == draw)
        {
            const float white = N == drawn ? c.white[i] : GenVoice::whiteOf(xorshift(generator)) * whiteScale;
            x += noise.output(white, tap) * noiseGain[i];
        }
        if (N == band)
            x += noise.process(c.white[i]).bp * noiseGain[i];
        // Under a colour filter the clip is part of the loop, whose chains then overlap; else it waits on no
        // sample before it and runs as a vector after the loop.
        c.x[i] = Colour ? colour.high(clipped(x)) : x;
    }
    if (!Colour)
        for (int i = 0; i < c.n; ++i)
            c.x[i] = clipped(c.x[i]);
    v.analog.metalFilter = metal;
    v.noiseFilter = noise;
    v.analog.colourFilter = colour;
    v.noise = generator;
}

/** The filter stage for the parts that sound. */
template <bool Metal> forcedinline void filterStage(GenVoice& v, const AnalogSetup& s, Chunk& c, Noise source)
{
    switch (source)
    {
        case silent:
            return s.colourOn ? filters<Metal, silent, true>(v, s, c)
                              : filters<Metal, silent, false>(v, s, c);
        case drawn:
            return s.colourOn ? filters<Metal, drawn, true>(v, s, c) : filters<Metal, drawn, false>(v, s, c);
        case draw:
            return s.colourOn ? filters<Metal, draw, true>(v, s, c) : filters<Metal, draw, false>(v, s, c);
        case band:
            return s.colourOn ? filters<Metal, band, true>(v, s, c) : filters<Metal, band, false>(v, s, c);
    }
}

/** Above 56 kHz, the noise low-passed at 30 kHz before its filter, drawn here unless the ratio oscillator
    drew it in turn with its own redraws. */
forcedinline void bandNoise(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    if (!s.ratioOn)
        v.noiseSamples(c.white, c.n);
    Svf first = v.analog.noiseBand[0], second = v.analog.noiseBand[1];
    for (int i = 0; i < c.n; ++i)
        c.white[i] = second.lowPass(first.lowPass(c.white[i]));
    v.analog.noiseBand[0] = first;
    v.analog.noiseBand[1] = second;
}

/** Every stage of one call of at most 32 samples, after the envelope stages and before the output. */
forcedinline void stages(GenVoice& v, const AnalogSetup& s, Chunk& c)
{
    envelopes(v, s, c);
    pitches(s, c);
    ratioAndNoise(v, s, c);
    tone(v, s, c);
    Noise source = silent;
    if (s.noiseLevel > 0.0f)
    {
        const bool topZeros = s.noiseMode == 1 && (v.noiseFilter.top1 != 0.0f || v.noiseFilter.top2 != 0.0f);
        if (s.noiseBandOn)
            bandNoise(v, s, c);
        else if (topZeros && !s.ratioOn)
            v.noiseSamples(c.white, c.n);
        source = topZeros ? band : (s.ratioOn || s.noiseBandOn ? drawn : draw);
    }
    if (s.metalLevel > 0.0f)
    {
        metal(v, s, c);
        filterStage<true>(v, s, c, source);
    }
    else
        filterStage<false>(v, s, c, source);
}

/** The call's chunks: the envelope stages, every stage of the model, and the output. */
forcedinline void renderChunks(GenVoice& v, const AnalogSetup& s, float* out, int n)
{
    for (int done = 0; done < n && v.active; done += kMax)
    {
        Chunk c;
        c.n = std::min(kMax, n - done);
        const int fadeEnd = v.beginChunk(c.n, c.level, c.releaseFrom);
        stages(v, s, c);
        v.emitChunk(out + done, c.x, c.level, c.n, fadeEnd);
    }
}

void renderPlain(GenVoice& v, const AnalogSetup& s, float* out, int n)
{
    renderChunks(v, s, out, n);
}

#if ORLUNE_WIDE_VECTORS
// The same for AVX2 and FMA: twice the lanes, and fused multiply-adds that round once where the plain
// build rounds twice.
__attribute__((target("avx2,fma"))) void renderWide(GenVoice& v, const AnalogSetup& s, float* out, int n)
{
    renderChunks(v, s, out, n);
}
#endif
} // namespace

void GenVoice::renderAnalog(float* out, int n)
{
    const AnalogSetup& s = analogSetup();
#if ORLUNE_WIDE_VECTORS
    if (wideVectors)
        renderWide(*this, s, out, n);
    else
#endif
        renderPlain(*this, s, out, n);
    if (!active)
        return; // ended by the choke fade

    if (stage == 2 && analog.burstsLeft == 0)
    {
        const float left = (s.toneOn ? envAmp : 0.0f) +
                           (s.noiseLevel + s.metalLevel > 0.0f ? envNoise : 0.0f) + s.click * envClick;
        if (left < 0.0001f)
            active = false;
    }
}

} // namespace dk
