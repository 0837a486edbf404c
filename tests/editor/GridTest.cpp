// The step grid driven with synthesised mouse events, checked against the live pattern's bytes.

#include "ViewsFixture.h"

namespace mouse = editor_rig::mouse;
using views::Fixture;
using views::same;

namespace
{
constexpr int kRow = tessui::Grid::kRowHeight;

/** The centre of step cell (row, column) in grid pixels at N columns. */
juce::Point<float> cellAt(int row, int column, int n = 16)
{
    const float w = 936.0f / (float)n;
    return {(float)column * w + 0.5f * w, (float)(kRow * row) + 0.5f * kRow};
}
} // namespace

TEST(Grid, AClickSwitchesTheStepAndSelectsItsTrack)
{
    Fixture rig;
    auto& grid = rig.root().grid;
    // A copy taken before the click. One step is then changed in it by hand, so the comparison of
    // whole patterns also fails if the click writes to another step or track.
    auto expected = rig.pattern();

    const auto at = cellAt(5, 9);
    mouse::click(grid, at.x, at.y);
    expected.tracks[5].steps[9].on = 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
    // No tick runs between the click and this check, so the click itself has to bring the editor's
    // own copy up to date.
    EXPECT_TRUE(same(rig.ctx().pat, expected)) << "the snapshot shows the edit before the next pull";
    EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 5);

    mouse::click(grid, at.x, at.y);
    expected.tracks[5].steps[9].on = 0;
    EXPECT_TRUE(same(rig.pattern(), expected));
}

TEST(Grid, RowsAreOneTrackHighAndColumnsAreThePagesSteps)
{
    struct Case
    {
        int longest, zoom, page;
        float x, y;
        int row, step;
    };
    // 16 columns are 58.5 px wide, 32 are 29.25, 64 are 14.625; a page starts at its first step.
    for (const auto c :
         {Case{16, 16, 0, 0, 0, 0, 0}, Case{16, 16, 0, 58, 27, 0, 0}, Case{16, 16, 0, 59, 28, 1, 1},
          Case{16, 16, 0, 935, 447, 15, 15}, Case{16, 64, 0, 935, 447, 15, 15}, Case{17, 64, 0, 30, 56, 2, 1},
          Case{32, 64, 0, 935, 84, 3, 31}, Case{33, 64, 0, 15, 112, 4, 1}, Case{64, 64, 0, 935, 140, 5, 63},
          Case{64, 16, 2, 59, 140, 5, 33}, Case{64, 32, 1, 935, 140, 5, 63}, Case{40, 16, 2, 0, 0, 0, 32}})
    {
        Fixture rig;
        rig.edit(
            [&](tess::Pattern& p)
            {
                for (auto& t : p.tracks)
                    t.len = (uint8_t)c.longest;
            });
        rig.root().setZoom(c.zoom);
        rig.root().showPage(c.page);
        auto expected = rig.pattern();
        mouse::click(rig.root().grid, c.x, c.y);
        expected.tracks[c.row].steps[c.step].on = 1;
        EXPECT_TRUE(same(rig.pattern(), expected)) << c.longest << " at " << c.x << ", " << c.y;
        EXPECT_EQ(rig.proc->engine.selectedTrack.load(), c.row);
    }
}

TEST(Grid, AShortRowIsNeverSqueezedByALongOneAndEveryPageOfTheLongOneIsReachable)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[1].len = 64; });
    auto& ctx = rig.ctx();
    EXPECT_EQ(ctx.displaySteps, 16) << "a 16-step row keeps the whole width";
    EXPECT_EQ(ctx.pages(), 4);
    for (int page = 0; page < 4; ++page)
    {
        rig.root().showPage(page);
        EXPECT_EQ(ctx.firstStep, 16 * page);
        auto expected = rig.pattern();
        mouse::click(rig.root().grid, cellAt(1, 15).x, cellAt(1, 15).y);
        expected.tracks[1].steps[16 * page + 15].on = 1;
        EXPECT_TRUE(same(rig.pattern(), expected)) << page;
        // Track 1 is 16 steps long: on the later pages it has no steps to click.
        const auto before = rig.pattern();
        mouse::click(rig.root().grid, cellAt(0, 3).x, cellAt(0, 3).y);
        if (page > 0)
        {
            EXPECT_TRUE(same(rig.pattern(), before)) << page;
        }
    }
    rig.root().showPage(9);
    EXPECT_EQ(ctx.page(), 3) << "clamped to the pages there are";
    rig.edit([](tess::Pattern& p) { p.tracks[1].len = 20; });
    EXPECT_EQ(ctx.pages(), 2);
    EXPECT_EQ(ctx.page(), 1) << "a shortened pattern keeps the last page it still has";
}

TEST(Grid, APressBeyondTheTracksLengthSelectsNothingAndItsDragPaintsNothing)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[6].len = 8; });
    rig.proc->engine.selectedTrack = 2;
    const auto before = rig.pattern();
    auto& grid = rig.root().grid;

    const auto from = cellAt(6, 10);
    mouse::down(grid, from.x, from.y);
    mouse::dragThrough(grid, from, {cellAt(6, 9), cellAt(6, 7), cellAt(6, 3), cellAt(6, 0)});
    mouse::up(grid, cellAt(6, 0).x, cellAt(6, 0).y);
    EXPECT_TRUE(same(rig.pattern(), before));
    EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 2);

    // Outside the rows, too.
    for (const auto y : {448.0f, 600.0f})
    {
        mouse::down(grid, 100, y);
        mouse::dragThrough(grid, {100, y}, {cellAt(15, 1), cellAt(15, 2)});
    }
    EXPECT_TRUE(same(rig.pattern(), before));
}

TEST(Grid, ADragPaintsTheStartRowOnlyAtReportedPositionsWithTheFirstCellsOpposite)
{
    struct Case
    {
        bool startOn;
    };
    for (const auto c : {Case{false}, Case{true}})
    {
        Fixture rig;
        // Row 2 holds a mix; the drag's first cell decides whether it paints on or off.
        rig.edit(
            [&](tess::Pattern& p)
            {
                p.tracks[2].steps[0].on = c.startOn;
                p.tracks[2].steps[6].on = 1;
                p.tracks[2].steps[7].on = 0;
                // Same state as the first cell, so painting the opposite value here by mistake
                // would change the pattern and fail the comparison.
                p.tracks[3].steps[4].on = c.startOn;
            });
        auto expected = rig.pattern();
        auto& grid = rig.root().grid;

        const auto from = cellAt(2, 0);
        mouse::down(grid, from.x, from.y);
        // Column 2 is skipped (a fast drag), column 4 of row 3 is another row, then back to row 2.
        mouse::dragThrough(grid, from,
                           {cellAt(2, 1), cellAt(2, 3), cellAt(3, 4), cellAt(2, 5), cellAt(2, 6),
                            cellAt(2, 7), cellAt(2, 1)});
        // The value is fixed by the first cell and not worked out again per step: starting off,
        // step 6 stays on, and step 1, passed twice, is not flipped back.
        const uint8_t v = c.startOn ? 0 : 1;
        for (const int i : {0, 1, 3, 5, 6, 7})
            expected.tracks[2].steps[i].on = v;
        EXPECT_TRUE(same(rig.pattern(), expected)) << "starting " << (c.startOn ? "on" : "off");
    }
}

TEST(Grid, ADragJustPastTheTopOrLeftEdgeKeepsRowAndColumnZero)
{
    Fixture rig;
    auto expected = rig.pattern();
    auto& grid = rig.root().grid;
    const auto from = cellAt(0, 2);
    mouse::down(grid, from.x, from.y);
    // -27 / 28 and 16 * -58 / 936 truncate to 0; -29 and -59 do not.
    mouse::dragThrough(grid, from, {{200.0f, -27.0f}, {-58.0f, 10.0f}, {300.0f, -29.0f}, {-59.0f, 40.0f}});
    for (const int i : {2, 3, 0})
        expected.tracks[0].steps[i].on = 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
}

TEST(Grid, ARightClickOrCtrlClickErasesAndSoDoesTheDragItStarts)
{
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier),
        ctrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    for (const auto& mods : {right, ctrl})
    {
        Fixture rig;
        rig.edit(
            [](tess::Pattern& p)
            {
                for (const int i : {0, 1, 3, 5})
                    p.tracks[4].steps[i].on = 1;
            });
        auto expected = rig.pattern();
        auto& grid = rig.root().grid;
        const auto from = cellAt(4, 2); // an off step: a left click would paint on
        grid.mouseDown(mouse::event(grid, from, mods));
        for (const int i : {3, 5, 1, 0})
            grid.mouseDrag(mouse::event(grid, cellAt(4, i), mods, from));
        grid.mouseUp(mouse::event(grid, cellAt(4, 0)));
        for (const int i : {0, 1, 3, 5})
            expected.tracks[4].steps[i].on = 0;
        EXPECT_TRUE(same(rig.pattern(), expected)) << (mods.isRightButtonDown() ? "right" : "ctrl");
    }
}

TEST(Grid, AShiftClickSelectsFromTheCursorAndSwitchesNothing)
{
    Fixture rig;
    auto& grid = rig.root().grid;
    mouse::click(grid, cellAt(2, 1).x, cellAt(2, 1).y);
    const auto before = rig.pattern();
    mouse::click(grid, cellAt(4, 6).x, cellAt(4, 6).y, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(same(rig.pattern(), before));
    EXPECT_EQ(rig.ctx().cursor.block(), juce::Rectangle<int>(1, 2, 6, 3));
}
