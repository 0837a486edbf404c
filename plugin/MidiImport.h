#pragma once

// MIDI file import: the first one to four bars of a Standard MIDI File (format 0 or 1, any
// resolution) as a pattern. Each distinct note of a drum part becomes a track with that note and
// channel and a fitting instrument; on request a melodic part becomes KEY tracks in a scale that
// holds its notes. Notes are placed on the track's speed with the rest of their offset in SHIFT,
// their velocity in VELOCITY and their length in LENGTH; evenly spaced notes inside one step become
// repeats. What cannot be kept is counted and named in the import's one message.
//
// A pure function of the file's bytes: the file is outside input, and a file that is not a
// complete MIDI file gives a refusal and no pattern.

#include "plugin/SeqModel.h"

class TessarineProcessor;

namespace tess
{

constexpr int kMaxImportBars = 4;

/** The largest file read: a long song is a few hundred kilobytes. */
constexpr size_t kMaxMidiFileBytes = (size_t)8 << 20;

struct MidiImportOptions
{
    /** Parts off channel 10 with more than one note become KEY tracks instead of a track per note. */
    bool melodicAsKey = false;
};

/** What an import made, or why it made nothing. */
struct MidiImport
{
    bool ok = false;
    /** Why nothing was imported ("it is not a MIDI file"), or what was: "4 bars, 9 tracks at 96 bpm",
        then "; not kept: ..." naming everything left out or changed. */
    juce::String message;
    Pattern pattern; // the imported tracks first, then empty tracks with their default sounds
    int tracks = 0, bars = 0;
    double bpm = 120.0;
    bool key = false; // KEY tracks were made: they play in root and scale (and the custom scale)
    int root = 0, scale = 2;
    uint16_t customScale = 0x0AB5;
};

/** Reads a MIDI file's bytes into a pattern. */
MidiImport importMidi(const void* data, size_t size, const MidiImportOptions& options = {});

/** Makes the import's pattern the one that plays (scenes untouched) and, when the import made a custom
    scale, sets that scale. */
void importInto(Project& pr, const MidiImport& im);

/** Sets the host parameters an import brings: the tempo, and for KEY tracks the root, the scale and a
    transpose of 0, so the tracks play the file's notes. */
void setImportParameters(TessarineProcessor& proc, const MidiImport& im);

/** Plays the import in a processor: importInto under the model lock, then its parameters. */
void applyImport(TessarineProcessor& proc, const MidiImport& im);

} // namespace tess
