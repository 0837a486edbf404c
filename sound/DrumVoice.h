#pragma once

// The built-in sound engine: the fixed catalogue of fifty instruments and the
// generator voice that plays one note of one of them. A voice owns the state
// every synthesis model shares (envelope stages, choke fade, gain, noise,
// phases, filters) plus a small block of state per model, and dispatches each
// render call to the model of its instrument.
//
// Threads: the catalogue is built once on first use and only read afterwards;
// voices are touched by the audio thread only and never allocate after prepare.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv
{
struct Wavetable;
}

// The analog and wavetable models' stages are also compiled for AVX2 and FMA, chosen when the processor
// has them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORLUNE_WIDE_VECTORS 1
#else
#define ORLUNE_WIDE_VECTORS 0
#endif

namespace dk
{

constexpr int kParams = 32;
constexpr int kNumInstruments = 50;

/** Synthesis models, the `model` field of an instrument. */
namespace models
{
enum : int32_t
{
    Analog = 0,
    AnalogFm = 1,
    Va = 2,
    Wt = 3,
    Fm = 4,
    Phys = 5,
    Sample = 6,
    Input = 7
};
}

/** Sound categories, the `category` field of an instrument. */
namespace cats
{
enum : int32_t
{
    Kick = 0,
    Snare = 1,
    Hat = 2,
    Cymbal = 3,
    Tom = 4,
    Clap = 5,
    Perc = 6,
    Bass = 7,
    Synth = 8,
    Sample = 9,
    Input = 10
};
}

/** One named macro control: moves up to two parameter slots. */
struct MacroDef
{
    const char* name;
    int32_t targetA;
    float amountA;
    int32_t targetB;
    float amountB;
    bool absolute; // false: no effect at 0.5; true: no effect at 0
    float value;
};

/** One built-in instrument. */
struct InstDef
{
    const char* name;
    int32_t model;
    int32_t category;
    float baseHz; // pitch at the reference note
    float level;  // informational only
    float p[kParams];
    MacroDef macros[3];
};

/** The catalogue record of an instrument number, clamped into 0..49. */
const InstDef& instrument(int index);

/** True when the instrument's voice reads a delay line (the waveguide's "Pluck" and "Tube"). */
bool readsDelayLine(const InstDef& inst);

/** Loudness factor per instrument: scales velocity into the voice's output gain. */
extern const float kVarGain[kNumInstruments];

/** The instrument's parameters with its three macros applied, written to out[0..31]. */
void applyMacros(const InstDef& inst, float* out);

/** How a track shapes its instrument: its three macro controls (0 to 1; 0.5 is the instrument as
    designed) and a factor on its decay and release times. */
struct Shaping
{
    float macro[3] = {0.5f, 0.5f, 0.5f};
    float decay = 1.0f;
};

/** A macro's position for a control at u: 0 at 0, its catalogue value at 0.5, 1 at 1, in a straight line
    either side, so the middle of the control is the instrument as designed whatever its value. */
float macroPosition(const MacroDef& m, float u);

/** The slots of a model that hold decay and release times in seconds, ended by -1. */
const int32_t* decaySlots(int32_t model);

/** The instrument's parameters with its macros at the shaping's positions and its decay and release times
    scaled by its factor, written to out[0..31]. The default shaping writes applyMacros' values. */
void applyShaping(const InstDef& inst, const Shaping& shaping, float* out);

/** Per-sample multiplier that makes an envelope fall by 60 dB in the given time. */
inline float decayCoef(float seconds, float sampleRate)
{
    return (float)std::exp(-6.9078 / ((double)juce::jmax(seconds, 0.0004f) * (double)sampleRate));
}

/** Octaves of a pitch bend in semitones, kept within +-10 octaves so a wild value stays finite. */
inline float bendOctaves(float semitones)
{
    return std::isfinite(semitones) ? juce::jlimit(-10.0f, 10.0f, semitones / 12.0f) : 0.0f;
}

/** Wraps a phase that moved forward back into [0, 1), however far it moved; true when it wrapped. */
inline bool wrapPhase(double& phase)
{
    if (!(phase >= 1.0))
        return false;
    phase -= std::floor(phase);
    return true;
}

/** One step of the 32-bit xorshift noise generator. */
inline uint32_t xorshift(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A generator step's bits as a uniform value in [0, 1]. */
inline float unitOf(uint32_t bits)
{
    return (float)bits * (1.0f / 4294967296.0f);
}

/** Uniform value in [0, 1] from one xorshift step. */
inline float uniform(uint32_t& x)
{
    return unitOf(xorshift(x));
}

/** Rational tanh-like soft clip; flat at 1 around |x| = 3, held at its |x| = 4.5 value beyond. */
inline float sat(float x)
{
    const float y = juce::jlimit(-4.5f, 4.5f, x);
    const float y2 = y * y;
    return (y2 + 27.0f) * y / (9.0f * y2 + 27.0f);
}

/** Round to nearest, halves to even. */
inline int roundEven(float x)
{
    return std::isfinite(x) ? (int)juce::jlimit(-1.0e6f, 1.0e6f, std::nearbyint(x)) : 0;
}

/** State-variable filter with low-, band- and high-pass outputs that sound at every rate as the plain
    trapezoidal design does at 48 kHz, the rate every saved session was made at. At 48 kHz it is that
    design. At other rates a trapezoidal core carries the 48 kHz poles' frequency and decay, and each
    output is a mix of the input and the core's two states that matches the 48 kHz output's level at DC,
    at the cutoff and near the top of the band; the plain design at the rate itself would instead squeeze
    or stretch the band between the cutoff and 20 kHz with the Nyquist limit. */
struct Svf
{
    /** Weights of the input and the core's band and low states in one output. */
    struct Mix
    {
        float in, band, low;

        float of(float x, float b, float l) const { return band * b + in * x + low * l; }
    };

    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    // Each output is a mix of the input and the core's two states. The plain design's are the low and
    // band states themselves and x - k band - low, which the mixes give exactly (the band term is taken
    // first, so it rounds as x - k band does, fused multiply-adds or not).
    Mix lpMix{0.0f, 0.0f, 1.0f}, bpMix{0.0f, 1.0f, 0.0f}, hpMix{1.0f, -2.0f, -1.0f};
    float ic1 = 0.0f, ic2 = 0.0f;
    // Above 48 kHz the band-pass also passes a pair of zeros at 24 kHz, where the 48 kHz design has its
    // zero; elsewhere the weights are 0. band1 and band2 are the mix's last two values.
    float top1 = 0.0f, top2 = 0.0f;
    float band1 = 0.0f, band2 = 0.0f;

    struct Out
    {
        float lp, bp, hp;
    };

    /** Recomputes the coefficients; the state is kept. */
    void setup(float cutoffHz, float k, float sampleRate);

    /** The plain trapezoidal design at the rate itself, for filters that band-limit rather than colour. */
    void setupPlain(float cutoffHz, float k, float sampleRate)
    {
        plain(cutoffHz, juce::jlimit(0.01, 4.0, (double)k), (double)sampleRate);
    }
    void reset() { ic1 = ic2 = band1 = band2 = 0.0f; }

    Out process(float x)
    {
        float band, low;
        step(x, band, low);
        const float b = bpMix.of(x, band, low);
        const float bp = b + top1 * band1 + top2 * band2;
        band2 = band1;
        band1 = b;
        return {lpMix.of(x, band, low), bp, hpMix.of(x, band, low)};
    }

    /** process(x).hp alone, for a filter only ever read as a high-pass: the band-pass's own state is
        left as it is. */
    float high(float x) { return output(x, hpMix); }

    /** process(x).lp alone, for a filter only ever read as a low-pass. */
    float lowPass(float x) { return output(x, lpMix); }

    /** One output by its mix, lpMix or hpMix, or bpMix where the band-pass has no zeros at the top
        (top1 and top2 0); the band-pass's own state is left as it is. */
    float output(float x, const Mix& m)
    {
        float band, low;
        step(x, band, low);
        return m.of(x, band, low);
    }

private:
    /** The trapezoidal core's band and low outputs for x, its states moved on. */
    void step(float x, float& band, float& low)
    {
        const float t = x - ic2;
        band = a1 * ic1 + a2 * t;
        low = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
    }

    void plain(float cutoffHz, double k, double rate);
    void core(double g, double kc);
    bool matched(float cutoffHz, double k, double rate);
};

/** A state-variable filter's high-pass over a whole render call of 32 samples at once: each output is
    the filter's response to the call's inputs so far plus its response to the state at the call's start,
    from tables of its step's powers, so the samples do not wait on one another. Within float roundings
    of stepping the filter; the tables are made again only when the filter's coefficients change. */
struct SvfBlock
{
    static constexpr int kLength = 32;
    // The output at sample kLength + i for an input of 1 at sample 0 (zero before the input).
    float response[2 * kLength] = {};
    float fromState[2][kLength] = {}; // the output at sample i for each state of 1 at the start
    float toState[2][kLength] = {};   // each end state for an input of 1 at sample i
    float stateToState[2][2] = {};    // each end state for each state of 1 at the start
    float madeFrom[6] = {};           // the filter's coefficients the tables were made from
    bool valid = false;

    /** The high-pass of f over x[0 .. n), in place, its state moved on; by the tables when n is 32. */
    void high(Svf& f, float* x, int n);

private:
    void make(const Svf& f);
};

/** An envelope's fall over the samples of a render call: coef^i for i = 0 .. 32, each the exact power
    rounded once, so a call's values are its start times them and do not wait on one another. */
struct Fall
{
    static constexpr int kLength = 32;
    float power[kLength + 1] = {};

    void set(float coef)
    {
        double p = 1.0;
        for (auto& x : power)
        {
            x = (float)p;
            p *= (double)coef;
        }
    }
};

/** Everything the analog path derives from a chunk's controls; kept while they stay the same. */
struct AnalogSetup
{
    double f0, r2, ratio, width, invRate;
    double blepScale; // band-limiting step widths per phase increment: rate / 48 kHz
    double oscRatio[4];
    double metalInc[6], metalWidth[6]; // the metal bank's phase increments and step widths
    int voices;
    float voiceNorm;
    int wave1, wave2, ratioWave, noiseMode;
    float osc1Level, osc2Level, ratioLevel, metalLevel, noiseLevel, resonance, click;
    float osc2Fm, ratioFm, pitchDepth, drive, gain, gainNorm;
    float noiseGain, metalGain; // the noise's and the metal bank's levels in the mix
    bool sync, osc2On, ratioOn, toneOn, pitchOnOsc, pitchOnNoise, colourOn, clip;
    bool steady;      // the oscillators' pitch stays the same over a call: no pitch envelope on them, no FM
    bool noiseBandOn; // the noise is low-passed at 30 kHz first
    Fall pitchFall, modFall, ampFall, noiseFall, clickFall;
    float burstCoef, burstSamples;
    float noiseCut, noiseDamping; // the noise filter's cutoff before the pitch envelope
};

/** State of the analog, analog-FM and virtual-analog paths beyond the shared fields. */
struct alignas(64) AnalogState
{
    float osc2Out = 0.0f; // osc2's last output, reused while osc2 is idle
    int burstsLeft = 0;
    float burstTimer = 0.0f;
    float heldBefore = 0.0f, heldNext = 0.0f; // the sample-and-hold's values either side of `held`
    Svf metalFilter;
    Svf colourFilter;
    Svf noiseBand[2]; // above 56 kHz, keeps the noise to about the band it has at 48
    // The setup of the last chunk and the controls it was made from.
    AnalogSetup setup{};
    uint32_t setupSerial = 0; // the voice's controls it was made from
    bool setupValid = false;
};

/** State of the wavetable model beyond the shared fields. */
struct alignas(64) WavetableState
{
    // A note that starts while its table is still being built plays table 0, then fades over.
    const kv::Wavetable* table = nullptr;   // the table being played; null before the first render call
    const kv::Wavetable* leaving = nullptr; // table 0 while the fade to `table` runs, else null
    float arrival = 1.0f;                   // the fade's weight of `table`, 0 to 1
    double phase2 = 0.25;                   // second, detuned reader
    double subPhase = 0.0;
    float morphEnv = 1.0f;
    float glitchHold = 0.0f;
    float glitchAcc = 1.0f;
    // Above 48 kHz the glitch holds noise cut at 24 kHz, as it holds at 48 kHz.
    Svf glitchBand[2];
    // The envelopes' coefficients and what they were made from; kept while those stay the same.
    float pitchCoef = 0.0f, positionCoef = 0.0f;
    Fall ampFall, noiseFall, clickFall;
    uint32_t setupSerial = 0; // the voice's controls it was made from
    bool setupValid = false;
};

/** Everything the FM model derives from the parameters, kept while a chunk's controls stay the same. */
struct FmSetup
{
    int algorithm = 0; // clamped, the structure played
    int endRank = 0;   // rounded, unclamped: which operators the end test counts
    double ratio[4] = {};
    float level[4] = {};  // modulation index when modulating
    float weight[4] = {}; // output weight min(level, 1) when heard
    float turns[4] = {};  // the modulation index in turns
    float decay[4] = {};
    float feedback = 0.0f; // in turns per unit of memory
    float pitchDepth = 0.0f, pitchDecay = 0.0f;
    float noiseLevel = 0.0f, noiseDecay = 0.0f;
    float click = 0.0f, clickDecay = 0.0f;
    float innerDecay[4] = {}, innerPitchDecay = 0.0f; // per sample of a resampled patch's operators
};

/** State of the four-operator FM model beyond the shared fields. */
struct alignas(64) FmState
{
    double opPhase[4] = {};
    float opEnv[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m4 = 0.0f; // feedback memories of operators 4 and 2
    float m2 = 0.0f;

    // Bright patches run the operators at 2 or 4 times the rate and come back down through one or two
    // half-band allpass pairs; each first-order allpass section keeps its last input and output, two
    // branches' sections side by side in four lanes per level.
    static constexpr int kSections = 24;
    int oversample = 0; // 1, 2 or 4; chosen at the note's first render call
    float sectionIn[kSections] = {};
    float sectionOut[kSections] = {};

    // At 44.1, 88.2 and 176.4 kHz a bright patch's operators run as at 48, 96 and 192 kHz (160 / 147
    // times the voice's rate): the sound is then the 48 kHz family's, resampled. Sample j of that
    // stream lands in ring[j % kRing] and again kRing later, so the taps read any window of it in one
    // piece; its operators have their own envelopes and pitch envelope.
    static constexpr int kRing = 256; // a voice piece's window and a chunk made ahead of it
    bool resampled = false;
    int64_t hostDone = 0, made = 0; // samples given to the voice, and made at the operators' rate
    float innerEnv[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float innerPitch = 1.0f;
    float ring[2 * kRing] = {};

    // The setup of the last chunk and the controls it was made from.
    FmSetup setup{};
    uint32_t setupSerial = 0; // the voice's controls it was made from
    bool setupValid = false;
};

/** The mallet's or pick's low-pass, y = pole y[-1] + now x + last x[-1]. */
struct MalletCoefs
{
    float pole = 0.0f, now = 1.0f, last = 0.0f;

    /** One step of the filter whose state is y and whose last input is x1. */
    float step(float& y, float& x1, float x) const
    {
        y = y * pole + x * now + x1 * last;
        x1 = x;
        return y;
    }
};

/** Coefficients of one render call of the modal and waveguide models. */
struct PhysCoefs
{
    MalletCoefs mallet;
    float fNow = 0.0f; // note frequency with the pitch envelope of this call
    float pitchDecay = 0.0f;
    float noiseLevel = 0.0f;
    float noiseDecay = 0.0f;
    float exciterDecay = 0.0f;
    float shakerDecay = 0.0f;
    float clockStep = 1.0f; // 48 kHz samples per sample
    Fall followerFall;      // the modal path's peak follower over a call
};

/** State of the modal and waveguide models beyond the shared fields. */
struct alignas(64) PhysState
{
    static constexpr int kModes = 12;
    static constexpr int kMaxSpacing = 8; // the loop filter's feedback span at 384 kHz

    // The modes side by side, so the bank runs four at a time in SIMD lanes; modes past the count
    // have zero coefficients and stay silent.
    struct Bank
    {
        alignas(16) float y1[kModes] = {};
        alignas(16) float y2[kModes] = {};
        alignas(16) float b[kModes] = {};
        alignas(16) float a1[kModes] = {};
        alignas(16) float a2[kModes] = {};
        alignas(16) float g[kModes] = {};
    };

    Bank modes;
    int lanes = 0; // modes in use, rounded up to whole groups of four
    float exciterEnv = 1.0f;
    float malletState = 0.0f, malletInput = 0.0f; // the mallet filter's last output and input
    // The loop filter's last outputs, one per sample of its feedback span (only the first at 48 kHz).
    float loopState[kMaxSpacing] = {};
    int loopTap = 0, loopSpacing = 1;
    // Above 48 kHz: the whole samples of the read, its fraction between samples loopSpacing apart, and
    // the tuning allpass's coefficient, last input and output.
    int loopWhole = 1;
    float loopFraction = 0.0f;
    float allpassCoef = 0.0f, allpassIn = 0.0f, allpassOut = 0.0f;
    float shakerEnv = 1.0f;
    int writeIndex = 0;
    int exciterLeft = 0;    // set at the first setControls after a trigger
    double loopDelay = 2.0; // waveguide read delay, loop gain and damping of the last render call
    float loopGain = 0.0f;
    float loopDamping = 0.0f;
    // Exciter noise and shaker grains are drawn on a 48 kHz clock, so every rate plays the same ones.
    struct Exciter
    {
        uint32_t seed = 1;
        float clock = 0.0f; // position between the two draws, in 48 kHz samples
        float prev = 0.0f, now = 0.0f, next = 0.0f, after = 0.0f; // the curve's four points, lifted
        float lead = 0.0f;                  // what the curve holds before the note, added to its first sample
        float raw[4] = {};                  // the four draws after `after`'s, not yet lifted
        float lift[3] = {1.0f, 0.0f, 0.0f}; // the lift's weights: a draw, its neighbours, the next two
        bool lifted = false;                // away from 48 kHz; at 48 kHz the draws are played as drawn
    };
    Exciter exciter;
    float grainClock = 0.0f;
    // The modes' ratios, pole radii and gains, which follow the controls but not the pitch envelope.
    struct Shape
    {
        float ratio[kModes] = {};
        double radius[kModes] = {};
        float gain[kModes] = {};
    };
    Shape shape;
    bool shapeValid = false;
    // The last call's setup and what it was made from; kept while those stay the same.
    PhysCoefs coefs;
    uint32_t setupSerial = 0; // the voice's controls it was made from
    float setupHz = 0.0f;
    bool setupValid = false;
};

/** One monophonic voice playing one note of one catalogue instrument. */
class GenVoice
{
public:
    /** How long a held note's rise lasts. */
    static constexpr float kRiseSeconds = 0.0001f;

    static constexpr int kDelaySize = 8192; // the longest delay line

    /** Samples of delay line the waveguide reads at a rate: the loop of the lowest note (8 Hz), at most
        kDelaySize; a pitch bend below 8 Hz holds the loop there. */
    static int delayLineSize(double rate);

    /** Stores the rate and silences the voice. */
    void prepare(double rate);

    /** Lends the voice a delay line of `size` samples (null for none), for the notes it starts from now
        on. The waveguide plays only with a line of delayLineSize(rate) samples; the owner keeps it alive
        while the voice may read it. */
    void setDelayLine(float* line, int size)
    {
        delayLine = line;
        delaySize = line != nullptr ? size : 0;
    }

    /** Resets and starts the voice; serial seeds its random values (0 uses a fixed seed). */
    void trigger(const InstDef& instDef, float gain, int serial);

    /** Per-chunk controls: parameters, note frequency, gate seconds (0 = none), tempo. */
    void setControls(const float* ctrl, float noteHz, float gateSeconds, double bpm);

    /** Adds n (at most 32) samples of mono output to out. */
    void render(float* out, int n);

    // Shared by every model.
    bool active = false;
    const InstDef* inst = nullptr;
    float sampleRate = 48000.0f;
    bool wideVectors = false; // the analog and wavetable stages run compiled for AVX2 and FMA; set by prepare
    float p[kParams] = {};
    float freq = 440.0f;
    uint32_t controlsSerial = 0; // moves on whenever setControls changes p or freq
    float velGain = 0.0f;
    double tempo = 120.0;
    int32_t model = 0;
    uint32_t noise = 0;
    int32_t stage = 0;        // 0 attack, 1 hold, 2 release
    float attackPos = 0.0f;   // the rise's progress, 0 to 1
    float attackLevel = 0.0f; // the rise's gain at attackPos
    float attackStep = 1.0f;
    float gateLeft = 0.0f;
    float fade = 1.0f;
    bool releasing = false; // choke requested
    bool fresh = true;      // the first setControls after the trigger is still to come
    double phase[6] = {};
    double randomPhase[6] = {};
    float envAmp = 1.0f, envNoise = 1.0f, envPitch = 1.0f, envMod = 1.0f, envClick = 1.0f;
    float drift = 0.0f;
    float held = 0.0f;
    Svf noiseFilter;
    SvfBlock noiseBlock; // noiseFilter's high-pass over a whole call
    float follower = 1.0f;
    float followerDecay = 0.9995f; // per sample: the same hold in seconds at every rate
    float* delayLine = nullptr;    // lent by the owner, zeroed at each waveguide note's trigger
    int delaySize = 0;

    // Per-model state.
    AnalogState analog;
    WavetableState wt;
    FmState fm;
    PhysState phys;

    // Helpers for the models.

    /** Decay coefficient at this voice's rate. */
    float coef(float seconds) const { return decayCoef(seconds, sampleRate); }

    /** White noise in [-1, 1] from the voice's own generator. */
    float white() { return whiteOf(xorshift(noise)); }

    /** A generator step's bits as white noise in [-1, 1]. */
    static float whiteOf(uint32_t bits) { return 2.0f * unitOf(bits) - 1.0f; }

    /** White noise as a per-sample source: scaled so its level per hertz, and so any filtered band
        of it, is the same at every rate as at 48 kHz. */
    float noiseSample() { return white() * noiseScale; }

    /** n of noiseSample's values at once: the generator's steps first, then the scaling as one pass. */
    void noiseSamples(float* out, int n)
    {
        uint32_t bits[64];
        for (int done = 0; done < n; done += 64)
        {
            const int m = std::min(64, n - done);
            for (int i = 0; i < m; ++i)
                bits[i] = xorshift(noise);
            for (int i = 0; i < m; ++i)
                out[done + i] = whiteOf(bits[i]) * noiseScale;
        }
    }

    /** The factor noiseSample applies to white noise. */
    float whiteScale() const { return noiseScale; }

    /** Multiplier for tracked filter cutoffs: note frequency over the instrument's pitch. */
    float keyRatio() const { return inst != nullptr && inst->baseHz > 0.0f ? freq / inst->baseHz : 1.0f; }

    /** The gain of a held note's rise at its progress t (0 to 1): a raised cosine, squared, so the note's
        first sample is some 50 dB below its level and it is there a tenth of a millisecond later. */
    static float riseGain(float t)
    {
        const float c = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * t);
        return c * c;
    }

    /** Moves the attack ramp or the gate on by one sample. */
    void advanceStage()
    {
        if (stage == 0)
        {
            attackPos += attackStep;
            if (attackPos >= 1.0f - 0.5f * attackStep) // a ramp of N steps ends on its Nth sample
            {
                attackPos = attackLevel = 1.0f;
                stage = 1;
            }
            else
                attackLevel = riseGain(attackPos);
        }
        else if (stage == 1)
        {
            gateLeft -= 1.0f;
            if (gateLeft <= 0.0f)
                stage = 2;
        }
    }

    /** Runs the envelope stages and the choke fade for one sample; false once the voice has ended. */
    bool beginSample()
    {
        advanceStage();
        if (releasing)
        {
            fade *= chokeFactor;
            // The fade runs on until the voice's last sample is too small to be heard as a step.
            if (fade < 0.0001f && lastOut < kEndStep)
            {
                active = false;
                fadedOut = true;
                return false;
            }
        }
        return true;
    }

    /** Adds a model's sample to the output with fade, attack and velocity gain. */
    void emit(float* out, int i, float x)
    {
        const float y = x * fade * attackLevel * velGain;
        out[i] += y;
        lastOut = std::abs(y);
        chunkPeak = std::max(chunkPeak, lastOut);
    }

    /** Runs the envelope stages and the choke fade for the n samples of a render call at once: level[i]
        is fade x attack at sample i. Sets releaseFrom to the first sample in stage 2 (n if none) and
        returns the first sample at which the fade may end the voice (n if none). Inline, so each model
        compiles it with its own loops. */
    int beginChunk(int n, float* level, int& releaseFrom)
    {
        if (stage != 2 || releasing)
            return beginMoving(n, level, releaseFrom);
        // The common case, a note decaying on its own: nothing moves.
        releaseFrom = 0;
        std::fill(level, level + n, fade * attackLevel);
        return n;
    }

    /** Adds x[i] x level[i] x velGain for the n samples begun by beginChunk; from fadeEnd on, the voice
        ends at the first sample whose predecessor was too small to be heard as a step. */
    void emitChunk(float* out, const float* x, const float* level, int n, int fadeEnd)
    {
        const float gain = velGain; // a local, which the stores to out cannot change
        // The peak is kept as the bit pattern of a magnitude: those order as the magnitudes do, and an
        // integer maximum vectorises where a float one does not.
        int32_t peakBits;
        std::memcpy(&peakBits, &chunkPeak, sizeof peakBits);
        for (int i = 0; i < fadeEnd; ++i)
        {
            const float y = x[i] * level[i] * gain;
            out[i] += y;
            int32_t bits;
            std::memcpy(&bits, &y, sizeof bits);
            peakBits = std::max(peakBits, bits & 0x7fffffff);
        }
        std::memcpy(&chunkPeak, &peakBits, sizeof chunkPeak);
        if (fadeEnd > 0)
            lastOut = std::abs(x[fadeEnd - 1] * level[fadeEnd - 1] * velGain);
        if (fadeEnd < n)
            emitFading(out, x, level, n, fadeEnd);
    }

    /** A voice stops only once its output is below this (-90 dBFS through the mix at full volume). */
    static constexpr float kEndStep = 3.0e-5f;

private:
    float chokeFactor = 0.9965f;
    float noiseScale = 1.0f; // sqrt(rate / 48 kHz)
    float lastOut = 0.0f;    // magnitude of the last sample added
    float chunkPeak = 0.0f;  // largest magnitude added in this render call
    bool fadedOut = false;   // ended by its choke fade

    int beginMoving(int n, float* level, int& releaseFrom);
    int chokeChunk(int n, float* level, int& releaseFrom);
    void emitFading(float* out, const float* x, const float* level, int n, int fadeEnd);

    // Model start counters, run at the first setControls after a trigger.
    void startAnalog();
    void startPhys();

    // The models, one source file each.
    void renderAnalog(float* out, int n);
    const AnalogSetup& analogSetup();
    void renderWavetable(float* out, int n);
    void wavetableCoefs();
    void renderFm(float* out, int n);
    void fmSetup();
    void renderPhys(float* out, int n);
};

} // namespace dk
