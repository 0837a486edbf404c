#pragma once

// Names of the 32 parameter slots of an instrument, one set per synthesis model. A slot means
// different things in different models, so each model's names live in their own namespace and
// read as p[analog::PitchDepth]. The values are plain integers: they index the parameter vector
// and name a macro's target slots. Slots a model does not name are unused by it.

#include <cstdint>

namespace dk
{

/** Models Analog, AnalogFm and Va. */
namespace analog
{
enum Slot : int32_t
{
    Osc1Wave = 0, // 0 sine, 1 triangle, 2 saw, 3 pulse
    Osc1Level = 1,
    Osc2Wave = 2, // as Osc1Wave
    Osc2Level = 3,
    Osc2Interval = 4, // semitones above osc1
    PulseWidth = 5,   // of both oscillators
    HardSync = 6,     // osc1 resets osc2 when above 0.5
    Osc2FmDepth = 7,  // osc2 modulating osc1's frequency
    MetalLevel = 8,   // the bank of six square waves
    MetalCutoff = 9,  // its high-pass in Hz, key-tracked
    NoiseLevel = 10,
    NoiseMode = 11,   // 0 low-pass, 1 band-pass, 2 high-pass
    NoiseCutoff = 12, // Hz, key-tracked
    NoiseResonance = 13,
    RatioLevel = 14,    // the oscillator at a multiple of the note, heard on its own
    RatioWave = 15,     // 0 sine, 1 self-modulated sine, 2 squashed sine, 3 sample-and-hold noise
    RatioMultiple = 16, // its frequency over the note's
    RatioFmDepth = 17,  // it modulating osc1 and osc2
    PitchDepth = 18,    // pitch envelope in semitones
    PitchTime = 19,     // seconds to fall by 60 dB
    ClickLevel = 20,
    AmpDecay = 21,     // seconds
    NoiseDecay = 22,   // seconds
    Bursts = 23,       // noise bursts of a clap, 1 to 8
    BurstSpacing = 24, // seconds
    Drive = 25,
    Detune = 26,       // unison or chord voices
    Chord = 27,        // 0 or less unison, 1 to 7 a chord of osc1 voices
    ColourCutoff = 28, // final high-pass in Hz, key-tracked; off at 30 Hz and below
    PitchOnNoise = 29, // above 0.5 the pitch envelope moves the noise filter, not the oscillators
};
} // namespace analog

/** Model Wt. */
namespace wavetable
{
enum Slot : int32_t
{
    Table = 0,      // 0 to 127
    Position = 1,   // 0 first frame, 1 last
    MorphDepth = 2, // added to the position at the morph envelope's start
    MorphTime = 3,  // seconds for the morph envelope to fall by 60 dB
    PitchDepth = 4, // semitones
    PitchTime = 5,
    AmpDecay = 6,
    SubLevel = 7, // sine an octave down
    NoiseLevel = 8,
    NoiseDecay = 9,
    NoiseCutoff = 10, // high-pass in Hz, key-tracked
    Fold = 11,
    Detune = 12, // of the second reader
    Glitch = 13, // sample-and-hold of the output
    PhaseMod = 14,
    ClickLevel = 15,
};
} // namespace wavetable

/** Model Fm: four operators; operator k's slots are Ratio1 + k, Level1 + k and Decay1 + k. */
namespace fm
{
enum Slot : int32_t
{
    Algorithm = 0, // 0 to 5
    Ratio1 = 1,    // frequency over the note's
    Ratio2 = 2,
    Ratio3 = 3,
    Ratio4 = 4,
    Level1 = 5, // modulation index when modulating, output weight (at most 1) when heard
    Level2 = 6,
    Level3 = 7,
    Level4 = 8,
    Decay1 = 9, // seconds
    Decay2 = 10,
    Decay3 = 11,
    Decay4 = 12,
    Feedback = 13, // of operators 4 and 2
    PitchDepth = 14,
    PitchTime = 15,
    NoiseLevel = 16,
    NoiseDecay = 17,
    NoiseCutoff = 18, // high-pass in Hz, key-tracked
    ClickLevel = 19,
};
} // namespace fm

/** Model Phys: modal resonators (kinds 0 to 3), waveguides (4 pluck, 5 tube) and the shaker (6).
    Where a slot means something else on another path it has a second name. */
namespace phys
{
enum Slot : int32_t
{
    Kind = 0,
    Material = 1, // higher modes decay faster; the shaker's grains ring shorter
    Damping = 1,  // waveguide loop damping
    Inharmonicity = 2,
    Spread = 2,       // shaker: spread of its mode ratios
    NoiseShare = 3,   // noise in the mallet's strike
    Hardness = 4,     // mallet low-pass, 0 soft to 1 hard
    Brightness = 4,   // waveguide pick or mouth, as Hardness
    ExciterDecay = 5, // seconds of the strike's noise
    Breath = 5,       // tube: seconds of breath
    Strike = 6,       // strike position along the body
    Decay = 7,        // seconds of ring, shaker envelope or loop
    PitchDepth = 8,
    PitchTime = 9,
    NoiseLevel = 10,
    NoiseDecay = 11,
    NoiseCutoff = 12, // high-pass in Hz, key-tracked
    Modes = 13,       // 1 to 12 resonators
    Tilt = 14,        // higher modes quieter as it falls
    Density = 15,     // shaker grains
};
} // namespace phys

/** Model Sample. The model is silent; the slots carry the settings its macros name for a player. */
namespace sample
{
enum Slot : int32_t
{
    Mode = 0,  // 0 "Sampler", 1 "Slicer", 2 "Stretch"
    Start = 1, // position in the sample, 0 to 1
    Length = 2,
    Slice = 4,
    Slices = 5,
    Speed = 6,
    Grain = 7,
    Slot8 = 8, // stored values that nothing gives a meaning yet
    Slot10 = 10,
    LoFi = 11,
    Slot12 = 12,
};
} // namespace sample

/** Model Input. Silent, like Sample. */
namespace input
{
enum Slot : int32_t
{
    Release = 1,
    Gain = 2,
};
} // namespace input

} // namespace dk
