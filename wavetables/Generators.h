#pragma once

// The formulas of the 128 tables, exposed to the bank and to the tests.

#include <cstdint>

namespace kv
{

/** The 48-bit linear congruential generator of drand48, started from the raw state (not scrambled). */
struct Rand48
{
    uint64_t state;

    /** Advances the state and returns its bits 16 to 47 as a value in [0, 1). */
    double next()
    {
        state = (state * 0x5DEECE66DULL + 11u) & ((1ULL << 48) - 1);
        return (double)(uint32_t)(state >> 16) / 4294967296.0;
    }
};

/** Writes one cycle (2048 samples) of frame 0..31 of variant 0..7 of family 0..15 into a zeroed buffer.
    The bank's build removes DC and band-limits it; an out-of-range argument leaves the buffer as it is. */
void generate(int family, int variant, int frame, float* out);

} // namespace kv
