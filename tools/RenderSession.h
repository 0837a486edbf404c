#pragma once

// Offline rendering of a session through the processor's own processBlock,
// with the internal transport: what the render tool writes to files. Each
// block goes to its writers as soon as it is made, so a render of any length
// runs in the same memory.

#include "plugin/SafeFile.h"
#include "plugin/SeqProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <functional>

namespace render
{

struct Settings
{
    int bars = 8;
    double rate = 48000.0;
    int block = 512;
    int fillFirst = 0,
        fillLast = -1; // bars (from 0) over which FILL is held, both included; none if last < first
};

/** One rendered block: its audio, its MIDI (positions within the block) and its first sample. */
using BlockSink = std::function<bool(const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi,
                                     juce::int64 start)>;

/** What a render played. */
struct Summary
{
    juce::int64 samples = 0;
    double rate = 48000.0;
    double bpm = 120.0;
    int notes = 0;
    bool written = true; // false when a sink failed and the render stopped there
};

/** The session's tempo as a render plays it. */
double renderBpm(TessarineProcessor& proc);

/** Plays the session from beat 0 with sync off and the play switch on, handing each block to sink, then
    a last block of no samples with the note-offs of the notes still sounding at the render's end. */
Summary play(TessarineProcessor& proc, const Settings& settings, const BlockSink& sink);

/** A Standard MIDI File written while the render runs: format 1, 960 ticks per quarter, a tempo track,
    then one track per channel used in channel order. Each channel's events go to a spill file as they
    come; finish() joins them behind the header. */
class MidiStream
{
public:
    /** Writes to target (null when it could not be opened). */
    MidiStream(std::unique_ptr<juce::FileOutputStream> target, double bpm, double rate);
    ~MidiStream();

    bool openedOk() const { return target != nullptr; }

    /** Adds one block's events, whose positions count from start. */
    bool add(const juce::MidiBuffer& midi, juce::int64 start);

    /** Writes the file; false when any part of it could not be written. */
    bool finish();

    /** Why the file could not be written (empty when it could, or when no reason is known). */
    juce::String error() const;

private:
    struct Track
    {
        std::unique_ptr<kv::ScratchFile> spill;
        std::unique_ptr<juce::FileOutputStream> out;
        juce::int64 lastTick = 0;
        int status = 0; // running status
    };

    bool append(int channel, juce::int64 tick, const juce::uint8* data, int size);

    std::unique_ptr<juce::FileOutputStream> target;
    double ticksPerSample;
    int tempo;
    std::array<Track, 16> tracks;
    bool failed = false;
};

/** A stereo WAV (24-bit, or 32-bit float) written while the render runs. */
class WavStream
{
public:
    /** Writes to target (null when it could not be opened). */
    WavStream(std::unique_ptr<juce::FileOutputStream> target, double rate, bool asFloat);

    bool openedOk() const { return writer != nullptr; }
    bool add(const juce::AudioBuffer<float>& audio);

    /** Completes the header; false when the file could not be written. */
    bool finish();

    /** Why the file could not be written (empty when it could, or when no reason is known). */
    juce::String error() const { return problem; }

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    juce::String problem;
    bool failed = false;
};

/** The stems of a render, written while it runs: a 32-bit float stereo WAV for every track that plays in
    its bars, holding the track's own pair after its level and pan and before any output's stage, so the
    stems of the tracks on the main output add up to its mix before its stage. */
class StemStreams
{
public:
    /** Opens a stream through open(track) for each track that plays in the render's bars and taps the
        processor's mix until finish() or destruction. */
    StemStreams(TessarineProcessor& proc, const Settings& settings,
                const std::function<std::unique_ptr<juce::FileOutputStream>(int track)>& open);
    ~StemStreams();

    /** True when every stem's stream could be opened. */
    bool openedOk() const { return opened; }

    /** Adds the processor's last block of n samples to every stem. */
    bool add(int n);

    /** Completes every file; false when one could not be written. */
    bool finish();

private:
    TessarineProcessor& proc;
    tess::StemTap tap;
    std::vector<float> buffers[tess::kTracks][2];
    std::unique_ptr<WavStream> streams[tess::kTracks];
    bool opened = true, failed = false;
};

/** A track's stem file name: its number and its sound, "01 Kick Analog.wav". */
juce::String stemName(TessarineProcessor& proc, int track);

/** The tracks that have a hit in the first `bars` bars of the session's pattern as it plays now, or of a
    scene its song plays. */
std::array<bool, tess::kTracks> playingTracks(TessarineProcessor& proc, int bars);

/** A readable account of the session: parameters, solo, scenes and each track's settings. */
juce::String describe(TessarineProcessor& proc);

} // namespace render
