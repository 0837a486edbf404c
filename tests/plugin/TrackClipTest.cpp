// The clipboard texts of one track and of a block of steps: they read back exactly, and anything but a
// whole unedited copy with every value in range is refused without touching the target.

#include "plugin/TrackClip.h"
#include "plugin/StepClip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Each lane gets a pattern of its own, so lanes swapped or steps moved in the text cannot read
// back as the same track.
tess::Track sample()
{
    tess::Track t;
    for (int i = 0; i < tess::kSteps; ++i)
    {
        auto& s = t.steps[i];
        s.on = (uint8_t)(i % 3 == 0);
        s.vel = (uint8_t)(1 + i * 2);
        s.length = (uint8_t)(5 + i * 3);
        s.reps = (uint8_t)(1 + i % 8);
        s.chance = (uint8_t)(i % 101);
        s.shift = (int8_t)(i - 32);
        // The sign alternates from step to step, so minus signs are written and read too: i = 0
        // gives 48, i = 1 gives -47, i = 2 gives 46.
        s.pitch = (int8_t)(i % 2 == 0 ? 48 - i : -48 + i);
        s.cond = (uint8_t)(i % tess::cond::kCount);
    }
    t.len = 12;
    t.rate = 5;
    t.dir = 3;
    t.note = 127;
    t.chan = 16;
    t.key = 1;
    t.repShape = 2;
    t.sound = 49;
    // Equal to len, the most the reader takes: the refusal test shows 13 hits on a length of 12
    // turned down.
    t.hits = 12;
    t.rot = 63;
    return t;
}

// Compares every byte, so a field lost on the way through the text shows up as long as sample()
// gives it a value other than its default.
bool same(const tess::Track& a, const tess::Track& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/** The copy of sample() with one line replaced and its check made right again. */
juce::String withLine(int index, const juce::String& line)
{
    // Indexes count from the header at 0: settings at 1, the eight step lanes from "on" at 2 to
    // "cond" at 9, the check at 10. Only the given line changes, so the check line still holds the
    // value made for the unedited copy.
    auto lines = juce::StringArray::fromLines(tess::trackToText(sample()).trimEnd());
    lines.set(index, line);
    return lines.joinIntoString("\n");
}
} // namespace

TEST(TrackClip, ACopyReadsBackToTheSameBytesAlsoWithWindowsLineEnds)
{
    const auto t = sample();
    const auto text = tess::trackToText(t);
    // Pins the words of the format, which are not all field names: "speed" is rate and "shape" is
    // repShape. The "on" lane starts 1 0 0 1 because sample() switches on every third step.
    EXPECT_TRUE(
        text.startsWith("Orlune Sequencer track 2\nlen 12 speed 5 dir 3 note 127 chan 16 key 1 shape 2 "
                        "sound 49 hits 12 rot 63\non 1 0 0 1"));
    EXPECT_LT(text.length(), 2500);
    // Line ends and blank space around the text may change on the way through a clipboard without
    // spoiling the copy.
    for (const auto& variant : {text, text.replace("\n", "\r\n"), "  " + text + "\n\n"})
    {
        tess::Track out;
        juce::String why;
        ASSERT_TRUE(tess::trackFromText(variant, out, why)) << why;
        EXPECT_TRUE(same(out, t));
    }
}

// Numbers too high or low go to the nearest limit, such as rate 9 to 5 and pitch -100 to -48,
// while an unknown choice (dir 7, repShape 5, cond 200) becomes 0.
TEST(TrackClip, ACopyOfOutOfRangeBytesHoldsTheValuesPlaybackCountsThemAs)
{
    tess::Track raw;
    raw.len = 0;
    raw.rate = 9;
    raw.dir = 7;
    raw.chan = 0;
    raw.repShape = 5;
    raw.sound = 200;
    raw.note = 200;
    raw.steps[0].reps = 0;
    raw.steps[1].reps = 30;
    raw.steps[2].vel = 0;
    raw.steps[3].chance = 250;
    raw.steps[4].pitch = -100;
    raw.steps[5].cond = 200;
    // The highest condition there is: it survives here, and 42 is refused in the test of bad
    // texts.
    raw.steps[6].cond = 41;
    tess::Track out;
    juce::String why;
    ASSERT_TRUE(tess::trackFromText(tess::trackToText(raw), out, why)) << why;
    EXPECT_EQ(out.len, 1);
    EXPECT_EQ(out.rate, 5);
    EXPECT_EQ(out.dir, 0);
    EXPECT_EQ(out.chan, 1);
    EXPECT_EQ(out.repShape, 0);
    EXPECT_EQ(out.sound, 49);
    EXPECT_EQ(out.note, 127);
    EXPECT_EQ(out.hits, 1) << "hits never above the length";
    EXPECT_EQ(out.steps[0].reps, 1);
    EXPECT_EQ(out.steps[1].reps, 8);
    EXPECT_EQ(out.steps[2].vel, 1);
    EXPECT_EQ(out.steps[3].chance, 100);
    EXPECT_EQ(out.steps[4].pitch, -48);
    EXPECT_EQ(out.steps[5].cond, 0) << "an unknown condition plays always";
    EXPECT_EQ(out.steps[6].cond, 41);
}

// A copy made before conditions (version 1, no condition line) pastes, every step playing always.
TEST(TrackClip, ACopyFromBeforeConditionsStillPastes)
{
    // Conditions are cleared first because the version 1 text cannot carry them, and the pasted
    // track is compared with this one byte for byte.
    auto t = sample();
    for (auto& s : t.steps)
        s.cond = 0;
    auto lines = juce::StringArray::fromLines(tess::trackToText(t).trimEnd());
    ASSERT_TRUE(lines[9].startsWith("cond 0 0 "));
    // The check line stays from the version 2 text, so it has to hold for both versions when all
    // conditions are 0.
    lines.remove(9);
    lines.set(0, "Orlune Sequencer track 1");
    tess::Track out;
    // A leftover condition in the target shows that the missing lane is set to 0, not left as it
    // was.
    out.steps[3].cond = 7;
    juce::String why;
    ASSERT_TRUE(tess::trackFromText(lines.joinIntoString("\n"), out, why)) << why;
    EXPECT_TRUE(same(out, t));

    // A version 1 header over a version 2 body is not a whole copy of either.
    lines = juce::StringArray::fromLines(tess::trackToText(t).trimEnd());
    // The cond line is still there, one line more than version 1 has.
    lines.set(0, "Orlune Sequencer track 1");
    EXPECT_FALSE(tess::trackFromText(lines.joinIntoString("\n"), out, why));
    EXPECT_TRUE(why.contains("incomplete")) << why;
}

TEST(TrackClip, EverythingButAWholeUneditedCopyIsRefusedAndTheTargetKept)
{
    const auto good = tess::trackToText(sample());
    const auto lines = juce::StringArray::fromLines(good.trimEnd());
    auto raw = good.toStdString();
    // Byte 60 falls in the settings line, between "chan " and "16". The header stays whole, so the
    // refusal comes from the byte itself, which cannot begin a UTF-8 character.
    raw.insert(60, "\xa0");
    const auto strayByte = juce::String::fromUTF8(raw.data(), (int)raw.size());
    struct Case
    {
        const char* what;
        juce::String text;
        // A part of the expected message, which also fixes the order of the tests: "chan 17"
        // leaves the check stale too, yet is reported as out of range, so ranges come before the
        // check. "note 126" is in range and only the check catches it.
        const char* why;
    };
    const Case cases[] = {
        {"empty", "", "no copied track"},
        {"other text", "Hello, world", "no copied track"},
        {"a newer format", good.replace("track 2", "track 3"), "another version"},
        {"truncated", good.substring(0, good.length() / 2), "incomplete"},
        {"a line missing", withLine(4, ""), "incomplete"},
        {"an extra line", good + "extra 1\n", "incomplete"},
        {"an edited value", good.replace("note 127", "note 126"), "changed after copying"},
        {"an edited check", withLine(10, "check 00000000"), "changed after copying"},
        {"a check not hex", withLine(10, "check 0000000g"), "changed after copying"},
        {"no check", withLine(10, "pitch 1"), "changed after copying"},
        {"a setting out of range", good.replace("chan 16", "chan 17"), "out-of-range"},
        {"a negative length", good.replace("len 12", "len -1"), "out-of-range"},
        {"hits above the length", good.replace("hits 12", "hits 13"), "out-of-range"},
        {"settings reordered", good.replace("len 12 speed 5", "speed 5 len 12"), "out-of-range"},
        {"a lane value out of range", withLine(3, lines[3].replace("vel 1 ", "vel 0 ")), "out-of-range"},
        {"a lane short of a value", withLine(8, lines[8].upToLastOccurrenceOf(" ", false, false)),
         "out-of-range"},
        {"a lane renamed", withLine(2, lines[2].replace("on ", "off ")), "out-of-range"},
        {"a condition out of range", withLine(9, lines[9].replace("cond 0 ", "cond 42 ")), "out-of-range"},
        {"a number too long", good.replace("rot 63", "rot 00063"), "out-of-range"},
        {"a number with a sign only", good.replace("rot 63", "rot -"), "out-of-range"},
        {"a number with a plus", good.replace("rot 63", "rot +63"), "no copied track"},
        {"a huge text", good + juce::String::repeatedString("0 ", 100000), "far too long"},
        {"a stray byte that is not UTF-8", strayByte, "no copied track"}, // JUCE's tokenizer misread it
        {"other letters", good.replace("chan 16", "chan 16 " + juce::String::fromUTF8("\xc3\xa9")),
         "no copied track"},
    };
    for (const auto& c : cases)
    {
        auto target = tess::Track{};
        // Makes the target differ from a new Track, so a refusal that reset it would be noticed.
        target.note = 99;
        const auto kept = target;
        juce::String why;
        EXPECT_FALSE(tess::trackFromText(c.text, target, why)) << c.what;
        EXPECT_TRUE(same(target, kept)) << c.what;
        EXPECT_TRUE(why.contains(c.why)) << c.what << ": " << why;
    }
}

// Six cells from steps 0, 7, 14, 21, 28 and 35 of sample() make a block of two rows by three
// steps.
TEST(StepClip, ABlockReadsBackAndAnythingElseIsRefusedWithTheTargetKept)
{
    tess::StepBlock block;
    block.rows = 2;
    block.steps = 3;
    for (int i = 0; i < 6; ++i)
        block.cells.push_back(sample().steps[i * 7]);
    const auto good = tess::stepsToText(block);
    tess::StepBlock back;
    ASSERT_TRUE(tess::stepsFromText(good, back));
    EXPECT_EQ(0, std::memcmp(back.cells.data(), block.cells.data(), block.cells.size() * sizeof(tess::Step)));

    auto raw = good.toStdString();
    // The byte fa never occurs in valid UTF-8, and it is put in through a std::string because that
    // counts in bytes.
    raw.insert(40, "\xfa\xfa\xfa");
    // Size 2 4 asks for eight cells where the text holds six; the last text is refused with 20000
    // zeros after a whole copy.
    const juce::String bad[] = {
        "",
        good.replace("size 2 3", "size 2 4"),
        good.substring(0, good.length() - 4),
        juce::String::fromUTF8(raw.data(), (int)raw.size()), // JUCE's string functions overran it
        good + juce::String::repeatedString("0", 20000),
    };
    for (const auto& text : bad)
    {
        tess::StepBlock target;
        // A row count no text here contains, so any write to the target before the refusal shows.
        target.rows = 99;
        EXPECT_FALSE(tess::stepsFromText(text, target)) << text.substring(0, 40);
        EXPECT_EQ(99, target.rows);
    }
}
