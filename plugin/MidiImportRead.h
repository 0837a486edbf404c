#pragma once

// The first stage of the MIDI file import: a file's notes in beats, with its tempo, meter and key
// signature. Kept apart from the placement so each can be read and tested on its own.

#include <juce_core/juce_core.h>

#include <vector>

namespace tess::midiread
{

/** One note of the file, in beats from the file's start. */
struct Note
{
    double beat = 0.0;
    double length = -1.0; // beats; -1 when the file never ends the note
    int note = 0, velocity = 1, channel = 1;
    int part = 0; // file track x 16 + channel - 1: one instrument's line
};

/** A value that holds from a beat on (a tempo in bpm, a bar length in beats). */
struct Change
{
    double beat, value;
};

struct FileNotes
{
    std::vector<Note> notes;            // by beat; at one beat by part, then note
    std::vector<Change> tempos, meters; // by beat; the first at beat 0
    bool hasKey = false;
    int keySharps = 0; // -7..7
    bool keyMinor = false;
};

/** The notes of a MIDI file's bytes. On a file that cannot be read it returns false with the reason in
    why ("it is not a MIDI file"), worded to follow "Couldn't import NAME: ". */
bool readMidiFile(const void* data, size_t size, FileNotes& out, juce::String& why);

} // namespace tess::midiread
