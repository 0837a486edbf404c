#pragma once

// The MIDI file export: eight bars of the pattern as the step engine plays them from
// beat 0, as a Standard MIDI File (format 1, 960 ticks per quarter note, a tempo track,
// then one track per pattern track that plays). Runs on the message thread, on copies.

#include "plugin/SeqEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

class TessarineProcessor;

namespace tess
{

constexpr int kExportTicksPerBeat = 960;
constexpr int kExportBeats = 32; // eight bars of 4/4

/** A 4/4 time signature with the file format's 24 MIDI clocks per click and 8 thirty-seconds per
    quarter note (JUCE's timeSignatureMetaEvent writes 1 and 96). */
juce::MidiMessage timeSignature44();

/** The tempo meta event for bpm, in microseconds per quarter note (tempo clamped to 20..400). */
juce::MidiMessage exportTempo(double bpm);

/** The file's bytes for pattern p played with g (whose transpose already holds the live one) at bpm.
    The same inputs always give the same bytes. */
juce::MemoryBlock exportMidi(const Pattern& p, const Globals& g, double bpm);

/** The file's bytes for a processor's session: its current pattern copied under the model lock and
    its globals with the live transpose, as the audio thread plays them. */
juce::MemoryBlock exportSession(const TessarineProcessor& proc, double bpm);

/** Writes bytes to file as one whole (a temporary file beside it, renamed over it once complete); false,
    with the file as it was, when it cannot be written. */
bool writeMidiFile(const juce::MemoryBlock& bytes, const juce::File& file);

/** The file a chosen name is saved as: ".mid" in place of any other extension. */
inline juce::File midiFileFor(const juce::File& chosen)
{
    return chosen.withFileExtension("mid");
}

} // namespace tess
