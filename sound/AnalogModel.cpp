// The analog drum and synth model shared by the analog, analog-FM and
// virtual-analog instruments: detuned or chord-stacked main oscillators, a
// second oscillator for FM and hard sync, a ratio oscillator, a click, a bank
// of six square waves (the metal bank), filtered noise with clap bursts, drive
// and a colour high-pass. The parameter slots switch the parts on and set them.

#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

namespace dk
{

namespace
{
constexpr double kTwoPi = juce::MathConstants<double>::twoPi;

// Semitone offsets of the chord stacks; -1 marks an unused entry.
constexpr int chordTab[8][4] = {{0, -1, -1, -1}, {0, 7, -1, -1}, {0, 3, 7, -1}, {0, 4, 7, -1},
                                {0, 5, 7, -1},   {0, 3, 7, 10},  {0, 4, 7, 11}, {0, 3, 10, 14}};

// Frequencies of the metal bank's square waves relative to half the note.
constexpr double kMetalRatios[6] = {1.0, 1.483, 1.8, 2.546, 2.63, 3.897};

/** Polynomial band-limiting step correction at phase t for an increment of width w. */
inline float blep(double t, double w)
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

/** sin(2 pi t) for a phase t in cycles: float precision is ample for a phase near [0, 1). */
inline float sin2pi(double t)
{
    return std::sin((float)(kTwoPi * t));
}

/** Oscillator waveform: 0 sine, 1 triangle, 2 saw, 3 pulse of the given width. */
inline float wave(int shape, double t, double w, double width)
{
    switch (shape)
    {
        case 0:
            return sin2pi(t);
        case 1:
            return (float)(t < 0.25 ? 4.0 * t : (t < 0.75 ? 2.0 - 4.0 * t : 4.0 * t - 4.0));
        case 2:
            return (float)(2.0 * t - 1.0) - blep(t, w);
        default:
        {
            double t2 = t + 1.0 - width;
            if (t2 >= 1.0)
                t2 -= 1.0;
            // Less the pulse's mean, 2 x width - 1, so a narrow pulse carries no DC.
            return blep(t, w) + (t < width ? 1.0f : -1.0f) - blep(t2, w) + (float)(1.0 - 2.0 * width);
        }
    }
}

/** Advances a phase by inc and wraps it into [0, 1); true when it wrapped upwards. */
inline bool advance(double& phase, double inc)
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
    s.voices = oscRatios(p[26], p[27], s.oscRatio);
    s.voiceNorm = 1.0f / std::sqrt((float)s.voices);
    s.wave1 = shapeOf(p[0]);
    s.wave2 = shapeOf(p[2]);
    s.ratioWave = shapeOf(p[15]);
    s.noiseMode = juce::jlimit(0, 2, roundEven(p[11]));
    s.osc1Level = juce::jmax(p[1], 0.0f);
    s.osc2Level = juce::jmax(p[3], 0.0f);
    s.r2 = std::exp2((double)p[4] / 12.0);
    s.width = juce::jlimit(0.05f, 0.95f, p[5]);
    s.sync = p[6] > 0.5f;
    s.depth7 = juce::jmax(p[7], 0.0f);
    s.metalLevel = juce::jlimit(0.0f, 1.5f, p[8]);
    s.noiseLevel = juce::jlimit(0.0f, 2.0f, p[10]);
    s.resonance = juce::jlimit(0.0f, 0.95f, p[13]);
    s.ratioLevel = juce::jlimit(0.0f, 1.5f, p[14]);
    s.ratio = juce::jlimit(0.1f, 16.0f, p[16]);
    s.depth17 = juce::jmax(p[17], 0.0f);
    s.pitchDepth = p[18];
    s.click = juce::jmax(p[20], 0.0f);
    s.drive = juce::jlimit(0.0f, 2.0f, p[25]);
    s.osc2On = p[7] > 0.0f || s.osc2Level > 0.0f || s.sync;
    s.ratioOn = p[17] > 0.0f || s.ratioLevel > 0.0f;
    s.toneOn = s.osc1Level + s.osc2Level + s.ratioLevel > 0.0f;
    s.pitchOnNoise = p[29] > 0.5f;
    s.pitchOnOsc = s.pitchDepth != 0.0f && !s.pitchOnNoise;
    s.gain = 6.0f * s.drive + 1.0f;
    s.gainNorm = 1.0f / sat(s.gain);
    s.noiseGain = s.noiseMode == 1 ? 1.0f + 2.0f * s.resonance : 1.0f;
}
} // namespace

void GenVoice::startAnalog()
{
    analog.burstsLeft = juce::jlimit(1, 8, roundEven(p[23])) - 1;
    analog.burstTimer = sampleRate * juce::jmax(p[24], 0.001f);
    analog.heldBefore = held;
    analog.heldNext = shapeOf(p[analog::RatioWave]) == 3 ? white() : held;
}

// The setup, with the filter coefficients, is remade only when the controls change; filters that are not
// heard keep their old coefficients. The noise filter follows the pitch envelope when it is routed there.
const AnalogSetup& GenVoice::analogSetup()
{
    auto& s = analog.setup;
    if (!analog.setupValid || analog.setupFreq != freq || !std::equal(p, p + kParams, analog.setupParams))
    {
        analog.setupValid = true;
        analog.setupFreq = freq;
        std::copy(p, p + kParams, analog.setupParams);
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
        s.pitchCoef = coef(p[19]);
        s.modCoef = coef(2.5f * p[19] + 0.01f);
        s.ampCoef = coef(p[21]);
        s.noiseCoef = coef(p[22]);
        s.burstCoef = coef(juce::jmax(1.2f * p[24], 0.004f));
        s.clickCoef = coef(0.004f);
        s.burstSamples = sampleRate * juce::jmax(p[24], 0.001f);
        s.clip = model != models::Va;

        // Above 48 kHz high-passed noise that meets a soft clip is white only up to about 30 kHz (a
        // fourth-order Butterworth low-pass), as it is up to 24 kHz at 48: the clip would otherwise squeeze
        // the noise of the higher rates harder, their share above the band being two to four times as
        // strong (a high-passed snare lost 1 dB of band level at 192 kHz). Low- and band-passed noise
        // carries little above the band, and without a clip what lies there is never heard.
        s.noiseBandOn = sampleRate > 56000.0f && s.noiseMode == 2 && (s.clip || s.drive > 0.0f);
        if (s.noiseBandOn && s.noiseLevel > 0.0f)
        {
            analog.noiseBand[0].setup(30000.0f, 1.848f, sampleRate);
            analog.noiseBand[1].setup(30000.0f, 0.765f, sampleRate);
        }

        const float kr = keyRatio();
        s.noiseCut = juce::jmax(p[12], 40.0f) * kr;
        s.noiseDamping = 2.0f - 1.98f * s.resonance;
        if (s.noiseLevel > 0.0f && !s.pitchOnNoise)
            noiseFilter.setup(s.noiseCut, s.noiseDamping, sampleRate);
        if (s.metalLevel > 0.0f)
            analog.metalFilter.setup(juce::jmax(p[9], 200.0f) * kr, 1.604f, sampleRate);
        const float colourCut = kr * p[28];
        s.colourOn = colourCut > 30.0f;
        if (s.colourOn)
            analog.colourFilter.setup(colourCut, 2.0f, sampleRate);
    }
    if (s.noiseLevel > 0.0f && s.pitchOnNoise)
        noiseFilter.setup(s.noiseCut * std::exp2(envPitch * s.pitchDepth / 12.0f), s.noiseDamping,
                          sampleRate);
    return s;
}

void GenVoice::renderAnalog(float* out, int n)
{
    const AnalogSetup& s = analogSetup();
    for (int i = 0; i < n; ++i)
    {
        if (!beginSample())
            return;
        emit(out, i, analogSample(s));
        analogEnvelopes(s);
    }

    if (stage == 2 && analog.burstsLeft == 0)
    {
        const float left = (s.toneOn ? envAmp : 0.0f) +
                           (s.noiseLevel + s.metalLevel > 0.0f ? envNoise : 0.0f) + s.click * envClick;
        if (left < 0.0001f)
            active = false;
    }
}

forcedinline float GenVoice::analogSample(const AnalogSetup& s)
{
    const double h = s.pitchOnOsc ? s.f0 * (double)std::exp2(envPitch * s.pitchDepth / 12.0f) : s.f0;
    const float r = s.ratioOn ? analogRatioOsc(s, h) : 0.0f;
    float x = s.click * envClick + analogTone(s, h, r);
    if (s.metalLevel > 0.0f)
        x += analogMetal(s);
    if (s.noiseLevel > 0.0f)
    {
        float n = noiseSample();
        if (s.noiseBandOn)
            n = analog.noiseBand[1].process(analog.noiseBand[0].process(n).lp).lp;
        const auto f = noiseFilter.process(n);
        const float filtered = s.noiseMode == 0 ? f.lp : (s.noiseMode == 1 ? f.bp : f.hp);
        x += filtered * s.noiseGain * s.noiseLevel * envNoise;
    }
    if (s.drive > 0.0f)
        x = sat(x * s.gain) * s.gainNorm;
    else if (s.clip)
        x = sat(x);
    return s.colourOn ? analog.colourFilter.process(x).hp : x;
}

forcedinline float GenVoice::analogRatioOsc(const AnalogSetup& s, double h)
{
    const double inc = s.ratio * h * s.invRate;
    phase[5] += inc;
    if (wrapPhase(phase[5]))
    {
        analog.heldBefore = held;
        held = analog.heldNext;
        analog.heldNext = white();
    }
    switch (s.ratioWave)
    {
        case 0:
            return sin2pi(phase[5]);
        case 1:
        {
            const float a = (float)(kTwoPi * phase[5]);
            return std::sin(a + 2.5f * std::sin(a));
        }
        case 2:
            return sat(4.0f * sin2pi(phase[5]));
        default:
        {
            // Each step band-limited like the pulses' edges: eased in from the value before it, and out
            // towards the next one, which is drawn a period ahead.
            const double w = juce::jmin(inc * s.blepScale, 0.45);
            const float jump = phase[5] < w ? held - analog.heldBefore : analog.heldNext - held;
            return held + 0.5f * jump * blep(phase[5], w);
        }
    }
}

forcedinline float GenVoice::analogTone(const AnalogSetup& s, double h, float r)
{
    if (s.osc2On)
    {
        const double i2 = s.r2 * h * s.invRate * (1.0 + (double)(envMod * s.depth17 * r * 0.5f));
        advance(phase[4], i2);
        analog.osc2Out = wave(s.wave2, phase[4], juce::jmin(std::abs(i2) * s.blepScale, 0.45), s.width);
    }
    const float o2 = analog.osc2Out;
    if (!s.toneOn)
        return 0.0f;
    const double m = (double)((s.depth7 * o2 + s.depth17 * r) * envMod) + 1.0;
    float sum = 0.0f;
    if (s.osc1Level > 0.0f)
    {
        for (int j = 0; j < s.voices; ++j)
        {
            const double inc = s.oscRatio[j] * h * s.invRate * m;
            if (advance(phase[j], inc) && j == 0 && s.sync)
                phase[4] = phase[0] * s.r2; // may exceed 1: osc2 wraps it on its next step
            sum += wave(s.wave1, phase[j], juce::jmin(std::abs(inc) * s.blepScale, 0.45), s.width);
        }
    }
    return (sum * s.voiceNorm * s.osc1Level + o2 * s.osc2Level + r * s.ratioLevel) * envAmp;
}

forcedinline float GenVoice::analogMetal(const AnalogSetup& s)
{
    float sq = 0.0f;
    for (int k = 0; k < 6; ++k)
    {
        randomPhase[k] += s.metalInc[k];
        if (randomPhase[k] >= 1.0)
            randomPhase[k] -= 1.0;
        sq += wave(3, randomPhase[k], s.metalWidth[k], 0.5);
    }
    return analog.metalFilter.process(sq / 6.0f).hp * s.metalLevel * envNoise * 1.6f;
}

forcedinline void GenVoice::analogEnvelopes(const AnalogSetup& s)
{
    envPitch *= s.pitchCoef;
    envMod *= s.modCoef;
    envClick *= s.clickCoef;
    if (stage == 2)
        envAmp *= s.ampCoef;
    if (analog.burstsLeft > 0)
    {
        envNoise *= s.burstCoef;
        analog.burstTimer -= 1.0f;
        if (analog.burstTimer <= 0.0f)
        {
            envNoise = 1.0f;
            --analog.burstsLeft;
            analog.burstTimer = s.burstSamples;
        }
    }
    else if (stage == 2)
        envNoise *= s.noiseCoef;
}

} // namespace dk
