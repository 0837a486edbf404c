#pragma once

// The scene chain: a song as up to 64 entries, each a scene slot played for a number of bars, looping
// or staying on the last. While CHAIN is on, the scene that plays is a function of the bar since the
// transport's start, so a host that jumps to bar 37 hears bar 37 of the song.
//
// Threads: the processor's chain is read by the audio thread and written by the editor and the state
// calls, all under the model lock. It is saved beside the project, as text, where a reader from before
// chains does not look.

#include "plugin/SeqModel.h"

namespace tess
{

struct ChainEntry
{
    uint8_t scene = 0; // slot 0..7
    uint8_t bars = 4;  // 1..64
};

struct Chain
{
    static constexpr int kMaxEntries = 64, kMaxBars = 64;
    uint8_t on = 0;    // CHAIN: the chain picks the scene while the transport runs
    uint8_t loop = 1;  // after the last entry the song starts again; else the last entry stays
    uint8_t count = 0; // entries in use
    ChainEntry entries[kMaxEntries];

    bool operator==(const Chain& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    bool operator!=(const Chain& o) const { return !(*this == o); }
};

/** Clamped readers: the entries in use (0..64), an entry's slot (0..7) and its bars (1..64). */
inline int chainCount(const Chain& c)
{
    return juce::jmin((int)c.count, Chain::kMaxEntries);
}
inline int entryScene(const ChainEntry& e)
{
    return juce::jmin((int)e.scene, kScenes - 1);
}
inline int entryBars(const ChainEntry& e)
{
    return juce::jlimit(1, Chain::kMaxBars, (int)e.bars);
}

/** The chain picks the scene: it is on and holds an entry. */
inline bool chainPlays(const Chain& c)
{
    return c.on != 0 && chainCount(c) > 0;
}

/** Bars of one pass through the chain. */
int chainBars(const Chain& c);

/** The entry that plays in a bar (counted from 0 at the transport's start) and the bar its turn began
    in; entry -1 for a chain with no entries. */
struct ChainPlace
{
    int entry = -1;
    int64_t startBar = 0;
    bool operator==(const ChainPlace& o) const { return entry == o.entry && startBar == o.startBar; }
};
ChainPlace chainPlace(const Chain& c, int64_t bar);

/** The chain's entries as text, scene (1..8) x bars in order: "1x4 2x2 3x8", ending in "!" when it
    does not loop. The on switch is not part of it. */
juce::String chainToText(const Chain& c);

/** Reads entries in that form into out (keeping its on switch). Anything else, a scene outside 1..8,
    bars outside 1..64 or more than 64 entries leaves out as it was and gives a short reason in why. */
bool chainFromText(const juce::String& text, Chain& out, juce::String& why);

} // namespace tess
