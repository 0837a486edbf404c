// Undo and redo through the editor's write seam, the UNDO / REDO / COPY TRACK / PASTE TRACK buttons
// and their keys, and the DRAG handle's MIDI file.

#include "EditorRig.h"
#include "editor/DragHandle.h"
#include "plugin/MidiExport.h"
#include "plugin/TrackClip.h"
#include "sound/DrumVoice.h"

#include <cstring>

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;

namespace
{
using editor_rig::Held;

// Compares raw bytes, so a field added to Project is covered without a change here. It relies on
// Project being plain data: a member that owned memory would be compared by its pointer and not by
// its contents.
bool same(const tess::Project& a, const tess::Project& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The command modifier is Ctrl on Windows and Linux and Cmd on macOS. The text character is left
// at 0, so the editor has to recognise these presses by key code and modifiers alone.
juce::KeyPress ctrl(char c, bool shift = false)
{
    auto mods = juce::ModifierKeys::commandModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress(c, juce::ModifierKeys(mods), 0);
}

// Looks the button up at each call, so a test that closes and reopens the editor gets the new
// button and not a reference into the destroyed one.
tessui::Tog& undoButton(EditorRig& rig)
{
    return rig.widget<tessui::Tog>("UNDO");
}
tessui::Tog& redoButton(EditorRig& rig)
{
    return rig.widget<tessui::Tog>("REDO");
}

// Only the steps go back to their defaults; the track's note, channel, length and sound stay,
// which makes clearing a smaller edit than replacing the track.
void resetSteps(tess::Track& t)
{
    for (auto& s : t.steps)
        s = tess::Step{};
}

/** A session with a stored scene and varied values, so every kind of edit changes something. */
void varied(EditorRig& rig)
{
    // Writes straight into the project and not through the seam, so this preparation leaves no
    // undo step and the count at the end of the test holds only the listed edits. Every third step
    // is filled: at s = 0, 3, 6, 9 the second value is 30, 33, 36, 39 and the seventh is 0, 3, 6,
    // 2.
    auto& p = *rig.proc->project;
    for (int t = 0; t < tess::kTracks; ++t)
        for (int s = 0; s < tess::kSteps; s += 3)
            p.current.tracks[t].steps[s] = {1, (uint8_t)(30 + s), 60, 2, 80, 5, (int8_t)(s % 7), 0};
    // A scene's contents and its stored flag are separate fields, so both are set here. The "empty
    // scene" edit below clears a flag alone.
    p.scenes[1] = p.current;
    p.stored[1] = 1;
    // Lets the editor take in the direct writes before a test starts editing.
    rig.tick();
}
} // namespace

// Every kind of edit the editor makes, through the seam with the name its control gives it: undo puts
// back the whole project byte for byte, redo the edited one, and the status names the step.
TEST(EditTools, UndoAndRedoRestoreTheProjectByteForByteAfterEveryKindOfEdit)
{
    EditorRig rig;
    varied(rig);
    auto& ctx = rig.ctx();
    // One row of the table. The name has to equal the one the edit itself hands to the seam,
    // because the test builds the expected "Undo: " and "Redo: " status from it.
    struct Edit
    {
        const char* name;
        std::function<void(tessui::Ctx&)> apply;
    };
    // The rows run in order on one project and each starts from the result of the row before, so
    // the order matters. "clear track" needs the steps that "new session" brings back after "clear
    // all", and "empty scene" needs the flag that "store scene" sets; moved ahead of those, they
    // would change nothing and stop the test.
    const Edit edits[] = {
        {"paint steps",
         [](tessui::Ctx& c)
         {
             // While this object lives the mouse button counts as held, so the twelve writes below
             // join into one undo step. It ends with the lambda, and the tick after apply then
             // closes the step.
             const Held press;
             for (int s = 0; s < 12; ++s)
                 c.write([s](tess::Pattern& p) { p.tracks[2].steps[s].on = 1; }, "paint steps");
         }},
        {"lane stroke",
         [](tessui::Ctx& c)
         {
             // Sixteen writes under one press, giving steps 0 to 15 the velocities 10 to 25, again
             // as a single step.
             const Held press;
             for (int s = 0; s < 16; ++s)
                 c.write([s](tess::Pattern& p) { p.tracks[0].steps[s].vel = (uint8_t)(10 + s); },
                         "lane stroke");
         }},
        {"track settings",
         [](tessui::Ctx& c)
         {
             c.write(
                 [](tess::Pattern& p)
                 {
                     auto& t = p.tracks[5];
                     t.note = 70;
                     t.chan = 9;
                     t.len = 48;
                     t.rate = 1;
                     t.dir = 2;
                     t.key = 1;
                 },
                 "track settings");
         }},
        {"custom scale", [](tessui::Ctx& c)
         { c.writeProject([](tess::Project& p) { p.customScale = 0x0891; }, "custom scale"); }},
        {"clear all",
         [](tessui::Ctx& c)
         {
             c.write(
                 [](tess::Pattern& p)
                 {
                     for (auto& t : p.tracks)
                         resetSteps(t);
                 },
                 "clear all");
         }},
        {"new session",
         [](tessui::Ctx& c)
         {
             auto next = std::make_unique<tess::Project>();
             TessarineProcessor::starter(*next);
             // No name is passed here, so the "new session" that the status must show comes from
             // replaceProject itself.
             c.replaceProject(*next);
         }},
        {"clear track",
         [](tessui::Ctx& c) { c.write([](tess::Pattern& p) { resetSteps(p.tracks[3]); }, "clear track"); }},
        {"euclid",
         [](tessui::Ctx& c)
         {
             const Held press; // a PULSES drag
             // Five writes, with 5, 6, 7, 8 and 9 hits, as a drag passes through the values. Undo
             // must go back to the track as it was before the first of them, not to the fill with
             // 8.
             for (int hits = 5; hits <= 9; ++hits)
                 c.write([hits](tess::Pattern& p) { tess::euclidFill(p.tracks[1], hits, 2); }, "euclid");
         }},
        {"repeat shape",
         [](tessui::Ctx& c) { c.write([](tess::Pattern& p) { p.tracks[6].repShape = 2; }, "repeat shape"); }},
        {"sound", [](tessui::Ctx& c) { c.write([](tess::Pattern& p) { p.tracks[7].sound = 33; }, "sound"); }},
        {"new notes",
         [](tessui::Ctx& c)
         {
             c.write(
                 [](tess::Pattern& p)
                 {
                     // Gives steps 0 to 15 alternating first values 0, 1, 0, 1 and seventh values
                     // from -8 to 7, so negative numbers go through undo and redo as well.
                     for (int s = 0; s < 16; ++s)
                         p.tracks[8].steps[s] = {(uint8_t)(s % 2), 90, 50, 1, 100, 0, (int8_t)(s - 8), 0};
                 },
                 "new notes");
         }},
        {"humanize",
         [](tessui::Ctx& c)
         {
             c.write(
                 [](tess::Pattern& p)
                 {
                     // Stays within 1 to 127, so no velocity becomes 0. The values jump about:
                     // steps 0 to 4 get 1, 38, 75, 112 and 22, the last from 148 % 127 = 21, plus
                     // 1.
                     for (int s = 0; s < 64; ++s)
                         p.tracks[4].steps[s].vel = (uint8_t)(1 + (s * 37) % 127);
                 },
                 "humanize");
         }},
        {"store scene",
         [](tessui::Ctx& c)
         {
             // Contents and flag change in one write, so a single undo takes back both and cannot
             // leave a scene marked as stored without its pattern.
             c.writeProject(
                 [](tess::Project& p)
                 {
                     p.scenes[4] = p.current;
                     p.stored[4] = 1;
                 },
                 "store scene");
         }},
        {"solo", [](tessui::Ctx& c) { c.setSolo(c.proc->solo.load() ^ 0x0030); }},
        {"custom scale", // the scale strip itself, pressed
         [](tessui::Ctx& c)
         {
             // A strip made only for this press and not added to the rig's editor. It shares the
             // same context, so its edit lands in the same history and outlives the strip.
             tessui::KeyStrip strip(&c);
             strip.setBounds(0, 0, 240, 30);
             strip.refresh();
             mouse::click(strip, 110, 15);
         }},
        {"empty scene",
         [](tessui::Ctx& c) { c.writeProject([](tess::Project& p) { p.stored[4] = 0; }, "empty scene"); }},
    };

    // The solo mask lives on the processor and not in Project, so same() cannot see it. It is
    // saved and compared separately for each row.
    auto& solo = rig.proc->solo;
    for (const auto& e : edits)
    {
        const auto before = rig.project();
        const int soloBefore = solo.load();
        e.apply(ctx);
        // The step stays open until a tick finds the button up. Without this, the next row's
        // writes could still meet an open press.
        rig.tick(); // the press is over
        const auto after = rig.project();
        const int soloAfter = solo.load();
        // Guards against an empty check: if an edit changed neither the project nor the solo mask,
        // the comparisons after undo would pass without proving anything.
        ASSERT_FALSE(same(before, after) && soloBefore == soloAfter) << e.name;
        EXPECT_TRUE(undoButton(rig).active) << e.name;

        ASSERT_TRUE(rig.editor->keyPressed(ctrl('z'))) << e.name;
        EXPECT_TRUE(same(rig.project(), before)) << e.name;
        EXPECT_EQ(solo.load(), soloBefore) << e.name;
        // There is no tick between the key and this line, so undo itself must bring the context's
        // copy of the pattern up to date.
        EXPECT_EQ(std::memcmp(&ctx.pat, &before.current, sizeof ctx.pat), 0) << "the snapshot follows";
        EXPECT_EQ(rig.root().currentHelp(), juce::String("Undo: ") + e.name);
        EXPECT_TRUE(redoButton(rig).active) << e.name;

        // Redo leaves the edit in place, so the next row builds on it and the history grows by one
        // step a row.
        ASSERT_TRUE(rig.editor->keyPressed(ctrl('z', true))) << e.name;
        EXPECT_TRUE(same(rig.project(), after)) << e.name;
        EXPECT_EQ(solo.load(), soloAfter) << e.name;
        EXPECT_EQ(rig.root().currentHelp(), juce::String("Redo: ") + e.name);
        EXPECT_FALSE(redoButton(rig).active) << e.name;
    }
    // Each undo was matched by a redo, so the steps are all back on the undo side. A press that
    // split into several steps, such as the twelve writes of "paint steps", would raise this
    // count.
    EXPECT_EQ(rig.proc->edits().undoSteps(), (int)std::size(edits)) << "one step for each, press or not";
}

TEST(EditTools, TheButtonsGreyWhenThereIsNothingToDoAndANewEditDropsTheRedoBranch)
{
    EditorRig rig;
    auto& ctx = rig.ctx();
    EXPECT_FALSE(undoButton(rig).active);
    EXPECT_FALSE(redoButton(rig).active);
    mouse::click(undoButton(rig), 5, 5); // greyed: does nothing, says nothing
    EXPECT_EQ(rig.root().currentHelp(), tessui::kDefaultHelp);
    // The key is taken even with an empty history and answers through the status line; a click on
    // the greyed button stays silent.
    EXPECT_TRUE(rig.editor->keyPressed(ctrl('z')));
    EXPECT_EQ(rig.root().currentHelp(), "Nothing to undo");

    const auto start = rig.project();
    // Two writes with the same name and no press held must stay two steps. A shared name alone
    // does not join them, which is why two clicks are needed to get back to the start.
    ctx.write([](tess::Pattern& p) { p.tracks[0].note = 40; }, "track settings");
    ctx.write([](tess::Pattern& p) { p.tracks[0].note = 41; }, "track settings");
    rig.tick();
    EXPECT_TRUE(undoButton(rig).active);
    mouse::click(undoButton(rig), 5, 5);
    mouse::click(undoButton(rig), 5, 5);
    rig.tick();
    EXPECT_TRUE(same(rig.project(), start));
    EXPECT_FALSE(undoButton(rig).active);
    EXPECT_TRUE(redoButton(rig).active);
    // Redoes the first of the two undone steps only: the note becomes 40, and the step to 41 is
    // still waiting on the redo side.
    EXPECT_TRUE(rig.editor->keyPressed(ctrl('y')));
    EXPECT_EQ(rig.project().current.tracks[0].note, 40);

    // A new edit while the step to 41 could still be redone. It must discard that step, so the
    // Ctrl+Y below finds nothing and the note stays 40.
    ctx.write([](tess::Pattern& p) { p.tracks[0].sound = 12; }, "sound");
    rig.tick();
    EXPECT_FALSE(redoButton(rig).active);
    EXPECT_TRUE(rig.editor->keyPressed(ctrl('y')));
    EXPECT_EQ(rig.root().currentHelp(), "Nothing to redo");
    EXPECT_EQ(rig.project().current.tracks[0].note, 40);
    mouse::click(undoButton(rig), 5, 5);
    EXPECT_EQ(rig.root().currentHelp(), "Undo: sound");
    EXPECT_EQ(rig.project().current.tracks[0].sound, start.current.tracks[0].sound);
}

TEST(EditTools, EachPressIsItsOwnStepAndTheTimerClosesAPressOnceTheButtonIsUp)
{
    EditorRig rig;
    auto& ctx = rig.ctx();
    const auto start = rig.project();
    // Paints steps 20 to 24 of a row under one press. The press ends when the lambda returns, so
    // the tick after each call is the first to see the button up.
    const auto paint = [&](int row)
    {
        const Held press;
        for (int s = 0; s < 5; ++s)
            ctx.write([row, s](tess::Pattern& p) { p.tracks[row].steps[s + 20].on = 1; }, "paint steps");
        rig.tick(); // a refresh in the middle of the drag keeps it one step
    };
    paint(10);
    rig.tick();
    const auto once = rig.project();
    // Same edit name as the first press, on another row. Only the closed press in between keeps
    // the two strokes apart.
    paint(11);
    rig.tick();
    EXPECT_EQ(rig.proc->edits().undoSteps(), 2);
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_TRUE(same(rig.project(), once));
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_TRUE(same(rig.project(), start));
}

TEST(EditTools, TheHistorySurvivesClosingTheEditorAndASessionLoadEmptiesIt)
{
    EditorRig rig;
    juce::MemoryBlock saved;
    // Taken before the first edit, so loading it later must bring back exactly the project held in
    // start.
    rig.proc->getStateInformation(saved);
    const auto start = rig.project();
    rig.ctx().write([](tess::Pattern& p) { p.tracks[2].len = 7; }, "track settings");
    // The history belongs to the processor, so destroying the editor leaves it alone and the
    // reopened one shows UNDO lit again.
    rig.editor.reset();
    rig.open();
    EXPECT_TRUE(undoButton(rig).active);
    mouse::click(undoButton(rig), 5, 5);
    EXPECT_TRUE(same(rig.project(), start));
    EXPECT_EQ(rig.root().currentHelp(), "Undo: track settings");

    // Redo and a further write leave two steps in the history, so the load below has something to
    // empty.
    rig.editor->keyPressed(ctrl('y'));
    rig.ctx().write([](tess::Pattern& p) { p.tracks[2].len = 9; }, "track settings");
    rig.proc->setStateInformation(saved.getData(), (int)saved.getSize());
    rig.tick();
    EXPECT_FALSE(undoButton(rig).active);
    EXPECT_FALSE(redoButton(rig).active);
    // With the history gone this must do nothing. A step kept from before the load would be
    // applied to a session it was not made in.
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_TRUE(same(rig.project(), start)) << "the loaded session, untouched";
    EXPECT_EQ(rig.root().currentHelp(), "Nothing to undo");
}

// A take runs from REC on until REC off, or until the transport stops after running; what the audio
// thread recorded in it is one step.
TEST(EditTools, ARecordingTakeIsOneStep)
{
    EditorRig rig;
    auto& e = rig.proc->engine;
    // Stands in for the audio thread: it takes the engine's lock and writes the project directly,
    // so the seam is not told about the change and only an open take can make it undoable.
    const auto record = [&](int step)
    {
        const juce::SpinLock::ScopedLockType sl(e.lock);
        rig.proc->project->current.tracks[9].steps[step].on = 1;
    };
    const auto start = rig.project();

    rig.ctx().beginTake(); // REC pressed while stopped
    e.record = true;
    // REC is on but the transport has not run yet, so this tick must leave the take open; only a
    // stop after running ends it.
    rig.tick();
    e.shownPlaying = true;
    record(1);
    rig.tick();
    record(2);
    // An edit through the seam during a take becomes part of it. The single undo below takes back
    // this note together with the two recorded steps.
    rig.ctx().write([](tess::Pattern& p) { p.tracks[9].note = 50; }, "track settings");
    e.shownPlaying = false; // the transport stops: the take ends
    rig.tick();
    EXPECT_FALSE(rig.proc->edits().takeOpen());
    const auto taken = rig.project();
    // Comes after the take has closed, so it belongs to no step.
    record(3); // REC still on, transport stopped: nothing is recorded by the engine, but a stray write
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_EQ(rig.root().currentHelp(), "Undo: recording");
    // Undo is expected to put back only what the take changed and not the whole project as it was:
    // the result is the start plus step 3, which was written later.
    auto expected = start;
    expected.current.tracks[9].steps[3].on = 1;
    EXPECT_TRUE(same(rig.project(), expected));
    rig.editor->keyPressed(ctrl('y'));
    auto redone = taken;
    redone.current.tracks[9].steps[3].on = 1; // left as it is: the take never wrote it
    EXPECT_TRUE(same(rig.project(), redone));

    // REC turned off ends a take too; a take begun by the timer when REC runs without one.
    e.shownPlaying = true;
    // REC has been on since the first half of the test. With the transport running again, this
    // tick opens a take without a call to beginTake.
    rig.tick();
    EXPECT_TRUE(rig.proc->edits().takeOpen());
    record(4);
    e.record = false;
    // Closes the take at once, with no tick needed before the undo below.
    rig.ctx().endTake();
    EXPECT_FALSE(rig.proc->edits().takeOpen());
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_EQ(rig.project().current.tracks[9].steps[4].on, 0);
    e.shownPlaying = false;
}

TEST(EditTools, ATrackCopiedInOneInstancePastesOntoTheSelectedTrackOfAnotherAsOneStep)
{
    // Two separate processors with histories of their own. The copied track passes between them as
    // text on the system clipboard.
    EditorRig a, b;
    // Tracks are numbered from 0 in the engine and from 1 in the status line, so 6 is shown as
    // "track 7" and 2 as "track 3".
    a.proc->engine.selectedTrack = 6;
    b.proc->engine.selectedTrack = 2;
    a.tick();
    b.tick();
    ASSERT_TRUE(a.editor->keyPressed(ctrl('c')));
    EXPECT_EQ(a.root().currentHelp(), "Copied track 7");
    const auto copied = a.project().current.tracks[6];
    const auto start = b.project();

    mouse::click(b.widget<tessui::Tog>("PASTE TRACK"), 5, 5); // PASTE TRACK
    EXPECT_EQ(b.root().currentHelp(), "Pasted onto track 3");
    // Everything but the target track must equal the start, so a paste that touched a neighbouring
    // track or a scene would show.
    auto expected = start;
    expected.current.tracks[2] = copied;
    EXPECT_TRUE(same(b.project(), expected));
    EXPECT_EQ(std::memcmp(&b.ctx().pat.tracks[2], &copied, sizeof copied), 0);

    ASSERT_TRUE(b.editor->keyPressed(ctrl('z')));
    EXPECT_TRUE(same(b.project(), start));
    EXPECT_EQ(b.root().currentHelp(), "Undo: paste track");

    // COPY TRACK by its button, Ctrl+V into the same instance.
    mouse::click(b.widget<tessui::Tog>("COPY TRACK"), 5, 5);
    // The selection moves after the copy, so the paste must follow the track selected now. The
    // undo above has already put track 2 back, so what was copied equals track 2 of start.
    b.proc->engine.selectedTrack = 11;
    ASSERT_TRUE(b.editor->keyPressed(ctrl('v')));
    const auto pasted = b.project();
    EXPECT_EQ(std::memcmp(&pasted.current.tracks[11], &start.current.tracks[2], sizeof(tess::Track)), 0);
}

TEST(EditTools, APasteOfAnythingButACopiedTrackIsRefusedAndChangesNothing)
{
    EditorRig rig;
    rig.proc->engine.selectedTrack = 4;
    const auto good = tess::trackToText(rig.project().current.tracks[0]);
    // Most of these come from a valid text damaged in one way: cut off after 300 characters, one
    // value altered, or 40000 characters added. The replace calls must find their words, since an
    // unaltered text would paste and fail the test.
    const juce::String texts[] = {
        "",
        "some other text",
        good.substring(0, 300),
        good.replace("chan 1", "chan 2"),
        good.replace("track 2", "track 9"),
        good + juce::String::repeatedString("x", 40000),
    };
    const auto start = rig.project();
    for (const auto& text : texts)
    {
        juce::SystemClipboard::copyTextToClipboard(text);
        // The key counts as handled even when the paste is refused; the reason goes to the status
        // line.
        ASSERT_TRUE(rig.editor->keyPressed(ctrl('v')));
        EXPECT_TRUE(same(rig.project(), start)) << text.substring(0, 40);
        EXPECT_TRUE(rig.root().currentHelp().startsWith("Nothing pasted: ")) << rig.root().currentHelp();
    }
    // A refused paste must not leave an empty step behind, which would light UNDO with nothing to
    // take back.
    rig.tick();
    EXPECT_FALSE(undoButton(rig).active);
}

TEST(EditTools, OtherKeysPassThroughAndTheSpaceBarStillPlays)
{
    EditorRig rig;
    rig.proc->setValue("sync", 0.0f);
    // Returning false leaves a key to the host. Shift is accepted only where it has a meaning:
    // Ctrl+Shift+Z redoes, while Ctrl+Shift+C and Ctrl+Shift+Y pass through, as does Z alone or
    // with Alt.
    for (const auto& key :
         {ctrl('q'), ctrl('c', true), ctrl('y', true),
          juce::KeyPress('z', juce::ModifierKeys::altModifier, 0), juce::KeyPress('z'),
          juce::KeyPress(
              'z', juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier),
              0)})
        EXPECT_FALSE(rig.editor->keyPressed(key)) << key.getTextDescription();
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(rig.proc->engine.playing.load());
}

// The DRAG handle writes exactly what the render tool's --export-midi writes for the same session,
// starts JUCE's external drag, and its folder goes with the editor.
TEST(EditTools, TheDragHandleOffersTheExportedFileAndRemovesItWithTheEditor)
{
    EditorRig rig;
    juce::MemoryBlock offered;
    // Reads offered when its drag starts and not now, so it will hand out the bytes loaded further
    // down. Being declared after offered, it is destroyed first and its reference stays valid.
    tessui::DragHandle other([&] { return offered; }, {}); // another instance's, made before any drag
    rig.proc->setValue("sync", 0.0f);
    rig.proc->setValue("tempo", 97.3f);
    rig.proc->setValue("transpose", 2.0f);
    {
        const juce::SpinLock::ScopedLockType sl(rig.proc->engine.lock);
        rig.proc->project->current.tracks[8].steps[5].on = 1;
    }
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    rig.proc->processBlock(audio, midi); // the tempo in use
    juce::MemoryBlock state;
    // Taken after the last change and before the drag, so the render tool works from the same
    // session that the handle exports.
    rig.proc->getStateInformation(state);

    auto& drag = rig.widget<tessui::DragHandle>("DRAG");
    EXPECT_TRUE(drag.getProperties()["help"].toString().contains("DAW"));
    mouse::down(drag, 10, 10);
    // Moves one pixel, too little to count as a drag, so no file may be offered yet. The later
    // move of 20 pixels does count.
    mouse::dragThrough(drag, {10, 10}, {{11, 10}});
    EXPECT_FALSE(drag.offered) << "a wobble is no drag";
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    mouse::dragThrough(drag, {10, 10}, {{30, 12}, {60, 14}});
    const auto ms = juce::Time::getMillisecondCounterHiRes() - t0;
    mouse::up(drag, 60, 14);
    std::cout << "drag start with the file write: " << ms << " ms\n";
    EXPECT_TRUE(drag.started);
    ASSERT_TRUE(drag.lastFile.existsAsFile());

    drag.lastFile.loadFileAsData(offered);
    juce::TemporaryFile stateFile(".state"), rendered(".mid");
    ASSERT_TRUE(stateFile.getFile().replaceWithData(state.getData(), state.getSize()));
    juce::ChildProcess tool;
    ASSERT_TRUE(
        tool.start(juce::StringArray{ORLUNE_RENDER_TOOL, "--state", stateFile.getFile().getFullPathName(),
                                     "--export-midi", rendered.getFile().getFullPathName()}));
    ASSERT_TRUE(tool.waitForProcessToFinish(60000));
    juce::MemoryBlock expected;
    rendered.getFile().loadFileAsData(expected);
    // Two empty files would compare equal, so the size is checked before the contents.
    EXPECT_GT(expected.getSize(), 100u);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(offered, tess::exportSession(*rig.proc, 97.3));

    // Another drag, another file: a host that keeps the first where it was dropped keeps what it was given.
    const auto first = drag.lastFile;
    mouse::down(drag, 10, 10);
    mouse::dragThrough(drag, {10, 10}, {{40, 10}});
    mouse::up(drag, 40, 10);
    EXPECT_NE(drag.lastFile, first);
    EXPECT_TRUE(first.existsAsFile());
    EXPECT_TRUE(drag.lastFile.existsAsFile());

    // The other instance's handle drags into a folder of its own, which outlives this editor.
    mouse::down(other, 10, 10);
    mouse::dragThrough(other, {10, 10}, {{40, 10}});
    mouse::up(other, 40, 10);
    ASSERT_TRUE(other.lastFile.existsAsFile());
    EXPECT_NE(other.folder, drag.folder);

    // Also a copy: drag refers to a widget of the editor that the next line destroys, and must not
    // be used after it.
    const auto folder = drag.folder;
    rig.editor.reset();
    EXPECT_FALSE(folder.exists());
    EXPECT_TRUE(other.lastFile.existsAsFile()) << "the other editor's dragged file stays";
}

// A greyed Tog draws its caption in the dim text colour, in both looks; the face stays as it was.
TEST(EditTools, GreyedButtonsDrawTheirCaptionDim)
{
    for (const bool dark : {false, true})
    {
        EditorRig rig;
        // The colours are static and shared beyond this rig, so the loop sets them back to the
        // light look at its end. The checks in between are EXPECTs, which let a failing pass still
        // reach that line.
        tessui::Col::set(dark);
        using tessui::Col;
        // Counts the pixels of UNDO's face within 8 of a colour, on a fresh snapshot each time.
        // The outer 2 pixels are left out so that the button's border does not count as caption.
        const auto count = [&](juce::Colour c)
        {
            const auto shot = rig.snapshot();
            int n = 0;
            const auto undo = tessui::layout::undo.reduced(2);
            for (int y = undo.getY(); y < undo.getBottom(); ++y)
                for (int x = undo.getX(); x < undo.getRight(); ++x) // UNDO's face
                    n += editor_rig::near(shot.getPixelAt(x, y), c, 8) ? 1 : 0;
            return n;
        };
        rig.tick();
        // A point 4 pixels in from the corner lies on the face beside the caption, so it shows
        // that greying leaves the background alone.
        EXPECT_COLOUR(rig.snapshot(), tessui::layout::undo.getX() + 4, tessui::layout::undo.getY() + 4,
                      Col::panelHi)
            << dark;
        EXPECT_GT(count(Col::dim), 5) << dark;
        EXPECT_EQ(count(Col::text), 0) << dark;

        rig.ctx().write([](tess::Pattern& p) { p.tracks[0].note = 70; }, "track settings");
        rig.tick();
        EXPECT_GT(count(Col::text), 5) << dark;
        EXPECT_GT(count(Col::text), 2 * count(Col::dim)) << dark << ": only edge pixels pass near dim";
        tessui::Col::set(false);
    }
}

// The REC button opens and closes the take itself: what the audio thread records between its two
// presses undoes in one go.
TEST(EditTools, TheRecButtonMakesATakeOneStep)
{
    EditorRig rig;
    auto& e = rig.proc->engine;
    auto& rec = rig.widget<tessui::Tog>("REC");
    const auto start = rig.project();
    mouse::click(rec, 10, 10);
    ASSERT_TRUE(e.record.load());
    EXPECT_TRUE(rig.proc->edits().takeOpen());
    // The three steps are recorded with no tick between them, so the take rests on the button's
    // two presses and not on the timer.
    for (const int step : {1, 5, 9})
    {
        const juce::SpinLock::ScopedLockType sl(e.lock); // as the audio thread records a played key
        rig.proc->project->current.tracks[9].steps[step].on = 1;
    }
    mouse::click(rec, 10, 10);
    EXPECT_FALSE(e.record.load());
    EXPECT_FALSE(rig.proc->edits().takeOpen());
    rig.editor->keyPressed(ctrl('z'));
    EXPECT_EQ(rig.root().currentHelp(), "Undo: recording");
    EXPECT_TRUE(same(rig.project(), start));
}

// An instrument that reads a delay line, brought by an edit of the playing pattern or of a stored
// scene, finds its lines there at once; a lane value's edit on another track gives that track none.
TEST(EditTools, AnEditThatBringsADelayLineInstrumentGivesItsTrackTheLines)
{
    constexpr int kTube = 44;
    // Checks the premise first: if number 44 came to mean an instrument without a delay line, the
    // test stops here and does not fail confusingly below.
    ASSERT_TRUE(dk::readsDelayLine(dk::instrument(kTube)));
    EditorRig rig;
    const auto hasLines = [&](int t) { return rig.proc->engine.voices[t].line[0] != nullptr; };
    // No track may have lines at the start, or the later checks would pass without the edits
    // having done anything.
    ASSERT_FALSE(hasLines(5) || hasLines(2) || hasLines(7));

    auto& ctx = rig.root().ctx;
    ctx.write([](tess::Pattern& p) { p.tracks[7].steps[0].vel = 20; }, "VELOCITY");
    // No tick follows before the check, so the lines must be in place by the time write returns.
    ctx.write([](tess::Pattern& p) { p.tracks[5].sound = kTube; }, "SOUND");
    EXPECT_TRUE(hasLines(5));
    // Only the stored scene gets the instrument; the playing pattern's track 2 keeps its sound.
    // The lines must still be given, so the stored scenes have to be looked through as well.
    ctx.writeProject(
        [](tess::Project& p)
        {
            p.scenes[3].tracks[2].sound = kTube;
            p.stored[3] = 1;
        });
    EXPECT_TRUE(hasLines(2)) << "a stored scene may come in at any bar line";
    EXPECT_FALSE(hasLines(7));
}
