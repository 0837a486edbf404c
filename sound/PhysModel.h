#pragma once

// Pieces shared by the two paths of the physical models (ModalModel.cpp and
// WaveguideModel.cpp): the per-call coefficients and the noise both may add.

#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

namespace dk::phys
{

/** Coefficients of one render call that both paths use. */
using Coefs = PhysCoefs;

/** Model kind 0..6 of the parameters. */
int kindOf(const float* p);

/** Samples of exciter a note starts with. */
int exciterLength(const float* p, float sampleRate, float noteHz);

/** Mallet one-pole coefficient: a low-pass from 200 Hz (hardness 0) to about 18 kHz (hardness 1). */
float malletCoef(float hardness, float sampleRate);

/** The mallet filter: at 48 kHz the one-pole itself; at other rates the same pole in seconds with a
    zero that gives the 48 kHz filter's response at DC and at 18 kHz. The one-pole's response at a
    higher rate falls further towards the top of the band than it does at 48 kHz (at hardness 0.7,
    0.85 of it at 18 kHz at 96 kHz), which dulled every pluck there. */
MalletCoefs malletFilter(float hardness, float sampleRate);

/** The cubic through p0, p1, p2 and p3 at t in [0, 1) between p1 and p2. */
inline float cubic(float p0, float p1, float p2, float p3, float t)
{
    return p1 +
           0.5f * t *
               (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

/** Starts a note's exciter noise from its seed at this rate: the first draws, lifted, and what the
    curve holds before the note. */
void startExciter(PhysState::Exciter& e, uint32_t seed, float sampleRate);

/** Exciter noise: drawn at 48 kHz and interpolated between draws (a cubic through four of them, which
    keeps more of the top of the band than a straight line), so a strike, a pluck or a breath is the
    same signal at every rate rather than another random one. Away from 48 kHz the draws are first
    lifted towards the top of the band by as much as the cubic takes away there. */
inline float exciterNoise(PhysState::Exciter& e, float step)
{
    const float t = e.clock;
    // On a draw (every sample at 48 kHz) the curve is the draw itself.
    // The lead is 0 at 48 kHz, and elsewhere cleared at the first draw after the note's first sample.
    const float x = t == 0.0f ? e.now + e.lead : cubic(e.prev, e.now, e.next, e.after, t);
    for (e.clock += step; e.clock >= 1.0f; e.clock -= 1.0f)
    {
        const float fresh = 2.0f * uniform(e.seed) - 1.0f;
        e.prev = e.now;
        e.now = e.next;
        e.next = e.after;
        if (!e.lifted)
        {
            e.after = fresh; // 48 kHz: the draws themselves, none held back
            continue;
        }
        e.lead = 0.0f;
        e.after = e.lift[0] * e.raw[2] + e.lift[1] * (e.raw[1] + e.raw[3]) + e.lift[2] * (e.raw[0] + fresh);
        e.raw[0] = e.raw[1];
        e.raw[1] = e.raw[2];
        e.raw[2] = e.raw[3];
        e.raw[3] = fresh;
    }
    return x;
}

/** One sample of high-passed noise at the voice's noise envelope, which then falls; 0 without noise. */
inline float wires(GenVoice& v, const Coefs& c)
{
    if (c.noiseLevel <= 0.0f)
        return 0.0f;
    const float x = v.noiseFilter.high(v.noiseSample()) * c.noiseLevel * v.envNoise;
    v.envNoise *= c.noiseDecay;
    return x;
}

/** The call's high-passed noise at the voice's noise envelope, which falls sample by sample, added to
    x[0 .. n) (n at most 32); nothing without noise. */
inline void wires(GenVoice& v, const Coefs& c, float* x, int n)
{
    if (c.noiseLevel <= 0.0f)
        return;
    float hiss[32];
    v.noiseSamples(hiss, n);
    v.noiseBlock.high(v.noiseFilter, hiss, n);
    float e = v.envNoise;
    for (int i = 0; i < n; ++i)
    {
        x[i] += hiss[i] * c.noiseLevel * e;
        e *= c.noiseDecay;
    }
    v.envNoise = e;
}

/** Samples the loop filter feeds back over: the rate's whole multiple of 48 kHz, at least 1. */
int loopSpacing(double rate);

/** The loop's one-pole damping coefficient for a damping slot of 0..1 (0.9 x the slot at 48 kHz), at
    a note of hz whose loop lasts loopSeconds. */
double loopDamping(float damping, double loopSeconds, double hz, double rate);

/** Read delay in samples that makes a loop of `loop` samples, with its one-pole damping filter and
    the line's linear interpolation, exactly that long at the angular frequency w (radians per sample);
    from 2 to `longest`. */
double readDelay(double loop, double damping, double w, double longest = GenVoice::kDelaySize - 4.0);

/** The loop's damping, spacing and read for a damping slot of 0..1 and a note of hz whose loop lasts
    loopSeconds. At 48 kHz and 44.1 kHz the line is read linearly interpolated; at N x 48 kHz the loop
    is heard as 48 kHz's: its filter feeds back over N samples, the line is read between two samples
    N apart at 48 kHz's fraction, and an allpass tunes it. */
void setupLoop(PhysState& s, float damping, double loopSeconds, double hz, double rate,
               int lineSize = GenVoice::kDelaySize);

/** The modal path; `setup` when the call's coefficients changed since the last. */
void renderModal(GenVoice& v, float* out, int n, int kind, const Coefs& c, bool setup);
/** The waveguide path; `setup` when the call's coefficients changed since the last. */
void renderWaveguide(GenVoice& v, float* out, int n, int kind, const Coefs& c, bool setup);

} // namespace dk::phys
