// Catalogue entries 24 to 45: the wavetable, FM, modal and physical instruments.

#include "sound/CatalogueBuild.h"

namespace dk::catalogue
{

void addWavetable(std::vector<InstDef>& v)
{
    using namespace models;
    using namespace cats;
    using namespace wavetable;
    // clang-format off
    static constexpr Row rows[] = {
        {"WT Kick", Wt, Kick, 50, 0.8f,
         {{Table, 64}, {Position, 0.3f}, {MorphDepth, 0.6f}, {MorphTime, 0.06f}, {PitchDepth, 36},
          {PitchTime, 0.04f}, {AmpDecay, 0.4f}, {SubLevel, 0.6f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 4000},
          {ClickLevel, 0.3f}},
         {c("POSITION", Position, 0.6f), c("MORPH", MorphDepth, 1.2f), c("SWEEP", PitchTime, 0.07f)}},
        {"WT Perc", Wt, Perc, 300, 0.7f,
         {{Table, 88}, {Position, 0.3f}, {MorphDepth, 0.5f}, {MorphTime, 0.1f}, {PitchDepth, 5},
          {PitchTime, 0.05f}, {AmpDecay, 0.25f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 4000}, {Fold, 0.5f}},
         {c("POSITION", Position, 0.6f), c("MORPH", MorphDepth, 1), c("FOLD", Fold, 1)}},
        {"HH Glitch", Wt, Hat, 2400, 0.7f,
         {{Table, 72}, {Position, 0.5f}, {MorphDepth, 0.4f}, {MorphTime, 0.03f}, {PitchTime, 0.05f},
          {AmpDecay, 0.06f}, {NoiseLevel, 0.6f}, {NoiseDecay, 0.05f}, {NoiseCutoff, 7000}, {Glitch, 0.5f}},
         {c("POSITION", Position, 1), c("GLITCH", Glitch, 0.9f), c("NOISE", NoiseLevel, 1.2f)}},
        {"WT Bass", Wt, Bass, 55, 0.6f,
         {{Position, 0.35f}, {MorphDepth, 0.5f}, {MorphTime, 0.25f}, {PitchTime, 0.05f}, {AmpDecay, 0.9f},
          {SubLevel, 0.5f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 4000}, {Detune, 0.3f}},
         {c("POSITION", Position, 0.7f), c("MORPH", MorphDepth, 1), c("DETUNE", Detune, 0.6f)}},
        {"WT Stab", Wt, Synth, 220, 0.6f,
         {{Table, 40}, {Position, 0.6f}, {MorphDepth, -0.5f}, {MorphTime, 0.2f}, {PitchTime, 0.05f},
          {AmpDecay, 0.45f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 4000}, {Detune, 0.35f}},
         {c("POSITION", Position, 0.8f), c("MORPH", MorphDepth, 1), c("DETUNE", Detune, 0.7f)}},
        {"WT Drone", Wt, Synth, 110, 0.55f,
         {{Table, 16}, {Position, 0.4f}, {MorphDepth, 0.5f}, {MorphTime, 2}, {PitchTime, 0.05f},
          {AmpDecay, 3}, {NoiseDecay, 0.1f}, {NoiseCutoff, 4000}, {Detune, 0.5f}, {PhaseMod, 0.5f}},
         {c("POSITION", Position, 0.8f), c("MORPH", MorphDepth, 1), c("PHASE", PhaseMod, 1)}},
    };
    // clang-format on
    append(v, rows);
}

void addFm(std::vector<InstDef>& v)
{
    using namespace models;
    using namespace cats;
    using namespace fm;
    // clang-format off
    static constexpr Row rows[] = {
        {"FM Kick", Fm, Kick, 50, 0.9f,
         {{Algorithm, 3}, {Ratio1, 1}, {Ratio2, 1.5f}, {Ratio3, 1}, {Ratio4, 1}, {Level1, 1}, {Level2, 2.2f},
          {Decay1, 0.45f}, {Decay2, 0.05f}, {Decay3, 0.2f}, {Decay4, 0.2f}, {PitchDepth, 30},
          {PitchTime, 0.035f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 5000}, {ClickLevel, 0.3f}},
         {c("FM", Level2, 4.4f), c("RATIO", Ratio2, 2.5f), c("SWEEP", PitchTime, 0.06f)}},
        {"FM Snare", Fm, Snare, 200, 0.75f,
         {{Algorithm, 3}, {Ratio1, 1}, {Ratio2, 1.48f}, {Ratio3, 2.3f}, {Ratio4, 7.1f}, {Level1, 1},
          {Level2, 3}, {Level3, 0.5f}, {Level4, 4}, {Decay1, 0.12f}, {Decay2, 0.1f}, {Decay3, 0.08f},
          {Decay4, 0.15f}, {Feedback, 0.6f}, {PitchDepth, 8}, {PitchTime, 0.02f}, {NoiseLevel, 0.5f},
          {NoiseDecay, 0.15f}, {NoiseCutoff, 3000}},
         {c2("FM", Level4, 6, Level2, 3), c("RATIO", Ratio4, 8), c("SNAPPY", NoiseLevel, 1)}},
        {"FM Tom", Fm, Tom, 120, 0.9f,
         {{Algorithm, 3}, {Ratio1, 1}, {Ratio2, 1.5f}, {Ratio3, 1}, {Ratio4, 1}, {Level1, 1}, {Level2, 1.5f},
          {Decay1, 0.35f}, {Decay2, 0.08f}, {Decay3, 0.2f}, {Decay4, 0.2f}, {PitchDepth, 9},
          {PitchTime, 0.07f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 5000}},
         {c("FM", Level2, 3), c("RATIO", Ratio2, 2.4f), c("BEND", PitchDepth, 18)}},
        {"FM Hat", Fm, Hat, 800, 0.6f,
         {{Ratio1, 5.33f}, {Ratio2, 7.19f}, {Ratio3, 11.7f}, {Ratio4, 14.5f}, {Level1, 1}, {Level2, 5},
          {Level3, 4}, {Level4, 3}, {Decay1, 0.05f}, {Decay2, 0.05f}, {Decay3, 0.05f}, {Decay4, 0.05f},
          {Feedback, 0.8f}, {PitchTime, 0.05f}, {NoiseLevel, 0.3f}, {NoiseDecay, 0.04f}, {NoiseCutoff, 8000}},
         {c("FM", Level2, 6), c("RATIO", Ratio2, 8), c("FEEDBACK", Feedback, 1.4f)}},
        {"FM Cymbal", Fm, Cymbal, 700, 0.5f,
         {{Algorithm, 1}, {Ratio1, 5.33f}, {Ratio2, 7.19f}, {Ratio3, 11.7f}, {Ratio4, 14.5f}, {Level1, 1},
          {Level2, 5}, {Level3, 4}, {Level4, 3}, {Decay1, 1}, {Decay2, 0.9f}, {Decay3, 0.7f}, {Decay4, 0.6f},
          {Feedback, 0.8f}, {PitchTime, 0.05f}, {NoiseLevel, 0.3f}, {NoiseDecay, 0.7f}, {NoiseCutoff, 7000}},
         {c("FM", Level2, 6), c("RATIO", Ratio2, 8), c("FEEDBACK", Feedback, 1.4f)}},
        {"FM Bell", Fm, Perc, 440, 0.6f,
         {{Algorithm, 3}, {Ratio1, 1}, {Ratio2, 3.5f}, {Ratio3, 2.76f}, {Ratio4, 7.07f}, {Level1, 1},
          {Level2, 2}, {Level3, 0.5f}, {Level4, 1.5f}, {Decay1, 1.2f}, {Decay2, 0.6f}, {Decay3, 0.9f},
          {Decay4, 0.3f}, {PitchTime, 0.05f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 5000}},
         {c("FM", Level2, 4), c("RATIO", Ratio2, 5), c("FEEDBACK", Feedback, 1.4f)}},
        {"FM Bass", Fm, Bass, 55, 0.8f,
         {{Ratio1, 1}, {Ratio2, 1}, {Ratio3, 2}, {Ratio4, 1}, {Level1, 1}, {Level2, 2.5f}, {Level3, 1},
          {Decay1, 0.8f}, {Decay2, 0.25f}, {Decay3, 0.15f}, {Decay4, 0.2f}, {Feedback, 0.2f},
          {PitchTime, 0.05f}, {NoiseDecay, 0.1f}, {NoiseCutoff, 5000}},
         {c("FM", Level2, 5), c("RATIO", Ratio3, 4), c2("FEEDBACK", Feedback, 1.4f, Level4, 2.4f)}},
        {"FM Clave", Fm, Perc, 1100, 0.8f,
         {{Algorithm, 3}, {Ratio1, 1}, {Ratio2, 2.4f}, {Ratio3, 1}, {Ratio4, 1}, {Level1, 1}, {Level2, 1},
          {Decay1, 0.06f}, {Decay2, 0.02f}, {Decay3, 0.2f}, {Decay4, 0.2f}, {PitchTime, 0.05f},
          {NoiseDecay, 0.1f}, {NoiseCutoff, 5000}, {ClickLevel, 0.5f}},
         {c("FM", Level2, 4), c("RATIO", Ratio2, 4), c2("FEEDBACK", Feedback, 1.4f, Level4, 2.4f)}},
    };
    // clang-format on
    append(v, rows);
}

// Fills 38 to 45, and addSampleAndInput follows at 46, so a row inserted here would renumber the
// sampler and input instruments as well. Kind separates the rows: the two drums leave it out and
// get 0, the others use 1 to 6. Modes may not exceed PhysState::kModes, the size of the mode
// arrays; Plate uses all 12. Pluck and Tube set no PitchDepth yet list PitchTime, because their
// BEND macro moves the depth from 0 to between -6 and 6 and the envelope then needs a time. Drum
// Modal's TENSION starts from 3 and spans 3 - 7 = -4 to 3 + 7 = 10.
void addPhys(std::vector<InstDef>& v)
{
    using namespace models;
    using namespace cats;
    using namespace phys;
    // clang-format off
    static constexpr Row rows[] = {
        {"Drum Modal", Phys, Tom, 110, 0.8f,
         {{Material, 0.4f}, {NoiseShare, 0.3f}, {Hardness, 0.6f}, {ExciterDecay, 0.01f}, {Strike, 0.3f},
          {Decay, 0.6f}, {PitchDepth, 3}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f}, {NoiseCutoff, 4000},
          {Modes, 10}, {Tilt, 0.6f}, {Density, 0.5f}},
         {c("MATERIAL", Material, 0.8f), c("STRIKE", Strike, 0.4f), c("TENSION", PitchDepth, 14)}},
        {"Snare Modal", Phys, Snare, 190, 0.8f,
         {{Material, 0.4f}, {NoiseShare, 0.6f}, {Hardness, 0.6f}, {ExciterDecay, 0.01f}, {Strike, 0.3f},
          {Decay, 0.25f}, {PitchTime, 0.05f}, {NoiseLevel, 0.5f}, {NoiseDecay, 0.18f}, {NoiseCutoff, 3500},
          {Modes, 10}, {Tilt, 0.6f}, {Density, 0.5f}},
         {c("MATERIAL", Material, 0.8f), c("STRIKE", Strike, 0.4f), c("WIRES", NoiseLevel, 1)}},
        {"Marimba", Phys, Perc, 220, 0.8f,
         {{Kind, 1}, {Material, 0.4f}, {NoiseShare, 0.15f}, {Hardness, 0.4f}, {ExciterDecay, 0.01f},
          {Strike, 0.3f}, {Decay, 0.7f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f}, {NoiseCutoff, 4000},
          {Modes, 10}, {Tilt, 0.6f}, {Density, 0.5f}},
         {c("MATERIAL", Material, 0.8f), c("STRIKE", Strike, 0.4f), c("MALLET", Hardness, 1)}},
        {"Plate", Phys, Cymbal, 300, 0.6f,
         {{Kind, 2}, {Material, 0.25f}, {Inharmonicity, 0.3f}, {NoiseShare, 0.5f}, {Hardness, 0.6f},
          {ExciterDecay, 0.01f}, {Strike, 0.3f}, {Decay, 1.6f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f},
          {NoiseCutoff, 4000}, {Modes, 12}, {Tilt, 0.8f}, {Density, 0.5f}},
         {c("MATERIAL", Material, 0.5f), c("STRIKE", Strike, 0.4f), c("INHARM", Inharmonicity, 1)}},
        {"Bell Modal", Phys, Perc, 440, 0.6f,
         {{Kind, 3}, {Material, 0.25f}, {Inharmonicity, 0.2f}, {NoiseShare, 0.3f}, {Hardness, 0.6f},
          {ExciterDecay, 0.01f}, {Strike, 0.3f}, {Decay, 2.2f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f},
          {NoiseCutoff, 4000}, {Modes, 10}, {Tilt, 0.6f}, {Density, 0.5f}},
         {c("MATERIAL", Material, 0.5f), c("STRIKE", Strike, 0.4f), c("INHARM", Inharmonicity, 0.4f)}},
        {"Pluck", Phys, Synth, 110, 0.8f,
         {{Kind, 4}, {Damping, 0.3f}, {NoiseShare, 1}, {Brightness, 0.7f}, {ExciterDecay, 0.01f},
          {Strike, 0.3f}, {Decay, 1.2f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f}, {NoiseCutoff, 4000},
          {Modes, 10}, {Tilt, 0.6f}, {Density, 0.5f}},
         {c("DAMPING", Damping, 0.6f), c("PICK", Brightness, 1), c("BEND", PitchDepth, 12)}},
        {"Tube", Phys, Perc, 130, 0.8f,
         {{Kind, 5}, {Damping, 0.35f}, {NoiseShare, 1}, {Brightness, 0.6f}, {Breath, 0.04f}, {Strike, 0.3f},
          {Decay, 0.6f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f}, {NoiseCutoff, 4000}, {Modes, 10},
          {Tilt, 0.6f}, {Density, 0.5f}},
         {c("DAMPING", Damping, 0.6f), c("BREATH", Breath, 0.07f), c("BEND", PitchDepth, 12)}},
        {"Shaker", Phys, Hat, 5200, 0.9f,
         {{Kind, 6}, {Material, 0.5f}, {Spread, 0.4f}, {NoiseShare, 0.3f}, {Hardness, 0.6f},
          {ExciterDecay, 0.01f}, {Strike, 0.3f}, {Decay, 0.09f}, {PitchTime, 0.05f}, {NoiseDecay, 0.15f},
          {NoiseCutoff, 4000}, {Modes, 10}, {Tilt, 0.6f}, {Density, 0.6f}},
         {c("DENSITY", Density, 1), c("TONE", Tilt, 1), c("SIZE", Spread, 0.8f)}},
    };
    // clang-format on
    append(v, rows);
}

} // namespace dk::catalogue
