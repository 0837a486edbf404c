#pragma once

// Band-limited wavetables and the process-wide bank that shares them.
//
// Tables are computed from formulas, never loaded. Table 0 is built when the
// bank is created; every other table is built on the bank's low-priority
// thread when it is first asked for, and published with one atomic store.
// Voices read published tables without locks and never wait for one; offline
// renders may wait, off the audio thread or in a non-real-time block.

#include <bitset>
#include <functional>
#include <memory>
#include <vector>

namespace kv
{

/** One table: 32 single-cycle frames, each at 8 mip levels, never changed once built. */
struct Wavetable
{
    static constexpr int kFrames = 32;
    static constexpr int kLevels = 8;
    static constexpr int kCycle = 2048;
    static constexpr int kStride = kCycle + 1; // one guard sample so interpolation never wraps

    /** Frame-major: sample k of frame f at level L is data[(f * kLevels + L) * kStride + k]. */
    std::vector<float> data;

    /** The kStride samples of one frame at one level (level L keeps harmonics 1 to 1024 >> L). */
    const float* cycle(int frame, int level) const
    {
        return data.data() + (frame * kLevels + level) * kStride;
    }

    /** Fills one zeroed cycle of kCycle floats for the given frame. */
    using Fill = std::function<void(int frame, float* cycle)>;

    /** Builds a table from frames 0 to 31 of fill: DC removed, band-limited per level, level-0 peak 1. */
    static std::unique_ptr<Wavetable> build(const Fill& fill);
};

/** A harmonic's amplitude or phase (radians), by harmonic number from 1. */
using Harmonic = std::function<double(int harmonic)>;

/** Adds sum of (amp(h) / 1024) sin(2 pi h k / 2048 + phase(h)) for h = 1..min(count, 1023) to out[0..2047].
    amp(h) and phase(h) are called in that interleaved order; an empty phase means all phases 0. */
void additive(float* out, int count, const Harmonic& amp, const Harmonic& phase = {});

/** The process-wide bank of the 128 tables, alive while at least one Handle exists. */
struct WavetableBank
{
    static constexpr int kTables = 128;
    static constexpr int kFamilies = 16;
    static constexpr int kVariants = 8;

    /** A reference on the bank: the first creates it (with table 0 built), the last destroys it. */
    class Handle
    {
    public:
        Handle();
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
    };

    /** The voice lookup, safe on the audio thread: table n when built; otherwise marks n wanted
        ahead of unplayed tables and returns table 0. Never locks or waits: the builder notices
        the request on its next poll. Null only when no handle exists. */
    static const Wavetable* get(int n) noexcept;

    /** Marks table n wanted and wakes the builder at once; not for the audio thread. Played tables
        (those a session's instruments use) are built before all others. */
    static void request(int n, bool played = false);

    /** Requests every table in the set as played and waits until all are published, at most
        timeoutMs; true when they all are. Blocks: never call it on a real-time thread. */
    static bool await(const std::bitset<kTables>& tables, int timeoutMs);

    /** True when table n is built and published; asks for nothing. */
    static bool isReady(int n) noexcept;
};

} // namespace kv
