// The header row against a real processor: play and record, tempo, transpose, the parameter values.

#include "EditorRig.h"
#include "plugin/ParamIds.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;
using tessui::Pick;
using tessui::Tog;
using tessui::Val;
namespace ids = tess::ids;

namespace
{
// Drives the editor's header widgets with simulated mouse and key input and checks both ends: the
// processor's parameters and engine flags, and what the widgets then show. Tests build their own
// EditorRig and look widgets up by label. A change made outside the editor, by setValue,
// automation or a write to an engine field, needs a tick() before a widget's text or state is
// read. Whatever depends on audio going by, such as the running flag or the host's tempo, needs
// run() first and then tick(). Changes made through a widget are read back at once.
const juce::String kSyncMessage = "SYNC is on: press play in your DAW (or switch SYNC off to run on its own)";

/** A host transport that reports a PPQ position and tempo every block. */
struct HostHead : juce::AudioPlayHead
{
    // 98 differs from the tempo parameter's default of 124, so the number on show tells which
    // source it came from. No test moves ppq, so the position stays at 0 from block to block.
    double bpm = 98.0, ppq = 0.0;
    bool playing = true;
    juce::Optional<PositionInfo> getPosition() const override
    {
        // Only the tempo, the PPQ position and the playing flag are filled in; the other optional
        // fields of PositionInfo stay empty.
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(playing);
        return info;
    }
};

/** Presses PLAY with a clear help line; returns the status message it posted (empty for none). */
juce::String pressPlay(EditorRig& rig)
{
    // Two presses often follow each other on one rig. Without this, a message left by the first
    // could be taken for the second's.
    rig.ctx().status = {};
    mouse::click(rig.widget<Tog>("PLAY"), 10, 10);
    return rig.ctx().status;
}
} // namespace

TEST(Header, PlayExplainsSyncOnlyInAHostThatIsStoppedAndAlwaysFlipsThePlaySwitch)
{
    {
        EditorRig host;
        // The message depends on SYNC, so the test stops here if a fresh rig does not start with
        // it on.
        ASSERT_GT(host.proc->value(ids::sync), 0.5f);
        EXPECT_EQ(pressPlay(host), kSyncMessage);
        EXPECT_TRUE(host.proc->engine.playing.load()) << "armed for the host's transport";
        EXPECT_EQ(pressPlay(host), "") << "disarming needs no message";
        EXPECT_FALSE(host.proc->engine.playing.load());

        // The host running: the pattern plays already, so there is nothing to explain.
        host.proc->engine.shownPlaying = true;
        // The second press left the switch off, so this one arms it again, this time with the host
        // shown as running.
        EXPECT_EQ(pressPlay(host), "");
        EXPECT_TRUE(host.proc->engine.playing.load());
    }
    {
        EditorRig standalone(juce::AudioProcessor::wrapperType_Standalone);
        ASSERT_EQ(standalone.proc->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        standalone.proc->setValue(ids::sync, 1.0f); // a session saved with SYNC on
        // A block has to go by and the editor has to notice it; the next test shows that a press
        // in the app before any block is answered with the no-audio message.
        standalone.run(1);
        standalone.tick();
        EXPECT_EQ(pressPlay(standalone), "");
        EXPECT_TRUE(standalone.proc->engine.playing.load());
    }
    {
        EditorRig unsynced;
        unsynced.proc->setValue(ids::sync, 0.0f);
        EXPECT_EQ(pressPlay(unsynced), "");
        EXPECT_TRUE(unsynced.proc->engine.playing.load());
        EXPECT_EQ(pressPlay(unsynced), "");
        EXPECT_FALSE(unsynced.proc->engine.playing.load());
    }
}

TEST(Header, InTheStandaloneAppWithoutAnAudioDevicePlaySaysHowToChooseOne)
{
    EditorRig rig(juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ(rig.proc->value(ids::sync), 0.0f) << "SYNC starts off in the app";
    rig.tick();
    EXPECT_EQ(pressPlay(rig), tessui::kNoAudio);
    // The check above compares against the constant itself and would accept any wording, so the
    // menu path is pinned here.
    EXPECT_TRUE(juce::String(tessui::kNoAudio).contains("Options > Audio/MIDI Settings"));
    EXPECT_FALSE(rig.proc->engine.playing.load()) << "nothing armed that would start unseen";
    // Cleared so that the message checked next can only come from the space bar, not from the
    // click before it.
    rig.ctx().status = {};
    EXPECT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(rig.ctx().status, tessui::kNoAudio) << "the space bar says the same";

    // Once blocks come, PLAY plays.
    rig.run(1);
    rig.tick();
    EXPECT_EQ(pressPlay(rig), "");
    EXPECT_TRUE(rig.proc->engine.playing.load());
}

TEST(Header, PlayShowsTheRunningFlagOfTheInternalTransport)
{
    EditorRig rig;
    rig.proc->setValue(ids::sync, 0.0f);
    auto& play = rig.widget<Tog>("PLAY");
    rig.tick();
    EXPECT_FALSE(play.on);
    mouse::click(play, 10, 10);
    rig.tick();
    EXPECT_FALSE(play.on) << "the switch is armed, but no block has run yet";
    rig.run(2);
    rig.tick();
    EXPECT_TRUE(play.on);
    // The pixel is checked as well as the flag, so a button with the right state but the wrong
    // picture still fails.
    EXPECT_COLOUR(rig.snapshot(), 230, 40, tessui::Col::orange);
}

TEST(Header, RecordOnSwitchesMidiKeysToPlayTracksAndRecordOffLeavesThem)
{
    EditorRig rig;
    auto& rec = rig.widget<Tog>("REC");
    auto& keys = rig.widget<Pick>("MIDI KEYS");
    // Taken before the first press, so each round can check that record off brings this colour
    // back.
    const auto background = rig.snapshot().getPixelAt(282, 40);
    EXPECT_COLOUR(rig.snapshot(), 282, 40, tessui::Col::panelHi);

    // 0 is Off and 2 is already the mode that record switches to, so the last round checks that it
    // stays put. Each round ends with record off, which is why its first click always turns record
    // on.
    for (const float start : {0.0f, 1.0f, 2.0f})
    {
        rig.proc->setValue(ids::midi, start);
        mouse::click(rec, 10, 10);
        EXPECT_TRUE(rig.proc->engine.record.load());
        EXPECT_EQ(rig.proc->value(ids::midi), 2.0f) << "from " << start;
        EXPECT_EQ(rig.ctx().status, "Record on: play your keys or pads while it runs");
        rig.tick();
        EXPECT_EQ(keys.shown, "Keys play tracks");
        EXPECT_COLOUR(rig.snapshot(), 282, 40, tessui::Col::red) << "recording shows red, not orange";

        // 1 differs from the 2 that record set and, in the rounds from 0 and 2, from the starting
        // mode too, so putting back either would fail.
        rig.proc->setValue(ids::midi, 1.0f); // the user picks another mode while recording
        mouse::click(rec, 10, 10);
        EXPECT_FALSE(rig.proc->engine.record.load());
        EXPECT_EQ(rig.proc->value(ids::midi), 1.0f) << "record off leaves the mode";
        EXPECT_EQ(rig.ctx().status, "Record off");
        rig.tick();
        EXPECT_TRUE(editor_rig::near(rig.snapshot().getPixelAt(282, 40), background));
    }
}

TEST(Header, TempoShowsTheHostTempoWhileSyncedAndRunningAndTheParameterOtherwise)
{
    EditorRig rig;
    auto& tempo = rig.widget<Val>("TEMPO");
    EXPECT_EQ(tempo.shown, "124.0");

    rig.proc->setValue(ids::tempo, 97.3f);
    rig.tick();
    EXPECT_EQ(tempo.shown, "97.3");
    mouse::click(tempo, 10, 10, juce::ModifierKeys::ctrlModifier); // back to the default
    EXPECT_EQ(rig.proc->value(ids::tempo), 124.0f);
    EXPECT_EQ(tempo.shown, "124.0");

    // Declared after the rig and so destroyed before it, while the processor keeps only a plain
    // pointer. That is why the play head is set back to null at the end.
    HostHead head;
    rig.proc->setPlayHead(&head);
    rig.run(1);
    rig.tick();
    EXPECT_EQ(tempo.shown, "98.0") << "the host's tempo while it runs the pattern";

    head.playing = false;
    rig.run(1);
    rig.tick();
    EXPECT_EQ(tempo.shown, "124.0") << "the host stopped: the parameter";

    // The host runs again so that SYNC being off is the only reason left to show the parameter.
    head.playing = true;
    rig.proc->setValue(ids::sync, 0.0f);
    rig.run(1);
    rig.tick();
    EXPECT_EQ(tempo.shown, "124.0") << "sync off: the parameter";
    rig.proc->setPlayHead(nullptr);
}

TEST(Header, TransposeFoldsTheLiveOffsetIntoTheParameter)
{
    EditorRig rig;
    auto& transpose = rig.widget<Val>("TRANSPOSE");
    EXPECT_EQ(transpose.shown, "0");
    rig.proc->engine.liveTranspose = 5;
    rig.tick();
    EXPECT_EQ(transpose.shown, "+5");

    // One notch up from the 5 on show writes 6 to the parameter and clears the live offset. Were
    // the offset kept, it would count twice and show +11.
    mouse::wheel(transpose, 1.0f);
    EXPECT_EQ(rig.proc->value(ids::transpose), 6.0f);
    EXPECT_EQ(rig.proc->engine.liveTranspose.load(), 0);
    EXPECT_EQ(transpose.shown, "+6");

    // The text is the sum of both parts: 6 from the parameter and -9 live give -3.
    rig.proc->engine.liveTranspose = -9;
    rig.tick();
    EXPECT_EQ(transpose.shown, "-3");
    // The reset has to clear the live part too; a parameter at 0 with -9 left over would still
    // show -9.
    mouse::click(transpose, 10, 10, juce::ModifierKeys::altModifier);
    EXPECT_EQ(rig.proc->value(ids::transpose), 0.0f);
    EXPECT_EQ(rig.proc->engine.liveTranspose.load(), 0);
    EXPECT_EQ(transpose.shown, "0");
}

TEST(Header, FreshSessionValuesAndHostAutomationShowOnTheNextTick)
{
    EditorRig rig;
    auto& swing = rig.widget<Val>("SWING");
    auto& vol = rig.widget<Val>("VOL");
    auto& feel = rig.widget<Pick>("FEEL");
    auto& root = rig.widget<Pick>("ROOT");
    auto& scale = rig.widget<Pick>("SCALE");
    auto& keys = rig.widget<Pick>("MIDI KEYS");
    auto& sync = rig.widget<Tog>("SYNC");
    auto& sounds = rig.widget<Tog>("SOUNDS");
    EXPECT_EQ(swing.shown, "0%");
    EXPECT_EQ(vol.shown, "70");
    EXPECT_EQ(feel.shown, "Classic");
    EXPECT_EQ(root.shown, "C");
    EXPECT_EQ(scale.shown, "Minor");
    EXPECT_EQ(keys.shown, "Keys transpose");
    EXPECT_TRUE(sync.on);
    EXPECT_TRUE(sounds.on);

    // Moves as a host's automation makes them: normalised values straight into the parameters.
    const auto automate = [&](const char* id, float plain)
    {
        auto* p = rig.proc->params.getParameter(id);
        // setValueNotifyingHost takes 0 to 1, so the plain value first goes through the
        // parameter's own range.
        p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    automate(ids::swing, 55.0f);
    automate(ids::volume, 33.0f);
    automate(ids::style, 2.0f);
    // Roots count semitones up from C at 0, so 9 is A.
    automate(ids::root, 9.0f);
    automate(ids::scale, 3.0f);
    automate(ids::midi, 0.0f);
    automate(ids::sync, 0.0f);
    automate(ids::sounds, 0.0f);
    automate(ids::tempo, 150.5f);
    automate(ids::transpose, -12.0f);
    rig.tick();
    EXPECT_EQ(swing.shown, "55%");
    EXPECT_EQ(vol.shown, "33");
    EXPECT_EQ(feel.shown, "Lazy");
    EXPECT_EQ(root.shown, "A");
    EXPECT_EQ(scale.shown, "Dorian");
    EXPECT_EQ(keys.shown, "Off");
    EXPECT_FALSE(sync.on);
    EXPECT_FALSE(sounds.on);
    EXPECT_EQ(rig.widget<Val>("TEMPO").shown, "150.5");
    EXPECT_EQ(rig.widget<Val>("TRANSPOSE").shown, "-12");
}

TEST(Header, SyncAndSoundsFlipTheirParametersAndThePickersWriteTheChosenIndex)
{
    EditorRig rig;
    // Both switches start on, so the first click must give 0 and the second 1.
    for (const auto& [name, id] : {std::pair{"SYNC", ids::sync}, std::pair{"SOUNDS", ids::sounds}})
    {
        auto& tog = rig.widget<Tog>(name);
        mouse::click(tog, 10, 10);
        EXPECT_EQ(rig.proc->value(id), 0.0f) << id;
        mouse::click(tog, 10, 10);
        EXPECT_EQ(rig.proc->value(id), 1.0f) << id;
    }

    struct Case
    {
        const char* name;
        const char* id;
        // Counts from 1, since JUCE menus keep 0 for "nothing chosen", while the parameter counts
        // from 0: C# is item 2 and root value 1.
        int item;
        const char* shown;
    };
    for (const auto c : {Case{"FEEL", ids::style, 4, "Push"}, Case{"ROOT", ids::root, 2, "C#"},
                         Case{"SCALE", ids::scale, 14, "Custom"}, Case{"MIDI KEYS", ids::midi, 1, "Off"}})
    {
        auto& pick = rig.widget<Pick>(c.name);
        mouse::down(pick, 10, 10);
        ASSERT_TRUE(editor_rig::answerMenu(c.item)) << c.id;
        EXPECT_EQ(juce::roundToInt(rig.proc->value(c.id)), c.item - 1) << c.id;
        EXPECT_EQ(pick.shown, c.shown) << c.id;
    }
}

TEST(Header, EveryDragOnAHostParameterIsOneGesture)
{
    // A host brackets a drag's changes by its begin and end, so a pair for every mouse move would
    // split one drag into many. The two empty overrides are there because the listener declares
    // them pure virtual.
    struct Counter : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    };
    EditorRig rig;
    // The per-track ids below are all for track index 4, so that track must be the selected one
    // for LEVEL, PAN and the rest to act on it.
    rig.proc->engine.selectedTrack = 4;
    struct Case
    {
        const char* name;
        juce::String id;
    };
    for (const auto& c :
         {Case{"TEMPO", ids::tempo}, Case{"SWING", ids::swing}, Case{"TRANSPOSE", ids::transpose},
          Case{"VOL", ids::volume}, Case{"LEVEL", ids::level(4)}, Case{"PAN", ids::pan(4)},
          Case{"MACRO 1", ids::macro(4, 0)}, Case{"MACRO 2", ids::macro(4, 1)},
          Case{"MACRO 3", ids::macro(4, 2)}, Case{"TUNE", ids::tune(4)}, Case{"DECAY", ids::decay(4)}})
    {
        auto& val = rig.widget<Val>(c.name);
        const bool centred = c.id == ids::transpose || c.id == ids::tune(4) || c.id == ids::pan(4);
        // A value starting at an end of its range could be clamped there and hide the drag, so the
        // starts are 100 for tempo, 0 for the centred ones and 50 for the others.
        rig.proc->setValue(c.id, c.id == ids::tempo ? 100.0f : centred ? 0.0f : 50.0f);
        const float before = rig.proc->value(c.id);
        Counter counter;
        // Added after setValue so that only the drag is counted, and removed before the counter
        // goes out of scope.
        rig.proc->addListener(&counter);
        mouse::down(val, 10, 30);
        // The drag turns back halfway but ends at y 20, ten above its start at 30, so the value
        // must still end up changed.
        mouse::dragThrough(val, {10, 30}, {{10, 28}, {10, 24}, {10, 10}, {10, 20}});
        mouse::up(val, 10, 20);
        rig.proc->removeListener(&counter);
        EXPECT_EQ(counter.begins, 1) << c.id;
        EXPECT_EQ(counter.ends, 1) << c.id;
        EXPECT_NE(rig.proc->value(c.id), before) << c.id;
    }
}

TEST(Header, AnIdleEditorWithEveryControlPaintsNothing)
{
    // Read before the rig exists, so that settle() can tell when the new window has painted.
    const int paintsBefore = tessui::paintCount();
    EditorRig rig;
    mouse::click(rig.widget<Tog>("scene 1"), 5, 5); // a current scene shows steadily
    rig.proc->engine.liveTranspose = 2;
    // The click on the scene may have posted a message; if it ran out during the watch below, that
    // would cause a repaint.
    rig.ctx().statusTime -= 4000; // the status message has had its time
    rig.tick();
    editor_rig::settle(paintsBefore); // the window's first paint can come late on a loaded machine
    // Ticks alone would prove little: JUCE paints later, from the message loop, so the loop is
    // pumped after each one.
    editor_rig::expectNoRepaint(
        [&]
        {
            for (int i = 0; i < 10; ++i)
            {
                rig.tick();
                editor_rig::pump(35);
            }
        });
    const int before = tessui::paintCount();

    rig.proc->setValue(ids::swing, 20.0f); // and a change does paint
    rig.tick();
    editor_rig::pump(100);
    // Guards the check above, which would also pass with a paint counter that never moved.
    EXPECT_GT(tessui::paintCount(), before);
}
