// The MIDI file import against hand-written files: what each becomes, what it reports, what it refuses.

#include "plugin/MidiImport.h"
#include "sound/DrumVoice.h"
#include "support/SmfBytes.h"

#include <gtest/gtest.h>

using testing_support::SmfBytes;

namespace
{
tess::MidiImport import(const SmfBytes& f, bool melodicAsKey = false)
{
    const auto b = f.bytes();
    return tess::importMidi(b.getData(), b.getSize(), {melodicAsKey});
}

/** The steps that are on in the first len steps of a track. */
std::vector<int> onSteps(const tess::Track& t)
{
    std::vector<int> on;
    for (int i = 0; i < tess::trackLen(t); ++i)
        if (t.steps[i].on)
            on.push_back(i);
    return on;
}

/** One bar of a drum groove on channel 10 at `tpq`: kick on the beats, snare on 2 and 4, closed hats on
    the eighths (accented on the beat). */
void groove(testing_support::SmfTrack& t, int tpq)
{
    const int sixteenth = tpq / 4;
    for (int b = 0; b < 4; ++b)
        t.note(b * tpq, sixteenth, 10, 36, 110);
    t.note(tpq, sixteenth, 10, 38, 100).note(3 * tpq, sixteenth, 10, 38, 100);
    for (int e = 0; e < 8; ++e)
        t.note(e * tpq / 2, sixteenth / 2, 10, 42, e % 2 == 0 ? 80 : 60);
}

void expectGroove(const tess::MidiImport& im)
{
    ASSERT_TRUE(im.ok) << im.message;
    EXPECT_EQ(im.bars, 1);
    EXPECT_EQ(im.tracks, 3);
    const auto& p = im.pattern;
    // Kick, snare and hat rows in that order, on the file's notes and channel, at 1/16 over one bar.
    const int notes[] = {36, 38, 42}, sounds[] = {0, 3, 6};
    const std::vector<int> steps[] = {{0, 4, 8, 12}, {4, 12}, {0, 2, 4, 6, 8, 10, 12, 14}};
    for (int i = 0; i < 3; ++i)
    {
        const auto& t = p.tracks[i];
        EXPECT_EQ(t.note, notes[i]) << "row " << i;
        EXPECT_EQ(t.chan, 10);
        EXPECT_EQ(t.sound, sounds[i]);
        EXPECT_EQ(t.len, 16);
        EXPECT_EQ(t.rate, 3);
        EXPECT_EQ(t.key, 0);
        EXPECT_EQ(onSteps(t), steps[i]) << "row " << i;
    }
    EXPECT_EQ(p.tracks[0].steps[0].vel, 110);
    EXPECT_EQ(p.tracks[0].steps[0].length, 100); // a sixteenth long
    EXPECT_EQ(p.tracks[2].steps[0].vel, 80);
    EXPECT_EQ(p.tracks[2].steps[2].vel, 60);
    EXPECT_EQ(p.tracks[2].steps[2].length, 50);
    EXPECT_EQ(p.tracks[3].steps[0].on, 0) << "the rows after the import are empty";
}
} // namespace

// Format 0 at 96 ticks with running status, and format 1 at 960 with a tempo track, give one pattern.
TEST(MidiImport, AGrooveInEitherFormatAndResolution)
{
    SmfBytes zero(96, 0);
    zero.track().running = true;
    groove(zero.track(), 96);
    const auto a = import(zero);
    expectGroove(a);
    EXPECT_EQ(a.bpm, 120.0) << "no tempo event: 120";
    EXPECT_EQ(a.message, "1 bar, 3 tracks at 120 bpm");

    SmfBytes one(960, 1);
    one.track(0).tempo(0, 90.0).meter(0, 4, 2);
    groove(one.track(1), 960);
    const auto b = import(one);
    expectGroove(b);
    EXPECT_EQ(b.bpm, 90.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&a.pattern.tracks[i], &b.pattern.tracks[i], sizeof(tess::Track)), 0) << i;
}

// Off the grid: the nearest step and the rest in SHIFT (a sixteenth is 240 ticks at 960).
TEST(MidiImport, OffGridNotesKeepTheirOffsetInShift)
{
    SmfBytes f(960);
    for (const int tick : {0, 960 + 24, 1920 - 48, 2880 + 96})
        f.track().note(tick, 120, 10, 36, 100);
    const auto im = import(f);
    ASSERT_TRUE(im.ok);
    const auto& t = im.pattern.tracks[0];
    EXPECT_EQ(onSteps(t), (std::vector<int>{0, 4, 8, 12}));
    EXPECT_EQ(t.steps[0].shift, 0);
    EXPECT_EQ(t.steps[4].shift, 10);
    EXPECT_EQ(t.steps[8].shift, -20);
    EXPECT_EQ(t.steps[12].shift, 40);
    EXPECT_EQ(im.message, "1 bar, 1 track at 120 bpm") << "nothing left out";
}

// Notes closer than a step: evenly spaced ones are the step's repeats (a 32nd pair, a fading triplet
// roll); a flam's grace note is not, and the louder main hit is kept and the grace note reported.
TEST(MidiImport, RollsBecomeRepeatsAndFlamsKeepTheirMainHit)
{
    SmfBytes rolls(960);
    rolls.track().note(0, 60, 10, 42, 100).note(120, 60, 10, 42, 100);
    // 1 - 0.7 k / 3 of 100: 100, 77, 53.
    rolls.track().note(960, 40, 10, 42, 100).note(1040, 40, 10, 42, 77).note(1120, 40, 10, 42, 53);
    const auto r = import(rolls);
    ASSERT_TRUE(r.ok);
    const auto& hat = r.pattern.tracks[0];
    EXPECT_EQ(onSteps(hat), (std::vector<int>{0, 4}));
    EXPECT_EQ(hat.steps[0].reps, 2);
    EXPECT_EQ(hat.steps[4].reps, 3);
    EXPECT_EQ(hat.repShape, 1) << "Fade out";
    EXPECT_EQ(hat.steps[4].vel, 100);
    EXPECT_EQ(hat.steps[4].length, 50) << "half of one repeat's 80 ticks";
    EXPECT_EQ(r.message, "1 bar, 1 track at 120 bpm");

    SmfBytes flams(960);
    for (const int beat : {1, 3})
        flams.track().note(beat * 960 - 20, 30, 10, 38, 50).note(beat * 960, 120, 10, 38, 110);
    const auto f = import(flams);
    ASSERT_TRUE(f.ok);
    const auto& snare = f.pattern.tracks[0];
    EXPECT_EQ(onSteps(snare), (std::vector<int>{4, 12}));
    EXPECT_EQ(snare.steps[4].vel, 110);
    EXPECT_EQ(snare.steps[4].shift, 0);
    EXPECT_EQ(snare.steps[4].reps, 1);
    EXPECT_EQ(f.message,
              "1 bar, 1 track at 120 bpm; not kept: 2 notes too close to another on the same track");
}

// Eighth-note triplets take the 1/8T speed: twelve steps to the bar, every one on time.
TEST(MidiImport, TripletsTakeATripletSpeed)
{
    SmfBytes f(96);
    for (int k = 0; k < 12; ++k)
        f.track().note(32 * k, 16, 10, 42, 90);
    const auto im = import(f);
    ASSERT_TRUE(im.ok);
    const auto& t = im.pattern.tracks[0];
    EXPECT_EQ(t.rate, 2);
    EXPECT_EQ(t.len, 12);
    EXPECT_EQ(onSteps(t).size(), 12u);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(t.steps[k].shift, 0) << k;
}

// Held notes take the speed that holds them: half notes on quarters, each lasting two steps.
TEST(MidiImport, HeldNotesTakeASlowerSpeed)
{
    SmfBytes f(960);
    f.track().note(0, 1920, 3, 60, 90).note(1920, 1920, 3, 64, 90);
    const auto im = import(f);
    ASSERT_TRUE(im.ok);
    const auto& low = im.pattern.tracks[0];
    EXPECT_EQ(low.rate, 0);
    EXPECT_EQ(low.len, 4);
    EXPECT_EQ(low.steps[0].length, 200);
    EXPECT_EQ(im.message, "1 bar, 2 tracks at 120 bpm") << "nothing cut";
}

// A loop written out several times is the loop: nothing of it is lost.
TEST(MidiImport, ARepeatedLoopIsImportedOnce)
{
    SmfBytes f(96);
    for (int bar = 0; bar < 8; ++bar)
        for (int k = 0; k < 3; ++k) // dotted eighths that move a sixteenth each bar: a 3-bar loop
            f.track().note(bar * 384 + k * 72 + (bar % 3) * 24, 24, 10, 75, 100);
    const auto im = import(f);
    ASSERT_TRUE(im.ok);
    EXPECT_EQ(im.bars, 3);
    EXPECT_EQ(im.pattern.tracks[0].len, 48);
    EXPECT_EQ(im.message, "3 bars, 1 track at 120 bpm");
}

// What cannot be kept is named in the one message: bars past four, notes past 16 rows, an overlapping
// note, a tempo change inside the bars, a tempo the session cannot play.
TEST(MidiImport, WhatCannotBeKeptIsReported)
{
    struct Case
    {
        const char* what;
        std::function<void(SmfBytes&)> make;
        const char* message;
    };
    const Case cases[] = {
        {"five bars",
         [](SmfBytes& f)
         {
             for (int b = 0; b < 20; ++b)
                 f.track().note(b * 960, 100, 10, 36, 60 + b);
         },
         "4 bars, 1 track at 120 bpm; not kept: bar 5 (4 notes)"},
        {"seventeen notes",
         [](SmfBytes& f)
         {
             for (int n = 0; n < 17; ++n)
                 f.track().note(n * 120, 60, 10, 60 + n, 100);
             f.track().note(3000, 60, 10, 60, 100); // note 60 twice, so 76 is the rarest, and the last
         },
         "1 bar, 16 tracks at 120 bpm; not kept: 1 note beyond 16 tracks"},
        {"an overlap", [](SmfBytes& f) { f.track().note(0, 480, 10, 36, 100).note(240, 100, 10, 36, 100); },
         "1 bar, 1 track at 120 bpm; not kept: 1 overlapping note shortened"},
        {"a long note", [](SmfBytes& f) { f.track().note(240, 4 * 960, 10, 36, 100); },
         "1 bar, 1 track at 120 bpm; not kept: 1 long note cut to two steps"},
        {"a tempo change",
         [](SmfBytes& f)
         {
             f.track(0).tempo(0, 120.0).tempo(3840, 100.0);
             f.track(1).note(0, 100, 10, 36, 100).note(3840 + 480, 100, 10, 36, 100);
         },
         "2 bars, 1 track at 120 bpm; not kept: the tempo change in bar 2"},
        {"a tempo of 300", [](SmfBytes& f) { f.track(0).tempo(0, 300.0).note(0, 100, 10, 36, 100); },
         "1 bar, 1 track at 240 bpm; not kept: the file's tempo of 300 bpm"},
    };
    for (const auto& c : cases)
    {
        SmfBytes f(960);
        c.make(f);
        const auto im = import(f);
        EXPECT_TRUE(im.ok) << c.what;
        EXPECT_EQ(im.message, c.message) << c.what;
    }

    SmfBytes many(960);
    cases[1].make(many);
    const auto im = import(many);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(im.pattern.tracks[i].note, 76) << "the rarest note is the one left out";
}

// A melodic part: a track per note as drums; with KEY asked for, one KEY track in a scale that holds
// its notes, each step's pitch counted in scale steps from the lowest note.
TEST(MidiImport, AMelodicPartBecomesAKeyTrackWhenAsked)
{
    SmfBytes f(960);
    const int line[] = {48, 51, 55, 58, 60, 55, 51, 48}; // C, Eb, G, Bb, C, G, Eb, C: C minor
    for (int k = 0; k < 8; ++k)
        f.track().note(k * 480, 240, 2, line[k], 100);
    f.track().note(0, 120, 10, 36, 110);

    const auto drums = import(f);
    ASSERT_TRUE(drums.ok);
    EXPECT_EQ(drums.tracks, 6) << "five pitches and the kick";
    EXPECT_FALSE(drums.key);

    const auto keys = import(f, true);
    ASSERT_TRUE(keys.ok);
    EXPECT_EQ(keys.tracks, 2);
    EXPECT_TRUE(keys.key);
    EXPECT_EQ(keys.root, 0);
    EXPECT_EQ(keys.scale, 2) << "Minor";
    EXPECT_EQ(keys.message, "1 bar, 2 tracks at 120 bpm, KEY tracks in C Minor");
    EXPECT_EQ(keys.pattern.tracks[0].note, 36) << "the kick first";
    const auto& bass = keys.pattern.tracks[1];
    EXPECT_EQ(bass.key, 1);
    EXPECT_EQ(bass.note, 48);
    EXPECT_EQ(bass.chan, 2);
    const int degrees[] = {0, 2, 4, 6, 7, 4, 2, 0}; // C D Eb F G Ab Bb C
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_EQ(bass.steps[2 * k].on, 1);
        EXPECT_EQ(bass.steps[2 * k].pitch, degrees[k]) << k;
    }
    EXPECT_EQ(dk::instrument(bass.sound).category, dk::cats::Bass);
}

// The file's meter sets the bar: two bars of 3/4 are 24 sixteenths.
TEST(MidiImport, TheMeterSetsTheBar)
{
    SmfBytes f(96);
    f.track().meter(0, 3, 2);
    for (int b = 0; b < 6; ++b)
        f.track().note(b * 96, 24, 10, 36, 90 + b);
    const auto im = import(f);
    ASSERT_TRUE(im.ok);
    EXPECT_EQ(im.bars, 2);
    EXPECT_EQ(im.pattern.tracks[0].len, 24);
    EXPECT_EQ(onSteps(im.pattern.tracks[0]), (std::vector<int>{0, 4, 8, 12, 16, 20}));
}

// Files that hold no pattern are refused with the reason, and nothing is made.
TEST(MidiImport, RefusesFilesThatAreNotWholeMidiFiles)
{
    SmfBytes good(96, 0);
    groove(good.track(), 96);
    const auto bytes = good.bytes();
    SmfBytes silent(96);
    silent.track().tempo(0, 100.0);
    const auto quiet = silent.bytes();
    const juce::String text = "MThd? no, a shopping list";

    struct Case
    {
        const char* what;
        const void* data;
        size_t size;
        const char* message;
    };
    const Case cases[] = {
        {"empty", bytes.getData(), 0, "the file is empty"},
        {"not MIDI", text.toRawUTF8() + 6, 10, "it is not a MIDI file"},
        {"cut short", bytes.getData(), bytes.getSize() - 20, "the MIDI file is damaged or cut short"},
        {"only the header", bytes.getData(), 14, "the MIDI file is damaged or cut short"},
        {"no notes", quiet.getData(), quiet.getSize(), "the MIDI file has no notes"},
    };
    for (const auto& c : cases)
    {
        const auto im = tess::importMidi(c.data, c.size);
        EXPECT_FALSE(im.ok) << c.what;
        EXPECT_EQ(im.message, c.message) << c.what;
        EXPECT_EQ(im.tracks, 0) << c.what;
    }
}
