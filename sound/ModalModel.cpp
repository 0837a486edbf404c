// The modal and physical models: resonator banks struck by a mallet (membrane,
// bar, plate and bell ratios) and a shaker of short resonators excited by
// random grains; the waveguide lives in WaveguideModel.cpp. Both paths share
// the mallet filter, the pitch envelope, the noise and the peak follower that
// ends the note.

#include "sound/PhysModel.h"

#include <algorithm>
#include <cstring>

namespace dk
{

namespace phys
{

namespace
{

// Mode-frequency ratios: membrane, bar, plate, bell and shaker.
constexpr float kRatios[5][PhysState::kModes] = {
    {1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.501f, 3.6f, 3.652f, 4.06f, 4.154f},
    {1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f, 31.87f, 39.81f, 48.63f, 58.33f, 68.92f},
    {1.0f, 1.47f, 1.98f, 2.23f, 2.67f, 3.14f, 3.38f, 3.93f, 4.29f, 4.71f, 5.23f, 5.87f},
    {0.5f, 1.0f, 1.2f, 1.5f, 2.0f, 2.5f, 2.67f, 3.0f, 4.0f, 5.33f, 6.67f, 8.0f},
    {1.0f, 1.31f, 1.72f, 2.09f, 2.7f, 3.2f, 3.9f, 4.4f, 5.1f, 5.9f, 6.6f, 7.3f},
};

constexpr int kShakerModes = 6;

/** Exponent of the modes' spectral tilt. */
float tiltExponent(float s)
{
    return s < 0.0f ? -1.56f : -1.2f * (1.3f - juce::jmin(1.3f, s));
}

/** What the modes take from the controls alone: each mode's ratio, pole radius and gain. */
void shapeModes(GenVoice& v, int kind)
{
    const float* p = v.p;
    const bool shaker = kind == 6;
    const int row = shaker ? 4 : kind;
    const float m = juce::jlimit(0.0f, 1.0f, p[Material]);
    const float h = juce::jlimit(0.0f, 1.5f, p[Inharmonicity]);
    const float strike = juce::jlimit(0.02f, 0.5f, p[Strike]);
    const float T = juce::jmax(0.01f, p[Decay]);
    const float e = tiltExponent(p[Tilt]);
    const double rate = (double)v.sampleRate;
    auto& sh = v.phys.shape;

    for (int k = 0; k < PhysState::kModes; ++k)
    {
        const float r = kRatios[row][k];
        const float rr = shaker ? 1.0f + (r - 1.0f) * (h + 0.4f) : std::pow(r, 1.0f + 0.25f * h);
        const float ring =
            shaker ? 0.004f + 0.02f * (1.0f - m) : T / (1.0f + (rr - kRatios[row][0]) * 3.0f * m);
        const float tilt = std::pow((float)(k + 1), e);
        const float place =
            std::abs(std::sin((float)(k + 1) * juce::MathConstants<float>::pi * strike)) + 0.15f;
        sh.ratio[k] = rr;
        sh.radius[k] = std::exp(-6.9078 / ((double)juce::jmax(0.002f, ring) * rate));
        sh.gain[k] = shaker ? tilt : tilt * place;
    }
}

/** Resonator coefficients of every mode at this call's frequency; returns the mode count. A pitch
    envelope moves only the frequencies, so the rest is kept while the controls stay the same. */
int setupModes(GenVoice& v, int kind, float fNow)
{
    const bool shaker = kind == 6;
    const int count = shaker ? kShakerModes : juce::jlimit(1, PhysState::kModes, roundEven(v.p[Modes]));
    const double rate = (double)v.sampleRate;
    if (!v.phys.shapeValid)
        shapeModes(v, kind);
    v.phys.shapeValid = true;
    const auto& sh = v.phys.shape;
    auto& md = v.phys.modes;

    for (int k = 0; k < PhysState::kModes; ++k)
    {
        const double fk = (double)sh.ratio[k] * (double)fNow;
        // Above the band the resonator would alias: the mode is left out, as are modes past the count.
        if (k >= count || fk > 0.45 * rate)
        {
            md.b[k] = md.a1[k] = md.a2[k] = md.g[k] = 0.0f;
            continue;
        }
        const double R = sh.radius[k];
        const double w = juce::MathConstants<double>::twoPi * fk / rate;
        md.b[k] = (float)std::sin(w);
        md.a1[k] = (float)(2.0 * R * std::cos(w));
        md.a2[k] = (float)(R * R);
        md.g[k] = sh.gain[k];
    }
    return count;
}

constexpr int kMax = 32; // samples of one render call

typedef float Lanes __attribute__((vector_size(16))); // four modes side by side

/** The bank over a call's inputs, four modes to a vector, each vector's states held in registers over
    the call; each sample's sum adds the lanes' partial sums in the same order every time. */
template <size_t Groups> void runBank(PhysState::Bank& md, const float* input, float* sum, int n)
{
    Lanes y1[Groups], y2[Groups], b[Groups], a1[Groups], a2[Groups], g[Groups];
    const auto load = [](Lanes* to, const float* from) { std::memcpy(to, from, sizeof(Lanes) * Groups); };
    load(y1, md.y1);
    load(y2, md.y2);
    load(b, md.b);
    load(a1, md.a1);
    load(a2, md.a2);
    load(g, md.g);
    for (int i = 0; i < n; ++i)
    {
        const Lanes x = {input[i], input[i], input[i], input[i]};
        Lanes acc = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t j = 0; j < Groups; ++j)
        {
            const Lanes y = b[j] * x + a1[j] * y1[j] - a2[j] * y2[j];
            y2[j] = y1[j];
            y1[j] = y;
            acc += y * g[j];
        }
        sum[i] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }
    std::memcpy(md.y1, y1, sizeof(Lanes) * Groups);
    std::memcpy(md.y2, y2, sizeof(Lanes) * Groups);
}

/** The bank for the modes in use. */
void runBank(PhysState::Bank& md, int lanes, const float* input, float* sum, int n)
{
    if (lanes <= 4)
        runBank<1>(md, input, sum, n);
    else if (lanes <= 8)
        runBank<2>(md, input, sum, n);
    else
        runBank<3>(md, input, sum, n);
}

/** Below this the strike's noise and the mallet's ring add nothing anyone could measure (-240 dBFS). */
constexpr float kSpent = 1.0e-12f;

/** The strike into the mallet filter, sample by sample: an impulse while exciter samples remain and the
    strike's decaying noise. Once both are spent and the mallet has rung out, the input is silence. */
void strikeInput(PhysState& s, const Coefs& c, float share, float* input, int n)
{
    if (s.exciterLeft <= 0 && s.exciterEnv < kSpent && std::abs(s.malletState) < kSpent &&
        std::abs(s.malletInput) < kSpent)
    {
        std::fill(input, input + n, 0.0f);
        return;
    }
    // A continuous strike noise is scaled to the samples it spans.
    const float gritScale = c.clockStep * share * 0.5f;
    for (int i = 0; i < n; ++i)
    {
        const float impulse = s.exciterLeft > 0 ? 3.0f * (1.0f - share) : 0.0f;
        const float grit = exciterNoise(s.exciter, c.clockStep) * gritScale * s.exciterEnv;
        if (s.exciterLeft > 0)
            --s.exciterLeft;
        input[i] = c.mallet.step(s.malletState, s.malletInput, impulse + grit);
        s.exciterEnv *= c.exciterDecay;
    }
}

/** The shaker's grains, sample by sample: chances drawn per 48 kHz sample; the shaker's envelope falls
    from the first sample of stage 2. */
void grainInput(GenVoice& v, const Coefs& c, float* input, int n, int releaseFrom)
{
    auto& s = v.phys;
    const float grainRate = 0.004f + 0.09f * juce::jlimit(0.0f, 1.5f, v.p[Density]);
    for (int i = 0; i < n; ++i)
    {
        float x = 0.0f;
        for (s.grainClock += c.clockStep; s.grainClock >= 1.0f; s.grainClock -= 1.0f)
            if (grainRate * s.shakerEnv > uniform(v.noise))
                x += v.white() * s.shakerEnv * 0.9f;
        input[i] = x;
        if (i >= releaseFrom)
            s.shakerEnv *= c.shakerDecay;
    }
}

} // namespace

void startExciter(PhysState::Exciter& e, uint32_t seed, float sampleRate)
{
    // The cubic's response falls to 0.94 at 12 kHz and 0.68 at 20 kHz; lifted by 1 + a (1 - cos w) +
    // b (1 - cos 2w), fitted over 0 to 20 kHz, it stays within 2.5 % up to 19 kHz.
    constexpr float a = 0.2237f, b = -0.0765f;
    const float step = 48000.0f / sampleRate;
    e = {};
    e.seed = seed;
    e.lifted = step != 1.0f;
    if (!e.lifted)
    {
        // 48 kHz plays the draws as drawn, from the first sample on.
        e.now = 2.0f * uniform(e.seed) - 1.0f;
        e.next = 2.0f * uniform(e.seed) - 1.0f;
        e.after = 2.0f * uniform(e.seed) - 1.0f;
        return;
    }
    const float w[3] = {1.0f + a + b, -0.5f * a, -0.5f * b};
    std::copy(w, w + 3, e.lift);
    // The draws from four before the note (silence) to the fifth, and the lifted ones to the third.
    float d[9] = {};
    for (int i = 4; i < 9; ++i)
        d[i] = 2.0f * uniform(e.seed) - 1.0f;
    float lifted[7] = {}; // draws -4 to 2
    for (int k = 2; k < 7; ++k)
        lifted[k] = w[0] * d[k] + w[1] * (d[k - 1] + d[k + 1]) + w[2] * (d[k - 2] + d[k + 2]);
    e.prev = lifted[3];
    e.now = lifted[4];
    e.next = lifted[5];
    e.after = lifted[6];
    std::copy(d + 5, d + 9, e.raw);
    // At 48 kHz a draw is a whole sample, the first one too. A curve that starts at the first draw keeps
    // only what follows it (three quarters of it at 96 kHz, under two thirds at 192 kHz), and a short
    // strike, whose first draws count most, came out louder or softer by chance: what the curve holds
    // before the note goes into its first sample.
    e.lead = 0.0f;
    for (int m = 1; (float)m * step < 4.0f; ++m)
    {
        const float at = 4.0f - (float)m * step; // position from draw -4
        const int j = juce::jlimit(0, 3, (int)at);
        e.lead += cubic(j > 0 ? lifted[j - 1] : 0.0f, lifted[j], lifted[j + 1], lifted[j + 2], at - (float)j);
    }
}

int kindOf(const float* p)
{
    return juce::jlimit(0, 6, roundEven(p[Kind]));
}

int exciterLength(const float* p, float sampleRate, float noteHz)
{
    const int kind = roundEven(p[Kind]); // rounded only: kinds above 6 play as the shaker and get none
    const double period = (double)sampleRate / (double)juce::jmax(noteHz, 1.0f);
    double len = 0.0;
    if (kind == 5)
        len = juce::jmax(4.0 * (double)p[Breath] * (double)sampleRate, period);
    else if (kind == 4)
        len = period;
    else if (kind <= 3)
        len = 1.0;
    return std::isfinite(len) ? (int)juce::jlimit(0.0, 1.0e9, len) : 0;
}

float malletCoef(float hardness, float sampleRate)
{
    const double h = hardness > 0.0f ? (double)juce::jmin(hardness, 1.0f) : 0.0; // negative or NaN: 0
    return (float)std::exp(-juce::MathConstants<double>::twoPi * 200.0 * std::exp2(6.5 * h) /
                           (double)sampleRate);
}

MalletCoefs malletFilter(float hardness, float sampleRate)
{
    const double p = (double)malletCoef(hardness, sampleRate), rate = (double)sampleRate;
    if (rate == 48000.0)
        return {(float)p, (float)(1.0 - p), 0.0f};
    // Squared magnitudes of both are (A + B cos w) / (1 - 2 p cos w + p^2): A and B from the two matches.
    const double a48 = (double)malletCoef(hardness, 48000.0), top = std::min(18000.0, 0.45 * rate);
    const double w48 = juce::MathConstants<double>::twoPi * top / 48000.0;
    const double w = juce::MathConstants<double>::twoPi * top / rate;
    const double heard = (1.0 - a48) * (1.0 - a48) / (1.0 - 2.0 * a48 * std::cos(w48) + a48 * a48);
    const double dc = (1.0 - p) * (1.0 - p);
    const double B = (dc - heard * (1.0 - 2.0 * p * std::cos(w) + p * p)) / (1.0 - std::cos(w));
    const double spread = std::sqrt(std::max(0.0, dc - 2.0 * B)); // now - last; now + last = 1 - p
    return {(float)p, (float)(0.5 * (1.0 - p + spread)), (float)(0.5 * (1.0 - p - spread))};
}

void renderModal(GenVoice& v, float* out, int n, int kind, const Coefs& c, bool setup)
{
    auto& s = v.phys;
    if (setup)
        s.lanes = (setupModes(v, kind, c.fNow) + 3) / 4 * 4;
    const bool shaker = kind == 6;
    n = std::min(n, kMax);

    // Passes over the call: the envelope stages, the exciter, the bank, the noise, then the output.
    float level[kMax], input[kMax], x[kMax];
    int releaseFrom = n;
    const int fadeEnd = v.beginChunk(n, level, releaseFrom);
    if (shaker)
        grainInput(v, c, input, n, releaseFrom);
    else
        strikeInput(s, c, juce::jlimit(0.0f, 1.0f, v.p[NoiseShare]), input, n);
    runBank(s.modes, s.lanes, input, x, n);
    const float scale = shaker ? 0.8f : 0.9f;
    for (int i = 0; i < n; ++i)
        x[i] *= scale;
    wires(v, c, x, n);
    v.emitChunk(out, x, level, n, fadeEnd);
    // The follower after n samples of max(follower x decay, |x|): the largest of each value times the
    // decay's power since it.
    float peak = v.follower * c.followerFall.power[n];
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(x[i]) * c.followerFall.power[n - 1 - i]);
    v.follower = peak;
    // The pitch envelope falls sample by sample: the modes' tuning follows it every call, and a ringing
    // mode carries a tuning a little off as a phase further and further off.
    for (int i = 0; i < n; ++i)
        v.envPitch *= c.pitchDecay;
}

} // namespace phys

void GenVoice::startPhys()
{
    phys.exciterLeft = phys::exciterLength(p, sampleRate, freq);
    phys::startExciter(phys.exciter, xorshift(noise) | 1u, sampleRate); // the voice's serial seeds it too
}

void GenVoice::renderPhys(float* out, int n)
{
    auto& c = phys.coefs;
    const float bend = p[phys::PitchDepth] * envPitch;
    const float fNow = bend != 0.0f ? freq * std::exp2(bendOctaves(bend)) : freq;
    // Everything below follows the controls and this call's pitch; most calls repeat the last.
    const bool controls = !phys.setupValid || phys.setupSerial != controlsSerial;
    const bool setup = controls || fNow != phys.setupHz;
    if (controls)
        phys.shapeValid = false;
    if (setup)
    {
        c.mallet = phys::malletFilter(p[phys::Hardness], sampleRate);
        c.fNow = fNow;
        c.pitchDecay = coef(p[phys::PitchTime]);
        c.noiseLevel = juce::jlimit(0.0f, 2.0f, p[phys::NoiseLevel]);
        c.noiseDecay = coef(p[phys::NoiseDecay]);
        c.exciterDecay = coef(juce::jmax(p[phys::ExciterDecay], 0.002f));
        c.shakerDecay = coef(juce::jmax(0.01f, p[phys::Decay]));
        c.clockStep = 48000.0f / sampleRate;
        c.followerFall.set(followerDecay);
        noiseFilter.setup(juce::jmax(p[phys::NoiseCutoff], 100.0f) * keyRatio(), 1.802f, sampleRate);
        phys.setupHz = fNow;
        phys.setupSerial = controlsSerial;
        phys.setupValid = true;
    }

    const int kind = phys::kindOf(p);
    if (kind == 4 || kind == 5)
        phys::renderWaveguide(*this, out, n, kind, c, setup);
    else
        phys::renderModal(*this, out, n, kind, c, setup);

    // The resonators ring on past the gate: the note is over once they have faded.
    if (active && stage == 2 && phys.exciterLeft <= 0 && follower < 0.0002f)
        active = false;
}

} // namespace dk
