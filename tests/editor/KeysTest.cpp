// The keys of the editor, as the window delivers them to it: the step cursor and its block, what
// Return, Delete and Alt with up and down do to the steps under it, the clipboard, pages and lanes.

#include "ViewsFixture.h"

#include "plugin/StepClip.h"

namespace mouse = editor_rig::mouse;
using views::Fixture;
using views::same;
using K = juce::KeyPress;

namespace
{
bool press(Fixture& rig, int code, juce::ModifierKeys mods = {}, juce::juce_wchar text = 0)
{
    return rig.editor->keyPressed(K(code, mods, text));
}

const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier), alt(juce::ModifierKeys::altModifier),
    command(juce::ModifierKeys::commandModifier);

juce::ModifierKeys operator|(juce::ModifierKeys a, juce::ModifierKeys b)
{
    return a.withFlags(b.getRawFlags());
}

juce::Point<float> cellAt(int row, int column)
{
    const float w = 936.0f / 16.0f;
    const int h = tessui::Grid::kRowHeight;
    return {(float)column * w + 0.5f * w, (float)(h * row) + 0.5f * (float)h};
}
} // namespace

TEST(Keys, TheArrowsMoveTheCursorWithinEachRowsLengthAndTheSelectionFollowsIt)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[3].len = 5; });
    auto& c = rig.ctx().cursor;
    EXPECT_FALSE(c.shown);
    ASSERT_TRUE(press(rig, K::rightKey)); // the first key shows the cursor where the eye is
    EXPECT_TRUE(c.shown);
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.step, 0);

    struct Move
    {
        int key;
        int row, step;
    };
    for (const auto m :
         {Move{K::rightKey, 0, 1}, Move{K::rightKey, 0, 2}, Move{K::downKey, 1, 2}, Move{K::leftKey, 1, 1},
          Move{K::endKey, 1, 15}, Move{K::downKey, 2, 15}, Move{K::downKey, 3, 4}, Move{K::rightKey, 3, 4},
          Move{K::homeKey, 3, 0}, Move{K::leftKey, 3, 0}, Move{K::upKey, 2, 0}})
    {
        ASSERT_TRUE(press(rig, m.key));
        EXPECT_EQ(c.row, m.row) << K(m.key).getTextDescription();
        EXPECT_EQ(c.step, m.step) << K(m.key).getTextDescription();
        EXPECT_EQ(rig.proc->engine.selectedTrack.load(), m.row) << "the cursor's row is the selected track";
        EXPECT_FALSE(c.selecting());
    }
    for (int i = 0; i < 20; ++i)
        press(rig, K::upKey);
    EXPECT_EQ(c.row, 0) << "the first row stops it";

    // A click puts the cursor on the step it switched.
    mouse::click(rig.root().grid, cellAt(6, 9).x, cellAt(6, 9).y);
    EXPECT_EQ(c.row, 6);
    EXPECT_EQ(c.step, 9);
}

TEST(Keys, ShiftWithArrowsSelectsABlockThatReturnSwitchesAndDeleteClears)
{
    Fixture rig;
    rig.edit(
        [](tess::Pattern& p)
        {
            p.tracks[2].steps[4] = tess::Step{1, 30, 150, 3, 40, -12, 5, 0};
            p.tracks[3].len = 6; // the block reaches past this row's end
        });
    mouse::click(rig.root().grid, cellAt(1, 3).x, cellAt(1, 3).y); // step 4 of track 2 on
    auto expected = rig.pattern();
    press(rig, K::rightKey, shift);
    press(rig, K::rightKey, shift);
    press(rig, K::rightKey, shift);
    press(rig, K::downKey, shift);
    press(rig, K::downKey, shift);
    const auto block = rig.ctx().cursor.block();
    EXPECT_EQ(block, juce::Rectangle<int>(3, 1, 4, 3)) << "steps 4-7 of tracks 2-4";

    // Return: some are off, so all go on (track 4 only up to its length).
    ASSERT_TRUE(press(rig, K::returnKey));
    for (int r = 1; r <= 3; ++r)
        for (int s = 3; s <= 6; ++s)
            if (s < tess::trackLen(expected.tracks[r]))
                expected.tracks[r].steps[s].on = 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
    ASSERT_TRUE(press(rig, K::returnKey)); // now all are on: all go off
    for (int r = 1; r <= 3; ++r)
        for (int s = 3; s <= 6; ++s)
            if (s < tess::trackLen(expected.tracks[r]))
                expected.tracks[r].steps[s].on = 0;
    EXPECT_TRUE(same(rig.pattern(), expected));

    // Delete resets every lane of the block; the step just outside stays.
    rig.edit([](tess::Pattern& p) { p.tracks[2].steps[7] = tess::Step{1, 77, 60, 2, 90, 3, 2, 0}; });
    expected = rig.pattern();
    ASSERT_TRUE(press(rig, K::deleteKey));
    for (int r = 1; r <= 3; ++r)
        for (int s = 3; s <= 6; ++s)
            if (s < tess::trackLen(expected.tracks[r]))
                expected.tracks[r].steps[s] = tess::Step{};
    EXPECT_TRUE(same(rig.pattern(), expected));
    EXPECT_EQ(rig.pattern().tracks[2].steps[7].vel, 77);

    // Escape drops the block, leaving the cursor on track 4's last step; Backspace then clears the
    // cursor's step only.
    ASSERT_TRUE(press(rig, K::escapeKey));
    EXPECT_FALSE(rig.ctx().cursor.selecting());
    EXPECT_EQ(rig.ctx().cursor.step, 5);
    rig.edit([](tess::Pattern& p) { p.tracks[3].steps[2].on = 1, p.tracks[3].steps[3].on = 1; });
    for (int i = 0; i < 3; ++i)
        press(rig, K::leftKey);
    press(rig, K::backspaceKey);
    EXPECT_EQ(rig.pattern().tracks[3].steps[2].on, 0);
    EXPECT_EQ(rig.pattern().tracks[3].steps[3].on, 1);
    ASSERT_TRUE(rig.ctx().undo());
    EXPECT_EQ(rig.pattern().tracks[3].steps[2].on, 1) << "each key's edit is one undo step";
}

TEST(Keys, AltOrCtrlWithUpAndDownChangeTheShownLaneOfTheSelectedSteps)
{
    Fixture rig;
    rig.ctx().lane = 0; // VELOCITY
    mouse::click(rig.root().grid, cellAt(5, 0).x, cellAt(5, 0).y);
    press(rig, K::rightKey, shift);
    ASSERT_TRUE(press(rig, K::upKey, alt));
    EXPECT_EQ(rig.pattern().tracks[5].steps[0].vel, 101);
    EXPECT_EQ(rig.pattern().tracks[5].steps[1].vel, 101);
    ASSERT_TRUE(press(rig, K::downKey, command | shift));
    EXPECT_EQ(rig.pattern().tracks[5].steps[0].vel, 91) << "Shift: ten at a time";
    EXPECT_EQ(rig.pattern().tracks[5].steps[2].vel, 100) << "outside the block";
    for (int i = 0; i < 20; ++i)
        press(rig, K::upKey, alt | shift);
    EXPECT_EQ(rig.pattern().tracks[5].steps[0].vel, 127) << "within the lane's range";

    rig.ctx().lane = 3; // PITCH: an octave with Shift
    press(rig, K::downKey, alt | shift);
    EXPECT_EQ(rig.pattern().tracks[5].steps[1].pitch, -12);
    EXPECT_TRUE(rig.ctx().status.contains("PITCH -12")) << rig.ctx().status;
}

TEST(Keys, CopyAndPasteCarryTheSelectedBlockElsewhereWithinEachRowsLength)
{
    Fixture rig;
    rig.edit(
        [](tess::Pattern& p)
        {
            for (int s = 0; s < 3; ++s)
            {
                p.tracks[0].steps[s] =
                    tess::Step{1, (uint8_t)(20 + s), 100, (uint8_t)(1 + s), 100, 0, (int8_t)s, 0};
                p.tracks[1].steps[s] =
                    tess::Step{(uint8_t)(s % 2), 60, (uint8_t)(30 + s), 1, 50, (int8_t)-s, 0, 0};
            }
            p.tracks[9].len = 14; // the paste at step 13 keeps one step of each row there
        });
    mouse::click(rig.root().grid, cellAt(0, 0).x, cellAt(0, 0).y); // switches step 1 off again
    rig.edit([](tess::Pattern& p) { p.tracks[0].steps[0].on = 1; });
    press(rig, K::rightKey, shift);
    press(rig, K::rightKey, shift);
    press(rig, K::downKey, shift);
    const auto source = rig.pattern();
    ASSERT_TRUE(press(rig, 'c', command));
    EXPECT_EQ(rig.ctx().status, "Copied 2 x 3 steps");
    tess::StepBlock clip;
    ASSERT_TRUE(tess::stepsFromText(juce::SystemClipboard::getTextFromClipboard(), clip));

    // Paste at track 9, step 7 (a fresh cursor); then at step 13, where track 10 ends after one step.
    mouse::click(rig.root().grid, cellAt(8, 6).x, cellAt(8, 6).y, juce::ModifierKeys::ctrlModifier);
    auto expected = rig.pattern();
    ASSERT_TRUE(press(rig, 'v', command));
    for (int r = 0; r < 2; ++r)
        for (int s = 0; s < 3; ++s)
            expected.tracks[8 + r].steps[6 + s] = source.tracks[r].steps[s];
    EXPECT_TRUE(same(rig.pattern(), expected));
    press(rig, K::endKey); // track 9's last step, 16
    press(rig, K::leftKey);
    press(rig, K::leftKey);
    press(rig, K::leftKey); // step 13
    ASSERT_TRUE(press(rig, 'v', command));
    for (int s = 0; s < 3; ++s)
        expected.tracks[8].steps[12 + s] = source.tracks[0].steps[s];
    expected.tracks[9].steps[12] = source.tracks[1].steps[0];
    expected.tracks[9].steps[13] = source.tracks[1].steps[1];
    EXPECT_TRUE(same(rig.pattern(), expected));

    // Ctrl+X copies and clears; without a block Ctrl+C still copies the whole track.
    ASSERT_TRUE(press(rig, K::rightKey, shift));
    ASSERT_TRUE(press(rig, 'x', command));
    EXPECT_EQ(rig.pattern().tracks[8].steps[12].on, 0);
    ASSERT_TRUE(tess::stepsFromText(juce::SystemClipboard::getTextFromClipboard(), clip));
    EXPECT_EQ(clip.steps, 2);
    press(rig, K::escapeKey);
    ASSERT_TRUE(press(rig, 'c', command));
    EXPECT_TRUE(juce::SystemClipboard::getTextFromClipboard().startsWith("Orlune Sequencer track"));
}

TEST(Keys, ABlockCopyIsCheckedAndAnyChangeOrOutOfRangeValueIsRefused)
{
    tess::StepBlock b;
    b.rows = 2;
    b.steps = 2;
    b.cells = {tess::Step{1, 127, 200, 8, 0, -50, 48, 0}, tess::Step{}, tess::Step{},
               tess::Step{1, 1, 5, 1, 100, 50, -48, 0}};
    const auto text = tess::stepsToText(b);
    tess::StepBlock back;
    ASSERT_TRUE(tess::stepsFromText(text, back));
    EXPECT_EQ(std::memcmp(back.cells.data(), b.cells.data(), 4 * sizeof(tess::Step)), 0);

    auto lines = juce::StringArray::fromLines(text);
    const auto refused = [&](juce::StringArray changed)
    {
        tess::StepBlock out;
        out.rows = 99;
        return !tess::stepsFromText(changed.joinIntoString("\n"), out) && out.rows == 99;
    };
    auto flipped = lines;
    flipped.set(2, flipped[2].replaceSection(2, 2, "7e")); // velocity 126: in range, but the check fails
    EXPECT_TRUE(refused(flipped));
    auto wide = lines;
    wide.set(2, wide[2].replaceSection(2, 2, "ff")); // velocity 255
    EXPECT_TRUE(refused(wide));
    auto big = lines;
    big.set(1, "size 17 2");
    EXPECT_TRUE(refused(big));
    auto shortRow = lines;
    shortRow.set(3, shortRow[3].dropLastCharacters(2));
    EXPECT_TRUE(refused(shortRow));
    EXPECT_TRUE(refused({"Orlune Sequencer track 2"}));
}

TEST(Keys, PagesTabAndTheDigitsTurnThePageAndPickTheLane)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[0].len = 64; });
    ASSERT_TRUE(press(rig, K::pageDownKey));
    EXPECT_EQ(rig.ctx().firstStep, 16);
    press(rig, K::pageDownKey);
    press(rig, K::pageDownKey);
    press(rig, K::pageDownKey);
    EXPECT_EQ(rig.ctx().firstStep, 48) << "the last page stops it";
    press(rig, K::pageUpKey);
    EXPECT_EQ(rig.ctx().firstStep, 32);

    // The cursor moving off the page turns it.
    press(rig, K::endKey); // track 1's step 64
    EXPECT_EQ(rig.ctx().firstStep, 48);
    press(rig, K::homeKey);
    EXPECT_EQ(rig.ctx().firstStep, 0);

    ASSERT_TRUE(press(rig, K::tabKey));
    EXPECT_EQ(rig.ctx().lane, 1);
    press(rig, K::tabKey, shift);
    press(rig, K::tabKey, shift);
    EXPECT_EQ(rig.ctx().lane, 6) << "round from the first lane to the last (CONDITION)";
    ASSERT_TRUE(press(rig, '4', {}, '4'));
    EXPECT_EQ(rig.ctx().lane, 3);
    EXPECT_TRUE(rig.widget<tessui::Tog>("PITCH").isOn());
}
