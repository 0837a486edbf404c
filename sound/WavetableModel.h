#pragma once

// The table reading of the wavetable model, shared by the voice and its tests.

#include "sound/DrumVoice.h"
#include "wavetables/Wavetables.h"

namespace dk::wavetable
{

/** The table an instrument plays (its slot 0 after the macros, rounded and clamped), or -1 for an
    instrument of another model. */
int tableOf(const InstDef& inst);

/** The mip level that keeps (2 fold + 1) times the harmonics of hz below 21.6 kHz, or below 0.49 times
    a rate under 44.1 kHz. */
int mipLevel(double hz, float fold, float sampleRate);

/** One frame at one level at phase p in [0, 1), interpolated between neighbouring samples. */
float read(const kv::Wavetable& table, int level, int frame, double p);

/** The table at a position 0..1 across its frames, interpolated between the two nearest frames. */
float readAt(const kv::Wavetable& table, int level, float position, double p);

} // namespace dk::wavetable
