// Songs and variation in the editor, driven with synthesised events on a real processor: the CONDITION
// lane (drawn through the list, its menu, a typed condition, the keys) and the conditions on the grid's
// cells, the FILL button and key, and the chain strip (add, bars, move, remove, the switch, the entry
// playing), each edit one undo step.

#include "ViewsFixture.h"

#include "plugin/ParamIds.h"

namespace mouse = editor_rig::mouse;
using editor_rig::answerMenu;
using tessui::Col;
using tessui::Tog;
using views::Fixture;

namespace
{
constexpr int kCondition = tessui::LaneView::kConditionLane;

float columnX(int i)
{
    return ((float)i + 0.5f) * 936.0f / 16.0f;
}

struct Gestures : juce::AudioProcessorListener
{
    int begins = 0, ends = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};

/** The condition of step s of the selected track 1. */
int conditionOf(Fixture& rig, int s)
{
    return rig.pattern().tracks[0].steps[s].cond;
}

/** The chain strip's local x of entry k's centre, of the add button and of the CHAIN switch. */
constexpr float entryX(int k)
{
    return 64.0f + 36.0f * (float)k + 17.0f;
}
constexpr float kAddX = 306.0f, kSwitchX = 25.0f, kMidY = 11.0f;
} // namespace

// The seventh tab shows the CONDITION lane. A drag draws through the list by height (NOT PRE at the
// top, "always" at the bottom); a press that does not move writes nothing, and its release opens the
// list as a menu; the menu's last item takes a typed condition. A right-click resets a step to always.
TEST(ConditionLane, DrawnThroughTheListPickedFromItsMenuOrTyped)
{
    Fixture rig;
    auto& tab = rig.widget<Tog>("CONDITION");
    mouse::click(tab, 5, 5);
    EXPECT_EQ(rig.ctx().lane, kCondition);
    auto& lane = rig.root().laneView;
    const auto undoSteps = [&] { return rig.proc->edits().undoSteps(); };
    const int before = undoSteps();

    {
        const editor_rig::Held press;
        mouse::down(lane, columnX(2), 50);
        EXPECT_EQ(conditionOf(rig, 2), 0) << "a press alone writes nothing";
        mouse::dragThrough(lane, {columnX(2), 50}, {{columnX(2), 4}, {columnX(3), 106}, {columnX(4), 55}});
        mouse::up(lane, columnX(4), 55);
    }
    EXPECT_EQ(conditionOf(rig, 2), tess::cond::notPre);
    EXPECT_EQ(conditionOf(rig, 3), tess::cond::always);
    EXPECT_EQ(conditionOf(rig, 4), tess::cond::ratio(6, 6)); // the middle of 0..41, half to even: 20
    EXPECT_EQ(rig.ctx().status, "Step 5  CONDITION 6:6");
    rig.tick();
    EXPECT_EQ(undoSteps(), before + 1) << "one stroke, one step";

    // A click: the menu (once no second click comes), from which FILL is the ninth item (always, seven
    // groups of "A:B", then FILL).
    rig.editor->grabKeyboardFocus(); // as a window a user clicks in has it; a menu shown later stays up
    mouse::click(lane, columnX(6), 50);
    EXPECT_EQ(editor_rig::openMenu(), nullptr) << "not yet: it may be a double-click";
    editor_rig::pump(juce::MouseEvent::getDoubleClickTimeout() + 100);
    ASSERT_TRUE(answerMenu(9));
    EXPECT_EQ(conditionOf(rig, 6), tess::cond::fill);
    EXPECT_EQ(rig.ctx().status, "Step 7  CONDITION FILL");

    // Typed: a double-click opens a field over the step.
    for (const auto& [typed, expected] : {std::pair<const char*, int>{" not first ", tess::cond::notFirst},
                                          {"3:4", tess::cond::ratio(3, 4)},
                                          {"!pre", tess::cond::notPre},
                                          {"fil", tess::cond::notPre}})
    {
        mouse::click(lane, columnX(7), 50);
        lane.mouseDoubleClick(mouse::event(lane, {columnX(7), 50}, mouse::left(), {}, 2));
        auto* field = dynamic_cast<tessui::TypeIn*>(lane.getChildComponent(0));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->typing());
        field->setText(typed, false);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        editor_rig::pump(20);
        EXPECT_FALSE(field->isVisible());
        EXPECT_EQ(conditionOf(rig, 7), expected) << typed;
    }
    EXPECT_TRUE(rig.ctx().status.startsWith("Not a condition: fil")) << rig.ctx().status;

    mouse::click(lane, columnX(7), 50, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(conditionOf(rig, 7), tess::cond::always);

    // Undo takes the edits back one at a time: the reset, the three typed ones (the refused text wrote
    // nothing), the menu's, the stroke.
    for (int k = 0; k < 4; ++k)
        rig.root().undo();
    EXPECT_EQ(conditionOf(rig, 7), tess::cond::always);
    EXPECT_EQ(conditionOf(rig, 6), tess::cond::fill);
    rig.root().undo();
    EXPECT_EQ(conditionOf(rig, 6), tess::cond::always);
    rig.root().undo();
    EXPECT_EQ(conditionOf(rig, 2), tess::cond::always);
}

// The keys that change a lane's value move through the list on the CONDITION lane, named as they go.
TEST(ConditionLane, TheKeysStepThroughTheList)
{
    Fixture rig;
    rig.ctx().lane = kCondition;
    const auto alt = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    ASSERT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::upKey, alt, 0))); // shows the cursor
    ASSERT_TRUE(rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::upKey, alt, 0)));
    EXPECT_EQ(conditionOf(rig, 0), tess::cond::ratio(1, 2));
    EXPECT_EQ(rig.ctx().status, "Track 1 step 1  CONDITION 1:2");
    for (int k = 0; k < 60; ++k)
        rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::upKey, alt, 0));
    EXPECT_EQ(conditionOf(rig, 0), tess::cond::notPre) << "the list ends at NOT PRE";
}

// A lit step shows its condition's short text at the top of its cell (beside the pitch where there is
// room), and in the 64-step overview a notch in its corner; a step playing always shows none.
TEST(ConditionLane, CellsShowTheirConditions)
{
    Fixture rig;
    rig.edit(
        [](tess::Pattern& p)
        {
            for (int s = 0; s < 4; ++s)
                p.tracks[2].steps[s].on = 1;
            p.tracks[2].steps[1].cond = tess::cond::notFill;
            p.tracks[2].steps[3].cond = tess::cond::notFill;
            p.tracks[2].steps[3].pitch = 5;
            p.tracks[2].steps[2].pitch = 5;
            p.tracks[15].len = 64; // so that the overview shows 64 columns
        });
    const auto grid = rig.root().grid.getBounds();
    const auto differs = [&](const juce::Image& image, juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += !editor_rig::near(image.getPixelAt(a.getX() + x, a.getY() + y),
                                       image.getPixelAt(b.getX() + x, b.getY() + y), 8);
        return n;
    };
    const auto upper = [&](int step, int columns)
    {
        const float w = 936.0f / (float)columns;
        return juce::Rectangle<int>(grid.getX() + (int)((float)step * w) + 3, grid.getY() + 2 * 28 + 3,
                                    (int)w - 6, 10);
    };
    auto image = rig.snapshot();
    EXPECT_GT(differs(image, upper(1, 16), upper(0, 16)), 20) << "NOT FILL written on step 2";
    EXPECT_GT(differs(image, upper(3, 16), upper(2, 16)), 20) << "beside its pitch on step 4";

    rig.root().setZoom(64);
    image = rig.snapshot();
    const auto corner = [&](int step)
    { return juce::Rectangle<int>(upper(step, 64).getX() - 1, upper(step, 64).getY() - 1, 4, 3); };
    EXPECT_GT(differs(image, corner(1), corner(0)), 3) << "the overview's notch";
}

// FILL is held while its button is pressed, or while the F key is down, as one host gesture of the
// "fill" parameter; the button lights for the MIDI key too.
TEST(Fill, TheButtonAndTheKeyHoldIt)
{
    editor_rig::EditorRig rig;
    auto& fill = rig.widget<Tog>("FILL");
    Gestures g;
    rig.proc->addListener(&g);
    mouse::down(fill, 10, 10);
    EXPECT_EQ(rig.proc->value(tess::ids::fill), 1.0f);
    rig.tick();
    EXPECT_TRUE(fill.on);
    mouse::up(fill, 10, 10);
    EXPECT_EQ(rig.proc->value(tess::ids::fill), 0.0f);
    EXPECT_EQ(g.begins, 1);
    EXPECT_EQ(g.ends, 1);

    ASSERT_TRUE(rig.editor->keyPressed(juce::KeyPress('f', {}, 'f')));
    rig.editor->keyPressed(juce::KeyPress('f', {}, 'f')); // the key's repeat
    EXPECT_EQ(rig.proc->value(tess::ids::fill), 1.0f);
    rig.editor->keyStateChanged(false); // let go: the key is not down on the display
    EXPECT_EQ(rig.proc->value(tess::ids::fill), 0.0f);
    EXPECT_EQ(g.begins, 2);
    EXPECT_EQ(g.ends, 2);
    rig.proc->removeListener(&g);

    rig.tick();
    EXPECT_FALSE(fill.on);
    rig.proc->engine.fillKey = true; // G#0 on a MIDI keyboard
    rig.tick();
    EXPECT_TRUE(fill.on);
    EXPECT_TRUE(fill.getProperties()["help"].toString().contains("F key"));
}

// The chain strip: + adds the scene in view (nothing without a stored scene), an entry's menu sets its
// scene, a drag up gives it bars and a drag sideways moves it, the wheel turns its bars, the menu removes
// it, and the switch turns the chain on; every edit is one undo step, and the entry playing is lit.
TEST(ChainStrip, EditsTheSongWithTheMouse)
{
    editor_rig::EditorRig rig;
    auto& strip = *rig.root().chainStrip;
    const auto chain = [&] { return tess::chainToText(rig.ctx().chain()); };
    const auto steps = [&] { return rig.proc->edits().undoSteps(); };

    mouse::click(strip, kAddX, kMidY);
    EXPECT_EQ(chain(), "");
    EXPECT_EQ(rig.ctx().status, "Store a scene first: the chain plays stored scenes");

    rig.root().sceneClick(0, false); // stores scene 1
    rig.root().sceneClick(1, false); // and 2, the scene in view
    const int start = steps();
    mouse::click(strip, kAddX, kMidY);
    mouse::click(strip, kAddX, kMidY);
    EXPECT_EQ(chain(), "2x4 2x4");

    mouse::click(strip, entryX(0), kMidY); // the menu: Scene 1 is its first item
    ASSERT_TRUE(answerMenu(1));
    EXPECT_EQ(chain(), "1x4 2x4");

    {
        const editor_rig::Held press;
        mouse::down(strip, entryX(1), kMidY);
        mouse::dragThrough(strip, {entryX(1), kMidY}, {{entryX(1), 5.0f}, {entryX(1), -19.0f}});
        mouse::up(strip, entryX(1), -19.0f);
    }
    EXPECT_EQ(chain(), "1x4 2x9") << "5 bars for 30 pixels up";
    rig.tick();

    {
        const editor_rig::Held press;
        mouse::down(strip, entryX(1), kMidY);
        mouse::dragThrough(strip, {entryX(1), kMidY}, {{entryX(0) + 5.0f, kMidY}});
        mouse::up(strip, entryX(0), kMidY);
    }
    EXPECT_EQ(chain(), "2x9 1x4");
    rig.tick();

    mouse::wheel(strip, 1.0f, {}, {entryX(1), kMidY});
    EXPECT_EQ(chain(), "2x9 1x5");
    editor_rig::pump(450); // the wheel's turn ends

    mouse::click(strip, entryX(0), kMidY, juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE(answerMenu(5)); // Scene 1, Scene 2, Bars, Move later, Remove
    EXPECT_EQ(chain(), "1x5");

    mouse::click(strip, kSwitchX, kMidY);
    EXPECT_TRUE(rig.ctx().chain().on);
    rig.tick();
    EXPECT_EQ(steps(), start + 8) << "two adds, a scene, a drag, a move, a turn, a removal, the switch";

    // The entry playing is lit.
    rig.proc->setValue(tess::ids::sync, 0.0f);
    rig.proc->engine.playing = true;
    rig.run(4);
    rig.tick();
    const auto at = strip.getBounds().getPosition() + juce::Point<int>((int)entryX(0) - 14, 4);
    EXPECT_COLOUR(rig.snapshot(), at.x, at.y, Col::lit);

    // While the chain plays it picks the scenes; clicks on scene buttons say so.
    rig.root().sceneClick(1, false);
    EXPECT_TRUE(rig.ctx().status.startsWith("CHAIN is on")) << rig.ctx().status;
    EXPECT_EQ(rig.proc->engine.pendingScene.load(), -1);

    rig.proc->engine.playing = false;
    rig.run(1);
    for (int k = 0; k < 8; ++k)
        rig.root().undo();
    EXPECT_EQ(chain(), "");
    EXPECT_FALSE(rig.ctx().chain().on);
}

// More entries than the strip shows scroll, keeping the one playing in view; NEW SESSION empties the chain.
TEST(ChainStrip, ScrollsToThePlayingEntryAndEmptiesWithANewSession)
{
    editor_rig::EditorRig rig;
    auto& strip = *rig.root().chainStrip;
    rig.root().sceneClick(0, false);
    juce::String why;
    rig.ctx().writeChain([&](tess::Chain& c)
                         { tess::chainFromText("1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1 1x1", c, why); });
    rig.tick();
    EXPECT_EQ(strip.first, 0);
    rig.proc->engine.shownEntry = 8;
    rig.tick();
    EXPECT_EQ(strip.first, 3);
    EXPECT_TRUE(strip.entryArea(2).isEmpty());
    EXPECT_FALSE(strip.entryArea(8).isEmpty());

    mouse::click(rig.widget<Tog>("NEW SESSION"), 5, 5);
    EXPECT_EQ(tess::chainCount(rig.ctx().chain()), 0);
}
