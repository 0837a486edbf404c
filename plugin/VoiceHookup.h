#pragma once

// A track's two built-in voices with the control set each was started with.

#include "sound/DrumVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tess
{

struct VoicePair
{
    static constexpr int kChunk = 32; // a voice's controls are refreshed this often

    dk::GenVoice voice[2];
    int cur = 0; // the voice started last

    // Per voice: first sample in the current block (0 after its first block),
    // control set, note frequency in Hz and gate in seconds (0 = none).
    int start[2] = {};
    float ctrl[2][dk::kParams] = {};
    float freq[2] = {440.0f, 440.0f};
    float gate[2] = {};

    // Each voice renders whole chunks counted from its own trigger, so its sound never depends on
    // where blocks begin: the part of a chunk past the block's end waits here for the next block.
    float ahead[2][kChunk] = {};
    int aheadPos[2] = {}, aheadLen[2] = {};
    bool chokeDue[2] = {}; // choked from its next chunk on
    // The controls a voice was last given: they change only with a new note or a new tempo, so a
    // voice is handed them once per note and again only when the tempo moves.
    bool controlsSet[2] = {};
    double controlsBpm[2] = {};
    // The pair's own sum of the block: two voices added onto zero give the same float in either
    // order, so a pair mixed early (when a note replaces one of its voices) sums exactly as late.
    std::vector<float> sum;
    int mixedTo = 0;    // samples of the current block already in sum
    bool heard = false; // added something to the current block

    bool sounding(int k) const { return voice[k].active || aheadPos[k] < aheadLen[k]; }

    /** Adds both voices to sum up to sample `to` of the current block (at most sum's size). */
    void mixUpTo(int to, double bpm);

    /** Forgets the block: the next one starts at its sample 0. */
    void endBlock();
};

/** The mix's output stage: the volume, smoothed per sample, the soft clip and a 5 Hz DC blocker. */
struct MixOut
{
    juce::SmoothedValue<float> volume; // glides to each block's value, so a fade has no zipper steps
    bool primed = false;               // the first block starts at its volume without a glide
    float dcPole = 0.9993f;
    float dcIn = 0.0f, dcOut = 0.0f;

    void prepare(double sampleRate);

    /** The volume (0..1) the output glides towards from this block on. */
    void setVolume(float v);

    /** True once the blocker has nothing left to ring out, so a silent block may be skipped. */
    bool idle() const { return dcOut == 0.0f && dcIn == 0.0f; }

    /** tanh, computed in double from an exponential series (within 1e-15 of std::tanh), with no call or
        branch so a loop of it vectorises; out of range and not-a-number inputs clip to +-1. */
    static float softClip(float x)
    {
        const double a = std::abs((double)x);
        const double y = (a < 20.0 ? a : 20.0) * 2.8853900817779268; // 2 a log2(e); tanh(20) is 1 in float
        // 2^y as 2^k times 2^f: k is rounded into the low bits of a shifted sum, f's power by its series.
        constexpr double shift = 6755399441055744.0; // 1.5 x 2^52: adding it leaves no fraction bits
        const double big = y + shift, k = big - shift, f = (y - k) * 0.69314718055994530942; // |f| <= 0.35
        const double f2 = f * f, f4 = f2 * f2, f8 = f4 * f4;
        const double c0 = 1.0 + f, c1 = 0.5 + f * (1.0 / 6.0), c2 = 1.0 / 24.0 + f * (1.0 / 120.0),
                     c3 = 1.0 / 720.0 + f * (1.0 / 5040.0), c4 = 1.0 / 40320.0 + f * (1.0 / 362880.0),
                     c5 = 1.0 / 3628800.0 + f * (1.0 / 39916800.0);
        uint64_t bits;
        std::memcpy(&bits, &big, sizeof bits);
        bits = (bits + 1023) << 52; // the low bits of big hold k
        double scale;
        std::memcpy(&scale, &bits, sizeof scale);
        const double e = ((c0 + f2 * c1) + f4 * (c2 + f2 * c3) + f8 * (c4 + f2 * c5)) * scale; // e^(2a)
        return (float)std::copysign(1.0 - 2.0 / (e + 1.0), (double)x);
    }

    /** Adds the output samples of n mix values to left and, unless null, to right. */
    void run(const float* x, float* left, float* right, int n);

    /** One output sample of the mix value x. */
    float process(float x) { return block(softClip(x * volume.getNextValue() * 0.7f)); }

    /** The DC blocker and the limit for one clipped sample. */
    float block(float clipped)
    {
        // Asymmetric waves, FM, the waveguide's loop and the clip itself leave an offset that would eat
        // headroom, so the blocker follows the clip; the limit keeps its rare overshoot inside +-1.
        float y = clipped - dcIn + dcPole * dcOut;
        if (clipped == 0.0f && dcIn == 0.0f && std::abs(y) < 1.0e-9f)
            y = 0.0f; // the tail has rung out: the same sample at any block size
        dcIn = clipped;
        dcOut = y;
        return juce::jlimit(-1.0f, 1.0f, y);
    }
};

} // namespace tess
