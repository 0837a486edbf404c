#pragma once

// Pieces shared by the two paths of the physical models (ModalModel.cpp and
// WaveguideModel.cpp): the per-call coefficients and the noise both may add.

#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

namespace dk::phys
{

/** Coefficients of one render call that both paths use. */
struct Coefs
{
    float mallet = 0.0f; // one-pole low-pass coefficient of the mallet or pick
    float fNow = 0.0f;   // note frequency with the pitch envelope of this call
    float pitchDecay = 0.0f;
    float noiseLevel = 0.0f;
    float noiseDecay = 0.0f;
    float exciterDecay = 0.0f;
    float clockStep = 1.0f; // 48 kHz samples per sample
};

/** Model kind 0..6 of the parameters. */
int kindOf(const float* p);

/** Samples of exciter a note starts with. */
int exciterLength(const float* p, float sampleRate, float noteHz);

/** Mallet one-pole coefficient: a low-pass from 200 Hz (hardness 0) to about 18 kHz (hardness 1). */
float malletCoef(float hardness, float sampleRate);

/** Exciter noise in [-1, 1]: drawn at 48 kHz and interpolated between draws, so a strike, a pluck or a
    breath is the same signal at every rate rather than another random one. */
float exciterNoise(PhysState& s, float step);

/** One sample of high-passed noise at the voice's noise envelope, which then falls; 0 without noise. */
float wires(GenVoice& v, const Coefs& c);

/** Read delay in samples that makes a loop of `loop` samples, with its one-pole damping filter and
    the line's linear interpolation, exactly that long at the angular frequency w (radians per sample). */
double readDelay(double loop, double damping, double w);

void renderModal(GenVoice& v, float* out, int n, int kind, const Coefs& c);
void renderWaveguide(GenVoice& v, float* out, int n, int kind, const Coefs& c);

} // namespace dk::phys
