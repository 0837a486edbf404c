// The lane editor driven with synthesised mouse events: values, the steps written and the status line.

#include "ViewsFixture.h"

namespace mouse = editor_rig::mouse;
using views::Fixture;
using views::same;

namespace
{
// The order is the lane number that the context and LaneView work with, so the entries must stay
// in step with them. A plain enum converts to int without a cast.
enum Lane
{
    velocity,
    length,
    shift,
    pitch,
    repeats,
    chance
};

/** The x of step column i's centre at N columns (the 936-pixel editor). */
float columnX(int i, int n = 16)
{
    // Step 2 at 16 columns gives 2.5 * 58.5 = 146.25.
    return ((float)i + 0.5f) * 936.0f / (float)n;
}

int laneValue(const tess::Step& s, int lane)
{
    return tessui::LaneView::value(s, lane);
}
} // namespace

TEST(LaneView, TheHeightMapsOntoEachLanesRange)
{
    // The value runs linearly over the 102 pixels and is rounded to a whole number. At y = 55 the
    // fraction is (106 - 55) / 102 = 0.5, which makes velocity 1 + 0.5 * 126 = 64 and pitch -24 +
    // 0.5 * 48 = 0.
    struct Case
    {
        int lane;
        float y;
        int expected;
    };
    // The area runs from y = 4 (hi) to y = 106 (lo) in the 110-pixel editor, clamped outside it.
    for (const auto c :
         {Case{velocity, 4, 127}, Case{velocity, 106, 1}, Case{velocity, 55, 64}, Case{velocity, -30, 127},
          Case{velocity, 109, 1}, Case{pitch, 55, 0}, Case{pitch, 4, 24}, Case{pitch, 106, -24},
          Case{shift, 55, 0}, Case{shift, 65, -10}, Case{length, 4, 200}, Case{length, 106, 5},
          Case{repeats, 4, 8}, Case{repeats, 106, 1}, Case{chance, 106, 0}, Case{chance, 4, 100}})
    {
        Fixture rig;
        rig.proc->engine.selectedTrack = 3;
        rig.ctx().lane = c.lane;
        auto expected = rig.pattern();
        mouse::click(rig.root().laneView, columnX(2), c.y);
        // The expected step is written with the view's own setter, so this comparison turns on the
        // mapped number and the step chosen. The drawing test below names the velocity field
        // directly.
        tessui::LaneView::setValue(expected.tracks[3].steps[2], c.lane, c.expected);
        EXPECT_TRUE(same(rig.pattern(), expected)) << "lane " << c.lane << " y " << c.y << ": got "
                                                   << laneValue(rig.pattern().tracks[3].steps[2], c.lane);
    }
}

TEST(LaneView, TheStatusLineNamesTheStepLaneAndValue)
{
    // Steps are numbered from 0 here and from 1 in the text, so step 4 reads as "Step 5". Shift,
    // length and chance carry a percent sign; the other lanes show a bare number.
    struct Case
    {
        int lane, step;
        float y;
        const char* text;
    };
    for (const auto c :
         {Case{shift, 4, 65, "Step 5  SHIFT -10%"}, Case{velocity, 0, 4, "Step 1  VELOCITY 127"},
          Case{length, 15, 4, "Step 16  LENGTH 200%"}, Case{pitch, 7, 106, "Step 8  PITCH -24"},
          Case{repeats, 1, 4, "Step 2  REPEATS 8"}, Case{chance, 2, 106, "Step 3  CHANCE 0%"}})
    {
        Fixture rig;
        rig.ctx().lane = c.lane;
        mouse::click(rig.root().laneView, columnX(c.step), c.y);
        EXPECT_EQ(rig.ctx().status, juce::String(c.text));
        // The message also has to come through as the help text the root shows, straight after the
        // click.
        EXPECT_EQ(rig.root().currentHelp(), juce::String(c.text));
    }
}

TEST(LaneView, DrawingWritesOnlyTheSelectedTracksStepsUnderReportedPositionsWithinItsLength)
{
    Fixture rig;
    // Steps 0 to 11 can be drawn, while columns 12 and 14 still exist on screen and lie past the
    // track's end.
    rig.edit([](tess::Pattern& p) { p.tracks[9].len = 12; });
    rig.proc->engine.selectedTrack = 9;
    rig.ctx().lane = velocity;
    auto expected = rig.pattern();
    auto& lane = rig.root().laneView;

    // A fast drag from step 0 to 14 and back to 3: steps 1, 2 and beyond the length stay.
    const juce::Point<float> from(columnX(0), 4);
    // The press already writes: y = 4 is the top of the range and gives step 0 a velocity of 127.
    mouse::down(lane, from.x, from.y);
    mouse::dragThrough(lane, from,
                       {{columnX(5), 106},
                        {columnX(11), 55},
                        {columnX(12), 4},
                        {columnX(14), 4},
                        {-60.0f, 4},
                        {columnX(3), 106}});
    expected.tracks[9].steps[0].vel = 127;
    expected.tracks[9].steps[5].vel = 1;
    expected.tracks[9].steps[11].vel = 64;
    // Step 3 is reached after the positions past the length, so running off the end does not
    // finish the stroke.
    expected.tracks[9].steps[3].vel = 1;
    EXPECT_TRUE(same(rig.pattern(), expected));
    // The line names the last step written.
    EXPECT_EQ(rig.ctx().status, "Step 4  VELOCITY 1");
}
