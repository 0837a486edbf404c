// The four-operator FM model: the six operator networks, the feedback rules,
// the end test and what "FM Bell", "FM Bass" and "FM Kick" sound like.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fm = dk::fm;
using testing_support::peakAbs;
using testing_support::VoiceRig;

namespace
{

constexpr int kFmBell = 35, kFmBass = 36, kFmKick = 30;

/** Controls of a plain FM patch: no pitch envelope, noise or click; long decays. */
void plainPatch(float* p, float algorithm)
{
    std::fill(p, p + dk::kParams, 0.0f);
    p[fm::Algorithm] = algorithm;
    const float ratios[4] = {1.0f, 2.0f, 3.0f, 0.5f};
    const float levels[4] = {0.7f, 1.3f, 2.0f, 1.6f}; // output weights 0.7, 1, 1, 1
    for (int k = 0; k < 4; ++k)
    {
        p[fm::Ratio1 + k] = ratios[k];
        p[fm::Level1 + k] = levels[k];
        p[fm::Decay1 + k] = 10.0f;
    }
    p[fm::Feedback] = 0.5f; // feedback 0.7 rad
    p[fm::PitchTime] = 0.05f;
    p[fm::NoiseDecay] = 0.1f;
    p[fm::NoiseCutoff] = 5000.0f;
}

struct OneSample
{
    double y, m4, m2;
};

/** The network of one algorithm written out from its definition, for chosen angles and state. */
OneSample expectedSample(int alg, const double* a, const double* e, double m4, double m2)
{
    const double L[4] = {0.7, 1.3, 2.0, 1.6}, C[4] = {0.7, 1.0, 1.0, 1.0}, fb = 0.7;
    const double s4 = std::sin(a[3] + fb * m4);
    const double o4 = s4 * L[3] * e[3];
    const double m4n = (s4 * e[3] + m4) * 0.5;
    double y = 0.0, s2 = 0.0;
    bool op2Feedback = true;
    switch (alg)
    {
        case 0:
        {
            const double o3 = std::sin(a[2] + o4) * L[2] * e[2];
            s2 = std::sin(a[1] + o3 + fb * m2);
            y = std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0];
            break;
        }
        case 1:
        {
            const double o3 = std::sin(a[2]) * L[2] * e[2];
            s2 = std::sin(a[1] + o3 + o4 + fb * m2);
            y = std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0];
            break;
        }
        case 2:
        {
            const double s3 = std::sin(a[2] + o4);
            s2 = std::sin(a[1] + fb * m2);
            y = std::sin(a[0] + s2 * L[1] * e[1] + s3 * L[2] * e[2]) * C[0] * e[0];
            break;
        }
        case 3:
        {
            const double s3 = std::sin(a[2] + o4);
            s2 = std::sin(a[1] + fb * m2);
            y = std::sin(a[0] + s2 * L[1] * e[1]) * C[0] * e[0] + s3 * C[2] * e[2];
            break;
        }
        case 4:
            op2Feedback = false;
            y = std::sin(a[0] + o4) * C[0] * e[0] +
                0.5 * (std::sin(a[1] + o4) * C[1] * e[1] + std::sin(a[2] + o4) * C[2] * e[2]);
            break;
        default:
            op2Feedback = false;
            y = std::sin(a[0]) * C[0] * e[0] +
                0.5 * (std::sin(a[1]) * C[1] * e[1] + std::sin(a[2]) * C[2] * e[2] + s4 * C[3] * e[3]);
            break;
    }
    return {y, m4n, op2Feedback ? (s2 * e[1] + m2) * 0.5 : m2};
}

} // namespace

TEST(FmModel, EachAlgorithmComputesItsNetworkAndFeedbackMemories)
{
    // Slot 0 values and the network each must play: out-of-range values clamp.
    const struct
    {
        float slot;
        int network;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 5}, {-2, 0}, {2.6f, 3}};

    const double phases[4] = {0.1, 0.35, 0.6, 0.85};
    const float envs[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    const double ratios[4] = {1.0, 2.0, 3.0, 0.5};
    const float m4 = 0.3f, m2 = -0.4f, noteHz = 100.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        float p[dk::kParams];
        plainPatch(p, c.slot);
        dk::GenVoice v;
        v.prepare(48000.0);
        v.trigger(dk::instrument(kFmBell), 1.0f, 1); // a drum category: one-sample attack
        v.setControls(p, noteHz, 0.0f, 120.0);
        for (int k = 0; k < 4; ++k)
        {
            v.fm.opPhase[k] = phases[k];
            v.fm.opEnv[k] = envs[k];
        }
        v.fm.m4 = m4;
        v.fm.m2 = m2;

        float out = 0.0f;
        v.render(&out, 1);

        // The first sample advances every phase once before the operators are read.
        double a[4], e[4];
        for (int k = 0; k < 4; ++k)
        {
            a[k] = 2.0 * M_PI * (phases[k] + noteHz * ratios[k] / 48000.0);
            e[k] = envs[k];
        }
        const auto want = expectedSample(c.network, a, e, m4, m2);
        EXPECT_NEAR(out, want.y, 2e-5);
        EXPECT_NEAR(v.fm.m4, want.m4, 1e-6) << "operator 4 feeds back in every algorithm";
        EXPECT_NEAR(v.fm.m2, want.m2, 1e-6) << "operator 2 feeds back in algorithms 0 to 3 only";
    }
}

TEST(FmModel, EndTestCountsTheCarriersOfTheSlotValue)
{
    // With slot 0 rounded r: operator 1 always counts, 3 from r >= 3, 2 from r >= 4, 4 from r >= 5.
    const auto counted = [](int r, int op)
    { return op == 0 || (op == 2 && r >= 3) || (op == 1 && r >= 4) || (op == 3 && r >= 5); };
    for (float slot : {-1.0f, 0.0f, 2.0f, 3.0f, 4.0f, 5.0f, 7.0f})
        for (int op = 0; op < 4; ++op)
        {
            SCOPED_TRACE(testing::Message() << "slot " << slot << ", operator " << op + 1);
            float p[dk::kParams];
            plainPatch(p, slot);
            p[fm::Level1 + op] = 1.0f; // a full output weight for the one operator left sounding
            dk::GenVoice v;
            v.prepare(48000.0);
            v.trigger(dk::instrument(kFmBell), 0.0f, 1); // silent: only the model's end test decides
            v.setControls(p, 100.0f, 0.0f, 120.0);
            for (int k = 0; k < 4; ++k)
                v.fm.opEnv[k] = k == op ? 0.5f : 0.0f;
            float out[2] = {};
            v.render(out, 2); // the second sample is in stage 2
            ASSERT_EQ(v.stage, 2);
            EXPECT_EQ(v.active, counted((int)slot, op));
        }
}

TEST(FmModel, EndTestCountsNoiseOnlyWhenItIsOnAndSkipsSilentOperators)
{
    const struct
    {
        float noiseLevel, level1;
        bool staysOn;
    } cases[] = {{0.5f, 1.0f, true}, {0.0f, 1.0f, false}, {0.5f, 0.0f, true}};
    for (const auto& c : cases)
    {
        float p[dk::kParams];
        plainPatch(p, 0.0f);
        p[fm::NoiseLevel] = c.noiseLevel;
        p[fm::Level1] = c.level1;
        dk::GenVoice v;
        v.prepare(48000.0);
        v.trigger(dk::instrument(kFmBell), 0.0f, 1); // silent: only the model's end test decides
        v.setControls(p, 100.0f, 0.0f, 120.0);
        std::fill(std::begin(v.fm.opEnv), std::end(v.fm.opEnv), 0.0f);
        v.envNoise = 0.5f;
        float out[2] = {};
        v.render(out, 2);
        EXPECT_EQ(v.active, c.staysOn) << "noise " << c.noiseLevel;
    }

    // Operator 1 at full envelope but level 0 weighs nothing: the note is over.
    float p[dk::kParams];
    plainPatch(p, 0.0f);
    p[fm::Level1] = 0.0f;
    dk::GenVoice v;
    v.prepare(48000.0);
    v.trigger(dk::instrument(kFmBell), 0.0f, 1);
    v.setControls(p, 100.0f, 0.0f, 120.0);
    float out[2] = {};
    v.render(out, 2);
    EXPECT_FALSE(v.active);
}

TEST(FmModel, KickWithSilentOperatorThreeEndsWhenOperatorOneHasDecayed)
{
    // "FM Kick" plays algorithm 3 with L3 = 0: operator 1 (0.45 s) alone decides the end,
    // even when operator 3 is given a far longer decay.
    const double c1 = std::exp(-6.9078 / (0.45 * 48000.0));
    const double crossing = 1.0 + std::log(1e-4) / std::log(c1); // e1 = c1^(s - 1) after sample s
    const int expectedEnd = 32 * (int)std::ceil(crossing / 32.0);

    VoiceRig plain(kFmKick, 48000.0);
    const auto plainOut = plain.take(96000);
    // It then runs on until its sine is below a step anyone could hear (3e-5, another 10.5 dB).
    const double quiet = 1.0 + std::log(dk::GenVoice::kEndStep) / std::log(c1);
    EXPECT_GE(plain.endedAt, expectedEnd);
    EXPECT_LE(plain.endedAt, 32 * (int)std::ceil(quiet / 32.0));

    VoiceRig longThree(kFmKick, 48000.0);
    longThree.ctrl[fm::Decay3] = 2.0f; // operator 3 decay
    longThree.ctrl[fm::Ratio3] = 5.0f; // operator 3 and 4 ratios: unheard with levels 0
    longThree.ctrl[fm::Ratio4] = 9.0f;
    EXPECT_EQ(longThree.take(96000), plainOut) << "operators 3 and 4 add nothing at level 0";
    EXPECT_EQ(longThree.endedAt, plain.endedAt);
}

TEST(FmModel, HeldBassKeepsItsOperatorEnvelopesUntilTheGateEnds)
{
    VoiceRig r(kFmBass, 48000.0, 0.25f); // 12,000 samples of gate after the 6-sample rise
    std::vector<float> out;
    r.render(out, 12005);
    for (float e : r.v.fm.opEnv)
        EXPECT_EQ(e, 1.0f);
    EXPECT_EQ(r.v.stage, 1);
    // Steady while held: the level of the last 50 ms before the gate matches 100 ms in.
    EXPECT_NEAR(peakAbs(out, 9600, 2400), peakAbs(out, 4800, 2400), 0.01 * peakAbs(out, 4800, 2400));

    r.render(out, 1);
    EXPECT_EQ(r.v.stage, 2);
    for (float e : r.v.fm.opEnv)
        EXPECT_LT(e, 1.0f);
}

TEST(FmModel, BellAndBassSoundAtTheirOwnPitch)
{
    // "FM Bell" once its modulators have died away: the carrier's sine is left at the note.
    VoiceRig bell(kFmBell, 48000.0);
    const auto s = testing_support::analyse(bell.take(48000), 14400, 32768, 48000.0);
    EXPECT_NEAR(testing_support::cents(testing_support::peakHz(s, 20.0, 20000.0), 440.0), 0.0, 3.0);

    // A held "FM Bass" is a harmonic tone on 55 Hz: its lowest partial is at the note and
    // about as strong as any, with nothing below it.
    VoiceRig bass(kFmBass, 48000.0, 1.0f);
    const auto b = testing_support::analyse(bass.take(43200), 4800, 32768, 48000.0);
    EXPECT_NEAR(testing_support::cents(testing_support::peakHz(b, 40.0, 70.0), 55.0), 0.0, 3.0);
    const double fundamental = testing_support::levelIn(b, 50.0, 60.0);
    EXPECT_GT(fundamental, 0.5 * testing_support::levelIn(b, 20.0, 20000.0));
    EXPECT_LT(testing_support::levelIn(b, 10.0, 40.0), 0.05 * fundamental);

    // Released, the modulators fall first and the sine at 55 Hz is left.
    VoiceRig released(kFmBass, 48000.0, 0.1f);
    const auto r = testing_support::analyse(released.take(52800), 19200, 32768, 48000.0);
    EXPECT_NEAR(testing_support::cents(testing_support::peakHz(r, 20.0, 20000.0), 55.0), 0.0, 3.0);
}

TEST(FmModel, MetallicPatchesDoNotAlias)
{
    // "FM Hat" and "FM Cymbal" throw sidebands far past 24 kHz; at 48 kHz whatever folds back shows as
    // energy the same note rendered at 192 kHz does not have below 20 kHz. Noise off, so the two renders
    // differ by little else; energies compared band by band over the whole note.
    for (int instrument : {33, 34})
        for (float scale : {1.0f, 4.0f})
        {
            const auto& inst = dk::instrument(instrument);
            SCOPED_TRACE(testing::Message() << inst.name << " at " << scale * inst.baseHz << " Hz");
            const auto render = [&](double rate)
            {
                VoiceRig r(instrument, rate, 0.0f, 3);
                r.ctrl[fm::NoiseLevel] = 0.0f;
                r.hz = scale * inst.baseHz;
                const double seconds = instrument == 33 ? 0.15 : 1.0;
                return testing_support::analyse(r.take((int)(seconds * rate)), (int)(-0.01 * rate),
                                                (int)(seconds * rate), rate);
            };
            const auto low = render(48000.0), high = render(192000.0);
            ASSERT_DOUBLE_EQ(low.binHz, high.binHz);
            // Energy per 250 Hz band: what the 48 kHz render has beyond the 192 kHz one is aliased.
            double extra = 0.0, all = 0.0;
            for (double lo = 20.0; lo < 20000.0; lo += 250.0)
            {
                double a = 0.0, b = 0.0;
                for (size_t k = (size_t)std::ceil(lo / low.binHz); (double)k * low.binHz < lo + 250.0; ++k)
                {
                    a += (double)low.mag[k] * low.mag[k];
                    b += (double)high.mag[k] * high.mag[k] / 16.0; // four times the samples per bin
                }
                extra += std::max(0.0, a - b);
                all += b;
            }
            // Unfiltered, the hat had 30 % and 69 % extra, the cymbal 4 % and 24 %; through a 96-tap FIR
            // 5 % and 4 %, the hat's mostly from the FIR's 12-sample delay moving its start later in the
            // window than the 192 kHz render's. The half-band pairs leave 1.5 to 1.8 %.
            EXPECT_LT(extra / all, 0.02);
        }
}

namespace
{
/** The model as written from its definition, one sample at a time with std::sin and std::exp2, on a
    voice that is not oversampled: the reference the fast sample loop is held to. */
void exactRender(dk::GenVoice& v, float* out, int n)
{
    const float* p = v.p;
    const int rank = dk::roundEven(p[fm::Algorithm]);
    const int alg = juce::jlimit(0, 5, rank);
    double ratio[4];
    float L[4], C[4], d[4];
    for (int k = 0; k < 4; ++k)
    {
        ratio[k] = juce::jlimit(0.1f, 32.0f, p[fm::Ratio1 + k]);
        L[k] = juce::jlimit(0.0f, 12.0f, p[fm::Level1 + k]);
        C[k] = std::min(L[k], 1.0f);
        d[k] = v.coef(p[fm::Decay1 + k]);
    }
    const float fb = 1.4f * juce::jlimit(0.0f, 2.0f, p[fm::Feedback]), depth = p[fm::PitchDepth];
    const float noiseLevel = juce::jlimit(0.0f, 2.0f, p[fm::NoiseLevel]),
                click = std::max(0.0f, p[fm::ClickLevel]);
    const float pitchCoef = v.coef(p[fm::PitchTime]), noiseCoef = v.coef(p[fm::NoiseDecay]),
                clickCoef = v.coef(0.004f);
    v.noiseFilter.setup(std::max(p[fm::NoiseCutoff], 100.0f) * v.keyRatio(), 1.802f, v.sampleRate);
    auto& s = v.fm;
    const float* e = s.opEnv;
    for (int i = 0; i < n; ++i)
    {
        if (!v.beginSample())
            return;
        double f = v.freq;
        if (depth != 0.0f)
            f *= (double)std::exp2(dk::bendOctaves(v.envPitch * depth));
        float a[4];
        for (int k = 0; k < 4; ++k)
        {
            s.opPhase[k] += f / v.sampleRate * ratio[k];
            dk::wrapPhase(s.opPhase[k]);
            a[k] = juce::MathConstants<float>::twoPi * (float)s.opPhase[k];
        }
        const float s4 = std::sin(a[3] + fb * s.m4);
        s.m4 = (s4 * e[3] + s.m4) * 0.5f;
        const float o4 = s4 * L[3] * e[3];
        const auto op2 = [&](float angle)
        {
            const float s2 = std::sin(angle + fb * s.m2);
            s.m2 = (s2 * e[1] + s.m2) * 0.5f;
            return s2 * L[1] * e[1];
        };
        float y = 0.0f;
        if (alg == 0)
            y = std::sin(a[0] + op2(a[1] + std::sin(a[2] + o4) * L[2] * e[2])) * C[0] * e[0];
        else if (alg == 1)
            y = std::sin(a[0] + op2(a[1] + std::sin(a[2]) * L[2] * e[2] + o4)) * C[0] * e[0];
        else if (alg == 2)
        {
            const float s3 = std::sin(a[2] + o4);
            y = std::sin(a[0] + op2(a[1]) + s3 * L[2] * e[2]) * C[0] * e[0];
        }
        else if (alg == 3)
            y = std::sin(a[0] + op2(a[1])) * C[0] * e[0] + std::sin(a[2] + o4) * C[2] * e[2];
        else if (alg == 4)
            y = std::sin(a[0] + o4) * C[0] * e[0] +
                0.5f * (std::sin(a[1] + o4) * C[1] * e[1] + std::sin(a[2] + o4) * C[2] * e[2]);
        else
            y = std::sin(a[0]) * C[0] * e[0] +
                0.5f * (std::sin(a[1]) * C[1] * e[1] + std::sin(a[2]) * C[2] * e[2] + s4 * C[3] * e[3]);
        if (noiseLevel > 0.0f)
            y += v.noiseFilter.process(v.noiseSample()).hp * noiseLevel * v.envNoise;
        v.emit(out, i, click * v.envClick + y);
        v.envPitch *= pitchCoef;
        v.envClick *= clickCoef;
        if (v.stage == 2)
        {
            for (int k = 0; k < 4; ++k)
                s.opEnv[k] *= d[k];
            v.envNoise *= noiseCoef;
        }
    }
    if (v.stage != 2)
        return;
    float w = e[0] * C[0] + (noiseLevel > 0.0f ? v.envNoise : 0.0f);
    w += (rank >= 3 ? e[2] * C[2] : 0.0f) + (rank >= 4 ? e[1] * C[1] : 0.0f) +
         (rank >= 5 ? e[3] * C[3] : 0.0f);
    // The note ends once its carriers have died and its last chunk was below a step anyone could hear.
    v.active = w >= 0.0001f || peakAbs(std::vector<float>(out, out + n), 0, n) >= dk::GenVoice::kEndStep;
}
} // namespace

TEST(FmModel, FastLoopMatchesTheExactFormulas)
{
    // Every FM instrument wherever it is neither oversampled nor resampled (the hat and cymbal at 192 kHz),
    // held and moving in pitch and in a control: the polynomial sines and exponential stay within -90 dB of
    // std::sin and std::exp2, and the note ends on the same chunk.
    // At the catalogue's controls, and at 48 kHz with every macro at one end and the decay scaled.
    const auto low = testing_support::macrosAtEnd(0.0f, 0.25f),
               high = testing_support::macrosAtEnd(1.0f, 4.0f);
    const std::pair<double, dk::Shaping> cases[] = {{44100.0, {}},  {48000.0, {}},  {96000.0, {}},
                                                    {192000.0, {}}, {48000.0, low}, {48000.0, high}};
    for (int i = 30; i <= 37; ++i)
        for (const auto& [rate, shaping] : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << dk::instrument(i).name << " at " << rate << ", macros at " << shaping.macro[0]);
            const auto& inst = dk::instrument(i);
            const bool held = inst.category == dk::cats::Bass;
            VoiceRig fast(i, rate, held ? 0.3f : 0.0f, 7, 1.0f, shaping),
                exact(i, rate, held ? 0.3f : 0.0f, 7, 1.0f, shaping);
            const int n = (int)(1.2 * rate);
            std::vector<float> a((size_t)n, 0.0f), b((size_t)n, 0.0f);
            for (int s = 0; s < n && (fast.v.active || exact.v.active); s += 32)
            {
                const float bend = 1.0f + 0.3f * (float)s / (float)n; // a slide: the note moves every chunk
                if (s % 2048 == 1024) // and now and then a control: the setup is made again
                    fast.ctrl[fm::Level2] = exact.ctrl[fm::Level2] = fast.ctrl[fm::Level2] * 1.05f;
                fast.v.setControls(fast.ctrl, inst.baseHz * bend, fast.gate, 120.0);
                fast.v.render(a.data() + s, std::min(32, n - s));
                exact.v.setControls(exact.ctrl, inst.baseHz * bend, exact.gate, 120.0);
                if (fast.v.fm.oversample != 1 || fast.v.fm.resampled)
                    break;
                if (exact.v.active)
                    exactRender(exact.v, b.data() + s, std::min(32, n - s));
                ASSERT_EQ(fast.v.active, exact.v.active) << "at sample " << s;
            }
            if (fast.v.fm.oversample != 1 || fast.v.fm.resampled)
                continue;
            double diff = 0.0, energy = 0.0;
            for (int s = 0; s < n; ++s)
            {
                diff += ((double)a[(size_t)s] - b[(size_t)s]) * ((double)a[(size_t)s] - b[(size_t)s]);
                energy += (double)b[(size_t)s] * b[(size_t)s];
            }
            EXPECT_LT(10.0 * std::log10(diff / energy), -90.0);
        }
}

namespace
{
/** A plain patch at 100 Hz and 48 kHz in 32-sample calls, by the voice's loop into a and by the exact
    formulas into b, until b is full or the exact note has ended. */
void renderBoth(const float* p, dk::GenVoice& fast, dk::GenVoice& exact, std::vector<float>& a,
                std::vector<float>& b)
{
    for (auto* v : {&fast, &exact})
    {
        v->prepare(48000.0);
        v->trigger(dk::instrument(kFmBell), 1.0f, 1);
    }
    for (size_t s = 0; s + 32 <= b.size() && exact.active; s += 32)
    {
        fast.setControls(p, 100.0f, 0.0f, 120.0);
        fast.render(a.data() + s, 32);
        exact.setControls(p, 100.0f, 0.0f, 120.0);
        exactRender(exact, b.data() + s, 32);
    }
}
} // namespace

TEST(FmModel, StrongFeedbackMatchesTheExactFormulas)
{
    // The feedback sines are series in the memory whose length grows with the feedback: up to the
    // largest (slot 2, 2.8 rad), each network with feedback stays within -90 dB of std::sin.
    for (float feedback : {0.2f, 1.0f, 1.5f, 2.0f})
        for (int alg : {0, 1, 3, 4})
        {
            SCOPED_TRACE(testing::Message() << "feedback " << feedback << ", algorithm " << alg);
            float p[dk::kParams];
            plainPatch(p, (float)alg);
            p[fm::Feedback] = feedback;
            dk::GenVoice fast, exact;
            const int n = 9600;
            std::vector<float> a((size_t)n, 0.0f), b((size_t)n, 0.0f);
            renderBoth(p, fast, exact, a, b);
            ASSERT_EQ(fast.fm.oversample, 1);
            double diff = 0.0, energy = 0.0;
            for (size_t s = 0; s < (size_t)n; ++s)
            {
                diff += ((double)a[s] - b[s]) * ((double)a[s] - b[s]);
                energy += (double)b[s] * b[s];
            }
            EXPECT_LT(10.0 * std::log10(diff / energy), -90.0);
        }
}

TEST(FmModel, FadingFeedbackIsLeftOutOnlyBelowHearing)
{
    // A fading note: once the feedback could move the output by no more than 1e-6 of full scale, the loop
    // leaves it out. Sample for sample, through the note's quiet tail to its end, the output stays that
    // close to std::sin with the feedback in, in every network, with the strongest feedback.
    for (int alg = 0; alg <= 5; ++alg)
    {
        SCOPED_TRACE(testing::Message() << "algorithm " << alg);
        float p[dk::kParams];
        plainPatch(p, (float)alg);
        p[fm::Feedback] = 2.0f;
        for (int k = 0; k < 4; ++k)
            p[fm::Decay1 + k] = 0.3f;
        dk::GenVoice fast, exact;
        const int n = 48000;
        std::vector<float> a((size_t)n, 0.0f), b((size_t)n, 0.0f);
        renderBoth(p, fast, exact, a, b);
        ASSERT_FALSE(exact.active) << "the note fades out within the render";
        // The tail: past the last sample within 30 dB of the peak, where the loud start's own small
        // differences (the polynomial sines) have faded too.
        const float peak = peakAbs(b, 0, n);
        size_t tail = 0;
        for (size_t s = 0; s < (size_t)n; ++s)
            if (std::abs(b[s]) > 0.03f * peak)
                tail = s;
        float worst = 0.0f;
        for (size_t s = tail; s < (size_t)n; ++s)
            worst = std::max(worst, std::abs(a[s] - b[s]));
        EXPECT_LT(worst, 1.0e-6f * peak); // 2.8e-7 here; 2.7e-6 with the feedback left out 10 times too soon
    }
}

namespace
{
/** Energy and power-weighted mean frequency between 20 Hz and 20 kHz of one whole note, noise off. */
struct Band
{
    double energy = 0.0, centreHz = 0.0;
};

Band metallicBand(int instrument, double rate)
{
    VoiceRig r(instrument, rate, 0.0f, 5);
    r.ctrl[fm::NoiseLevel] = 0.0f;
    const auto x = r.take((int)(1.5 * rate));
    const auto s = testing_support::analyse(x, 0, (int)x.size(), rate);
    Band b;
    double moment = 0.0;
    for (size_t k = (size_t)std::ceil(20.0 / s.binHz); (double)k * s.binHz <= 20000.0; ++k)
    {
        const double e = (double)s.mag[k] * s.mag[k];
        b.energy += e;
        moment += e * (double)k * s.binHz;
    }
    b.centreHz = moment / b.energy;
    b.energy *= s.binHz / (rate * rate); // magnitudes grow with the samples, their sum with the padding
    return b;
}
} // namespace

TEST(FmModel, MetallicPatchesComeDownFromTheirOperatorRateUnchanged)
{
    // At 48 kHz the hat and cymbal run their operators at 192 kHz and come down through the half-band
    // pairs: what is heard is what a render at the operators' own rate holds below 20 kHz. At 44.1 and
    // 88.2 kHz the operators run at 192 kHz as well and come down to 48 or 96 kHz and then to the voice's
    // rate through the windowed sinc, and at 96 and 192 kHz they run at 192 kHz too, so the sound is the
    // 48 kHz one's.
    for (int instrument : {33, 34})
    {
        SCOPED_TRACE(dk::instrument(instrument).name);
        const struct
        {
            double rate, reference;
        } pairs[] = {{44100.0, 192000.0},
                     {88200.0, 192000.0},
                     {48000.0, 192000.0},
                     {96000.0, 48000.0},
                     {192000.0, 48000.0}};
        for (const auto& p : pairs)
        {
            SCOPED_TRACE(testing::Message() << p.rate << " against " << p.reference);
            const auto a = metallicBand(instrument, p.rate), b = metallicBand(instrument, p.reference);
            EXPECT_NEAR(10.0 * std::log10(a.energy / b.energy), 0.0, 0.1);
            EXPECT_NEAR(a.centreHz / b.centreHz, 1.0, 0.02);
        }
    }
}
