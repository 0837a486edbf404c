#pragma once

// The MIDI file import's placement: one track's notes on the steps of a speed, with their offsets in
// SHIFT, rolls as repeats and lengths in LENGTH, at the speed that holds them best.

#include "plugin/MidiImportRead.h"
#include "plugin/SeqEngine.h"

namespace tess::midiplace
{

/** A scale the KEY tracks play in: a root and the 12-bit mask from it. */
struct KeyScale
{
    int root = 0, scale = 2;
    uint16_t mask = 0x5AD, custom = 0x0AB5;

    bool holds(int note) const { return (mask >> (((note - root) % 12 + 12) % 12)) & 1; }

    /** Scale steps from one note of the scale to another. */
    int degrees(int from, int to) const
    {
        int d = 0;
        for (int n = from; n < to; ++n)
            d += holds(n + 1) ? 1 : 0;
        for (int n = from; n > to; --n)
            d -= holds(n - 1) ? 1 : 0;
        return d;
    }

    /** The note of the scale `degrees` steps from a note of the scale. */
    int walk(int from, int steps) const
    {
        int n = from;
        for (int left = std::abs(steps); left > 0 && n > 0 && n < 127;)
        {
            n += steps > 0 ? 1 : -1;
            left -= holds(n) ? 1 : 0;
        }
        return n;
    }
};

/** One track to be made: a drum note of a channel, or one voice of a melodic part. */
struct Lane
{
    std::vector<midiread::Note> notes; // by beat
    bool key = false;
    int part = 0, voice = 0, channel = 1, note = 0;
    size_t first = 0; // index of its first note in the file, to keep the file's order among equals
};

/** A track's notes placed at one speed. */
struct Placement
{
    Track track;
    int dropped = 0, shortened = 0, overlapped = 0, hits = 0;
    double error = 0.0; // beats off the step's grid, summed over the hits
};

/** The track length of `bars` bars at a speed, or 0 when they are not a whole number of steps or
    more than 64. */
int lengthFor(int rate, int bars, double barBeats);

/** True when `bars` bars make a track at some speed. */
bool barsFit(int bars, double barBeats);

/** The lane at the speed whose steps hold its notes best, each step's pitch counted in the key's scale
    steps from base on a KEY lane. */
Placement bestPlacement(const Lane& lane, int bars, double barBeats, const KeyScale& key, int base);

} // namespace tess::midiplace
