#pragma once

// A track's two built-in voices with the control set each was started with.

#include "sound/DrumVoice.h"

namespace tess
{

struct VoicePair
{
    dk::GenVoice voice[2];
    int cur = 0; // the voice started last

    // Per voice: first sample in the current block (0 after its first block),
    // control set, note frequency in Hz and gate in seconds (0 = none).
    int start[2] = {};
    float ctrl[2][dk::kParams] = {};
    float freq[2] = {440.0f, 440.0f};
    float gate[2] = {};
};

} // namespace tess
