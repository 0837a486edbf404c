#include "plugin/SeqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace
{
// At 60 bpm and 32768 Hz one sample is exactly 2^-15 beat: a "1/16" step is 8192 samples
// and every expected position below is exact.
constexpr double kRate = 32768.0;

// One three-byte MIDI message. The status keeps its type in the high nibble and the channel less
// one in the low nibble, so 0x91 is a note-on for channel 2. The sample counts from the start of
// the block, not from beat zero.
struct Ev
{
    int sample, status, note, vel;
    bool operator==(const Ev& o) const
    {
        return sample == o.sample && status == o.status && note == o.note && vel == o.vel;
    }
};

std::ostream& operator<<(std::ostream& os, const Ev& e)
{
    // The switch back to std::dec matters: std::hex stays set on the stream, and the note and
    // velocity after it would otherwise print in hexadecimal.
    return os << "{" << e.sample << " " << std::hex << e.status << std::dec << " " << e.note << " " << e.vel
              << "}";
}

/** An engine driven like the processor drives it: play a block, then send its due note-offs. */
struct Rig
{
    tess::Engine e;
    tess::Pattern p;
    tess::Globals g;
    juce::MidiBuffer midi;

    Rig()
    {
        e.prepare(kRate);
        e.setTempo(60.0);
        for (auto& t : p.tracks)
            for (auto& s : t.steps)
                s.on = 0;
    }

    std::vector<Ev> block(int n, const std::function<void()>& play)
    {
        midi.clear();
        e.numSamples = n;
        e.midiOut = &midi;
        play();
        // Runs after the hits, so a note started in this block can also end in it. A note that
        // lasts longer stays pending in the engine and ends in a later call to block.
        e.handleDueNoteOffs(n);
        e.midiOut = nullptr;
        std::vector<Ev> out;
        for (const auto m : midi)
            out.push_back({m.samplePosition, m.data[0], m.data[1], m.data[2]});
        return out;
    }

    /** Emits the stretch [from, to) as one block that starts at `from`, with a sample to spare for note-offs.
     */
    std::vector<Ev> run(double from, double to)
    {
        e.clock.jumpTo(from);
        const int n = (int)std::lround((to - from) * kRate);
        return block(n + 1, [&] { e.emitRange(p, g, 0, n, false); });
    }

    /** Track i with all 64 steps on. */
    tess::Track& allOn(int i, int rate = 3, int len = 16)
    {
        // All 64 steps are on whatever len is, so a counter that failed to wrap at len would still
        // sound and show up in the result.
        auto& t = p.tracks[i];
        t.rate = (uint8_t)rate;
        t.len = (uint8_t)len;
        for (auto& s : t.steps)
            s.on = 1;
        return t;
    }
};

std::vector<Ev> only(const std::vector<Ev>& evs, int statusHighNibble)
{
    std::vector<Ev> out;
    for (const auto& e : evs)
        if ((e.status & 0xF0) == statusHighNibble)
            out.push_back(e);
    return out;
}

std::vector<int> samples(const std::vector<Ev>& evs)
{
    std::vector<int> out;
    for (const auto& e : evs)
        out.push_back(e.sample);
    return out;
}
} // namespace

TEST(Engine, HashValues)
{
    EXPECT_EQ(tess::hash(0, 0x7F4A7C26u), 0xE2D3EE03u);
    EXPECT_EQ(tess::hash(1, 0x7F4A7C26u), 0x58861A61u);
    // The Chance table is worked out from these same eight draws, so a change to the hash fails
    // here as well as there.
    const uint32_t draws[] = {56, 93, 56, 68, 53, 11, 49, 87};
    for (uint32_t j = 0; j < 8; ++j)
        EXPECT_EQ(tess::hash(j, 0x7F4A7C7Au) % 100, draws[j]) << j;
}

TEST(Engine, Directions)
{
    // Direction 2 bounces without playing the end steps twice: length 4 repeats after 2 * (4 - 1)
    // = 6 counters, giving 0 1 2 3 2 1 and then 0. For length 1 that period is 0, and the row for
    // it expects step 0 each time.
    const struct
    {
        int dir, len, track;
        // The counter the row starts from. Starting at 62 with 64 steps crosses the wrap after two
        // hits.
        int64_t first;
        std::vector<int> steps;
    } cases[] = {
        {0, 5, 0, 0, {0, 1, 2, 3, 4, 0, 1}},
        {1, 4, 0, 0, {3, 2, 1, 0, 3, 2}},
        {2, 2, 0, 0, {0, 1, 0, 1, 0}},
        {2, 4, 0, 0, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
        {2, 5, 0, 0, {0, 1, 2, 3, 4, 3, 2, 1, 0, 1}},
        {3, 16, 0, 0, {3, 1, 11, 8, 4, 5, 10, 2}},
        {9, 3, 0, 0, {0, 1, 2, 0}},      // unknown directions play forward
        {0, 200, 0, 62, {62, 63, 0, 1}}, // lengths above 64 count as 64
        {1, 200, 0, 0, {63, 62}},
        {0, 0, 0, 0, {0, 0, 0}}, // length 0 counts as 1
        {1, 1, 0, 0, {0, 0, 0}},
        {2, 1, 0, 0, {0, 0, 0}},
        {3, 1, 5, 0, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted("dir %d len %d", c.dir, c.len).toStdString());
        Rig rig;
        // Step k plays note k, so the notes played name the steps.
        auto& t = rig.allOn(c.track, 3, c.len);
        t.dir = (uint8_t)c.dir;
        t.note = 0;
        for (int k = 0; k < 64; ++k)
            t.steps[k].pitch = (int8_t)k;

        // The same steps are found twice, once by asking stepIndex directly and once from the
        // notes the engine sends, so the rule and its use in emitRange are both held to the table.
        std::vector<int> viaRule, viaEngine;
        for (size_t k = 0; k < c.steps.size(); ++k)
            viaRule.push_back(tess::stepIndex(t, c.track, c.first + (int64_t)k));
        const double d = 0.25;
        for (const auto& ev :
             only(rig.run((double)c.first * d, (double)(c.first + (int64_t)c.steps.size()) * d), 0x90))
            viaEngine.push_back(ev.note);
        EXPECT_EQ(viaRule, c.steps);
        EXPECT_EQ(viaEngine, c.steps);
    }

    // "Random" choices depend on the track.
    tess::Track t;
    // Both lists use the same track settings and the same counters, so only the track number
    // passed to stepIndex can make them differ.
    t.dir = 3;
    std::vector<int> a, b;
    for (int j = 0; j < 32; ++j)
    {
        a.push_back(tess::stepIndex(t, 0, j));
        b.push_back(tess::stepIndex(t, 1, j));
    }
    EXPECT_NE(a, b);
}

TEST(Engine, Chance)
{
    const struct
    {
        // A step sounds when its draw is below this number. 57 lets 56, 56, 53, 11 and 49 through
        // and drops 93, 68 and 87; 99 lets all eight through because the highest draw is 93.
        int chance;
        std::vector<int> counters; // of 0..7, from the draws 56 93 56 68 53 11 49 87
    } cases[] = {
        {0, {}},
        {50, {5, 6}},
        {57, {0, 2, 4, 5, 6}},
        {90, {0, 2, 3, 4, 5, 6, 7}},
        {99, {0, 1, 2, 3, 4, 5, 6, 7}},
        {100, {0, 1, 2, 3, 4, 5, 6, 7}},
        {255, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        for (auto& s : rig.allOn(0).steps)
            s.chance = (uint8_t)c.chance;
        std::vector<int> expected;
        for (int j : c.counters)
            expected.push_back(j * 8192);
        EXPECT_EQ(samples(only(rig.run(0.0, 2.0), 0x90)), expected) << "chance " << c.chance;
    }

    // The draws depend on the track as well as the counter.
    Rig rig;
    for (int i : {0, 1})
        for (auto& s : rig.allOn(i).steps)
            s.chance = 50;
    // Gives the second track its own note, so that the onsets can be sorted by track; the first
    // keeps note 36.
    rig.p.tracks[1].note = 37;
    std::vector<int> first, second;
    for (const auto& ev : only(rig.run(0.0, 16.0), 0x90))
        (ev.note == 36 ? first : second).push_back(ev.sample);
    EXPECT_NE(first, second);
}

TEST(Engine, SwingFeels)
{
    const struct
    {
        // Style 0 delays odd counters by swing times half a step: at 50 percent counter 1 moves
        // from 8192 to 8192 + 0.5 * 4096 = 10240, at 100 percent to 12288. Style 1 delays them
        // less but also softens them, style 2 delays counter 2 as well, and style 3 plays counter
        // 2 early, at 16056 instead of 16384.
        int style, rate, percent;
        std::vector<int> onsets; // counters 0..3
        std::vector<int> vels;
    } cases[] = {
        {0, 3, 50, {0, 10240, 16384, 26624}, {100, 100, 100, 100}},
        {1, 3, 50, {0, 9830, 16384, 26214}, {100, 88, 100, 88}},    // 87.5 rounds to even
        {2, 3, 50, {0, 10240, 16876, 26624}, {100, 100, 100, 100}}, // 16875.52: the nearest sample
        {3, 3, 50, {0, 9912, 16056, 26296}, {100, 100, 100, 100}},
        {7, 3, 50, {0, 10240, 16384, 26624}, {100, 100, 100, 100}}, // unknown feel: Classic
        {0, 3, 100, {0, 12288, 16384, 28672}, {100, 100, 100, 100}},
        {0, 3, 0, {0, 8192, 16384, 24576}, {100, 100, 100, 100}},
        {1, 3, 0, {0, 8192, 16384, 24576}, {100, 100, 100, 100}},
        {0, 1, 50, {0, 20480, 32768, 53248}, {100, 100, 100, 100}},
        {0, 5, 50, {0, 5120, 8192, 13312}, {100, 100, 100, 100}},
        {1, 2, 100, {0, 10923, 21845, 32768}, {100, 100, 100, 100}}, // triplets and quarters never swing
        {1, 4, 100, {0, 5461, 10923, 16384}, {100, 100, 100, 100}},
        {1, 0, 100, {0, 32768, 65536, 98304}, {100, 100, 100, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(
            juce::String::formatted("style %d rate %d swing %d", c.style, c.rate, c.percent).toStdString());
        Rig rig;
        rig.allOn(0, c.rate);
        rig.g.swing = (float)c.percent * 0.01f;
        rig.g.style = c.style;
        const double d = tess::rateQ(c.rate);
        // The stretch ends where counter 4 would fall, and hits are chosen by where they sound.
        // Exactly four onsets therefore also means that no feel pulls counter 4 early.
        const auto ons = only(rig.run(0.0, 4 * d), 0x90);
        std::vector<int> vels;
        for (const auto& e : ons)
            vels.push_back(e.vel);
        EXPECT_EQ(samples(ons), c.onsets);
        EXPECT_EQ(vels, c.vels);
    }
}

TEST(Engine, ShiftIsClampedAtBeatZero)
{
    Rig rig;
    auto& t = rig.p.tracks[0];
    // Shifts are percent of a step of 8192 samples. Step 0 would fall at -4096 and is held at 0,
    // step 1 lands on 8192 - 4096 = 4096, step 2 on 16384 + 2048 = 18432.
    const int shifts[] = {-50, -50, 25, -10};
    for (int k = 0; k < 4; ++k)
    {
        t.steps[k].on = 1;
        t.steps[k].shift = (int8_t)shifts[k];
    }
    // Counters 16 and 17 (steps 0 and 1 again) fall half a step early, unclamped; step 3 is at 23756.8.
    EXPECT_EQ(samples(only(rig.run(0.0, 4.25), 0x90)),
              (std::vector<int>{0, 4096, 18432, 23757, 126976, 135168}));
}

TEST(Engine, Pitch)
{
    // Bit n of a mask stands for the note n semitones above the root. On a keyed track the pitch
    // counts scale notes, not semitones: 24 down from 60 in minor is three octaves of seven notes,
    // to 24, then three more through 22 and 20 to 19.
    constexpr uint16_t minor = 0x5AD, major = 0xAB5;
    const struct
    {
        int key, note, root;
        uint16_t scale;
        // With key on, transpose is added to the note first, the sum is snapped to the scale, and
        // only then does pitch step through it. A plain track just adds pitch to note, and both
        // kinds end within 0 to 127.
        int transpose, pitch, expected;
    } cases[] = {
        {0, 36, 0, minor, 5, 5, 41}, // plain tracks ignore root, scale and transpose
        {0, 20, 0, minor, 0, -40, 0},   {0, 120, 0, minor, 0, 24, 127}, {1, 60, 0, minor, 0, 1, 62},
        {1, 60, 0, minor, 0, -1, 58},   {1, 61, 0, minor, 0, 0, 62},    {1, 60, 0, minor, 0, -24, 19},
        {1, 60, 2, major, 0, 0, 61},  // D major: C is out, C# is in
        {1, 60, 0, 0x295, 3, 2, 69},  // 63 snaps to 64, then G, A
        {1, 60, 9, 0x4A9, -1, 1, 62}, // A minor pentatonic: 59 snaps to 60, then 62
        {1, 60, 0, 0xFFF, 0, -24, 36},  {1, 61, 0, 0x000, 0, 0, 61}, // an empty mask counts as chromatic
        {1, 120, 0, major, 0, 24, 127}, {1, 5, 0, major, 0, -10, 0},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& t = rig.p.tracks[4];
        t.key = (uint8_t)c.key;
        t.note = (uint8_t)c.note;
        t.steps[0].on = 1;
        t.steps[0].pitch = (int8_t)c.pitch;
        rig.g.root = c.root;
        rig.g.scaleBits = c.scale;
        rig.g.transpose = c.transpose;
        const auto ons = only(rig.run(0.0, 0.25), 0x90);
        // Must be an ASSERT, since the next line reads ons[0] and an empty list would make that
        // undefined.
        ASSERT_EQ(ons.size(), 1u);
        EXPECT_EQ(ons[0].note, c.expected) << "key " << c.key << " note " << c.note << " pitch " << c.pitch;
    }
}

TEST(Engine, RepeatsAndLengths)
{
    const struct
    {
        // Length is a percentage of one repeat's share of the step: 4 repeats share 8192 samples
        // as 2048 each, and 50 percent of that is 1024. The fraction is dropped, so the shortest
        // note, 327.68 samples, ends at 327.
        int reps, length, hits, spacing, noteLength;
    } cases[] = {
        {1, 50, 1, 0, 4096},     {1, 200, 1, 0, 16384}, // a single note may last two steps
        {1, 0, 1, 0, 327},                              // at least 0.01 beat
        {0, 50, 1, 0, 4096},                            // 0 repeats count as 1
        {4, 200, 4, 2048, 2048},                        // capped at a full repeat
        {4, 50, 4, 2048, 1024},  {2, 20, 2, 4096, 819}, {12, 50, 8, 1024, 512}, // above 8 counts as 8
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted("reps %d length %d", c.reps, c.length).toStdString());
        Rig rig;
        auto& s = rig.p.tracks[0].steps[0];
        s.on = 1;
        s.reps = (uint8_t)c.reps;
        s.length = (uint8_t)c.length;
        // Three steps are long enough to catch the note-off of a two-step note at 16384, and steps
        // 1 and 2 are off, so they add nothing.
        const auto evs = rig.run(0.0, 0.75);
        std::vector<int> ons, offs;
        for (int k = 0; k < c.hits; ++k)
        {
            ons.push_back(k * c.spacing);
            offs.push_back(k * c.spacing + c.noteLength);
        }
        EXPECT_EQ(samples(only(evs, 0x90)), ons);
        EXPECT_EQ(samples(only(evs, 0x80)), offs);
    }
}

TEST(Engine, RepeatShapesAndLevels)
{
    const struct
    {
        // Shape 1 falls in equal steps to 44 percent on the last hit, 14 less each time for
        // velocity 100 and five hits; shape 2 is its mirror. The level scales the result, which is
        // then kept within 1 to 127.
        int shape, reps, vel;
        float level;
        std::vector<int> vels;
    } cases[] = {
        {0, 5, 100, 1.0f, {100, 100, 100, 100, 100}},
        {1, 5, 100, 1.0f, {100, 86, 72, 58, 44}},
        {2, 5, 100, 1.0f, {44, 58, 72, 86, 100}},
        {5, 5, 100, 1.0f, {100, 100, 100, 100, 100}}, // unknown shapes are even
        {1, 5, 100, 0.5f, {50, 43, 36, 29, 22}},
        {1, 1, 100, 1.0f, {100}},  // a single hit has no shape
        {2, 2, 100, 0.0f, {1, 1}}, // a level of 0 still plays, at velocity 1
        {0, 1, 200, 1.0f, {127}},
        {0, 1, 0, 1.0f, {1}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto& t = rig.p.tracks[2];
        t.repShape = (uint8_t)c.shape;
        // The values go by position: on, velocity, length, repeats, chance, then shift.
        t.steps[0] = {1, (uint8_t)c.vel, 50, (uint8_t)c.reps, 100, 0, 0, 0};
        rig.g.levels[2] = c.level;
        std::vector<int> vels;
        for (const auto& e : only(rig.run(0.0, 0.25), 0x90))
            vels.push_back(e.vel);
        EXPECT_EQ(vels, c.vels) << "shape " << c.shape << " level " << c.level;
    }
}

TEST(Engine, SilencedTrackEmitsNothing)
{
    Rig rig;
    rig.allOn(0);
    rig.allOn(1).note = 40;
    rig.g.off[0] = true;
    const auto ons = only(rig.run(0.0, 1.0), 0x90);
    ASSERT_EQ(ons.size(), 4u);
    for (const auto& e : ons)
        EXPECT_EQ(e.note, 40);
    // A silenced track does not count triggers either, so its activity counter stays at 0.
    EXPECT_EQ(rig.e.triggerCount[0].load(), 0);
    EXPECT_EQ(rig.e.triggerCount[1].load(), 4);
}

TEST(Engine, NoteOnBytesAndClamps)
{
    const struct
    {
        // An offset outside the block moves to its nearest end, channels are held to 1 to 16 and
        // velocity to 127. A note number wraps instead, keeping its low seven bits: 200 becomes
        // 72.
        int offset, note, vel, chan;
        Ev expected;
    } cases[] = {
        {10, 60, 100, 1, {10, 0x90, 60, 100}},  {-5, 60, 100, 1, {0, 0x90, 60, 100}},
        {500, 60, 100, 1, {99, 0x90, 60, 100}}, {0, 60, 100, 0, {0, 0x90, 60, 100}},
        {0, 60, 100, -3, {0, 0x90, 60, 100}},   {0, 60, 100, 10, {0, 0x99, 60, 100}},
        {0, 60, 100, 16, {0, 0x9F, 60, 100}},   {0, 60, 100, 40, {0, 0x9F, 60, 100}},
        {0, 200, 100, 1, {0, 0x90, 72, 100}},   {0, 60, 300, 1, {0, 0x90, 60, 127}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        // The length of 1000 samples puts the note-off well past this block of 100, so the note-on
        // is the single event.
        const auto evs =
            rig.block(100, [&] { rig.e.noteOn(c.offset, 3, c.note, c.vel, c.chan, 1000.0, false); });
        ASSERT_EQ(evs.size(), 1u);
        EXPECT_EQ(evs[0], c.expected);
        EXPECT_EQ(rig.e.triggerCount[3].load(), 1);
    }

    // Without a MIDI buffer the activity counter still counts.
    Rig rig;
    // With no buffer attached, nothing was sent that would need ending, so no note-off may be left
    // pending.
    rig.e.noteOn(0, 7, 60, 100, 1, 10.0, false);
    EXPECT_EQ(rig.e.triggerCount[7].load(), 1);
    EXPECT_EQ(rig.e.noteOffCount, 0);
}

TEST(Engine, NoteOffsAcrossBlocks)
{
    Rig rig;
    // The note ends at 30 + 150 = 180 samples, which is sample 80 of the second block. The third
    // block shows that the note-off is sent once.
    const auto b1 = rig.block(100, [&] { rig.e.noteOn(30, 0, 60, 90, 2, 150.0, false); });
    const auto b2 = rig.block(100, [] {});
    const auto b3 = rig.block(100, [] {});
    EXPECT_EQ(b1, (std::vector<Ev>{{30, 0x91, 60, 90}}));
    EXPECT_EQ(b2, (std::vector<Ev>{{80, 0x81, 60, 0}}));
    EXPECT_TRUE(b3.empty());
}

TEST(Engine, RetriggerCutsButNeverDelaysTheOldNote)
{
    const auto on = [](int s) { return Ev{s, 0x90, 60, 100}; };
    const auto off = [](int s) { return Ev{s, 0x80, 60, 0}; };
    struct Case
    {
        const char* what;
        int firstLength, secondOffset;
        std::vector<Ev> expected;
    };
    // On a shared sample the note-off has to come first, or it would silence the note that just
    // started. The second note lasts 500 samples from 300, hence the end at 800 in each row.
    const Case cases[] = {
        {"old note still sounding: cut at the new note-on", 1000, 300, {on(0), off(300), on(300), off(800)}},
        {"old note ended earlier in the block: its own sample",
         100,
         300,
         {on(0), off(100), on(300), off(800)}},
        {"old note ends exactly at the new one", 300, 300, {on(0), off(300), on(300), off(800)}},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        const auto evs = rig.block(1000,
                                   [&]
                                   {
                                       rig.e.noteOn(0, 0, 60, 100, 1, c.firstLength, false);
                                       rig.e.noteOn(c.secondOffset, 0, 60, 100, 1, 500.0, false);
                                   });
        EXPECT_EQ(evs, c.expected) << c.what;
    }

    // A note-off carried over from an earlier block and due later in this one is cut at the new note-on.
    Rig rig;
    // This block uses 500 of the note's 1000 samples. The hit at 200 in the next block ends it
    // there and replaces its pending note-off, so only the new one, at 200 + 50 = 250, follows.
    rig.block(500, [&] { rig.e.noteOn(0, 0, 60, 100, 1, 1000.0, false); });
    EXPECT_EQ(rig.block(500, [&] { rig.e.noteOn(200, 0, 60, 100, 1, 50.0, false); }),
              (std::vector<Ev>{off(200), on(200), off(250)}));

    // Another note or another channel is not cut.
    Rig other;
    // A pending note-off is matched by note and channel together, so the first note keeps its full
    // 600 samples although note 60 plays on channel 2 meanwhile.
    const auto evs = other.block(1000,
                                 [&]
                                 {
                                     other.e.noteOn(0, 0, 60, 100, 1, 600.0, false);
                                     other.e.noteOn(100, 0, 61, 100, 1, 50.0, false);
                                     other.e.noteOn(200, 0, 60, 100, 2, 50.0, false);
                                 });
    EXPECT_EQ(evs, (std::vector<Ev>{on(0),
                                    {100, 0x90, 61, 100},
                                    {150, 0x80, 61, 0},
                                    {200, 0x91, 60, 100},
                                    {250, 0x81, 60, 0},
                                    off(600)}));
}

TEST(Engine, HitsPlayInTimeOrder)
{
    const auto on = [](int s) { return Ev{s, 0x90, 36, 100}; };
    const auto off = [](int s) { return Ev{s, 0x80, 36, 0}; };

    // Counter 1, shifted early, sounds between the repeats of counter 0 and cuts the third.
    Rig repeats;
    auto& t = repeats.p.tracks[0];
    t.steps[0] = {1, 100, 100, 4, 100, 0, 0, 0};
    // Sounds 40 percent of a step early, at 8192 - 3276.8 = 4915.2. Its half-step length would
    // reach 9011, but the fourth repeat of counter 0 cuts it at 6144.
    t.steps[1] = {1, 100, 50, 1, 100, -40, 0, 0};
    EXPECT_EQ(repeats.run(0.0, 0.375),
              (std::vector<Ev>{on(0), off(2048), on(2048), off(4096), on(4096), off(4915), on(4915),
                               off(6144), on(6144), off(8192)}));

    // A later track on the same note and channel that sounds first is cut by the earlier track,
    // shifted to 3276.8 samples and so played on sample 3277.
    Rig tracks;
    // Both tracks play note 36 on one channel. If hits went out track by track, the one at 3277
    // would be handled before the one at 0 and could not cut it.
    tracks.p.tracks[0].steps[0] = {1, 100, 50, 1, 100, 40, 0, 0};
    tracks.p.tracks[1].steps[0] = {1, 100, 100, 1, 100, 0, 0, 0};
    EXPECT_EQ(tracks.run(0.0, 0.25), (std::vector<Ev>{on(0), off(3277), on(3277), off(7373)}));
}

TEST(Engine, NoteOffTableOverflow)
{
    Rig rig;
    std::vector<Ev> evs = rig.block(
        50,
        [&]
        {
            for (int chan = 1; chan <= 2; ++chan)
                for (int note = 0; note < 128; ++note)
                    rig.e.noteOn(0, 0, note, 100, chan, 100000.0, false);
            // Two channels of 128 notes fill the table, and their length of 100000 samples keeps
            // any of them from ending in this block.
            EXPECT_EQ(rig.e.noteOffCount, 256);
            rig.e.noteOn(10, 1, 5, 100, 3, 100.0, false); // table full: its note-off goes out in this block
            // Ending the old note 7 at sample 20 makes room for the new one's note-off, so the
            // count stays at 256.
            rig.e.noteOn(20, 1, 7, 100, 1, 100.0, false); // a retrigger frees its own slot first
            EXPECT_EQ(rig.e.noteOffCount, 256);
        });
    // Note 5 should last until 110 but ends on sample 49, the last of the block, because a
    // note-off that cannot be stored must not be lost. Status 0x82 is its channel 3.
    const auto offs = only(evs, 0x80);
    EXPECT_EQ(offs, (std::vector<Ev>{{20, 0x80, 7, 0}, {49, 0x82, 5, 0}}));
    EXPECT_EQ(rig.e.triggerCount[1].load(), 2);
}

TEST(Engine, AChangeAheadOfThePlayheadIsHeardAtOnce)
{
    // Between a track's hits the engine searches it only where one can start: any change to what moves or
    // gates its hits must be heard from the next block on, exactly as if it had been there all along. The
    // track plays steps 2, 4 and 12; the changes that bring a hit before step 2 are the telling ones.
    struct Change
    {
        const char* what;
        std::function<void(tess::Pattern&, tess::Globals&, int (&)[tess::kTracks])> apply;
    };
    const Change changes[] = {
        {"a step turned on", [](auto& p, auto&, auto&) { p.tracks[0].steps[1].on = 1; }},
        {"a shift", [](auto& p, auto&, auto&) { p.tracks[0].steps[2].shift = -90; }},
        {"the speed", [](auto& p, auto&, auto&) { p.tracks[0].rate = 5; }},
        {"the direction", [](auto& p, auto&, auto&) { p.tracks[0].dir = 3; }},
        {"the swing", [](auto&, auto& g, auto&) { g.swing = 0.8f; }},   // "Push": step 2 comes early
        {"the FILL key", [](auto&, auto& g, auto&) { g.fill = true; }}, // step 1 plays on FILL
        {"repeats", [](auto& p, auto&, auto&) { p.tracks[0].steps[2].reps = 3; }},
        {"chance", [](auto& p, auto&, auto&) { p.tracks[0].steps[2].chance = 0; }},
        {"a condition", [](auto& p, auto&, auto&) { p.tracks[0].steps[2].cond = tess::cond::ratio(2, 2); }},
        {"the length", [](auto& p, auto&, auto&) { p.tracks[0].len = 3; }},
        {"a step just recorded", [](auto&, auto&, auto& skip) { skip[0] = 2; }},
    };
    constexpr int kBlock = 512, kBefore = 4, kBlocks = 64 * 8192 / kBlock; // four bars of 1/16
    for (const auto& c : changes)
    {
        SCOPED_TRACE(c.what);
        const auto play = [&](bool fromStart)
        {
            Rig r;
            auto& t = r.p.tracks[0];
            t.steps[2].on = t.steps[4].on = t.steps[12].on = 1;
            t.steps[1].cond = tess::cond::fill;
            t.steps[1].on = std::string(c.what) == "the FILL key" ? 1 : 0; // heard only while FILL is held
            r.g.style = 3;
            std::vector<Ev> after;
            for (int b = 0; b < kBlocks; ++b)
            {
                if (b == (fromStart ? 0 : kBefore))
                    c.apply(r.p, r.g, r.e.lastStep);
                const auto evs = r.block(kBlock, [&] { r.e.emitRange(r.p, r.g, 0, kBlock, false); });
                r.e.clock.advance(kBlock);
                if (b >= kBefore)
                    for (auto e : only(evs, 0x90))
                        after.push_back({e.sample + b * kBlock, e.status, e.note, e.vel});
            }
            return after;
        };
        const auto changed = play(false), always = play(true);
        EXPECT_FALSE(always.empty());
        EXPECT_EQ(changed, always);
    }
}
