#include "support/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using testing_support::Event;
using testing_support::Headless;
using testing_support::keys;

namespace
{
// At 60 bpm and 32768 Hz a beat is 32768 samples and a sixteenth 8192.
constexpr double kRate = 32768.0;
constexpr int kBeat = 32768;
constexpr int kSixteenth = kBeat / 4;

enum Mode
{
    Off,
    Transpose,
    PlayTracks
};

struct Live : Headless
{
    Live(int mode, bool running) : Headless(kRate, 512, true)
    {
        proc->setValue("tempo", 60.0f);
        proc->setValue("midi", (float)mode);
        proc->engine.playing = running;
    }

    std::vector<int> notesOn(int status) const
    {
        std::vector<int> out;
        for (const auto& e : noteOns())
            if (e.bytes[0] == status)
                out.push_back(e.bytes[1]);
        return out;
    }

    bool same(const tess::Pattern& a, const tess::Pattern& b) const
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};
} // namespace

TEST(LiveMidi, SceneKeysInEveryMode)
{
    for (const int mode : {Off, Transpose, PlayTracks})
        for (const bool running : {true, false})
            for (const bool stored : {true, false})
            {
                Live h(mode, running);
                auto& pr = *h.proc->project;
                pr.scenes[1] = pr.current;
                pr.scenes[1].tracks[2].note = 77;
                pr.stored[1] = stored ? 1 : 0;
                const tess::Pattern before = pr.current;
                h.renderTo(kBeat);
                h.block(512, keys({{100, 25, 90}})); // C#0: slot 2
                const bool switched = h.same(pr.current, pr.scenes[1]);
                EXPECT_EQ(switched, stored && !running) << mode << running << stored;
                h.renderTo(4 * kBeat + 512); // past the next bar line
                EXPECT_TRUE(h.same(pr.current, stored ? pr.scenes[1] : before)) << mode << running << stored;
                EXPECT_EQ(h.proc->engine.currentScene.load(), stored ? 1 : -1);
                EXPECT_EQ(h.proc->engine.liveTranspose.load(), 0); // a scene key does nothing else
            }
}

TEST(LiveMidi, KeysTransposeMovesOnlyKeyTracks)
{
    // Track 9 (a KEY track on channel 2, base 36) plays steps 0, 3, 7, 10, 13 with degree
    // offsets 0, +2, 0, 0, +3 in C minor. Plain tracks (channel 1) never move.
    struct Case
    {
        int key, transposeParameter;
        std::vector<int> keyTrack;
    };
    Live plain(Transpose, true);
    plain.renderTo(4 * kBeat);
    for (const Case& c : {Case{-1, 0, {36, 39, 36, 36, 41}}, Case{60, 0, {36, 39, 36, 36, 41}},
                          Case{67, 0, {43, 46, 43, 43, 48}}, Case{67, 2, {46, 50, 46, 46, 51}}})
    {
        Live h(Transpose, true);
        h.proc->setValue("transpose", (float)c.transposeParameter);
        h.block(512, c.key < 0 ? juce::MidiBuffer() : keys({{0, c.key, 100}}));
        h.renderTo(4 * kBeat);
        EXPECT_EQ(h.notesOn(0x91), c.keyTrack) << c.key;
        EXPECT_EQ(h.notesOn(0x90), plain.notesOn(0x90)) << c.key;
        EXPECT_EQ(h.proc->engine.liveTranspose.load(), c.key < 0 ? 0 : c.key - 60);
    }
}

TEST(LiveMidi, KeysPlayTracksChooseTargetAndRecordedPitch)
{
    struct Case
    {
        int selected, key, target, pitch;
    };
    // Key 36 belongs to track 1 whatever is selected. Otherwise the selected track (clamped):
    // plain track 6 (note 45) records semitones; KEY tracks record the nearest scale degree
    // in C minor, ties to the lower offset: base 48, key 61 lies between 60 (+7) and 62 (+8);
    // base 43, key 100 between 99 (+33) and 101 (+34); key 0 is reached (clamped) from -36 on.
    for (const Case c : {Case{5, 36, 0, 0}, Case{5, 70, 5, 25}, Case{9, 61, 9, 7}, Case{9, 62, 9, 8},
                         Case{20, 100, 15, 33}, Case{15, 0, 15, -36}, Case{-3, 127, 0, 48}})
    {
        Live h(PlayTracks, true);
        auto& t = h.proc->project->current.tracks[c.target];
        if (c.target == 0 && c.key != 36)
            t.note = 60; // so key 127 is out of reach: +67 clamps to +48
        h.proc->engine.selectedTrack = c.selected;
        h.proc->engine.record = true;
        h.block(512, keys({{0, c.key, 90}}));
        // The played note is the incoming one, on the target's channel, for half a step.
        const int status = 0x90 + tess::trackChan(t) - 1;
        const auto played = h.noteOns();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.front(), (Event{0, {(juce::uint8)status, (juce::uint8)c.key, 90}})) << c.key;
        EXPECT_EQ(t.steps[0].on, 1);
        EXPECT_EQ(t.steps[0].vel, 90);
        EXPECT_EQ(t.steps[0].pitch, c.pitch) << c.key;
        EXPECT_EQ(h.proc->engine.lastStep[c.target], 0);
    }
}

TEST(LiveMidi, RecordingGoesIntoTheNearestStepWithoutPlayingItTwice)
{
    Live h(PlayTracks, true);
    h.proc->engine.record = true;
    auto& snare = h.proc->project->current.tracks[1]; // note 38, no steps on
    snare.steps[4].shift = 30;
    const juce::int64 played = kBeat - 100; // just before step 4
    h.renderTo(played - 412);
    h.block(512, keys({{412, 38, 77}}));
    h.renderTo(6 * kBeat);
    EXPECT_EQ(snare.steps[4].on, 1);
    EXPECT_EQ(snare.steps[4].vel, 77);
    EXPECT_EQ(snare.steps[4].shift, 0);
    std::vector<juce::int64> snares;
    for (const auto& e : h.noteOns())
        if (e.bytes[1] == 38)
            snares.push_back(e.sample);
    // Once as played, not again at step 4; then on the next pass of the 16 steps.
    EXPECT_EQ(snares, (std::vector<juce::int64>{played, 5 * kBeat}));
}

TEST(LiveMidi, RecordingWhileStoppedPlaysButWritesNothing)
{
    Live h(PlayTracks, false);
    h.proc->engine.record = true;
    const tess::Project before = *h.proc->project;
    h.block(512, keys({{10, 38, 90}}));
    EXPECT_EQ(h.noteOns(), (std::vector<Event>{{10, {0x90, 38, 90}}}));
    EXPECT_EQ(std::memcmp(&before, h.proc->project.get(), sizeof before), 0);
    h.renderTo(kBeat);
    EXPECT_EQ(h.events.back(), (Event{10 + kSixteenth / 2, {0x80, 38, 0}})); // lasts half a step
}

TEST(LiveMidi, AtMostSixtyFourNotesPerBlock)
{
    Live h(PlayTracks, false);
    h.proc->engine.selectedTrack = 1;
    juce::MidiBuffer in;
    for (int k = 0; k < 70; ++k)
    {
        in.addEvent(juce::MidiMessage::controllerEvent(1, 1, k), k); // other messages do not count
        in.addEvent(juce::MidiMessage::noteOn(1, 40 + k, (juce::uint8)90), k);
    }
    h.block(512, in);
    std::vector<int> expected;
    for (int k = 0; k < 64; ++k)
        expected.push_back(40 + k);
    std::vector<int> played;
    for (const auto& e : h.noteOns())
        played.push_back(e.bytes[1]);
    EXPECT_EQ(played, expected);
}

TEST(LiveMidi, AuditionsPlayOnceAtTheFirstSample)
{
    // Track 1: plain, note 36; track 9: KEY, base 36 + transpose 1 snapped up into C minor: 38.
    // Track 2's out-of-range note is clamped. A muted track is auditioned too; so is a
    // stopped transport.
    Live h(Off, false);
    h.proc->setValue("transpose", 1.0f);
    h.proc->setValue("mute1", 1.0f);
    h.proc->project->current.tracks[1].note = 200;
    h.block(512);
    h.proc->engine.auditionMask.fetch_or(1 | 1 << 1 | 1 << 8);
    h.block(512);
    h.renderTo(kBeat);
    EXPECT_EQ(h.noteOns(),
              (std::vector<Event>{{512, {0x90, 36, 100}}, {512, {0x90, 127, 100}}, {512, {0x91, 38, 100}}}));
    EXPECT_EQ(h.proc->engine.auditionMask.load(), 0);
}

TEST(LiveMidi, NothingIncomingPassesThrough)
{
    juce::MidiBuffer in;
    in.addEvent(juce::MidiMessage::controllerEvent(3, 7, 100), 0);
    in.addEvent(juce::MidiMessage::noteOff(1, 36, (juce::uint8)64), 1);
    in.addEvent(juce::MidiMessage::noteOn(1, 36, (juce::uint8)0), 2);
    in.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 3);
    in.addEvent(juce::MidiMessage::programChange(1, 5), 4);
    in.addEvent(juce::MidiMessage::channelPressureChange(1, 50), 5);
    const juce::uint8 sysex[] = {0x7D, 0x90, 0x24, 0x40};
    in.addEvent(juce::MidiMessage::createSysExMessage(sysex, 4), 6);
    for (const int mode : {Off, Transpose, PlayTracks})
    {
        Live stopped(mode, false);
        stopped.block(512, in);
        stopped.renderTo(kBeat);
        EXPECT_TRUE(stopped.events.empty()) << mode;

        // Running, with played notes too, "Off" gives exactly what no input gives.
        Live running(mode, true), quiet(mode, true);
        juce::MidiBuffer withNotes(in);
        if (mode == Off)
            withNotes.addEvents(keys({{7, 60, 100}, {8, 36, 100}}), 0, -1, 0);
        running.block(512, withNotes);
        quiet.block(512);
        running.renderTo(kBeat);
        quiet.renderTo(kBeat);
        EXPECT_EQ(running.events, quiet.events) << mode;
    }
}

TEST(LiveMidi, StepRecordedInAHostLoopPlaysOnTheNextPasses)
{
    Live h(PlayTracks, false);
    h.proc->setValue("sync", 1.0f);
    h.proc->engine.record = true;
    const int bar = 4 * kBeat;
    for (int pass = 0; pass < 3; ++pass)
        for (int at = 0; at < bar; at += 512)
        {
            h.head.set((double)at / kRate, 60.0, true); // a one-bar loop
            h.block(512, pass == 0 && at == kBeat ? keys({{0, 38, 90}}) : juce::MidiBuffer());
        }
    std::vector<juce::int64> snares;
    for (const auto& e : h.noteOns())
        if (e.bytes[1] == 38)
            snares.push_back(e.sample);
    EXPECT_EQ(snares, (std::vector<juce::int64>{kBeat, bar + kBeat, 2 * bar + kBeat}));
}

namespace
{
/** The starter at 120 bpm and 48 kHz in blocks of blockSize, with keys {absolute sample, note, velocity}. */
std::vector<Event> starterWithKeys(int mode, const std::vector<std::array<int, 3>>& played, int blockSize,
                                   juce::int64 total)
{
    Headless h(48000.0, blockSize);
    h.proc->setValue("tempo", 120.0f);
    h.proc->setValue("midi", (float)mode);
    auto& pr = *h.proc->project;
    pr.scenes[0] = pr.current;
    pr.scenes[0].tracks[0].note = 35;
    pr.stored[0] = 1;
    while (h.position < total)
    {
        juce::MidiBuffer in;
        for (const auto& k : played)
            if (k[0] >= h.position && k[0] < h.position + blockSize)
                in.addEvent(juce::MidiMessage::noteOn(1, k[1], (juce::uint8)k[2]), (int)(k[0] - h.position));
        h.block(blockSize, in);
    }
    return h.events;
}
} // namespace

// Live notes join the pattern's hits in one time order, with the one retrigger rule: key 36
// played 300 samples after the kick at 24000 cuts the kick there and lasts its own half step
// (3000 samples), at every block size. Transpose and scene keys take effect from their sample.
TEST(LiveMidi, LiveNotesAndHitsInOneTimeOrderAtEveryBlockSize)
{
    const auto kick = [](const std::vector<Event>& evs)
    {
        std::vector<Event> out;
        for (const auto& e : evs)
            if ((e.bytes[0] == 0x90 || e.bytes[0] == 0x80) && e.bytes[1] == 36 && e.sample >= 24000 &&
                e.sample < 48000)
                out.push_back(e);
        return out;
    };
    const std::vector<Event> expected = {
        {24000, {0x90, 36, 118}}, {24300, {0x80, 36, 0}}, {24300, {0x90, 36, 100}}, {27300, {0x80, 36, 0}}};

    const struct
    {
        int mode;
        std::vector<std::array<int, 3>> played;
    } cases[] = {
        {PlayTracks, {{24300, 36, 100}}},
        {PlayTracks, {{5000, 40, 90}, {24000, 38, 80}, {24300, 36, 100}, {26999, 36, 70}}},
        {Transpose, {{30000, 67, 90}, {90000, 24, 90}, {100000, 55, 90}}}, // scene 1 on the bar at 96000
    };
    for (const auto& c : cases)
    {
        const auto ref = starterWithKeys(c.mode, c.played, 1, 120000);
        if (&c == &cases[0])
        {
            EXPECT_EQ(kick(ref), expected);
        }
        if (c.mode == Transpose) // scene 1's kick (note 35) takes over on the bar
        {
            EXPECT_NE(std::find(ref.begin(), ref.end(), Event{96000, {0x90, 35, 118}}), ref.end());
            EXPECT_NE(std::find(ref.begin(), ref.end(), Event{72000, {0x90, 36, 118}}), ref.end());
        }
        for (int blockSize : {2, 7, 299, 300, 301, 512, 1024, 4096})
        {
            SCOPED_TRACE("block size " + std::to_string(blockSize) + ", case " + std::to_string(&c - cases));
            const auto got = starterWithKeys(c.mode, c.played, blockSize, 120000);
            const auto upTo = [](std::vector<Event> evs)
            {
                evs.erase(
                    std::remove_if(evs.begin(), evs.end(), [](const Event& e) { return e.sample >= 120000; }),
                    evs.end());
                return evs;
            };
            ASSERT_EQ(upTo(got), upTo(ref));
        }
    }
}
