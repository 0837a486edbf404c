#pragma once

// The mix's way out: each track's place between the two channels (the pan law) and the output stage
// every output runs (volume, soft clip, DC blocker and a soft ceiling). Audio thread only; prepared
// with the engine.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tess
{

/** A track's pan: two channel gains by the sine law scaled so that the centre is 1 on both sides
    (0 dB, so a centred track sounds exactly as a mono mix did) and the summed power is 2 everywhere;
    a hard-panned side gets sqrt 2 (+3 dB) and the other side nothing. The gains glide to each block's
    position, so automation has no zipper steps. */
struct TrackPan
{
    juce::SmoothedValue<float> left, right;
    bool primed = false; // the first block starts at its position without a glide
    float asked = 0.0f;  // the position last set

    /** True when setting this position and moving on would change nothing: it is the one set, reached. */
    bool holds(float position) const
    {
        return primed && position == asked && !left.isSmoothing() && !right.isSmoothing();
    }

    /** The gain of the side a pan position (-1 left .. 1 right) leans towards by `towards`: 1 at the
        centre, sqrt 2 at that side, 0 at the other. */
    static float gain(float towards);

    void prepare(double sampleRate);

    /** The position (-1..1; anything else clamps, not-a-number is the centre) glided to from this block. */
    void setPosition(float position);

    /** True while both gains sit at exactly 1: the track adds the same samples to both channels. */
    bool centred() const
    {
        return !left.isSmoothing() && !right.isSmoothing() && left.getCurrentValue() == 1.0f &&
               right.getCurrentValue() == 1.0f;
    }

    /** Writes n samples of x as the two channels, moving the glide on. */
    void apply(const float* x, float* outLeft, float* outRight, int n);

    /** Adds n samples of x to the two channels as apply() gives them, moving the glide on. */
    void addTo(const float* x, float* left, float* right, int n);

    /** Moves the glide on by n samples of a block the track did not sound in. */
    void skip(int n);
};

/** One output's stage: the volume, smoothed per sample, the soft clip, a 5 Hz DC blocker, and a soft
    ceiling that takes the blocker's rare overshoot back inside +-1 without its offset coming back.
    Runs on one mix (both channels alike) or on a pair. */
struct MixOut
{
    static constexpr float kCeilingKnee = 0.9f; // the ceiling leaves everything below this as it is

    juce::SmoothedValue<float> volume; // glides to each block's value, so a fade has no zipper steps
    bool primed = false;               // the first block starts at its volume without a glide
    float dcPole = 0.9993f;

    /** One channel's blocker and ceiling. */
    struct Channel
    {
        float dcIn = 0.0f, dcOut = 0.0f;
        float offset = 0.0f; // what the ceiling has taken off, followed as slowly as the blocker follows DC

        bool idle() const { return dcOut == 0.0f && dcIn == 0.0f && offset == 0.0f; }

        bool operator==(const Channel& o) const
        {
            return dcIn == o.dcIn && dcOut == o.dcOut && offset == o.offset;
        }

        /** The blocker and the ceiling for one clipped sample. */
        float process(float clipped, float pole)
        {
            const float y = block(clipped, pole);
            return bend(y, pole);
        }

        /** The DC blocker. Asymmetric waves, FM, the waveguide's loop and the clip itself leave an offset
            that would eat headroom, so the blocker follows the clip. */
        float block(float clipped, float pole)
        {
            float y = clipped - dcIn + pole * dcOut;
            if (clipped == 0.0f && dcIn == 0.0f && std::abs(y) < 1.0e-9f)
                y = 0.0f; // the tail has rung out: the same sample at any block size
            dcIn = clipped;
            dcOut = y;
            return y;
        }

        /** The ceiling. Re-centred, a clipped peak can land past 1 (by up to the offset taken off); the
            ceiling bends what lies above the knee back under 1. What it takes off one side is an offset
            of its own, so the stage adds that back before the ceiling, as slowly as the blocker works:
            the output keeps no DC. Below the knee with nothing to give back it changes nothing. */
        float bend(float y, float pole)
        {
            const float v = y - offset;
            const float out = ceiling(v);
            offset += (1.0f - pole) * ((out - v) - offset);
            if (std::abs(offset) < 1.0e-12f)
                offset = 0.0f;
            return out;
        }
    };
    Channel channel[2];

    void prepare(double sampleRate);

    /** The volume (0..1) the output glides towards from this block on. */
    void setVolume(float v);

    /** The volume setVolume(v) glides towards. */
    static float volumeOf(float v) { return std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f; }

    /** True when a block of silence would change nothing here: rung out, at the volume v, not gliding. */
    bool holds(float v) const
    {
        return primed && idle() && !volume.isSmoothing() && volume.getTargetValue() == volumeOf(v);
    }

    /** True once the blocker has nothing left to ring out, so a silent block may be skipped. */
    bool idle() const { return channel[0].idle() && channel[1].idle(); }

    /** Forgets what the stage was ringing out (its output is gone), keeping the volume. */
    void silence();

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

    /** Unchanged up to the knee; above it, the knee plus w u / sqrt(1 + u^2) of the room w left to 1, with
        u the excess in units of w: the slope and its change are continuous, and the curve approaches 1
        without reaching it (the blocker's output stays below 2.2, so below 0.99999 out). */
    static float ceiling(float v)
    {
        const float a = std::abs(v);
        if (a <= kCeilingKnee)
            return v;
        constexpr float w = 1.0f - kCeilingKnee;
        const float u =
            std::min((a - kCeilingKnee) / w, 100.0f); // the bound only guards against a broken input
        return std::copysign(kCeilingKnee + w * u / std::sqrt(1.0f + u * u), v);
    }

    /** Adds the output samples of n mix values to left and, unless null, to right (the same to both). */
    void run(const float* x, float* left, float* right, int n);

    /** Adds the output samples of a pair of mixes, n values each, to left and right. */
    void run(const float* xLeft, const float* xRight, float* left, float* right, int n);

    /** One channel of a stage, run beside others. */
    struct Lane
    {
        MixOut* stage = nullptr;    // its volume and blocker pole; a stage's lanes come one after another
        Channel* channel = nullptr; // its blocker and ceiling
        const float* x = nullptr;   // its mix
        float* left = nullptr;      // where its samples are added, and also, unless null, to right
        float* right = nullptr;
        Channel* twin = nullptr; // unless null, takes the channel's state after the run (both alike)
    };
    static constexpr int kMaxLanes = 40;

    /** Runs up to kMaxLanes lanes over n samples, side by side: their blockers' sample-to-sample chains
        overlap, and one pass clips them all. Each lane gives exactly the samples its stage gives alone. */
    static void runLanes(const Lane* lanes, int count, int n);

    /** One output sample of the mix value x (both channels alike). */
    float process(float x)
    {
        const float y = channel[0].process(softClip(x * volume.getNextValue() * 0.7f), dcPole);
        channel[1] = channel[0];
        return y;
    }
};

} // namespace tess
