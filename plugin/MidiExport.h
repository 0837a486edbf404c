#pragma once

// The MIDI file export: eight bars of the pattern as the step engine plays them from
// beat 0, or with CHAIN on the whole song as the chain plays it from the start, as a
// Standard MIDI File (format 1, 960 ticks per quarter note, a tempo track, then one track
// per pattern track that plays). FILL is left off. Runs on the message thread, on copies.

#include "plugin/SeqEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class TessarineProcessor;

namespace tess
{

constexpr int kExportTicksPerBeat = 960;
constexpr int kExportBeats = 32; // eight bars of 4/4
/** The most notes a song export holds (a few tens of megabytes while it is made); a longer song is
    cut at the last bar that fits. A song of 4096 full bars at 1/32 would need 16 million. */
constexpr int kMaxExportNotes = 1 << 20;

/** A 4/4 time signature with the file format's 24 MIDI clocks per click and 8 thirty-seconds per
    quarter note (JUCE's timeSignatureMetaEvent writes 1 and 96). */
juce::MidiMessage timeSignature44();

/** The tempo meta event for bpm, in microseconds per quarter note (tempo clamped to 20..400). */
juce::MidiMessage exportTempo(double bpm);

/** A file track's name: its instrument's ("Kick Analog"), with the track number when another exported
    track plays the same instrument ("Kick Analog (track 5)"). */
juce::String exportTrackName(const Pattern& p, int track, const bool (&exported)[kTracks]);

/** A stretch of an export: a pattern played over [from, to) on the step grid, its scene having come
    in at beat sceneStart. */
struct ExportPiece
{
    const Pattern* pattern = nullptr;
    int64_t from = 0, to = 0;
    double sceneStart = 0.0;
};

/** The file's bytes for pieces played one after the other with g (whose transpose already holds the live
    one) at bpm; notes still sounding end at grid position end. The same inputs always give the same
    bytes. */
juce::MemoryBlock exportPieces(const std::vector<ExportPiece>& pieces, int64_t end, const Globals& g,
                               double bpm);

/** The file's bytes for pattern p played from beat 0 for eight bars. */
juce::MemoryBlock exportMidi(const Pattern& p, const Globals& g, double bpm);

/** A song as the chain plays it from the start: each entry for its bars, from its stored scene (an
    empty slot keeps what played before it, at first the current pattern), one pass of a looping chain,
    up to kMaxExportNotes notes. */
struct SongPieces
{
    std::vector<ExportPiece> pieces;
    int bars = 0;     // bars the pieces cover
    int songBars = 0; // bars of one pass through the chain
};
SongPieces songPieces(const Project& pr, const Chain& c, const Globals& g);

/** What EXPORT MIDI writes for a session: the file and the bars it holds. */
struct SessionExport
{
    juce::MemoryBlock bytes;
    int bars = 8;
    bool song = false; // the chain's song rather than eight bars of the pattern
    bool whole = true; // the whole song fitted
};

/** The export of a processor's session: its project and chain copied under the model lock, its
    globals with the live transpose and FILL off; with CHAIN on, the song, else the current pattern. */
SessionExport exportOf(const TessarineProcessor& proc, double bpm);

/** The file's bytes of exportOf. */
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
