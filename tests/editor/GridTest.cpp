// The step grid driven with synthesised mouse events, checked against the live pattern's bytes.

#include "ViewsFixture.h"

namespace mouse = editor_rig::mouse;
using views::Fixture;
using views::same;

namespace
{
/** The centre of step cell (row, column) in grid pixels at N columns. */
juce::Point<float> cellAt(int row, int column, int n = 16)
{
    // The grid is 936 pixels wide, so 16 columns are 58.5 pixels each and cell (5, 9) has its
    // centre at x = 9 * 58.5 + 29.25 = 555.75, y = 165. The n passed has to match the grid's
    // current column count, or x falls in another column.
    const float w = 936.0f / (float)n;
    return {(float)column * w + 0.5f * w, 30.0f * (float)row + 15.0f};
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

TEST(Grid, RowsAreThirtyPixelsWithNoGapAndColumnsFollowTheLongestTrack)
{
    // The column count goes up in doublings: a length of 17 gives 32 columns and 33 gives 64. At
    // length 17, x = 30 is column 1 (30 / 29.25), whereas 17 equal columns would have put it in
    // column 0.
    struct Case
    {
        int longest;
        float x, y;
        int row, column;
    };
    // 16 columns are 58.5 px wide, 32 are 29.25, 64 are 14.625.
    for (const auto c : {Case{16, 0, 0, 0, 0}, Case{16, 58, 29, 0, 0}, Case{16, 59, 30, 1, 1},
                         Case{16, 935, 479, 15, 15}, Case{17, 30, 60, 2, 1}, Case{32, 935, 90, 3, 31},
                         Case{33, 15, 120, 4, 1}, Case{64, 935, 150, 5, 63}})
    {
        Fixture rig;
        rig.edit(
            [&](tess::Pattern& p)
            {
                // The length goes to all the tracks, since a press past the end of a shorter row
                // would be refused.
                for (auto& t : p.tracks)
                    t.len = (uint8_t)c.longest;
            });
        auto expected = rig.pattern();
        mouse::click(rig.root().grid, c.x, c.y);
        expected.tracks[c.row].steps[c.column].on = 1;
        EXPECT_TRUE(same(rig.pattern(), expected)) << c.longest << " at " << c.x << ", " << c.y;
        EXPECT_EQ(rig.proc->engine.selectedTrack.load(), c.row);
    }
}

TEST(Grid, APressBeyondTheTracksLengthSelectsNothingAndItsDragPaintsNothing)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[6].len = 8; });
    // A track other than the pressed one, so that a wrongly moved selection shows.
    rig.proc->engine.selectedTrack = 2;
    const auto before = rig.pattern();
    auto& grid = rig.root().grid;

    // Length 8 covers steps 0 to 7, so the press at column 10 is outside. The drag then crosses
    // steps 7, 3 and 0, which could be painted had the press started a stroke.
    const auto from = cellAt(6, 10);
    mouse::down(grid, from.x, from.y);
    mouse::dragThrough(grid, from, {cellAt(6, 9), cellAt(6, 7), cellAt(6, 3), cellAt(6, 0)});
    mouse::up(grid, cellAt(6, 0).x, cellAt(6, 0).y);
    EXPECT_TRUE(same(rig.pattern(), before));
    EXPECT_EQ(rig.proc->engine.selectedTrack.load(), 2);

    // Outside the rows, too.
    for (const auto y : {480.0f, 600.0f})
    {
        // Sixteen rows of 30 pixels end at y = 480, the first pixel below row 15. The drag then
        // moves up into row 15 and must still paint nothing.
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
    // -29 / 30 and 16 * -58 / 936 truncate to 0; -31 and -59 do not.
    mouse::dragThrough(grid, from, {{200.0f, -29.0f}, {-58.0f, 10.0f}, {300.0f, -31.0f}, {-59.0f, 40.0f}});
    // x = 200 falls in column 3 (200 / 58.5 = 3.4) and x = -58 in column 0; step 2 is the press
    // itself. The position at x = 300 would be column 5, but its row comes out as -1.
    for (const int i : {2, 3, 0})
        expected.tracks[0].steps[i].on = 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
}
