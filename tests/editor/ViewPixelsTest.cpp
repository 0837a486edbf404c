// The pattern views painted from a known session, checked at pixels whose colour the design fixes.

#include "ViewsFixture.h"

#include "plugin/ParamIds.h"
#include "tools/RenderSession.h"

using tessui::alpha;
using tessui::Col;
using views::Fixture;

namespace
{
constexpr int gridX = 334, gridY = 82, listX = 10, listY = 82, laneX = 334, laneY = 594;

/** Step cell (row, column) of the grid at 16 columns, in canvas pixels (origin whole for even columns). */
juce::Point<int> cellOrigin(int row, int column)
{
    return {gridX + (int)std::floor((float)column * 58.5f + 1.0f), gridY + 30 * row + 2};
}

juce::Point<int> cellCentre(int row, int column)
{
    return cellOrigin(row, column) + juce::Point<int>(28, 13);
}

/** A point inside track list cell (column, row), clear of its text and rounded corners. */
juce::Point<int> listCell(int column, int row)
{
    const auto r = tessui::TrackList::col(column, row);
    return {listX + r.getX() + 4, listY + r.getY() + 4};
}

/** Pixels in the area that are far from the colour: marks or text drawn on it. */
int marksIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += !editor_rig::near(image.getPixelAt(x, y), fill, 40);
    return n;
}

/** The known session: track 1 shows every kind of mark, track 2 is 8 steps long, track 3 a KEY
    track, track 4 muted, track 5 selected, tracks 6 and 7 (12 and 5 steps) show the playhead. */
void knownSession(Fixture& rig)
{
    rig.edit(
        [](tess::Pattern& p)
        {
            for (auto& t : p.tracks)
                t.key = 0;
            auto& s = p.tracks[0].steps;
            s[0].on = 1, s[0].vel = 127;
            s[2].on = 1, s[2].vel = 127, s[2].chance = 50;
            s[4].on = 1, s[4].vel = 127, s[4].reps = 8;
            s[6].on = 1, s[6].vel = 127, s[6].pitch = 7;
            s[8].on = 1, s[8].vel = 0;
            s[12].on = 1, s[12].vel = 64;
            p.tracks[1].len = 8;
            p.tracks[2].key = 1;
            p.tracks[2].steps[0].on = 1, p.tracks[2].steps[0].vel = 127;
            p.tracks[4].steps[0].on = 1, p.tracks[4].steps[0].vel = 127;
            p.tracks[5].len = 12;
            p.tracks[6].len = 5;
            p.tracks[6].steps[2].on = 1, p.tracks[6].steps[2].vel = 127;
        });
    rig.proc->setValue(tess::ids::mute(3), 1.0f);
    rig.proc->solo = 1 << 7;
    rig.proc->engine.selectedTrack = 4;
}
} // namespace

class ViewPixels : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        knownSession(rig);
        Col::set(GetParam());
    }
    void TearDown() override { Col::set(false); }
    Fixture rig;
};

TEST_P(ViewPixels, GridCellsShowOnOffVelocityLengthAndKey)
{
    rig.tick();
    const auto image = rig.snapshot();
    const auto on = [](int vel, juce::Colour c)
    { return Col::cell.interpolatedWith(c, 0.3f + 0.7f * (float)vel / 127.0f); };

    EXPECT_COLOUR(image, cellCentre(0, 0).x, cellCentre(0, 0).y, Col::orange);
    EXPECT_COLOUR(image, cellCentre(0, 8).x, cellCentre(0, 8).y, on(0, Col::orange));
    EXPECT_COLOUR(image, cellCentre(0, 12).x, cellCentre(0, 12).y, on(64, Col::orange));
    // Off steps alternate in groups of four.
    EXPECT_COLOUR(image, cellCentre(0, 1).x, cellCentre(0, 1).y, Col::cellBeat);
    EXPECT_COLOUR(image, cellCentre(0, 5).x, cellCentre(0, 5).y, Col::cell);
    EXPECT_COLOUR(image, cellCentre(0, 9).x, cellCentre(0, 9).y, Col::cellBeat);
    EXPECT_COLOUR(image, cellCentre(0, 14).x, cellCentre(0, 14).y, Col::cell);
    // Beyond track 2's eight steps the cells are the off colour.
    EXPECT_COLOUR(image, cellCentre(1, 7).x, cellCentre(1, 7).y, Col::cell);
    for (const int i : {8, 12, 15})
        EXPECT_COLOUR(image, cellCentre(1, i).x, cellCentre(1, i).y, Col::off);
    // A KEY track's steps are amber.
    EXPECT_COLOUR(image, cellCentre(2, 0).x, cellCentre(2, 0).y, Col::amber);
}

TEST_P(ViewPixels, TheSelectedRowIsRaisedInTheGridAndTheList)
{
    rig.tick();
    const auto image = rig.snapshot();
    // Between the first two cells of a row, where only the row's band shows.
    EXPECT_COLOUR(image, gridX + 58, gridY + 30 * 4 + 15, Col::bg.overlaidWith(alpha(Col::panelHi, 0xB2)));
    EXPECT_COLOUR(image, gridX + 58, gridY + 30 * 3 + 15, Col::bg);
    EXPECT_COLOUR(image, listX + 36, listY + 30 * 4 + 15, Col::panelHi);
    EXPECT_COLOUR(image, listX + 36, listY + 30 * 3 + 15, Col::panel);
    // The selected track's number is orange (no flash), the others cellBeat.
    EXPECT_COLOUR(image, listCell(0, 4).x, listCell(0, 4).y, Col::orange);
    EXPECT_COLOUR(image, listCell(0, 3).x, listCell(0, 3).y, Col::cellBeat);
}

TEST_P(ViewPixels, KeyMuteAndSoloCellsInTheList)
{
    rig.tick();
    const auto image = rig.snapshot();
    EXPECT_COLOUR(image, listCell(6, 2).x, listCell(6, 2).y, Col::amber);
    EXPECT_COLOUR(image, listCell(6, 3).x, listCell(6, 3).y, Col::cell);
    EXPECT_COLOUR(image, listCell(7, 3).x, listCell(7, 3).y, Col::red);
    EXPECT_COLOUR(image, listCell(7, 2).x, listCell(7, 2).y, Col::cell);
    EXPECT_COLOUR(image, listCell(8, 7).x, listCell(8, 7).y, Col::amber);
    EXPECT_COLOUR(image, listCell(8, 6).x, listCell(8, 6).y, Col::cell);
}

TEST_P(ViewPixels, ChanceOutlinesAndRepeatBarsOnOnSteps)
{
    rig.tick();
    const auto image = rig.snapshot();
    const auto mark = Col::orange.overlaidWith(alpha(juce::Colours::black, 0xBF));

    // Chance 50 outlines the step 1.5 px inside its cell; chance 100 does not.
    const auto chance = cellOrigin(0, 2), plain = cellOrigin(0, 0);
    EXPECT_FALSE(editor_rig::near(image.getPixelAt(chance.x + 2, chance.y + 13), Col::orange, 40));
    EXPECT_COLOUR(image, plain.x + 2, plain.y + 13, Col::orange);

    // Eight repeats are eight 2 x 3 bars, 3 px apart, along the bottom of the cell.
    const auto reps = cellOrigin(0, 4);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_COLOUR(image, reps.x + 2 + 3 * j, reps.y + 22, mark) << "bar " << j;
        EXPECT_COLOUR(image, reps.x + 4 + 3 * j, reps.y + 22, Col::orange) << "gap " << j;
    }
    EXPECT_COLOUR(image, reps.x + 2 + 3 * 8, reps.y + 22, Col::orange);
    EXPECT_COLOUR(image, plain.x + 2, plain.y + 22, Col::orange);
}

TEST_P(ViewPixels, ThePlayheadTintsTheStepEachTrackIsPlayingAfterTwoBars)
{
    render::Settings two;
    two.bars = 2;
    render::play(*rig.proc, two, [](const auto&, const auto&, juce::int64) { return true; });
    // The render ends on the sample where bar 3's downbeat plays; one block more plays it.
    juce::AudioBuffer<float> audio(2, 1);
    juce::MidiBuffer midi;
    rig.proc->engine.playing = true;
    rig.proc->processBlock(audio, midi);
    rig.tick();
    // Two bars are 32 sixteenth steps: track 6 (12 steps) is at step 8, track 7 (5 steps) at step 2.
    ASSERT_EQ(rig.root().grid.pos[5], 8);
    ASSERT_EQ(rig.root().grid.pos[6], 2);
    ASSERT_EQ(rig.root().grid.pos[0], 0);
    const auto image = rig.snapshot();
    EXPECT_COLOUR(image, cellCentre(5, 8).x, cellCentre(5, 8).y,
                  Col::cellBeat.interpolatedWith(Col::text, 0.2f));
    EXPECT_COLOUR(image, cellCentre(5, 7).x, cellCentre(5, 7).y, Col::cell);
    EXPECT_COLOUR(image, cellCentre(6, 2).x, cellCentre(6, 2).y,
                  Col::orange.interpolatedWith(Col::text, 0.45f));
    EXPECT_COLOUR(image, cellCentre(4, 0).x, cellCentre(4, 0).y,
                  Col::orange.interpolatedWith(Col::text, 0.45f));
    EXPECT_COLOUR(image, cellCentre(4, 1).x, cellCentre(4, 1).y, Col::cellBeat);
}

TEST_P(ViewPixels, PitchNumbersOnlyWhereColumnsAreWiderThanTwentyPixels)
{
    struct Case
    {
        int longest, columns;
        bool numbers;
    };
    for (const auto c : {Case{16, 16, true}, Case{32, 32, true}, Case{40, 64, false}})
    {
        rig.edit([&](tess::Pattern& p) { p.tracks[15].len = (uint8_t)c.longest; });
        ASSERT_EQ(rig.ctx().displaySteps, c.columns);
        const auto image = rig.snapshot();
        const float w = 936.0f / (float)c.columns;
        const auto top = [&](int column)
        {
            const int x = gridX + (int)std::ceil((float)column * w + 1.0f);
            return juce::Rectangle<int>(x + 1, gridY + 3, (int)w - 4, 11);
        };
        EXPECT_EQ(marksIn(image, top(6), Col::orange) > 0, c.numbers) << c.columns << " columns";
        EXPECT_EQ(marksIn(image, top(0), Col::orange), 0) << "pitch 0 shows no number";
    }
}

TEST_P(ViewPixels, TheLaneShowsBarsForTheSelectedTracksSteps)
{
    rig.ctx().lane = 0; // VELOCITY: step 0 is on at 127, step 1 off at 100, bars from the bottom
    rig.tick();
    auto image = rig.snapshot();
    const int x0 = laneX + 29, x1 = laneX + 58 + 29;
    EXPECT_COLOUR(image, x0, laneY + 20, Col::orange); // under the value's number
    EXPECT_COLOUR(image, x0, laneY + 104, Col::orange);
    const float top100 = (1.0f - 99.0f / 126.0f) * 102.0f + 4.0f;
    EXPECT_COLOUR(image, x1, laneY + (int)top100 + 2, Col::panel.overlaidWith(alpha(Col::cellBeat, 0xE6)));
    EXPECT_COLOUR(image, x1, laneY + (int)top100 - 2, Col::panel);

    rig.ctx().lane = 3; // PITCH: 0 is a 2-pixel bar on the zero line in the middle
    rig.root().laneView.repaint();
    image = rig.snapshot();
    EXPECT_COLOUR(image, x0, laneY + 56, Col::orange);
    EXPECT_COLOUR(image, x0, laneY + 58, Col::panel);
    EXPECT_COLOUR(image, x0, laneY + 30, Col::panel);

    // A 12-step track at 16 columns has bars in columns 0 to 11 only.
    rig.ctx().lane = 0;
    rig.edit([](tess::Pattern& p) { p.tracks[4].len = 12; });
    image = rig.snapshot();
    const auto off = Col::panel.overlaidWith(alpha(Col::cellBeat, 0xE6));
    EXPECT_COLOUR(image, laneX + 11 * 58 + 40, laneY + 100, off);
    EXPECT_COLOUR(image, laneX + 12 * 58 + 40, laneY + 100, Col::panel);
}

INSTANTIATE_TEST_SUITE_P(Looks, ViewPixels, ::testing::Values(false, true),
                         [](const auto& look) { return look.param ? "Dark" : "Light"; });

TEST(ViewsReadClamped, StoredValuesOutOfRangePaintAsTheirClampedValues)
{
    Fixture rig;
    rig.edit(
        [](tess::Pattern& p)
        {
            auto& t = p.tracks[0];
            t.len = 0; // reads as 1
            t.rate = 7;
            t.dir = 6;
            t.note = 200;
            t.chan = 0;
            t.steps[0].on = 1, t.steps[0].vel = 255, t.steps[0].reps = 40, t.steps[0].chance = 250;
            p.tracks[1].len = 200; // reads as 64
            p.tracks[1].steps[63].on = 1, p.tracks[1].steps[63].vel = 127, p.tracks[1].steps[63].pitch = 100;
        });
    rig.proc->engine.selectedTrack = 99; // reads as 15
    rig.ctx().lane = 0;
    const auto image = rig.snapshot();
    ASSERT_EQ(rig.ctx().displaySteps, 64);
    const float w = 936.0f / 64.0f;
    EXPECT_COLOUR(image, gridX + (int)(0.5f * w), gridY + 15, Col::orange);       // velocity 255 as 127
    EXPECT_COLOUR(image, gridX + (int)(1.5f * w), gridY + 15, Col::off);          // step 1 past length 1
    EXPECT_COLOUR(image, gridX + (int)(63.5f * w), gridY + 30 + 15, Col::orange); // step 64 of length 200
    EXPECT_COLOUR(image, listX + 36, listY + 30 * 15 + 15, Col::panelHi);         // track 16 selected

    // A click beyond the clamped length of track 1 does nothing; step 64 of track 2 switches.
    auto& grid = rig.root().grid;
    const auto before = rig.pattern();
    editor_rig::mouse::click(grid, 1.5f * w, 15);
    EXPECT_TRUE(views::same(rig.pattern(), before));
    editor_rig::mouse::click(grid, 63.5f * w, 45);
    EXPECT_EQ(rig.pattern().tracks[1].steps[63].on, 0);
}
