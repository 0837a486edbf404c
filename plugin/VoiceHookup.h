#pragma once

// A track's two built-in voices with the control set each was started with, and what a block's
// sound is mixed with and into.

#include "plugin/MixOut.h"
#include "plugin/SeqModel.h"
#include "sound/DrumVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tess
{

/** A track's sound controls as its host parameters give them. */
struct TrackSound
{
    dk::Shaping shaping;
    float tune = 0.0f; // semitones on top of the note

    bool operator==(const TrackSound& o) const
    {
        return shaping.macro[0] == o.shaping.macro[0] && shaping.macro[1] == o.shaping.macro[1] &&
               shaping.macro[2] == o.shaping.macro[2] && shaping.decay == o.shaping.decay && tune == o.tune;
    }
    bool operator!=(const TrackSound& o) const { return !(*this == o); }
};

/** A track's sound controls on their way to each block's values: a moved control glides there in a
    straight line, as the volume does, so a note it reshapes never steps; once there it is exactly the
    value. The first values after prepare are taken at once. */
struct SoundGlide
{
    TrackSound from, to; // at the block's first sample, and where the glide ends
    int left = 0;        // samples from the block's first sample to the glide's end
    int glideSamples = 2400;
    bool primed = false;

    void prepare(double sampleRate);

    /** This block's values, the glide's new end when they moved. */
    void aim(const TrackSound& target);

    /** The controls at a sample of the current block. */
    TrackSound at(int offset) const;

    /** True when the controls stay the same throughout the block. */
    bool still() const { return left <= 0; }

    /** Ends the glide where it is going. */
    void settle();

    /** Moves on past a block of n samples. */
    void advance(int n);
};

struct VoicePair
{
    static constexpr int kChunk = 32;      // a voice's controls are refreshed this often
    static constexpr int kMovingPiece = 8; // and this often while its track's controls glide
    static constexpr int kStretch = 512;   // a block's sound is mixed this many samples at a time

    dk::GenVoice voice[2];
    int cur = 0; // the voice started last

    // Per voice: first sample in the current stretch (0 after its first one),
    // control set, note frequency in Hz and gate in seconds (0 = none).
    int start[2] = {};
    float ctrl[2][dk::kParams] = {};
    float freq[2] = {440.0f, 440.0f};
    float gate[2] = {};
    // The track's sound controls, and per voice its note's pitch before TUNE and the controls its ctrl
    // and freq were made with: a sounding note follows the controls chunk by chunk.
    SoundGlide sound;
    const dk::InstDef* playing = nullptr; // the instrument of the note started last
    float noteHz[2] = {440.0f, 440.0f};
    TrackSound given[2];

    // Each voice renders whole chunks counted from its own trigger, so its sound never depends on
    // where blocks begin: the part of a chunk past the block's end waits here for the next block.
    float ahead[2][kChunk] = {};
    int aheadPos[2] = {}, aheadLen[2] = {};
    bool chokeDue[2] = {}; // choked from its next chunk on
    // The controls a voice was last given: they change only with a new note or a new tempo, so a
    // voice is handed them once per note and again only when the tempo moves.
    bool controlsSet[2] = {};
    double controlsBpm[2] = {};
    // The pair's own sum of the stretch: two voices added onto zero give the same float in either
    // order, so a pair mixed early (when a note replaces one of its voices) sums exactly as late.
    std::vector<float> sum;
    int base = 0;       // the block's sample at which the current stretch starts
    int mixedTo = 0;    // samples of the current stretch already in sum
    bool heard = false; // added something to the current stretch

    // The voices' delay lines, for a track whose instruments read one; lent to a voice at its trigger.
    std::unique_ptr<float[]> line[2];

    bool sounding(int k) const { return voice[k].active || aheadPos[k] < aheadLen[k]; }

    /** Makes voice k's control set and frequency from its instrument and the controls c. */
    void shape(int k, const dk::InstDef& inst, const TrackSound& c);

    /** Renders voice k's next chunk into ahead[k]; s is the stretch's sample at which it starts. */
    void renderChunk(int k, int s, double bpm);

    /** Adds both voices to sum up to sample `to` of the current stretch (at most sum's size). */
    void mixUpTo(int to, double bpm);

    /** Forgets the stretch of m samples just mixed: the next one starts after it. */
    void endStretch(int m);

    /** Forgets the block of n samples: the next one starts at its sample 0. */
    void endBlock(int n);
};

/** One output's two channels for a block; right is null for a one-channel buffer. */
struct OutPair
{
    float* left = nullptr;
    float* right = nullptr;
};

/** What a block's built-in sound is mixed with and where it goes. */
struct SoundBlock
{
    int n = 0;
    float volume = 0.7f;     // 0..1, every output's
    float pan[kTracks] = {}; // -1 (left) .. 1 (right)
    uint16_t ownOutput = 0;  // bit i: track i plays on its own output
    OutPair main;            // the main output
    OutPair own[kTracks];    // each track's own output, where the host has enabled it
};

/** Offline only (stems): where each track's pair goes each block, after its level and pan and before
    any output stage. Every pointer holds at least a block's samples; the pairs of silent tracks are
    zeros. */
struct StemTap
{
    float* track[kTracks][2] = {};
};

} // namespace tess
