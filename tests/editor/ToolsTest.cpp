// The pattern tools: the whole-pattern buttons, the lane tabs and the tools of the selected track.

#include "EditorRig.h"
#include "plugin/ParamIds.h"
#include "sound/DrumVoice.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;
using tessui::Pick;
using tessui::Tog;
using tessui::Val;

namespace
{
// Drives the pattern tools with synthesised clicks, drags and wheel turns, then compares the
// project's bytes, the processor's values and the status text. Each test builds its own rig,
// shapes the pattern through ctx().write, picks a track through engine.selectedTrack and finds its
// widgets by name. rig.tick() lets the widgets catch up with state that was set behind their
// backs, so it comes between a change of selection and a look at a readout. The helpers give steps
// values unlike a default step's, so a clear or a stray write shows in a plain memcmp.
void press(EditorRig& rig, const juce::String& name)
{
    mouse::click(rig.widget<Tog>(name), 5, 5);
}

/** The track's settings after its steps, as bytes. */
std::vector<uint8_t> settings(const tess::Track& t)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&t);
    // Relies on steps being the first member of Track: the bytes from sizeof(t.steps) to the end
    // are then all the other fields. If steps moved, part of the steps would be compared as
    // settings.
    return {b + sizeof(t.steps), b + sizeof(t)};
}

bool isDefault(const tess::Step& s)
{
    const tess::Step d;
    // Comparing bytes instead of naming fields means that a field added to Step later is covered
    // too.
    return std::memcmp(&s, &d, sizeof(s)) == 0;
}

/** Every step field set away from its default. */
void scribble(tess::Track& t)
{
    // Every step gets the same values, so a scribbled row shows that steps were cleared or
    // rewritten but not that they were moved. The rotate test builds its own row for that reason.
    for (auto& s : t.steps)
        s = tess::Step{1, 20, 150, 3, 40, -12, 50, 0};
}
} // namespace

TEST(Tools, ClearAllResetsEveryStepAndKeepsLengthsSettingsAndScenes)
{
    EditorRig rig;
    rig.ctx().write(
        [](tess::Pattern& p)
        {
            p.tracks[0].len = 12;
            p.tracks[5].rate = 5;
            p.tracks[9].repShape = 2;
            for (auto& t : p.tracks)
                scribble(t);
        });
    // The scene is stored after the scribble and so holds non-default steps. A clear that reached
    // into the scenes would then fail the memcmp of after.scenes below.
    mouse::click(rig.widget<Tog>("scene 1"), 5, 5); // store scene 1
    const auto before = rig.project();
    press(rig, "CLEAR ALL");

    const auto after = rig.project();
    for (int i = 0; i < tess::kTracks; ++i)
    {
        EXPECT_EQ(settings(after.current.tracks[i]), settings(before.current.tracks[i])) << "track " << i;
        for (const auto& s : after.current.tracks[i].steps)
            EXPECT_TRUE(isDefault(s)) << "track " << i;
    }
    EXPECT_EQ(after.current.tracks[0].len, 12);
    EXPECT_EQ(std::memcmp(after.scenes, before.scenes, sizeof(after.scenes)), 0);
    // ctx().pat is compared without a tick() in between, so the tool itself has to bring the
    // editor's copy up to date.
    EXPECT_EQ(std::memcmp(&rig.ctx().pat, &after.current, sizeof(after.current)), 0) << "the copy follows";
    EXPECT_EQ(rig.ctx().status, "Every track cleared");
}

TEST(Tools, NewSessionCancelsThePendingSceneEmptiesTheScenesAndKeepsHostParameters)
{
    EditorRig rig;
    auto& p = *rig.proc;
    // These two clicks store scenes. Scene 1 has to be filled first, because the third click below
    // must be a switch to it and not another store.
    mouse::click(rig.widget<Tog>("scene 1"), 5, 5);
    mouse::click(rig.widget<Tog>("scene 2"), 5, 5);
    rig.run(1); // the audio runs, so a switch waits for the next block
    rig.tick();
    mouse::click(rig.widget<Tog>("scene 1"), 5, 5); // pending until a block takes it
    ASSERT_EQ(p.engine.pendingScene.load(), 0);
    // From here each kind of state is moved off its start value: steps, a project field, the live
    // transposition and the solo mask, which must all be reset, then four host parameters, which
    // must survive. The mask 0x0005 has bits 0 and 2 set.
    rig.ctx().write([](tess::Pattern& pat) { scribble(pat.tracks[3]); });
    rig.ctx().writeProject([](tess::Project& pr) { pr.customScale = 0x0123; });
    p.engine.liveTranspose = 5;
    p.solo = 0x0005;
    p.setValue(tess::ids::swing, 40.0f);
    p.setValue(tess::ids::tempo, 101.0f);
    p.setValue(tess::ids::mute(2), 1.0f);
    p.setValue(tess::ids::level(7), 30.0f);
    // Read just before the click, because the check is on the rise by exactly one and not on an
    // absolute count.
    const int session = p.sessionCount.load();

    press(rig, "NEW SESSION");
    tess::Project fresh;
    // The expected project comes from the processor's own starter(), so this test needs no change
    // when the starter content does.
    TessarineProcessor::starter(fresh);
    const auto now = rig.project();
    EXPECT_EQ(std::memcmp(&now, &fresh, sizeof(now)), 0) << "the starter session, scenes empty";
    EXPECT_EQ(p.engine.pendingScene.load(), -1);
    EXPECT_EQ(p.engine.currentScene.load(), -1);
    EXPECT_EQ(p.engine.liveTranspose.load(), 0);
    EXPECT_EQ(p.solo.load(), 0);
    EXPECT_EQ(p.sessionCount.load(), session + 1);
    EXPECT_EQ(p.value(tess::ids::swing), 40.0f);
    EXPECT_EQ(p.value(tess::ids::tempo), 101.0f);
    EXPECT_EQ(p.value(tess::ids::mute(2)), 1.0f);
    EXPECT_EQ(p.value(tess::ids::level(7)), 30.0f);
    EXPECT_EQ(rig.ctx().status, "New session");

    // The scene buttons and TRANSPOSE show the new state after a tick. The button of an empty
    // scene carries its bare number and is unlit.
    rig.tick();
    for (int i = 0; i < 8; ++i)
    {
        auto& b = rig.widget<Tog>("scene " + juce::String(i + 1));
        EXPECT_EQ(b.text, juce::String(i + 1));
        EXPECT_FALSE(b.on);
    }
    EXPECT_EQ(rig.widget<Val>("TRANSPOSE").shown, "0");
    // A scene still pending would be taken by this block and would set currentScene, so the cancel
    // is checked from the audio side as well.
    rig.run(1);
    EXPECT_EQ(p.engine.currentScene.load(), -1) << "nothing left pending switches in";
}

TEST(Tools, PulsesRunTheEuclidFillOnEveryDragEvent)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 2;
    rig.ctx().write([](tess::Pattern& p) { p.tracks[2].len = 16; });
    rig.tick();
    auto& pulses = rig.widget<Val>("PULSES");

    // The track as the Euclid rule lays it out: hits spread evenly, turned by the rotation.
    const auto expectRow = [&](int hits, int rot, const char* what)
    {
        const auto t = rig.project().current.tracks[2];
        EXPECT_EQ(t.hits, hits) << what;
        EXPECT_EQ(t.rot, rot) << what;
        // The expectation starts as a copy of the track itself, so euclidFill works with the same
        // length and the comparison comes down to the on flags.
        tess::Track expected = t;
        tess::euclidFill(expected, hits, rot);
        int on = 0;
        // The count runs over 64 steps although the row is 16 long, so a hit written past the end
        // would raise it. More than 16 hits cannot fit, hence the jmin.
        for (int i = 0; i < 64; ++i)
        {
            EXPECT_EQ(t.steps[i].on, expected.steps[i].on) << what << " step " << i;
            on += t.steps[i].on;
        }
        EXPECT_EQ(on, juce::jmin(hits, 16)) << what;
    };

    const int startHits = rig.project().current.tracks[2].hits;
    const int rot = rig.project().current.tracks[2].rot;
    mouse::down(pulses, 20, 30);
    // Each offset is measured from the press at y = 30, and 150 pixels span 64 pulses. The four
    // events give 1.28, 2.99, 5.12 and 0.85, so the hits go to start + 1, + 3, + 5 and back to +
    // 1. The last event has to shrink the row again, which fails if hits from an earlier event
    // stay behind or if distances add up.
    for (const int dy : {-3, -7, -12, -2})
    {
        mouse::dragThrough(pulses, {20, 30}, {{20, 30.0f + (float)dy}});
        expectRow(juce::roundToInt((float)startHits - (float)dy * 64.0f / 150.0f), rot, "pulses");
        EXPECT_EQ(pulses.shown, juce::String(rig.project().current.tracks[2].hits)) << "shown at once";
    }
    mouse::up(pulses, 20, 28);
}

TEST(Tools, RotateTurnsTheRowsOwnStepsWithEveryLaneWithinItsLengthAndUndoRestoresThem)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 3;
    // A hand-made 5-step row: every step different in every lane, and a step past the length.
    rig.ctx().write(
        [](tess::Pattern& p)
        {
            auto& t = p.tracks[3];
            // The row is 5 long but six steps are written: index 5 is the step past the length
            // that no turn may move.
            t.len = 5;
            t.rot = 0;
            for (int i = 0; i < 6; ++i)
                t.steps[i] =
                    tess::Step{(uint8_t)(i % 2),  (uint8_t)(10 + i), (uint8_t)(20 + i), (uint8_t)(1 + i),
                               (uint8_t)(50 + i), (int8_t)(-i),      (int8_t)(i),       (uint8_t)(i)};
        },
        "hand-made");
    rig.tick();
    const auto made = rig.project().current.tracks[3];
    auto& rotate = rig.widget<Val>("ROTATE");
    // After turning by n, step (i + n) mod 5 holds what step i held; step 5 stays where it is.
    const auto expectTurned = [&](int n, const char* what)
    {
        const auto t = rig.project().current.tracks[3];
        // The remainder of a negative number is negative in C++, so 5 is added before the second
        // modulo. For n = -1 and i = 0, -1 % 5 is -1, then 4: the first step wraps round to the
        // last place.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::memcmp(&t.steps[((i + n) % 5 + 5) % 5], &made.steps[i], sizeof(tess::Step)), 0)
                << what << " step " << i;
        EXPECT_EQ(std::memcmp(&t.steps[5], &made.steps[5], sizeof(tess::Step)), 0)
            << what << " past the length";
        // The readout is wrapped into 0 to 4 in the same way: a turn of -1 shows 4 and a turn of 6
        // shows 1.
        EXPECT_EQ(rotate.shown, juce::String(((n % 5) + 5) % 5)) << what;
    };

    mouse::wheel(rotate, 1.0f);
    expectTurned(1, "one notch");
    mouse::wheel(rotate, -1.0f);
    mouse::wheel(rotate, -1.0f);
    expectTurned(-1, "two notches back, past step 1");
    // Seven notches on from -1 make 6, which must leave the row as a turn by 1 does.
    for (int i = 0; i < 7; ++i)
        mouse::wheel(rotate, 1.0f);
    expectTurned(6, "round the whole length and on");

    // The turn of the wheel is one undo step; a drag turns one step every four pixels, as another.
    rig.root().undo();
    EXPECT_EQ(rig.ctx().status, "Undo: rotate");
    expectTurned(0, "one undo takes back the wheel's turn");
    {
        // currentModifiers is one static value for the whole process. The left button is marked as
        // held so that code asking for the global mouse state sees a drag, and it is cleared after
        // the release because later events would otherwise still see it down.
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys::currentModifiers.withFlags(juce::ModifierKeys::leftButtonModifier);
        mouse::down(rotate, 20, 30);
        mouse::dragThrough(rotate, {20, 30}, {{20, 26}, {20, 22}, {20, 18}});
        mouse::up(rotate, 20, 18);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    }
    expectTurned(3, "a 12-pixel drag up");
    rig.tick();
    // This undo goes in through the editor's key handler, unlike the direct call above.
    // commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(rig.ctx().status, "Undo: rotate");
    expectTurned(0, "Ctrl+Z");
}

TEST(Tools, NewNotesWritesPitchesOnlyWithinTheLengthFromTheSeededHash)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 9;
    rig.ctx().write(
        [](tess::Pattern& p)
        {
            scribble(p.tracks[9]);
            p.tracks[9].len = 8;
        });
    const auto before = rig.project().current.tracks[9];
    // The counter has to be read before the click: the seed is built from its value at that
    // moment.
    const auto b = (uint32_t)rig.proc->seedCounter;
    // The seed also contains the millisecond clock, which cannot be read from inside the click.
    // Two readings bracket it, and the loop below tries each millisecond from t0 to t1.
    const auto t0 = juce::Time::getMillisecondCounter();
    press(rig, "NEW NOTES");
    const auto t1 = juce::Time::getMillisecondCounter();
    const auto after = rig.project().current.tracks[9];

    // The melody of one click time: a third on the root, the rest spread over -7..+7.
    const auto melody = [](uint32_t seed, int i)
    {
        // One hash serves two choices. x % 100 below 35 gives the root; otherwise the bits from 8
        // up pick one of 15 pitches. For x = 4660 the first is 60, so 4660 >> 8 = 18, 18 % 15 = 3
        // and the pitch is -4.
        const auto x = tess::hash((uint32_t)i, seed);
        return x % 100 < 35 ? 0 : (int)((x >> 8) % 15) - 7;
    };
    bool matched = false;
    for (auto t = t0; t <= t1 && !matched; ++t)
    {
        // A candidate time counts only if all eight pitches agree. The seed sum below is 32-bit
        // unsigned arithmetic, so its overflow wraps in a defined way.
        matched = true;
        for (int i = 0; i < 8; ++i)
            matched = matched && after.steps[i].pitch == melody(t + b * 0x9E3779B1u + 0x7F4A7C15u, i);
    }
    EXPECT_TRUE(matched);
    for (int i = 0; i < 64; ++i)
    {
        // The expected step is the old one with just the pitch taken from the result, and that
        // only inside the length. A change to another field, or to a pitch from step 8 on, fails.
        auto expect = before.steps[i];
        if (i < 8)
            expect.pitch = after.steps[i].pitch;
        EXPECT_EQ(std::memcmp(&after.steps[i], &expect, sizeof(expect)), 0) << "step " << i;
    }
    // The tool moves the editor to lane 3 at once, while the tab's lit state is read after a tick.
    // The status counts tracks from 1, so index 9 is track 10.
    EXPECT_EQ(rig.ctx().lane, 3);
    EXPECT_EQ(rig.ctx().status, "New notes on track 10");
    rig.tick();
    EXPECT_TRUE(rig.widget<Tog>("PITCH").on) << "the PITCH tab";
}

TEST(Tools, HumanizeAccentsTheBeatAndWritesOnlyVelocitiesWithinTheLength)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 0;
    rig.ctx().write(
        [](tess::Pattern& p)
        {
            scribble(p.tracks[0]);
            p.tracks[0].len = 16;
        });
    // Starts on another lane, so that the switch to lane 0 can be seen.
    rig.ctx().lane = 4;
    const auto before = rig.project().current.tracks[0];
    press(rig, "HUMANIZE");
    const auto after = rig.project().current.tracks[0];
    for (int i = 0; i < 64; ++i)
    {
        const int v = after.steps[i].vel;
        // Steps 0, 4, 8 and 12 are the beats. The two ranges overlap from 88 to 118, so a beat may
        // still come out softer than its neighbour; what is fixed is the range each step is drawn
        // from.
        if (i >= 16)
            EXPECT_EQ(v, before.steps[i].vel) << "step " << i;
        else if (i % 4 == 0)
            EXPECT_TRUE(v >= 88 && v <= 127) << "step " << i << ": " << v;
        else
            EXPECT_TRUE(v >= 74 && v <= 118) << "step " << i << ": " << v;
        // The velocity can be taken over for all steps here because the branches above have
        // already checked it, past the length too.
        auto expect = before.steps[i];
        expect.vel = after.steps[i].vel;
        EXPECT_EQ(std::memcmp(&after.steps[i], &expect, sizeof(expect)), 0) << "step " << i;
    }
    EXPECT_EQ(rig.ctx().lane, 0);
    EXPECT_EQ(rig.ctx().status, "Velocities varied");
}

TEST(Tools, TwoGeneratorClicksInOneMillisecondDiffer)
{
    EditorRig rig;
    rig.ctx().write([](tess::Pattern& p) { p.tracks[0].len = 32; });
    struct Case
    {
        const char* name;
        // A lambda without captures converts to a plain function pointer, so one loop can compare
        // pitches for one tool and velocities for the other.
        int (*field)(const tess::Step&);
    };
    for (const auto c : {Case{"NEW NOTES", [](const tess::Step& s) { return (int)s.pitch; }},
                         Case{"HUMANIZE", [](const tess::Step& s) { return (int)s.vel; }}})
    {
        std::vector<int> first, second;
        auto& tog = rig.widget<Tog>(c.name);
        // Back to back: the clock rarely moves between them, and the counter still tells them apart.
        tess::Track a, b;
        // The two start values differ to let the loop begin. It repeats the pair of clicks, up to
        // 20 times, until both fall into one millisecond, so that the clock part of their seeds is
        // equal.
        uint32_t t0 = 0, t1 = 1;
        for (int tries = 0; tries < 20 && t0 != t1; ++tries)
        {
            t0 = juce::Time::getMillisecondCounter();
            mouse::click(tog, 5, 5);
            a = rig.project().current.tracks[0];
            mouse::click(tog, 5, 5);
            b = rig.project().current.tracks[0];
            t1 = juce::Time::getMillisecondCounter();
        }
        ASSERT_EQ(t0, t1) << "two clicks within one millisecond";
        // Two independent rows still agree here and there. With evenly spread hashes, two melodies
        // share about 18 % of their pitches, so some 26 of 32 steps differ and the limit of 8
        // leaves wide room for chance.
        int differ = 0;
        for (int i = 0; i < 32; ++i)
            differ += c.field(a.steps[i]) != c.field(b.steps[i]);
        EXPECT_GT(differ, 8) << c.name;
    }
}

TEST(Tools, TheSoundMenuLeavesOutSampleAndInputInstrumentsAndAuditionsTheChoice)
{
    EditorRig rig;
    auto& sound = rig.widget<Pick>("SOUND");
    // A left-out instrument keeps its place as an empty text, so an item's position is still its
    // instrument number.
    const auto items = sound.items();
    ASSERT_EQ(items.size(), 50);
    int hidden = 0;
    for (int n = 0; n < 50; ++n)
    {
        const auto model = dk::instrument(n).model;
        const bool needsInput = model == dk::models::Sample || model == dk::models::Input;
        EXPECT_EQ(items[n], needsInput ? juce::String() : juce::String(dk::instrument(n).name)) << n;
        hidden += needsInput;
    }
    // Without a hidden instrument in the table, the loop above would pass and prove nothing about
    // hiding.
    EXPECT_GT(hidden, 0);
    EXPECT_TRUE(items.indexOf("Sampler") < 0);

    rig.ctx().write([](tess::Pattern& p) { p.tracks[6].sound = 46; });
    rig.proc->engine.selectedTrack = 6;
    rig.tick();
    EXPECT_EQ(sound.shown, "") << "a sample instrument shows no name";

    // Stopped and silent: only the audition can make a sound.
    rig.proc->setValue(tess::ids::sync, 0.0f);
    EXPECT_EQ(rig.run(20), 0.0f);
    mouse::down(sound, 10, 10);
    // Menu answers count from 1, because 0 stands for a dismissed menu; answer n therefore picks
    // instrument n - 1.
    ASSERT_TRUE(editor_rig::answerMenu(3)); // the third item: instrument 2
    EXPECT_EQ(rig.project().current.tracks[6].sound, 2);
    EXPECT_EQ(rig.ctx().pat.tracks[6].sound, 2);
    EXPECT_EQ(sound.shown, juce::String(dk::instrument(2).name));
    // The click sets bit 6 for track index 6. The audio run takes the request and clears the bit,
    // so the sound is not started again.
    EXPECT_EQ(rig.proc->engine.auditionMask.load(), 1 << 6);
    EXPECT_GT(rig.run(20), 0.01f) << "the new sound plays once";
    EXPECT_EQ(rig.proc->engine.auditionMask.load(), 0);
}

TEST(Tools, RepeatsLevelLaneTabsAndClearTrackActOnTheSelectedTrack)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 11;
    rig.tick();

    auto& repeats = rig.widget<Pick>("REPEATS");
    mouse::down(repeats, 10, 10);
    ASSERT_TRUE(editor_rig::answerMenu(3));
    EXPECT_EQ(rig.project().current.tracks[11].repShape, 2);
    EXPECT_EQ(repeats.shown, "Build up");

    auto& level = rig.widget<Val>("LEVEL");
    EXPECT_EQ(level.shown, "100");
    mouse::wheel(level, -1.0f);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        // Level is one host parameter per track, so the loop also checks that one notch lowered
        // none of the other tracks.
        EXPECT_EQ(rig.proc->value(tess::ids::level(i)), i == 11 ? 99.0f : 100.0f) << i;
    }
    rig.proc->engine.selectedTrack = 1;
    rig.tick();
    EXPECT_EQ(level.shown, "100") << "follows the selection";
    rig.proc->engine.selectedTrack = 11;

    for (int lane = 0; lane < 6; ++lane)
    {
        auto& tab = rig.widget<Tog>(tess::Names::get().lanes[lane]);
        EXPECT_EQ(tab.text, tess::Names::get().lanes[lane]);
        // The click sets ctx().lane directly, and the tab lights up on the following tick.
        mouse::click(tab, 5, 5);
        EXPECT_EQ(rig.ctx().lane, lane);
        rig.tick();
        EXPECT_TRUE(tab.on);
    }

    rig.ctx().write(
        [](tess::Pattern& p)
        {
            // The neighbouring track is scribbled too, so that a clear reaching one track too far
            // would show.
            scribble(p.tracks[11]);
            scribble(p.tracks[12]);
        });
    const auto before = rig.project().current;
    // Emptied first, so that text left by the earlier clicks is not taken for a message from CLEAR
    // TRACK.
    rig.ctx().status = {};
    press(rig, "CLEAR TRACK");
    const auto after = rig.project().current;
    for (const auto& s : after.tracks[11].steps)
        EXPECT_TRUE(isDefault(s));
    EXPECT_EQ(settings(after.tracks[11]), settings(before.tracks[11]));
    EXPECT_EQ(std::memcmp(&after.tracks[12], &before.tracks[12], sizeof(tess::Track)), 0);
    EXPECT_EQ(rig.ctx().status, "") << "clear track posts nothing";
}

TEST(Tools, EachToolIsOneUndoStepNamedAfterIt)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 3;
    struct Case
    {
        const char* widget;
        const char* name;
    };
    for (const auto c :
         {Case{"CLEAR ALL", "clear all"}, Case{"NEW SESSION", "new session"}, Case{"NEW NOTES", "new notes"},
          Case{"HUMANIZE", "humanize"}, Case{"CLEAR TRACK", "clear track"}, Case{"scene 1", "store scene 1"}})
    {
        rig.ctx().write([](tess::Pattern& p) { scribble(p.tracks[3]); },
                        "scribble"); // so every tool changes it
        rig.tick();
        // The snapshot covers the whole project, scenes included, so undoing the stored scene is
        // checked by the same memcmp as the pattern tools.
        const auto before = rig.project();
        mouse::click(rig.widget<Tog>(c.widget), 5, 5);
        rig.tick();
        ASSERT_TRUE(rig.ctx().undo()) << c.name;
        const auto after = rig.project();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << c.name;
        EXPECT_EQ(rig.ctx().status, juce::String("Undo: ") + c.name);
    }

    auto& pulses = rig.widget<Val>("PULSES");
    // A wheel turn has no release to end it, so the test waits and ticks before it asks for the
    // undo. The step is named after the Euclid fill, not after the PULSES widget.
    mouse::wheel(pulses, 1.0f);
    juce::Thread::sleep(450); // the wheel's turn is over
    rig.tick();
    ASSERT_TRUE(rig.ctx().undo());
    EXPECT_EQ(rig.ctx().status, "Undo: Euclid");
}
