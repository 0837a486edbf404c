#pragma once

// Offline rendering of a session through the processor's own processBlock,
// with the internal transport: what the render tool writes to files.

#include "plugin/SeqProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{

struct Settings
{
    int bars = 8;
    double rate = 48000.0;
    int block = 512;
};

/** What the processor emitted: MIDI with sample positions as time stamps, and stereo audio. */
struct Result
{
    juce::MidiMessageSequence midi;
    juce::AudioBuffer<float> audio;
    double rate = 48000.0;
    double bpm = 120.0;
};

/** Plays the session from beat 0 with sync off and the play switch on. */
Result play(TessarineProcessor& proc, const Settings& settings);

/** A Standard MIDI File, format 1, 960 ticks per quarter: a tempo track, then one track per channel used. */
juce::MidiFile toMidiFile(const Result& result);

/** Writes the MIDI file; false when the file cannot be written. */
bool writeMidi(const Result& result, const juce::File& file);

/** Writes the audio as a 24-bit (or 32-bit float) stereo WAV; false when the file cannot be written. */
bool writeWav(const Result& result, const juce::File& file, bool asFloat);

/** A readable account of the session: parameters, solo, scenes and each track's settings. */
juce::String describe(TessarineProcessor& proc);

} // namespace render
