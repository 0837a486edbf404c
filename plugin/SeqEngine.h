#pragma once

// The step engine: turns a stretch of musical time into timed MIDI notes and
// voice triggers. Timing is a pure function of the transport position and the
// random choices are hashes of the step counter, so any block size and every
// pass give the same notes.

#include "plugin/BeatClock.h"
#include "plugin/Chain.h"
#include "plugin/SeqModel.h"
#include "plugin/VoiceHookup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace tess
{

/** Step length in beats of a speed index (above 5 counts as 5). */
double rateQ(int rate);

/** 12-bit scale mask of a scale index; 13 is the custom mask. Never 0. */
uint16_t scaleMask(int scale, uint16_t custom);

constexpr int kCustomScale = 13; // the scale index of the project's own mask

/** The 32-bit step hash that drives "Random" and chance. */
uint32_t hash(uint32_t j, uint32_t seed);

/** Step index that counter j lands on, by the track's direction. */
int stepIndex(const Track& t, int trackIndex, int64_t j);

/** KEY pitch rule: base snapped up into the scale, then walked by degrees; clamped to 0..127. */
int keyPitch(int base, int degrees, int root, uint16_t scaleBits);

/** The velocity factor of repeat k (from 0) of a step's r repeats under a repeat shape. */
float repeatShape(int shape, int k, int r);

/** Per-block snapshot of the global settings the engine reads. */
struct Globals
{
    float swing = 0.0f;
    int style = 0;
    int root = 0;
    int transpose = 0;
    uint16_t scaleBits = 0xFFF;
    float levels[kTracks] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool off[kTracks] = {};
    bool fill = false;       // FILL is held: the FILL steps play, the NOT FILL steps don't
    double sceneStart = 0.0; // beat where the playing scene began (0 until one is switched): FIRST counts
                             // the first pass from there
};

/** The note a track plays for a step pitch: by the KEY rule on KEY tracks, else note + pitch, in 0..127. */
int trackPitch(const Track& t, const Globals& g, int stepPitch);

/** One step hit as the hit rules give it, in musical time: playback turns it into samples, the MIDI
    file export into ticks. */
struct StepHit
{
    int64_t at = 0;      // start on the step grid (kGridPerBeat a beat), never before beat 0
    int64_t span = 0;    // duration on the step grid, at least 0.01 beat
    double length = 0.0; // the duration in beats as playback counts its samples
    int note = 0;        // 0..127
    int velocity = 1;    // 1..127
    int channel = 1;     // 1..16
};

/** Whether counter j of track i plays its step by its condition and its chance (time aside). Every
    condition is a function of the counter, the track and g: "A:B" counts passes (counter / length) from
    beat 0, FIRST from g.sceneStart, and PRE looks back along the counters to the most recent step whose
    condition decides by itself and judges it again, so no block size or jump can change the answer. */
bool stepPlays(const Track& t, int i, const Globals& g, int64_t j);

struct NextHit;

/** What PRE and NOT PRE of one track found when they last looked back, kept so that a look walks only
    counters no earlier one has seen: the answers for the last few counters asked about. It answers as a
    fresh look would while the track's steps, length and direction stay as they were: forget() whenever
    they may have changed, or recheck() against a copy of the steps they were found in. Fixed size, so
    playback keeps one per track on the audio thread. */
struct LookBack
{
    void forget();

    /** The steps may have changed: the next look first compares them with the copy `against` holds (the
        one the answers were found in), and forgets the answers unless they are the same. */
    void recheck(const NextHit& against)
    {
        kept = &against;
        checked = false;
        same = false;
    }

    /** The most recent counter before `asked` whose step decides by itself (-1 for none), and its step. */
    struct Answer
    {
        int64_t asked = -1, counter = -1;
        int index = 0;
    };
    static constexpr uint64_t kAnswers = 8; // by counter, modulo: a piece asks about a few neighbours
    Answer answers[kAnswers];
    bool empty = true;
    const NextHit* kept = nullptr; // the copy to compare with, until checked
    bool checked = true;           // compared since recheck(), or nothing to compare with
    bool same = false;             // and found the same
};

/** stepPlays, with PRE's look back remembered in lookBack (the same answers, fewer steps read). */
bool stepPlays(const Track& t, int i, const Globals& g, int64_t j, LookBack& lookBack);

/** Steps per beat of a speed index (above 5 counts as 5): 1, 2, 3, 4, 6 or 8. */
int stepsPerBeat(int rate);

/** The step counters of a track that can have a hit in [from, to) on the step grid. */
struct CounterRange
{
    int64_t first = 0, last = -1;
};
CounterRange counterRange(const Track& t, int64_t from, int64_t to);

constexpr int kMaxRepeats = 8;

/** The hits of counter j of track i that fall in [from, to) on the step grid, in repeat order:
    direction, chance, swing, shift, pitch, repeats, velocity and duration. Returns how many it wrote
    to out. PRE looks back through lookBack where one is given. */
int counterHits(const Track& t, int i, const Globals& g, int64_t j, int64_t from, int64_t to,
                StepHit (&out)[kMaxRepeats], LookBack* lookBack = nullptr);

/** Calls onHit(track, hit) for every hit of track i in [from, to) on the step grid, counter ascending,
    repeat ascending, leaving out counter `skip` (a step just recorded; -1 for none). */
template <typename OnHit>
void forEachTrackHit(const Track& t, int i, const Globals& g, int64_t from, int64_t to, int64_t skip,
                     OnHit&& onHit, LookBack* lookBack = nullptr)
{
    StepHit hits[kMaxRepeats];
    const auto range = counterRange(t, from, to);
    for (int64_t j = range.first; j <= range.last; ++j)
    {
        if (j == skip)
            continue;
        const int n = counterHits(t, i, g, j, from, to, hits, lookBack);
        for (int k = 0; k < n; ++k)
            onHit(i, hits[k]);
    }
}

/** Calls onHit(track, hit) for every hit of p in [from, to) on the step grid: track 0 to 15, counter
    ascending, repeat ascending. Silenced tracks give none; skip (one counter per track, or null) leaves
    out a step just recorded. Never allocates, so playback calls it on the audio thread. */
template <typename OnHit>
void forEachHit(const Pattern& p, const Globals& g, int64_t from, int64_t to, const int* skip, OnHit&& onHit)
{
    for (int i = 0; i < kTracks; ++i)
        if (!g.off[i])
            forEachTrackHit(p.tracks[i], i, g, from, to, skip != nullptr ? skip[i] : -1, onHit);
}

/** Where a track's next hit can start, kept between blocks so the stretches before it need no search.
    It holds while the track and everything else that moves or gates its hits stay as they were: the
    steps it plays (on, shift, repeats, chance, condition), its length, speed and direction, the swing,
    the FILL key, the playing scene's start and the step just recorded. */
struct NextHit
{
    /** True when track i has no hit in [from, to) by what was found. */
    bool quiet(const Track& t, const Globals& g, int skip, int64_t from, int64_t to) const;

    /** Finds where track i's first hit at or after `from` can start (searching a few cycles ahead). PRE
        steps look back through lookBack, whose answers then belong with the steps copied here. */
    void find(const Track& t, int i, const Globals& g, int skip, int64_t from, LookBack* lookBack = nullptr);

    bool valid = false;
    int64_t quietFrom = 0, quietTo = 0; // no hit starts in [quietFrom, quietTo)
    Step steps[kSteps];
    uint8_t len = 0, rate = 0, dir = 0;
    float swing = 0.0f;
    int style = 0, skip = -1;
    bool fill = false;
    double sceneStart = 0.0;

private:
    bool same(const Track& t, const Globals& g, int skip) const;
};

/** One pending note-off; time counts from sample 0 of the block being processed. */
struct NoteOff
{
    int time = 0;
    uint8_t note = 0;
    uint8_t chan = 0;
};

class Engine
{
public:
    static constexpr int kMaxNoteOffs = 256;

    Engine();

    /** Sets up for a new sample rate and silences the voices (any block size plays: the sound is mixed in
        stretches). Pending note-offs are kept and go out at sample 0 of the next block, so no receiving
        synth is left with a hanging note. */
    void prepare(double sampleRate);

    /** Makes every pending note-off due at sample 0 of the next block. */
    void releaseNoteOffs();

    /** Sets the tempo of this block (see BeatClock::setTempo). */
    void setTempo(double bpm, double ramp = 0.0);

    /** Emits every step hit of p that plays in samples [from, to) of the current block. */
    void emitRange(const Pattern& p, const Globals& g, int from, int to, bool sound);

    /** Plays one note now: note-on at offset, note-off lengthSamples later, activity count, voice.
        Notes are played in time order: the note-offs due up to the offset go out first. */
    void noteOn(int offset, int track, int note, int velocity, int channel, double lengthSamples, bool sound);

    /** Sends every pending note-off by `sample` (those due earlier at their own samples, the rest at it)
        and empties the table. */
    void flushNoteOffs(int sample = 0);

    /** Ends every note still sounding: its note-off goes into out at sample 0 (where a render ends). */
    void endNotes(juce::MidiBuffer& out);

    /** After a block of n samples is played: sends the note-offs due in it and ages the rest. */
    void handleDueNoteOffs(int n);

    /** Each track's sound controls from this block on: notes started in it take them, sounding notes glide
        to them. Call once a block, before its notes. */
    void aimSound(const TrackSound (&controls)[kTracks]);

    /** Renders the sounding voices and adds each track, panned, to its output's mix: its own output where
        it is routed there and the host has enabled it, else the main one. Every output runs its own
        stage into the block's channels. */
    void renderSound(const SoundBlock& block);

    /** The same with every track centred on the main output. */
    void renderSound(float* left, float* right, int n, float volume);

    /** True when no voice sounds, no track's sound controls glide and every output has rung out, holding
        its volume and pans: rendering the block would add nothing and change nothing, so it may be left
        out (its outputs stay as they are). Settles the main mix at silence the first time. */
    bool holdsSilence(const SoundBlock& block);

    /** The same for a block of n samples whose pans are those of the last block found so: no look at them. */
    bool holdsSilence(int n, float volume) const;

    /** Channel 0 or 1 of the main output's mix, before its stage, in the last stretch mixed (the whole last
       block when it was at most VoicePair::kStretch samples). */
    const float* mainMix(int channel) const
    {
        return channel == 1 && mainStereo ? mixRight.data() : mix.data();
    }

    // Shared with the editor and the processor (see the processor for who writes what).
    const Pattern* pattern = nullptr;
    juce::SpinLock lock; // the model lock
    std::atomic<bool> playing{false};
    std::atomic<bool> record{false};
    std::atomic<int> pendingScene{-1};
    std::atomic<int> currentScene{-1};
    std::atomic<int> selectedTrack{0};
    std::atomic<int> auditionMask{0};
    std::atomic<int> liveTranspose{0};
    std::atomic<bool> fillKey{false}; // the MIDI FILL key is held
    std::atomic<int> shownEntry{-1};  // the chain's entry playing, for display; -1 for none
    std::array<std::atomic<int>, kTracks> shownStep;
    std::array<std::atomic<int>, kTracks> triggerCount;
    std::atomic<bool> shownPlaying{false};
    std::atomic<double> shownBpm{124.0};

    // Audio-side transport state, touched by the audio thread or under the lock.
    double sampleRate = 48000.0;
    BeatClock clock;             // the beat of every sample of the current block
    double bpm = 124.0;          // the clock's tempo at this block's first sample
    double beatsPerSample = 0.0; // and its beats per sample
    int numSamples = 0;
    bool wasPlaying = false;
    double sceneStart = 0.0;   // beat of the bar line where the playing scene came in; 0 from a start
    ChainPlace chainPlace;     // the chain's entry playing and the bar its turn began; entry -1 for none
    bool chainLanding = false; // a start or a jump: the chain puts in the entry of the bar it lands in
    juce::MidiBuffer* midiOut = nullptr;
    // In the order their notes started, so note-offs due at one sample leave in one order at any block size.
    NoteOff noteOffs[kMaxNoteOffs];
    int noteOffCount = 0;
    int lastStep[kTracks];

    // Built-in sound: two voices and a pan per track, the main output's mix (its left channel, or
    // both alike while no track on it is panned) and stage, each track's own output's stage, each
    // track's panned pair, a stretch of silence (each a stretch long), and the serial that seeds each
    // new voice.
    VoicePair voices[kTracks];
    TrackPan pans[kTracks];
    std::vector<float> mix, mixRight;
    bool mainStereo = false; // the last block's main mix had a right channel of its own
    MixOut mixOut;
    MixOut ownOut[kTracks];
    std::vector<float> panned[kTracks][2];
    std::vector<float> silentMix;
    StemTap* stems = nullptr; // offline only: set by a render that writes stems
    int triggerSerial = 1;
    bool quiet = true;     // no voice sounded at the end of the last block and none started since
    bool glides = false;   // a track's sound controls glide
    bool mixSilent = true; // the main mix holds a silent block
    // The volume and pans at which every output was last found rung out and holding still.
    bool settled = false;
    float settledVolume = 0.0f;
    float settledPans[kTracks] = {};
    int delaySize = 0; // samples of a voice's delay line at the prepared rate

    /** Gives the two voices of every track marked in `wanted` a delay line, each allocated here and
        published under the model lock; with mayFree, the other tracks' lines are freed. Call it off the
        audio thread, without the lock, whenever a track may have come to play an instrument that reads
        a line (mayFree only while no block is processed, as in prepareToPlay). */
    void provideDelayLines(const std::array<bool, kTracks>& wanted, bool mayFree);

private:
    /** One hit of a piece of the stretch, waiting to be played in time order. */
    struct Hit
    {
        int offset, order, track, note, velocity, channel;
        double lengthSamples;
    };
    // Pieces are at most the shortest step long, so a track looks at most 6 counters in one.
    static constexpr int64_t kPieceGrid = kGridPerBeat / 8;
    static constexpr int kMaxHits = kTracks * 6 * 8;
    Hit hits[kMaxHits];
    int hitCount = 0;
    NextHit nextHits[kTracks];
    LookBack lookBacks[kTracks];

    void sendNoteOff(int sample, int note, int chan);
    void sendDueNoteOffs(int upTo);
    // Built-in voice hookup (VoiceHookup.cpp).
    /** A note's voice start with what it reads of its track, taken when the note is played. */
    struct VoiceStart
    {
        int offset; // in the block
        uint8_t track, instrument, ref, note, velocity;
        double lengthSamples;
    };
    // The densest pattern (16 tracks of 32nds, 8 repeats, 400 bpm) starts 6,827 notes a second: this many
    // hold what follows the first stretch of an 8192-sample block from 22.05 kHz up (2,378 notes).
    static constexpr int kMaxStarts = 2560;
    VoiceStart starts[kMaxStarts]; // notes past the block's first stretch, waiting for theirs
    int startCount = 0;
    void startVoice(int track, int note, int velocity, int offset, double lengthSamples);
    /** Starts a voice `at` a sample of the current stretch. */
    void startVoice(const VoiceStart& start, int at);
    void prepareVoices();
    /** Sets this block's pans and finds each track's output; true when the main mix needs a pair. */
    bool routeTracks(const SoundBlock& block, bool (&own)[kTracks]);
    /** Renders a track's pair and mixes it into the main mix, or adds its own output's stage to the lanes
        (and a stage it has left that still rings out); true when it sounded on the main output. */
    bool mixTrack(int track, const SoundBlock& block, int from, bool own, bool stereo, MixOut::Lane* lanes,
                  int& count);
    /** The part of a block from sample `from`, m samples long. */
    static SoundBlock stretchOf(const SoundBlock& block, int from, int m);
    /** Mixes one stretch of the block (from its sample `from`) into its outputs. */
    void renderStretch(const SoundBlock& stretch, int from, const bool (&own)[kTracks]);
    void noteQuiet();  // after a block: whether any voice still sounds
    void noteGlides(); // after aiming or a block: whether any track's sound controls glide

    JUCE_DECLARE_NON_COPYABLE(Engine)
};

/** Gives every track of a new session its default built-in instrument. */
void applyDefaultSounds(Pattern& p);

/** The tracks whose instruments, in the pattern or in a stored scene, read a delay line. */
std::array<bool, kTracks> tracksReadingDelayLines(const Project& pr);

/** MIDI channel 1..16 of a stored channel value (0 and below count as 1). */
inline int midiChannel(int channel)
{
    return juce::jlimit(1, 16, channel);
}

} // namespace tess
