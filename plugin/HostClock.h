#pragma once

// Turns what a host's play head reports into a block-start position in beats.
//
// VST3 hosts give the PPQ position every block. JUCE's LV2 wrapper gives only
// what a time:Position event carried (tempo, speed, frame, bar, time
// signature, but no PPQ from hosts that send bar and beat-in-bar), and only in
// blocks where such an event arrived; hosts send one when the transport starts,
// stops, relocates or changes tempo. So a position is derived from the frame and
// tempo, and between events the host's transport is taken to run on as reported.

#include "plugin/BeatClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tess
{

/** A host's loop: it plays [start, end) beats over and over. */
struct HostLoop
{
    bool on = false;
    double start = 0.0, end = 0.0;
};

struct HostPosition
{
    bool hasPpq = false; // the host drives the transport
    double ppq = 0.0;
    double bpm = 120.0;
    bool playing = false;
    double ramp = 0.0; // bpm a sample the tempo goes on changing by through the block, when it ramps
    HostLoop loop;
};

class HostClock
{
public:
    /** Host positions are clamped to this many beats so step counters stay far inside int64. */
    static constexpr double kMaxBeats = tess::kMaxBeats;

    /** Loops shorter than this are not played as loops (a host's jumps back are followed anyway). */
    static constexpr double kMinLoopBeats = 1.0 / 16.0;

    /** The position at the start of a block of numSamples. */
    HostPosition read(juce::AudioPlayHead* head, double sampleRate, int numSamples);

    /** Beats from a frame position at a steady tempo, kept inside the bar the host reports. */
    static double beatsFromFrame(const juce::AudioPlayHead::PositionInfo& info, double sampleRate,
                                 double bpm);

private:
    HostPosition advanced(HostPosition h, double sampleRate, int numSamples);
    HostPosition withRamp(HostPosition h, double sampleRate, int numSamples);

    HostPosition timeline; // where an event-style host's transport stands next; hasPpq once one arrived
    HostPosition previous; // what the last block read
    int previousSamples = 0;
};

} // namespace tess
