// The session text that the factory sessions are written in: what a text makes, and the line and
// reason of a statement it cannot read.

#include "plugin/FactorySessions.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Searches the whole list without stopping, so the last entry for an ID wins. An ID the text never
// set gives -999, which none of the expected values equals, so a missing parameter can't pass as a
// zero.
float paramOf(const tess::SessionSpec& spec, const juce::String& id)
{
    float v = -999.0f;
    for (const auto& [name, value] : spec.params)
        if (name == id)
            v = value;
    return v;
}
} // namespace

TEST(SessionText, ASessionAsItReads)
{
    const juce::String text = R"(# a comment
name      Test Groove
category  Tests
tempo     97.5
swing     20 Lazy
key       F# Dorian
volume    65

track Kick Boom  note C1  chan 10  level 90  pan -30
steps X..o x... | X... x..x   # spaces and bars only group steps
vel   . . . . 77

track VA Bass  note 45  chan 2  key  len 32  speed 1/8T  dir Ping-pong  shape build  mute  SUB 70  macro3 20  tune -0.5  decay 150
steps x.x.
pitch 0 . -2 .
reps  . . 3
cond  1:2 . !FILL

scene 3
row 1
steps x...
start scene 3
chain 3x4 3x2 !
)";
    tess::SessionSpec spec;
    juce::String why;
    // A failed read ends the test here, because the checks below dereference spec.project and
    // depend on its contents.
    ASSERT_TRUE(tess::readSessionText(text, spec, why)) << why.toStdString();
    EXPECT_EQ(spec.name, "Test Groove");
    EXPECT_EQ(spec.category, "Tests");
    EXPECT_EQ(paramOf(spec, tess::ids::tempo), 97.5f);
    EXPECT_EQ(paramOf(spec, tess::ids::swing), 20.0f);
    // Named choices are held as indexes: Lazy is 2 and Dorian is 3. The root counts semitones up
    // from C, so F# is 6.
    EXPECT_EQ(paramOf(spec, tess::ids::style), 2.0f);
    EXPECT_EQ(paramOf(spec, tess::ids::root), 6.0f);
    EXPECT_EQ(paramOf(spec, tess::ids::scale), 3.0f);
    // The text counts tracks, macros and scenes from 1, the code from 0: the first track line is
    // index 0 and macro3 is macro(1, 2).
    EXPECT_EQ(paramOf(spec, tess::ids::level(0)), 90.0f);
    EXPECT_EQ(paramOf(spec, tess::ids::pan(0)), -30.0f);
    // A bare word such as mute or key takes no value and switches its setting on.
    EXPECT_EQ(paramOf(spec, tess::ids::mute(1)), 1.0f);
    EXPECT_EQ(paramOf(spec, tess::ids::macro(1, 1)), 70.0f) << "a macro by its name: VA Bass's SUB";
    EXPECT_EQ(paramOf(spec, tess::ids::macro(1, 2)), 20.0f);
    EXPECT_EQ(paramOf(spec, tess::ids::tune(1)), -0.5f);
    EXPECT_EQ(paramOf(spec, tess::ids::decay(1)), 150.0f);
    EXPECT_EQ(spec.chain, "3x4 3x2 !");

    const auto& main = spec.project->scenes[2]; // the scene it starts on is also what plays
    // Compares raw bytes, so the starting scene must be copied whole into the current pattern, not
    // merely match in the fields checked here.
    EXPECT_EQ(std::memcmp(&main, &spec.project->current, sizeof main), 0);
    EXPECT_EQ(spec.project->stored[2], 1);
    EXPECT_EQ(spec.startScene, 2);
    const auto& kick = main.tracks[0];
    EXPECT_EQ(kick.sound, 1);
    // C3 is 60, so C1, two octaves lower, is 60 - 24 = 36.
    EXPECT_EQ(kick.note, 36);
    EXPECT_EQ(kick.chan, 10);
    EXPECT_EQ(kick.len, 16) << "the scene's row keeps its length";
    EXPECT_EQ(kick.steps[0].on, 1);
    EXPECT_EQ(kick.steps[1].on, 0) << "the scene's steps replace the row's";

    // The cut falls before the first "scene 3", which drops the start and chain lines too; the
    // current pattern then holds the track rows with no scene laid over them.
    tess::SessionSpec plain; // the rows as written, without the scene
    ASSERT_TRUE(tess::readSessionText(text.upToFirstOccurrenceOf("scene 3", false, false), plain, why))
        << why;
    const auto& k = plain.project->current.tracks[0];
    EXPECT_EQ(k.len, 16);
    // X..o x... X... x..x has six steps that aren't dots.
    EXPECT_EQ(k.hits, 6);
    // The step letter sets the velocity: X is 120, x is 100 and o is 64. A dot in the vel line
    // leaves that alone, so only the fifth step changes, to 77, and steps past the end of the line
    // keep theirs.
    EXPECT_EQ(k.steps[0].vel, 120);
    EXPECT_EQ(k.steps[3].vel, 64);
    EXPECT_EQ(k.steps[4].vel, 77);
    EXPECT_EQ(k.steps[15].vel, 100);
    const auto& bass = plain.project->current.tracks[1];
    EXPECT_EQ(bass.key, 1);
    // An explicit len holds even though the steps line gives only four steps.
    EXPECT_EQ(bass.len, 32);
    EXPECT_EQ(bass.rate, 2);
    EXPECT_EQ(bass.dir, 2);
    EXPECT_EQ(bass.repShape, 2);
    // Values line up with steps by position and a dot skips one, so -2, the third entry, lands on
    // index 2.
    EXPECT_EQ(bass.steps[2].pitch, -2);
    EXPECT_EQ(bass.steps[2].reps, 3);
    EXPECT_EQ(bass.steps[0].cond, tess::cond::ratio(1, 2));
    EXPECT_EQ(bass.steps[2].cond, tess::cond::notFill);
    EXPECT_EQ(plain.project->current.tracks[2].steps[0].on, 0) << "rows not written stay empty";
    EXPECT_EQ(plain.project->current.tracks[2].sound, 5) << "with their default sounds (Clap Analog)";
}

TEST(SessionText, NamesTheLineItCannotRead)
{
    // Messages are compared whole. Lines count from 1, and a fault of the text as a whole, such as
    // a missing name, carries no line number.
    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"name A\ntrack Kik Analog", "line 2: no instrument is named \"Kik Analog\""},
        {"name A\ntempo 300", "line 2: tempo must be 40 to 240"},
        {"name A\nsteps x...", "line 2: steps needs a row: a track line (or a row line in a scene) above it"},
        {"name A\ntrack Kick Analog\nsteps x.y.", "line 3: a step is . x X or o, not y"},
        {"name A\ntrack Kick Analog\nvel 0", "line 3: vel value 1 (\"0\") is out of its range"},
        {"name A\ntrack Kick Analog note C9", "line 2: note must be 0 to 127 or a name like C1"},
        {"name A\nscene 1\ntrack Kick Analog", "line 3: the rows come before the first scene"},
        {"name A\nstart scene 4", "line 2: start scene 4 is not a scene of this session"},
        {"name A\nscene 1\nchain 1x4 2x4",
         "line 3: the chain plays scene 2, which this session does not store"},
        {"name A\ntrack Kick Analog PUNCH 101",
         "line 2: PUNCH must be 0 to 100 (50 is the instrument's own)"},
        {"name A\nwobble 3", "line 2: unknown statement \"wobble\""},
        {"tempo 120", "the session has no name line"},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so nothing left by an earlier text can affect the result.
        tess::SessionSpec spec;
        juce::String why;
        EXPECT_FALSE(tess::readSessionText(c.text, spec, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }

    // Reading accepts an unknown parameter ID; it is refused only when the state is built, so the
    // message has no line number.
    tess::SessionSpec spec;
    juce::String why;
    ASSERT_TRUE(tess::readSessionText("name A\nparam nosuch 1", spec, why));
    juce::MemoryBlock state;
    EXPECT_FALSE(tess::sessionState(spec, state, why));
    EXPECT_EQ(why, "no host parameter has the ID \"nosuch\"");
}

// Notes by name with middle C as C3.
TEST(SessionText, NoteNames)
{
    // Worked from C3 = 60: F#2 is 48 + 6 = 54 and Bb-1 is 12 + 10 = 22. G8 is the top at 127, so
    // C9, which would be 132, gives -1, as do an unknown letter and an empty text. Plain numbers
    // pass through.
    const std::pair<const char*, int> cases[] = {{"C3", 60}, {"C1", 36},  {"F#2", 54},  {"Bb-1", 22},
                                                 {"C-2", 0}, {"G8", 127}, {"100", 100}, {"H2", -1},
                                                 {"C9", -1}, {"", -1}};
    for (const auto& [text, note] : cases)
        EXPECT_EQ(tess::noteFromText(text), note) << text;
}
