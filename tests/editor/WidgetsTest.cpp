// The widget kit: driven with synthesised events, read back from the model.

#include "EditorRig.h"
#include "editor/HostParam.h"

using editor_rig::EditorRig;
namespace mouse = editor_rig::mouse;
using tessui::Val;

namespace
{
/** Counts the host gestures and value changes a processor reports. */
struct GestureCounter : juce::AudioProcessorListener
{
    int begins = 0, ends = 0, changes = 0;
    void reset() { begins = ends = changes = 0; }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};

/** A Val on a plain number, added to the rig's canvas like any other widget. */
struct Number
{
    float value = 0.0f;
    Val* val = nullptr;

    Number(EditorRig& rig, float lo, float hi, float def, float start = 0.0f) : value(start)
    {
        val = rig.root().add<Val>(
            {0, 0, 60, 40}, "N", lo, hi, def, [this] { return value; }, [this](float v) { value = v; },
            [](float v) { return juce::String(v, 2); }, "help");
    }
};
} // namespace

TEST(Widgets, ValDragMeasuresFromThePressWithAStepFloorAndAFineShiftScale)
{
    EditorRig rig;
    struct Case
    {
        float hi;
        bool shift;
        float dy, expected;
    };
    for (const auto c : {Case{300, false, -10, 20}, Case{300, true, -10, 5}, Case{1, false, -10, 0.2f},
                         Case{1, true, -10, 0.2f}, Case{1, false, -60, 1}, Case{1, false, -200, 1},
                         Case{300, false, 10, 0}, Case{300, false, -10.4f, 20}})
    {
        Number n(rig, 0, c.hi, 0);
        const auto mods =
            c.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        mouse::down(*n.val, 20, 20, mods);
        mouse::dragThrough(*n.val, {20, 20}, {{20, 20 + c.dy}}, mods);
        EXPECT_NEAR(n.value, c.expected, 1e-4) << "hi " << c.hi << " shift " << c.shift << " dy " << c.dy;
        EXPECT_EQ(n.val->shown, juce::String(n.value, 2)) << "refreshed after the write";
    }

    // Shift pressed mid-drag: the value jumps to the fine scale, still measured from the press.
    Number n(rig, 0, 300, 0, 100);
    mouse::down(*n.val, 20, 20);
    mouse::dragThrough(*n.val, {20, 20}, {{20, 10}});
    EXPECT_NEAR(n.value, 120, 1e-4);
    mouse::dragThrough(*n.val, {20, 20}, {{20, 10}}, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR(n.value, 105, 1e-4);
}

TEST(Widgets, ValWheelMovesOneUnitEvenAtZeroDeltaShiftMovesCoarseAndCtrlClickRestoresTheDefault)
{
    EditorRig rig;
    Number n(rig, 0, 30, 7, 5);
    mouse::wheel(*n.val, 0.5f);
    EXPECT_EQ(n.value, 6);
    mouse::wheel(*n.val, 0.0f);
    EXPECT_EQ(n.value, 5);
    mouse::wheel(*n.val, -3.0f);
    EXPECT_EQ(n.value, 4);
    mouse::wheel(*n.val, 1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(n.value, 14) << "Shift: ten units";
    n.val->coarse = 4.0f;
    mouse::wheel(*n.val, -1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(n.value, 10);
    n.value = 30;
    mouse::wheel(*n.val, 1.0f);
    EXPECT_EQ(n.value, 30) << "clamped";
    for (const auto mods : {juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier})
    {
        n.value = 20;
        mouse::click(*n.val, 5, 5, juce::ModifierKeys(mods));
        EXPECT_EQ(n.value, 7);
    }
}

TEST(Widgets, ADoubleClickOnAValLetsTheUserTypeTheValue)
{
    EditorRig rig;
    Number n(rig, -24, 24, 0, 5);
    struct Case
    {
        const char* typed;
        bool escape;
        float expected;
    };
    for (const auto c :
         {Case{"12", false, 12}, Case{"-3.5", false, -3.5f}, Case{"+7", false, 7}, Case{"40%", false, 24},
          Case{"nothing", false, 24}, Case{"", false, 24}, Case{"2", true, 24}})
    {
        n.val->mouseDoubleClick(mouse::event(*n.val, {5, 30}, {}, {}, 2));
        auto* field = dynamic_cast<tessui::TypeIn*>(n.val->getChildComponent(0));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible() && field->typing()) << c.typed;
        field->setText(c.typed);
        field->keyPressed(juce::KeyPress(c.escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        editor_rig::pump(20); // the field answers Return and Escape through the message loop
        EXPECT_FALSE(field->isVisible()) << c.typed;
        EXPECT_EQ(n.value, c.expected) << c.typed;
    }
    // The keys go back to the editor, so the space bar plays again.
    EXPECT_TRUE(rig.editor->hasKeyboardFocus(false));
}

TEST(Widgets, ADragOnAHostParameterIsOneGestureAndAWheelStepIsOneOfItsOwn)
{
    EditorRig rig;
    GestureCounter host;
    rig.proc->addListener(&host);
    const auto link = tessui::HostParam::link(*rig.proc, "swing");
    auto* val = rig.root().add<Val>(
        {0, 0, 60, 40}, "SWING", 0.0f, 100.0f, 0.0f, link.get, link.set,
        [](float v) { return juce::String(v); }, "help");
    val->gesture = link.gesture;

    mouse::down(*val, 20, 20);
    for (int i = 1; i <= 30; ++i)
        mouse::dragThrough(*val, {20, 20}, {{20, 20.0f - (float)i}});
    mouse::up(*val, 20, -10);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.changes, 20) << "one change per new whole percent: 30 pixels at 2/3 % each";
    EXPECT_EQ(rig.proc->value("swing"), 20.0f);

    host.reset();
    mouse::wheel(*val, 1.0f);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(rig.proc->value("swing"), 21.0f);

    // A widget that goes away mid-drag still ends the host's gesture.
    host.reset();
    mouse::down(*val, 20, 20);
    mouse::dragThrough(*val, {20, 20}, {{20, 10}});
    rig.root().refreshables.removeFirstMatchingValue(val);
    rig.root().widgets.removeObject(val);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    rig.proc->removeListener(&host);
}

TEST(Widgets, PickSkipsEmptyItemsKeepsIdsClampsItsIndexAndIgnoresAnswersAfterItIsGone)
{
    EditorRig rig;
    juce::StringArray list{"One", "", "Three"};
    int index = 0;
    std::vector<int> chosen;
    auto* pick = rig.root().add<tessui::Pick>(
        {0, 0, 70, 40}, "P", [&] { return list; }, [&] { return index; }, [&](int i) { chosen.push_back(i); },
        "help");

    mouse::down(*pick, 10, 10);
    ASSERT_NE(editor_rig::openMenu(), nullptr);
    ASSERT_TRUE(editor_rig::answerMenu(2)); // the second item shown is "Three"
    EXPECT_EQ(chosen, std::vector<int>{2});

    mouse::down(*pick, 10, 10);
    ASSERT_TRUE(editor_rig::answerMenu(0));
    EXPECT_EQ(chosen, std::vector<int>{2}) << "a dismissed menu chooses nothing";

    index = 7;
    pick->refresh();
    EXPECT_EQ(pick->shown, "Three");
    index = -3;
    pick->refresh();
    EXPECT_EQ(pick->shown, "One");
    list.clear();
    pick->refresh();
    EXPECT_EQ(pick->shown, "");

    // The menu is answered after its widget was destroyed: nothing happens.
    list = {"A", "B"};
    mouse::down(*pick, 10, 10);
    rig.root().refreshables.removeFirstMatchingValue(pick);
    rig.root().widgets.removeObject(pick);
    editor_rig::answerMenu(1);
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST(Widgets, KeyStripShowsTheScaleFromTheRootAndAClickMakesItCustomWithTheRootKept)
{
    EditorRig rig;
    auto* strip = &rig.widget<tessui::KeyStrip>("SCALE NOTES"); // the header's own strip
    rig.proc->setValue("scale", 1.0f);                          // Major
    rig.tick();
    EXPECT_EQ(strip->mask, 0xAB5);

    // The root's cell: its bit is forced on, so only the scale switches to Custom.
    mouse::click(*strip, 2, 20);
    EXPECT_EQ(rig.project().customScale, 0xAB5);
    EXPECT_EQ(rig.proc->value("scale"), 13.0f);

    // Cell 1 (C# above C) joins the scale, cell 2 (D) leaves it: 288 / 12 = 24 pixels a cell.
    mouse::click(*strip, 24 * 1 + 5, 20);
    EXPECT_EQ(rig.project().customScale, 0xAB7);
    mouse::click(*strip, 24 * 2 + 5, 20);
    EXPECT_EQ(rig.project().customScale, 0xAB3);
    EXPECT_EQ(strip->mask, 0xAB3);
    mouse::click(*strip, 287, 20);
    EXPECT_EQ(rig.project().customScale, 0x2B3) << "the last cell, B";
    mouse::click(*strip, 500, 20);
    EXPECT_EQ(rig.project().customScale, 0xAB3) << "clamped to the last cell";

    // A custom scale of nothing shows every note.
    rig.ctx().writeProject([](tess::Project& p) { p.customScale = 0; });
    rig.tick();
    EXPECT_EQ(strip->mask, 0xFFF);
}

TEST(Widgets, KeyStripRaisesTheBlackKeyCellsCountedFromTheRoot)
{
    EditorRig rig;
    rig.proc->setValue("scale", 0.0f); // every note lit, so each cell shows in orange
    const auto at = rig.widget<tessui::KeyStrip>("SCALE NOTES").getPosition();
    for (const int root : {0, 1})
    {
        rig.proc->setValue("root", (float)root);
        rig.tick();
        rig.root().repaint();
        const auto shot = rig.snapshot();
        // 4 pixels down is inside a raised cell (from 2) but above a white-key cell (from 8); the
        // note's name sits in the middle, so the cell's colour shows near its left edge.
        const auto raised = [&](int cell)
        { return !editor_rig::near(shot.getPixelAt(at.x + cell * 24 + 4, at.y + 4), tessui::Col::bg); };
        EXPECT_EQ(raised(0), root == 1) << "root " << root;
        EXPECT_EQ(raised(1), root == 0) << "root " << root;
        EXPECT_COLOUR(shot, at.x + 3, at.y + 27, tessui::Col::orange);
        EXPECT_COLOUR(shot, at.x + 24 + 3, at.y + 27,
                      tessui::Col::bg.overlaidWith(tessui::alpha(tessui::Col::orange, 0x8C)))
            << "the other notes of the scale at alpha 0x8C";
    }
}
