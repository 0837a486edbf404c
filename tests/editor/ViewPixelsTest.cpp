// The pattern views painted from a known session, checked at pixels whose colour the design fixes.

#include "ViewsFixture.h"

#include "plugin/ParamIds.h"
#include "tools/RenderSession.h"

using tessui::alpha;
using tessui::Col;
using views::Fixture;

namespace
{
namespace layout = tessui::layout;
constexpr int kRow = tessui::Grid::kRowHeight;
// Between the list's first two cells, where only the row's band shows.
const int bandX = tessui::TrackList::col(0, 0).getRight();
const int gridX = layout::grid.getX(), gridY = layout::grid.getY(), listX = layout::trackList.getX(),
          listY = layout::trackList.getY(), laneX = layout::laneView.getX(), laneY = layout::laneView.getY();

/** Step cell (row, column) of the grid at 16 columns, in canvas pixels (origin whole for even columns). */
juce::Point<int> cellOrigin(int row, int column)
{
    return {gridX + (int)std::floor((float)column * 58.5f + 1.0f), gridY + kRow * row + 2};
}

juce::Point<int> cellCentre(int row, int column)
{
    return cellOrigin(row, column) + juce::Point<int>(28, kRow / 2 - 2);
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
    // A louder step is further from the empty cell: velocity 1 and 127 are the two ends of the ramp.
    EXPECT_COLOUR(image, cellCentre(0, 0).x, cellCentre(0, 0).y, Col::lit);
    EXPECT_COLOUR(image, cellCentre(0, 8).x, cellCentre(0, 8).y, Col::litSoft);
    EXPECT_COLOUR(image, cellCentre(0, 12).x, cellCentre(0, 12).y,
                  Col::litSoft.interpolatedWith(Col::lit, 8.0f / 15.0f));
    // Off steps alternate in groups of four.
    EXPECT_COLOUR(image, cellCentre(0, 1).x, cellCentre(0, 1).y, Col::cellBeat);
    EXPECT_COLOUR(image, cellCentre(0, 5).x, cellCentre(0, 5).y, Col::cell);
    EXPECT_COLOUR(image, cellCentre(0, 9).x, cellCentre(0, 9).y, Col::cellBeat);
    EXPECT_COLOUR(image, cellCentre(0, 14).x, cellCentre(0, 14).y, Col::cell);
    // Beyond track 2's eight steps the cells are the off colour, and the loop's end is marked.
    EXPECT_COLOUR(image, cellCentre(1, 7).x, cellCentre(1, 7).y, Col::cell);
    for (const int i : {8, 12, 15})
        EXPECT_COLOUR(image, cellCentre(1, i).x, cellCentre(1, i).y, Col::off);
    const int end = gridX + (int)std::round(8 * 58.5f);
    EXPECT_COLOUR(image, end, cellCentre(1, 7).y, Col::orangeHi) << "the end of an 8-step loop";
    EXPECT_FALSE(editor_rig::near(image.getPixelAt(end, cellCentre(0, 7).y), Col::orangeHi, 40))
        << "a 16-step row's loop does not end there";
    // A KEY track's steps are in the KEY colour.
    EXPECT_COLOUR(image, cellCentre(2, 0).x, cellCentre(2, 0).y, Col::key);
}

TEST_P(ViewPixels, TheSelectedRowIsRaisedInTheGridAndTheList)
{
    rig.tick();
    const auto image = rig.snapshot();
    // Between the first two cells of a row, where only the row's band shows.
    const int mid = kRow / 2;
    EXPECT_COLOUR(image, gridX + 58, gridY + kRow * 4 + mid, Col::bg.overlaidWith(alpha(Col::panelHi, 0xB2)));
    EXPECT_COLOUR(image, gridX + 58, gridY + kRow * 3 + mid, Col::bg);
    EXPECT_COLOUR(image, listX + bandX, listY + kRow * 4 + mid, Col::panelHi);
    EXPECT_COLOUR(image, listX + bandX, listY + kRow * 3 + mid, Col::panel);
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

TEST_P(ViewPixels, ChanceFillsTheStepFromTheBottomAndRepeatsShowTheirCount)
{
    rig.tick();
    const auto image = rig.snapshot();
    // Chance 50 fills the lower half, the upper half is the empty cell inside the step's outline.
    const auto chance = cellOrigin(0, 2);
    EXPECT_COLOUR(image, chance.x + 28, chance.y + 18, Col::lit);
    EXPECT_COLOUR(image, chance.x + 28, chance.y + 5, Col::cellBeat);
    EXPECT_COLOUR(image, chance.x, chance.y + 6, Col::lit) << "the outline";
    EXPECT_COLOUR(image, cellOrigin(0, 0).x + 28, cellOrigin(0, 0).y + 5, Col::lit) << "chance 100 is solid";

    // Eight repeats: "x8" in the lower half, in the ink that reads on the step; nothing in the upper.
    const auto reps = cellOrigin(0, 4);
    const auto lower = juce::Rectangle<int>(reps.x + 3, reps.y + 13, 50, 9);
    EXPECT_GT(marksIn(image, lower, Col::lit), 8);
    EXPECT_EQ(marksIn(image, lower.translated(0, -11), Col::lit), 0);
    bool inked = false;
    for (int y = lower.getY(); y < lower.getBottom(); ++y)
        for (int x = lower.getX(); x < lower.getRight(); ++x)
            inked = inked || editor_rig::near(image.getPixelAt(x, y), tessui::inkOn(Col::lit), 10);
    EXPECT_TRUE(inked);
    EXPECT_EQ(marksIn(image, {cellOrigin(0, 0).x + 2, reps.y + 2, 52, 20}, Col::lit), 0)
        << "one repeat shows no mark";
}

TEST_P(ViewPixels, ThePlayheadMarksEmptyStepsAndBrightensLitOnesAfterTwoBars)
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
    EXPECT_COLOUR(image, cellCentre(5, 8).x, cellCentre(5, 8).y, Col::playhead);
    EXPECT_COLOUR(image, cellCentre(5, 7).x, cellCentre(5, 7).y, Col::cell);
    EXPECT_COLOUR(image, cellCentre(6, 2).x, cellCentre(6, 2).y, Col::flash);
    EXPECT_COLOUR(image, cellCentre(4, 0).x, cellCentre(4, 0).y, Col::flash);
    EXPECT_COLOUR(image, cellCentre(4, 1).x, cellCentre(4, 1).y, Col::cellBeat);
    // A lit step under the playhead is brighter than it is without it, in both looks.
    EXPECT_GT(Col::flash.getPerceivedBrightness(), Col::step(127, false).getPerceivedBrightness());
}

TEST_P(ViewPixels, PitchNumbersCarryTheirSignWhereColumnsAreWiderThanTwentyPixels)
{
    struct Case
    {
        int longest, zoom, columns;
        bool numbers;
    };
    for (const auto c : {Case{16, 16, 16, true}, Case{32, 32, 32, true}, Case{40, 64, 64, false}})
    {
        rig.edit([&](tess::Pattern& p) { p.tracks[15].len = (uint8_t)c.longest; });
        rig.root().setZoom(c.zoom);
        ASSERT_EQ(rig.ctx().displaySteps, c.columns);
        const auto image = rig.snapshot();
        const float w = 936.0f / (float)c.columns;
        const auto top = [&](int column)
        {
            const int x = gridX + (int)std::ceil((float)column * w + 1.0f);
            return juce::Rectangle<int>(x + 1, gridY + 3, (int)w - 4, 11);
        };
        EXPECT_EQ(marksIn(image, top(6), Col::lit) > 0, c.numbers) << c.columns << " columns";
        EXPECT_EQ(marksIn(image, top(0), Col::lit), 0) << "pitch 0 shows no number";
    }
    // "+7" is wider than "7": the sign is drawn.
    rig.root().setZoom(16);
    rig.edit([](tess::Pattern& p) { p.tracks[15].len = 16; });
    const auto image = rig.snapshot();
    const auto row = juce::Rectangle<int>(cellOrigin(0, 6).x, gridY + 3, 56, 11);
    int left = row.getRight(), right = row.getX();
    for (int y = row.getY(); y < row.getBottom(); ++y)
        for (int x = row.getX(); x < row.getRight(); ++x)
            if (!editor_rig::near(image.getPixelAt(x, y), Col::lit, 40))
                left = juce::jmin(left, x), right = juce::jmax(right, x);
    const auto digit = tessui::fnt(tessui::kText, true).getStringWidthFloat("7");
    EXPECT_GT((float)(right - left), digit * 1.6f);
}

TEST_P(ViewPixels, TheLaneShowsBarsForTheSelectedTracksSteps)
{
    rig.ctx().lane = 0; // VELOCITY: step 0 is on at 127, step 1 off at 100, bars from the bottom
    rig.tick();
    auto image = rig.snapshot();
    const int x0 = laneX + 29, x1 = laneX + 58 + 29;
    EXPECT_COLOUR(image, x0, laneY + 40, Col::lit); // under the value's number, drawn in the bar's top
    EXPECT_COLOUR(image, x0, laneY + 104, Col::lit);
    const float top100 = (1.0f - 99.0f / 126.0f) * 102.0f + 4.0f;
    EXPECT_COLOUR(image, x1, laneY + (int)top100 + 2, Col::barOff);
    EXPECT_COLOUR(image, x1, laneY + (int)top100 - 2, Col::panel);

    rig.ctx().lane = 3; // PITCH: 0 is a 2-pixel bar on the zero line in the middle
    rig.root().laneView.repaint();
    image = rig.snapshot();
    EXPECT_COLOUR(image, x0, laneY + 56, Col::lit);
    EXPECT_COLOUR(image, x0, laneY + 58, Col::panel);
    EXPECT_COLOUR(image, x0, laneY + 30, Col::panel);

    // A 12-step track at 16 columns has bars in columns 0 to 11 only.
    rig.ctx().lane = 0;
    rig.edit([](tess::Pattern& p) { p.tracks[4].len = 12; });
    image = rig.snapshot();
    EXPECT_COLOUR(image, laneX + 11 * 58 + 40, laneY + 100, Col::barOff);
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
    rig.root().setZoom(64);
    const auto image = rig.snapshot();
    ASSERT_EQ(rig.ctx().displaySteps, 64);
    const float w = 936.0f / 64.0f;
    const int mid = kRow / 2;
    EXPECT_COLOUR(image, gridX + (int)(0.5f * w), gridY + mid, Col::lit);         // velocity 255 as 127
    EXPECT_COLOUR(image, gridX + (int)(1.5f * w), gridY + mid, Col::off);         // past length 1
    EXPECT_COLOUR(image, gridX + (int)(63.5f * w), gridY + kRow + mid, Col::lit); // step 64 of 200
    EXPECT_COLOUR(image, listX + bandX, listY + kRow * 15 + mid, Col::panelHi);   // track 16 selected

    // A click beyond the clamped length of track 1 does nothing; step 64 of track 2 switches.
    auto& grid = rig.root().grid;
    const auto before = rig.pattern();
    editor_rig::mouse::click(grid, 1.5f * w, (float)mid);
    EXPECT_TRUE(views::same(rig.pattern(), before));
    editor_rig::mouse::click(grid, 63.5f * w, (float)(kRow + mid));
    EXPECT_EQ(rig.pattern().tracks[1].steps[63].on, 0);
}
