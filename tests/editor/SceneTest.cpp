// The eight scene buttons: storing, switching on the bar while the internal transport runs, the menu.

#include "EditorRig.h"
#include "plugin/ParamIds.h"

#include <set>

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;
using tessui::Tog;

namespace
{
// Slots count from 0, as the indexes of stored and scenes do, while widget names count from 1:
// slot 4 is "scene 5".
Tog& sceneButton(EditorRig& rig, int slot)
{
    return rig.widget<Tog>("scene " + juce::String(slot + 1));
}

// Finds the button anew at each call, so it also works after a test has closed and reopened the
// editor.
void leftClick(EditorRig& rig, int slot, juce::ModifierKeys mods = {})
{
    mouse::click(sceneButton(rig, slot), 10, 10, mods);
}

// The press alone carries the right-button flag; the release has no modifiers. The menu is left
// open, so a caller has to answer or dismiss it before going on.
void rightClick(EditorRig& rig, int slot)
{
    auto& b = sceneButton(rig, slot);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    b.mouseDown(mouse::event(b, {10, 10}, right));
    b.mouseUp(mouse::event(b, {10, 10}));
}

/** Switches one step of track 1 of the live pattern, so two scenes differ. */
void mark(EditorRig& rig, int step)
{
    // The XOR flips the step: marking the same step twice on one pattern brings the first state
    // back and leaves nothing to tell two scenes apart.
    rig.ctx().write([step](tess::Pattern& p) { p.tracks[0].steps[step].on ^= 1; });
}

// Compares raw bytes, so padding counts as well as fields. It suits copies of whole patterns, and
// would stop being a comparison of content if Pattern came to hold pointers.
bool samePattern(const tess::Pattern& a, const tess::Pattern& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}
} // namespace

TEST(Scenes, ClickingAnEmptySlotStoresThePatternAndMakesItCurrent)
{
    EditorRig rig;
    auto& first = sceneButton(rig, 0);
    EXPECT_EQ(first.text, "1");
    EXPECT_FALSE(first.on);
    leftClick(rig, 0);

    const auto pr = rig.project();
    EXPECT_EQ(pr.stored[0], 1);
    EXPECT_TRUE(samePattern(pr.scenes[0], pr.current));
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 0);
    EXPECT_EQ(rig.ctx().status, "Stored scene 1");
    // The project, the engine and the status are checked straight after the click; the button's
    // text and lit state are read once a tick has passed.
    rig.tick();
    EXPECT_EQ(first.text, "SCENE 1");
    EXPECT_TRUE(first.on);
    const auto shot = rig.snapshot();
    const auto one = tessui::layout::scene(0), two = tessui::layout::scene(1);
    EXPECT_COLOUR(shot, one.getX() + 4, one.getY() + 4, tessui::Col::orange);
    EXPECT_COLOUR(shot, two.getX() + 4, two.getY() + 4, tessui::Col::panelHi) << "slot 2 stays off";
}

TEST(Scenes, AStoredSlotSwitchesOnTheNextBarWhilePlayingAndBlinksUntilThen)
{
    EditorRig rig;
    rig.proc->setValue(tess::ids::sync, 0.0f); // the internal transport at 124 BPM
    leftClick(rig, 0);
    const auto sceneOne = rig.project().current;
    // Without this change both slots would hold the same pattern, and the comparisons with
    // sceneOne below could not tell which scene is live.
    mark(rig, 1);
    leftClick(rig, 1);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 1);

    rig.proc->engine.playing = true;
    rig.run(10); // 5120 samples in: well inside the first bar of 92903 samples
    rig.tick();  // the editor sees the audio running
    leftClick(rig, 0);
    EXPECT_EQ(rig.ctx().status, "Scene 1");
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), 0);

    // Blinking: 200 ms on, 200 ms off, while slot 2 stays current (and the audio keeps running).
    std::set<bool> seen;
    // Thirty rounds of 20 ms last about 600 ms, longer than one 400 ms blink, so both states turn
    // up. The block run in each round keeps the audio alive for the editor: after half a second
    // without one, the pending scene would switch at once and the blinking would end.
    for (int i = 0; i < 30; ++i)
    {
        rig.run(1);
        rig.tick();
        seen.insert(sceneButton(rig, 0).on);
        EXPECT_TRUE(sceneButton(rig, 1).on);
        editor_rig::pump(20);
    }
    EXPECT_EQ(seen.size(), 2u) << "the pending slot blinks";

    // Blocks are 512 samples: 10 + 30 + 140 = 180 blocks end at 92160, short of the bar line at
    // 92903. The two blocks after the checks reach 93184 and cross it. Changing any of these
    // counts, or the tempo, means working out the others again.
    rig.run(140); // up to sample 92160, just before the bar line
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), 0);
    EXPECT_FALSE(samePattern(rig.project().current, sceneOne));
    rig.run(2);
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), -1);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 0);
    EXPECT_TRUE(samePattern(rig.project().current, sceneOne));
    // Looks 200 ms apart fall in different halves of a 200 ms on, 200 ms off blink, so a button
    // still blinking would be caught unlit.
    for (int i = 0; i < 3; ++i)
    {
        rig.tick();
        EXPECT_TRUE(sceneButton(rig, 0).on) << "steady once current";
        EXPECT_FALSE(sceneButton(rig, 1).on);
        editor_rig::pump(200);
    }
}

TEST(Scenes, WithNoAudioRunningAStoredSceneSwitchesAtOnce)
{
    EditorRig rig; // no block has run: the standalone app without an audio device
    leftClick(rig, 0);
    const auto sceneOne = rig.project().current;
    mark(rig, 3);
    leftClick(rig, 1);
    leftClick(rig, 0);
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), -1);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 0);
    EXPECT_TRUE(samePattern(rig.project().current, sceneOne));
    // Checked before any tick: the click itself has to bring the editor's own copy of the pattern
    // up to date.
    EXPECT_TRUE(samePattern(rig.ctx().pat, sceneOne)) << "shown at once";
    rig.tick();
    EXPECT_TRUE(sceneButton(rig, 0).on);

    // A scene asked for while the audio ran, which then stopped, switches within half a second.
    rig.run(1);
    // This tick lets the editor notice the block just run; the click then leaves the scene pending
    // instead of switching it at once.
    rig.tick();
    leftClick(rig, 1);
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), 1);
    // The sleep blocks the message thread and no block runs meanwhile, so the switch checked below
    // comes from the editor's tick, not from the engine reaching a bar line.
    juce::Thread::sleep(520);
    rig.tick();
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), -1);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 1);
}

TEST(Scenes, TheMenuOffersEmptyingOnlyAStoredSlot)
{
    EditorRig rig;
    // Reads the menu as built for the slot, without opening it. The order counts in the
    // comparison: the tests below answer 1 to store and 2 to empty.
    const auto items = [&](int slot)
    {
        std::vector<std::pair<juce::String, bool>> out;
        const auto menu = rig.root().sceneMenu(slot);
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            EXPECT_FALSE(it.getItem().isTicked);
            out.emplace_back(it.getItem().text, it.getItem().isEnabled);
        }
        return out;
    };
    using Items = std::vector<std::pair<juce::String, bool>>;
    EXPECT_EQ(items(3), (Items{{"Store the pattern here", true}, {"Empty this scene", false}}));
    leftClick(rig, 3);
    EXPECT_EQ(items(3), (Items{{"Store the pattern here", true}, {"Empty this scene", true}}));
}

TEST(Scenes, RightClickAndCtrlClickOpenTheMenuWhoseStoreActsAsAPlainClick)
{
    EditorRig rig;
    rightClick(rig, 2);
    ASSERT_NE(editor_rig::openMenu(), nullptr);
    EXPECT_EQ(rig.project().stored[2], 0) << "the click itself stores nothing";
    ASSERT_TRUE(editor_rig::answerMenu(1));
    EXPECT_EQ(rig.project().stored[2], 1);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 2);
    EXPECT_EQ(rig.ctx().status, "Stored scene 3");

    // Storing over a stored slot through the Ctrl-click menu.
    mark(rig, 2);
    // Cleared because the first store left the very same text; otherwise the check below would
    // pass even if the second store posted nothing.
    rig.ctx().status = {};
    leftClick(rig, 2, juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    ASSERT_NE(editor_rig::openMenu(), nullptr);
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), -1) << "not a plain click";
    ASSERT_TRUE(editor_rig::answerMenu(1));
    const auto pr = rig.project();
    EXPECT_TRUE(samePattern(pr.scenes[2], pr.current));
    EXPECT_EQ(rig.ctx().status, "Stored scene 3");

    // Dismissed: nothing.
    rightClick(rig, 5);
    // Slot 5 was empty, so a store by the right click or by the dismissal would show in its flag
    // and in the current scene.
    ASSERT_TRUE(editor_rig::answerMenu(0));
    EXPECT_EQ(rig.project().stored[5], 0);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 2);
}

TEST(Scenes, EmptyingTheCurrentSceneLeavesNoneCurrentAndTheNextClickStoresAgain)
{
    EditorRig rig;
    leftClick(rig, 4);
    rig.tick();
    ASSERT_TRUE(sceneButton(rig, 4).on);
    // Kept to show that emptying clears the stored flag and leaves the slot's pattern bytes alone.
    const auto kept = rig.project().scenes[4];
    rig.ctx().status = {};

    rightClick(rig, 4);
    ASSERT_TRUE(editor_rig::answerMenu(2));
    EXPECT_EQ(rig.project().stored[4], 0);
    EXPECT_EQ(rig.proc->engine.currentScene.load(), -1);
    EXPECT_TRUE(samePattern(rig.project().scenes[4], kept)) << "only the flag goes";
    EXPECT_EQ(rig.ctx().status, "") << "emptying posts nothing";
    rig.tick();
    EXPECT_EQ(sceneButton(rig, 4).text, "5");
    EXPECT_FALSE(sceneButton(rig, 4).on);

    mark(rig, 3);
    leftClick(rig, 4);
    EXPECT_EQ(rig.project().stored[4], 1);
    EXPECT_EQ(rig.ctx().status, "Stored scene 5");
    EXPECT_TRUE(samePattern(rig.project().scenes[4], rig.project().current));

    // Emptying a slot that is not current leaves the current one.
    leftClick(rig, 6);
    rightClick(rig, 4);
    ASSERT_TRUE(editor_rig::answerMenu(2));
    EXPECT_EQ(rig.proc->engine.currentScene.load(), 6);
}

TEST(Scenes, AMenuAnsweredAfterTheEditorClosedDoesNothing)
{
    EditorRig rig;
    // Both actions are tried, 1 to store and 2 to empty, since each would change the project if it
    // still ran.
    for (const int answer : {1, 2})
    {
        leftClick(rig, 1);
        mark(rig, 5); // so storing again would change the slot
        rightClick(rig, 1);
        ASSERT_NE(editor_rig::openMenu(), nullptr);
        // The editor goes while its menu is open, so the answer arrives when the root and buttons
        // that opened it no longer exist; the processor lives on and can be compared.
        rig.editor.reset();
        // Taken after the close, so that only the answer can account for a difference.
        const auto before = rig.project();
        // The result is not checked: whether or not a menu is still there to take the answer, the
        // project and the current scene must stay the same.
        editor_rig::answerMenu(answer);
        const auto after = rig.project();
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0) << answer;
        EXPECT_EQ(rig.proc->engine.currentScene.load(), 1) << answer;
        // Clears a menu that may be left over, so the next round's openMenu cannot find the old
        // one.
        juce::PopupMenu::dismissAllActiveMenus();
        editor_rig::pump(50);
        rig.open();
    }
}
