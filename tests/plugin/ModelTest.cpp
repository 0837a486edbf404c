/*
 * Pins down the project data byte by byte, then the contents that helper functions write into it.
 * Sizes come first, then the bytes of a default project, then single fields at computed offsets,
 * so a moved or resized field fails in more than one place. The starter contents and the Euclidean
 * fill are compared with written-out tables, after the target was filled with other values to
 * expose anything left behind. Each test builds its own objects.
 */
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Scans all kSteps steps and not just the track's length, so a flag left on beyond the length
// shows up as a difference.
std::set<int> onSteps(const tess::Track& t)
{
    std::set<int> on;
    for (int i = 0; i < tess::kSteps; ++i)
        if (t.steps[i].on != 0)
            on.insert(i);
    return on;
}
} // namespace

TEST(Model, RecordSizes)
{
    // The sizes build on each other: 64 steps of 8 bytes plus 10 bytes of settings make 522, 16
    // tracks make 8352, and nine patterns plus 16 more bytes make 75184. The offsets in the next
    // two tests rest on these numbers.
    EXPECT_EQ(sizeof(tess::Step), 8u);
    EXPECT_EQ(sizeof(tess::Track), 522u);
    EXPECT_EQ(sizeof(tess::Pattern), 8352u);
    EXPECT_EQ(sizeof(tess::Project), 75184u);
}

TEST(Model, DefaultProjectBytes)
{
    auto pr = std::make_unique<tess::Project>();
    const auto* raw = reinterpret_cast<const uint8_t*>(pr.get());
    // 0x64 is 100, the default velocity and chance; 0x32 is 50, the default length; 0x01 is a
    // single repeat.
    const std::vector<uint8_t> step{0x00, 0x64, 0x32, 0x01, 0x64, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> settings{0x10, 0x03, 0x00, 0x24, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00};

    // Pattern 0 is current and 1 to 8 are the scenes, laid end to end. ASSERT ends the test at the
    // first wrong record, as up to 9216 steps are compared.
    for (int pattern = 0; pattern < 9; ++pattern)
        for (int t = 0; t < tess::kTracks; ++t)
        {
            const auto* track = raw + 8352 * pattern + 522 * t;
            for (int s = 0; s < tess::kSteps; ++s)
                ASSERT_EQ(bytesOf(track + 8 * s, 8), step) << pattern << " " << t << " " << s;
            ASSERT_EQ(bytesOf(track + 512, 10), settings) << pattern << " " << t;
        }
    EXPECT_EQ(bytesOf(raw + 75168, 8), std::vector<uint8_t>(8, 0));         // stored
    EXPECT_EQ(bytesOf(raw + 75176, 2), (std::vector<uint8_t>{0xB5, 0x0A})); // customScale
    EXPECT_EQ(bytesOf(raw + 75178, 6), std::vector<uint8_t>(6, 0));         // reserved
}

TEST(Model, FieldOffsetsAndSignedBytes)
{
    tess::Project pr;
    pr.scenes[2].tracks[5].steps[7].shift = -50;
    pr.scenes[2].tracks[5].rot = 9;
    pr.customScale = 0x0123;
    const auto* raw = reinterpret_cast<const uint8_t*>(&pr);
    // scenes[2] is the fourth pattern, index 3, because current comes first. Shift is byte 5 of
    // its step.
    EXPECT_EQ(raw[8352 * 3 + 522 * 5 + 8 * 7 + 5], 0xCE); // -50, two's complement
    EXPECT_EQ(raw[8352 * 3 + 522 * 5 + 521], 9);
    // The low byte comes first, so these two checks hold on a little-endian machine.
    EXPECT_EQ(raw[75176], 0x23);
    EXPECT_EQ(raw[75177], 0x01);
}

TEST(Model, NameLists)
{
    const auto& n = tess::Names::get();
    // Joining puts count, order and spelling into a single comparison. Order matters because some
    // of these lists are the choices of parameters, whose value is an index: a name inserted in
    // the middle would shift the later ones.
    const auto list = [](const juce::StringArray& a) { return a.joinIntoString("|"); };
    EXPECT_EQ(list(n.rates), "1/4|1/8|1/8T|1/16|1/16T|1/32");
    EXPECT_EQ(list(n.dirs), "Forward|Reverse|Ping-pong|Random");
    EXPECT_EQ(list(n.dirShort), ">|<|<>|?");
    EXPECT_EQ(list(n.repShapes), "Even|Fade out|Build up");
    EXPECT_EQ(list(n.lanes), "VELOCITY|LENGTH|SHIFT|PITCH|REPEATS|CHANCE|CONDITION");
    EXPECT_EQ(list(n.swingStyles), "Classic|Tight|Lazy|Push");
    EXPECT_EQ(list(n.roots), "C|C#|D|D#|E|F|F#|G|G#|A|A#|B");
    EXPECT_EQ(list(n.scales),
              "Chromatic|Major|Minor|Dorian|Phrygian|Lydian|Mixolydian|Locrian|Harmonic minor|"
              "Major pentatonic|Minor pentatonic|Blues|Whole tone|Custom");
    EXPECT_EQ(list(n.midiModes), "Off|Keys transpose|Keys play tracks");
}

TEST(Model, StarterPattern)
{
    struct Row
    {
        // hits and rot are compared even where no step is on: track 2 stores 4 hits with an empty
        // set.
        int note, chan, key, len, hits, rot;
        std::set<int> on;
        int vel; // on steps 0..len-1 unless overridden below
    };
    const Row rows[16] = {
        {36, 1, 0, 16, 4, 0, {0, 4, 8, 12}, 118},
        {38, 1, 0, 16, 4, 0, {}, 100},
        {39, 1, 0, 16, 2, 4, {4, 12}, 105},
        {42, 1, 0, 16, 8, 2, {0, 2, 4, 6, 8, 10, 12, 14}, 64},
        {46, 1, 0, 16, 3, 2, {2, 8, 13}, 85},
        {45, 1, 0, 16, 4, 0, {}, 100},
        {50, 1, 0, 12, 5, 0, {0, 3, 5, 8, 10}, 70},
        {51, 1, 0, 16, 4, 0, {}, 100},
        {36, 2, 1, 16, 5, 3, {0, 3, 7, 10, 13}, 100},
        {48, 2, 1, 16, 4, 0, {}, 100},
        {60, 2, 1, 16, 4, 0, {}, 100},
        {60, 2, 1, 16, 4, 0, {}, 100},
        {72, 2, 1, 16, 4, 0, {}, 100},
        {67, 2, 1, 16, 4, 0, {}, 100},
        {55, 2, 1, 16, 4, 0, {}, 100},
        {43, 2, 1, 16, 4, 0, {}, 100},
    };

    // Garbage first: nothing of the old contents may survive.
    tess::Pattern p;
    std::memset(static_cast<void*>(&p), 0xA7, sizeof(p));
    tess::makeStarter(p);

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE("track " + std::to_string(i + 1));
        const auto& t = p.tracks[i];
        const auto& r = rows[i];
        EXPECT_EQ(t.note, r.note);
        EXPECT_EQ(t.chan, r.chan);
        EXPECT_EQ(t.key, r.key);
        EXPECT_EQ(t.len, r.len);
        EXPECT_EQ(t.hits, r.hits);
        EXPECT_EQ(t.rot, r.rot);
        EXPECT_EQ(t.rate, 3);
        EXPECT_EQ(t.dir, 0);
        EXPECT_EQ(t.repShape, i == 6 ? 1 : 0);
        EXPECT_EQ(onSteps(t), r.on);

        for (int s = 0; s < tess::kSteps; ++s)
        {
            const auto& st = t.steps[s];
            // Track 7 has length 12, so its velocity 70 covers steps 0 to 11, and from step 12 on
            // the default of 100 must stand.
            int vel = s < r.len ? r.vel : 100;
            if (i == 3 && (s == 2 || s == 6 || s == 10 || s == 14))
                vel = 92;
            // The whole || is the condition, so track 5 has 2 repeats at step 14 and track 7 has 3
            // at step 4. Neither step is on in the rows above.
            int reps = (i == 4 && s == 14) || (i == 6 && s == 4) ? (i == 4 ? 2 : 3) : 1;
            int pitch = 0;
            // Steps 6, 9 and 15 carry a pitch although they are off in this track's row, so pitch
            // is compared on every step and not just on those in r.on.
            if (i == 8)
                pitch = s == 3 || s == 9 ? 2 : s == 6 || s == 13 ? 3 : s == 15 ? -1 : 0;
            ASSERT_EQ(st.vel, vel) << "step " << s;
            ASSERT_EQ(st.reps, reps) << "step " << s;
            ASSERT_EQ(st.pitch, pitch) << "step " << s;
            ASSERT_EQ(st.length, 50);
            ASSERT_EQ(st.chance, 100);
            ASSERT_EQ(st.shift, 0);
            ASSERT_EQ(st.cond, 0);
        }
    }
}

TEST(Model, StarterSessionResetsWholeProject)
{
    auto pr = std::make_unique<tess::Project>();
    std::memset(static_cast<void*>(pr.get()), 0x5C, sizeof(tess::Project));
    TessarineProcessor::starter(*pr);

    tess::Pattern expected;
    tess::makeStarter(expected);
    for (int i = 0; i < 16; ++i)
        expected.tracks[i].sound = pr->current.tracks[i].sound; // the default sounds are the voices' business
    EXPECT_EQ(std::memcmp(&pr->current, &expected, sizeof(expected)), 0);

    const tess::Project fresh;
    EXPECT_EQ(std::memcmp(pr->scenes, fresh.scenes, sizeof(fresh.scenes)), 0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(pr->stored[k], 0);
    EXPECT_EQ(pr->customScale, 0x0AB5);
}

TEST(Model, EuclidFill)
{
    struct Case
    {
        // The stored pair is what the track must hold afterwards: hits limited to 0..len, rot to
        // 0..63. With hits above 0 the sets fit (ceil(k * len / hits) + rot) % len: for 16, 5, 3
        // the unrotated steps 0, 4, 7, 10, 13 become 3, 7, 10, 13 and 16, which wraps to 0.
        int len, hits, rot;
        int storedHits, storedRot;
        std::set<int> on;
    };
    const std::set<int> first12{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const Case cases[] = {
        {16, 4, 0, 4, 0, {0, 4, 8, 12}},
        {16, 5, 3, 5, 3, {0, 3, 7, 10, 13}},
        {12, 5, 0, 5, 0, {0, 3, 5, 8, 10}},
        {16, 4, 1, 4, 1, {1, 5, 9, 13}},      // rotation moves the figure later
        {12, 5, 12, 5, 12, {0, 3, 5, 8, 10}}, // rotation equal to the length wraps to 0
        {8, 3, 10, 3, 10, {0, 2, 5}},         // rotation above the length wraps
        {16, 4, -3, 4, 0, {0, 4, 8, 12}},     // negative rotation counts as 0
        {16, 4, 70, 4, 63, {3, 7, 11, 15}},   // 70 stores 63, which is 15 mod 16
        {12, 12, 0, 12, 0, first12},
        {12, 40, 5, 12, 5, first12}, // hits above the length store the length
        {16, 0, 0, 0, 0, {}},
        {16, -2, 0, 0, 0, {}},
        {0, 5, 0, 0, 0, {}}, // a stored length of 0 clears everything
        {1, 1, 0, 1, 0, {0}},
        {64, 2, 0, 2, 0, {0, 32}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted("len %d hits %d rot %d", c.len, c.hits, c.rot).toStdString());
        tess::Track t;
        for (auto& s : t.steps)
        {
            s.on = 1; // also beyond the length: the fill must clear those
            s.vel = 33;
        }
        t.len = (uint8_t)c.len;
        tess::euclidFill(t, c.hits, c.rot);
        EXPECT_EQ(onSteps(t), c.on);
        EXPECT_EQ(t.hits, c.storedHits);
        EXPECT_EQ(t.rot, c.storedRot);
        EXPECT_EQ(t.steps[63].vel, 33); // only the on flags change
    }
}

TEST(Model, ProcessorEuclidWritesCurrentTrack)
{
    TessarineProcessor proc;
    // Index 2 is the third track, whose starter steps are 4 and 12. Three hits in 16 fall on 0, 6
    // and 11, and rotation 1 moves them to 1, 7 and 12. Step 4 goes off yet keeps its 105.
    proc.euclid(2, 3, 1);
    const auto& t = proc.project->current.tracks[2];
    EXPECT_EQ(onSteps(t), (std::set<int>{1, 7, 12}));
    EXPECT_EQ(t.hits, 3);
    EXPECT_EQ(t.rot, 1);
    EXPECT_EQ(t.steps[4].vel, 105); // the starter's velocities stay
}
