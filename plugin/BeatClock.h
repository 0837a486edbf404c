#pragma once

// The transport's count: the beat every sample of the current block plays, and the sample every hit
// plays on. Time is counted in whole ticks, 1/(600000 x rate) of a beat with the sample rate in whole
// Hz (a rate with a fraction of a Hz, to 1/1000 Hz, in proportion) and the tempo in 1/10000 bpm, the
// tempo the musician typed or the host reported. A sample is then a whole number of ticks, so a steady
// count never rounds, and every hit lies on the step grid, so its nearest sample is worked out exactly:
// a hit half way between two samples plays on the later one at every rate and tempo.

#include <cstdint>
#include <limits>

namespace tess
{

/** Positions on the step grid count 1/kGridPerBeat of a beat. Every hit lies on it: speeds divide a
    beat in 1, 2, 3, 4, 6 or 8 steps, repeats a step in 1 to 8, shifts are hundredths of a step and
    swing offsets ten-thousandths. */
constexpr int64_t kGridPerBeat = 24 * 840 * 10000;

/** Positions beyond this many beats either way are clamped, so grid positions stay inside int64. */
constexpr double kMaxBeats = 1.0e9;

/** The grid position nearest to a beat (bars, host loop points). */
int64_t gridOf(double beat);

class BeatClock
{
public:
    __extension__ typedef __int128 Ticks; // a position of 10^9 beats at 384 kHz takes 79 bits

    /** A new sample rate; the count starts again at beat 0, with nothing played. */
    void prepare(double sampleRate);

    /** The tempo from this block's first sample (clamped to 20..400 bpm, counted in 1/10000 bpm), rising
        by rampPerSample bpm a sample through the block. A change counts on from where the count stands: the
        hits the old tempo had not played yet play from this block's first sample, none twice. */
    void setTempo(double bpm, double rampPerSample = 0.0);

    /** This block's first sample plays `beat`: a new start, nothing before it counts as played. */
    void jumpTo(double beat);

    /** This block's first sample plays `beat`, and what was played stays played: hits the count had
        not reached play at the first sample, hits it has played don't play again. */
    void moveTo(double beat);

    /** From sample `offset` of this block on, the count starts again at `beat` (a host loop's wrap),
        steady at the block's tempo, with nothing from there on played. */
    void wrapAt(int offset, double beat);

    /** Moves on past a block of n samples. */
    void advance(int n);

    double bpm() const { return tempo; }
    double beatsPerSample() const { return perSecondBeat; }
    /** Whether a host position for this block's first sample is one a tempo can have brought the
        count to: one running, through the last block, between the tempos the count ran at and the
        tempo the host reports now (bpm), give or take `slack` samples. */
    bool explains(double beat, double bpm, double slack) const;

    /** The beat at a (fractional) sample offset of the current block, and the beats a sample there. */
    double beatAt(double offset) const;
    double beatsPerSampleAt(double offset) const;

    /** The sample of the current block a grid position plays on: the nearest, half way the later. */
    int64_t sampleOf(int64_t grid) const;

    /** The block's hits split at sample offsets: the hits with grid positions in
        [lineAt(a), lineAt(b)) play on samples a to b - 1. At the block's first sample the line is
        where the last block's hits stopped, so a count moved on plays what it skipped there. */
    int64_t lineAt(int offset) const;

private:
    Ticks positionTwice(int64_t twiceOffset) const; // twice the ticks at a half-sample offset
    int64_t lineOf(int offset) const;               // ignoring what was played before

    static constexpr int64_t kFresh = std::numeric_limits<int64_t>::min(); // nothing played
    int64_t perBeat = 0;                                                   // ticks per beat
    int64_t rateDen = 1;   // the sample rate's denominator in 1/1000 Hz steps (1 for whole Hz)
    double rate = 48000.0; // the sample rate as counted
    int64_t perSample = 0; // ticks per sample at the tempo of the block's first sample
    double curve = 0.0;    // ticks per sample squared that a ramp adds through the block
    double tempo = 124.0;
    double perSecondBeat = 0.0;               // beats per sample at that tempo
    Ticks start = 0;                          // the position of sample `origin` of the current block
    int origin = 0;                           // 0, or the sample a loop wrap started the count again at
    int64_t frontier = kFresh;                // the grid line the hits played so far stop at
    double ramp = 0.0;                        // bpm a sample through the block
    int lastLength = 0;                       // samples of the last block
    double lastLow = 124.0, lastHigh = 124.0; // the tempos it ran between
};

} // namespace tess
