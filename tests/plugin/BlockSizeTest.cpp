#include "support/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testing_support::Event;
using testing_support::Headless;
using testing_support::noteOns;

namespace
{
/** Every feature that moves a hit in time at once: speeds, directions, chance, shifts, repeats, overlaps. */
tess::Pattern busyPattern()
{
    tess::Pattern p;
    const auto setup = [&p](int i, int rate, int len, int dir, int note, int chan) -> tess::Track&
    {
        auto& t = p.tracks[i];
        t.rate = (uint8_t)rate;
        t.len = (uint8_t)len;
        t.dir = (uint8_t)dir;
        t.note = (uint8_t)note;
        t.chan = (uint8_t)chan;
        return t;
    };

    auto& a = setup(0, 3, 16, 0, 36, 1); // 1/16, repeats 1..4 with short notes: retriggers inside a block
    a.repShape = 1;
    for (int s = 0; s < 16; ++s)
        a.steps[s] = {1,   (uint8_t)(60 + 4 * s),      40, (uint8_t)(s % 4 + 1),
                      100, (int8_t)(s % 2 ? 20 : -15), 0,  0};

    auto& b = setup(1, 5, 13, 2, 38, 1); // 1/32 ping-pong, three repeats each a full repeat long
    b.repShape = 2;
    for (int s = 0; s < 13; s += 2)
        b.steps[s] = {1, 110, 200, 3, 100, (int8_t)(s == 0 ? -50 : 7), 0, 0};

    auto& c = setup(2, 2, 7, 3, 42, 3); // 1/8T random with chance
    for (int s = 0; s < 7; ++s)
        c.steps[s] = {1, 90, 70, 1, 60, 30, (int8_t)s, 0};

    auto& d = setup(3, 4, 11, 1, 46, 3); // 1/16T reverse, eight repeats
    for (int s = 0; s < 11; s += 3)
        d.steps[s] = {1, 127, 80, 8, 100, -33, 0, 0};

    auto& e = setup(4, 0, 5, 0, 36, 1); // quarters lasting two steps, on the same note and channel as track 1
    for (int s = 0; s < 5; ++s)
        e.steps[s] = {1, 70, 200, 1, 100, 0, 0, 0};

    auto& f = setup(5, 1, 9, 3, 48, 2); // 1/8 KEY bass, random, chance and repeats
    f.key = 1;
    for (int s = 0; s < 9; ++s)
        f.steps[s] = {1, 100, 150, (uint8_t)(s % 3 == 0 ? 2 : 1), 75, (int8_t)(s * 5 - 20), (int8_t)(s - 4),
                      0};

    auto& g = setup(6, 5, 64, 0, 50, 4); // a long 1/32 row with every fifth step on and early shifts
    for (int s = 0; s < 64; s += 5)
        g.steps[s] = {1, 80, 100, 1, 100, -41, 0, 0};

    auto& h = setup(7, 5, 8, 0, 62, 5); // shifts beyond the editor's range, as a saved state may hold
    for (int s = 0; s < 8; ++s)
        h.steps[s] = {1, 100, 30, 3, 100, (int8_t)(s % 2 ? 127 : -128), 0, 0};
    return p;
}

std::vector<Event> renderBusy(double rate, float tempo, int blockSize)
{
    Headless h(rate, blockSize);
    h.proc->setValue("tempo", tempo);
    h.proc->setValue("swing", 37);
    h.proc->setValue("style", 2);
    h.proc->setValue("scale", 5);
    h.proc->project->current = busyPattern();
    return h.render(8 * 4.0, blockSize);
}

/** The events of each note and channel, in order: what a receiver acts on. */
std::map<int, std::vector<Event>> byKey(const std::vector<Event>& evs)
{
    std::map<int, std::vector<Event>> m;
    for (const auto& e : evs)
        m[(e.bytes[0] & 0x0F) << 8 | e.bytes[1]].push_back(e);
    return m;
}

/** Same bytes in the same order, positions within `tolerance` samples. */
void expectSame(const std::vector<Event>& ref, const std::vector<Event>& got, int tolerance)
{
    ASSERT_EQ(got.size(), ref.size());
    for (size_t k = 0; k < ref.size(); ++k)
    {
        ASSERT_EQ(got[k].bytes, ref[k].bytes) << "event " << k << " at " << ref[k].sample;
        ASSERT_LE(std::abs(got[k].sample - ref[k].sample), tolerance)
            << "event " << k << " at " << ref[k].sample;
    }
}

constexpr int kBlockSizes[] = {7, 64, 511, 4096};
} // namespace

// Offsets are truncated from a running beat count, so a hit may move by one sample with the
// block size; and then a note-on may meet another note's note-off at one sample, in either
// order. What each note does, and the order of the note-ons, stay the same.
TEST(BlockSize, SameNotesWithinOneSample)
{
    const auto ref = renderBusy(48000.0, 124.0f, 1);
    ASSERT_GT(noteOns(ref).size(), 1000u);
    const auto refKeys = byKey(ref);
    for (int blockSize : kBlockSizes)
    {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        const auto got = renderBusy(48000.0, 124.0f, blockSize);
        ASSERT_EQ(got.size(), ref.size());
        expectSame(noteOns(ref), noteOns(got), 1);
        const auto gotKeys = byKey(got);
        ASSERT_EQ(gotKeys.size(), refKeys.size());
        for (const auto& [key, evs] : refKeys)
        {
            SCOPED_TRACE("channel " + std::to_string((key >> 8) + 1) + " note " + std::to_string(key & 0xFF));
            ASSERT_EQ(gotKeys.count(key), 1u);
            expectSame(evs, gotKeys.at(key), 1);
        }
    }
}

// At 60 bpm and 32768 Hz a sample is exactly 2^-15 beat: nothing rounds, so the whole
// output is identical, event for event.
TEST(BlockSize, IdenticalWhereNoRoundingOccurs)
{
    const auto ref = renderBusy(32768.0, 60.0f, 1);
    ASSERT_GT(noteOns(ref).size(), 1000u);
    for (int blockSize : kBlockSizes)
    {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        expectSame(ref, renderBusy(32768.0, 60.0f, blockSize), 0);
    }
}

namespace
{
/** The busy pattern's output at 60 bpm and 32768 Hz with the built-in sounds on: left channel. */
std::vector<float> renderBusyAudio(int blockSize)
{
    Headless h(32768.0, blockSize);
    h.proc->setValue("tempo", 60.0f);
    h.proc->setValue("sounds", 1.0f);
    h.proc->setValue("volume", 90.0f);
    auto pattern = busyPattern();
    // Drums, held synths, FM and both waveguides, so every model's chunks meet block edges.
    const int sounds[8] = {0, 13, 19, 21, 11, 43, 35, 44};
    for (int t = 0; t < 8; ++t)
        pattern.tracks[t].sound = (uint8_t)sounds[t];
    h.proc->project->current = pattern;
    std::vector<float> out;
    const juce::int64 total = 4 * 32768; // four beats
    while (h.position < total)
    {
        h.block((int)std::min<juce::int64>(blockSize, total - h.position));
        const float* l = h.audio.getReadPointer(0);
        out.insert(out.end(), l, l + h.audio.getNumSamples());
    }
    return out;
}
} // namespace

// Where the notes are identical the audio is too: voices run their 32-sample control chunks on
// their own clock, whatever the block edges.
TEST(BlockSize, SameAudioAtEveryBlockSize)
{
    const auto ref = renderBusyAudio(1);
    ASSERT_GT(*std::max_element(ref.begin(), ref.end()), 0.05f);
    for (int blockSize : {37, 512, 8192})
    {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        const auto got = renderBusyAudio(blockSize);
        ASSERT_EQ(got.size(), ref.size());
        float worst = 0.0f;
        size_t at = 0;
        for (size_t s = 0; s < ref.size(); ++s)
            if (std::abs(got[s] - ref[s]) > worst)
            {
                worst = std::abs(got[s] - ref[s]);
                at = s;
            }
        EXPECT_EQ(worst, 0.0f) << "at sample " << at;
    }
}
