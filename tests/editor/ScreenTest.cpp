// What the X server shows, not an off-screen snapshot: a moving playhead repaints only the cells it
// leaves and enters, so those must come out right on screen, with no stale tint left behind.

#include "ViewsFixture.h"

#include "tools/XScreen.h"

using tessui::Col;
using views::Fixture;

namespace
{
/** The screen position of step cell (row, column)'s centre at 16 columns (the editor sits at 0, 0). */
juce::Point<int> onScreen(int row, int column)
{
    const auto grid = tessui::layout::grid.getPosition();
    const int rowHeight = tessui::Grid::kRowHeight;
    return {grid.x + (int)((float)column * 58.5f + 29.0f), grid.y + rowHeight * row + rowHeight / 2};
}

void expectScreen(juce::Point<int> at, juce::Colour expected, const char* what)
{
    const auto c = xscreen::pixel(at.x, at.y).value_or(juce::Colour());
    EXPECT_TRUE(editor_rig::near(c, expected))
        << what << " at " << at.toString() << ": " << editor_rig::hex(c) << " expected "
        << editor_rig::hex(expected);
}
} // namespace

TEST(Screen, APlayheadStepToStepLeavesNoTintBehind)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[2].steps[3].on = 1, p.tracks[2].steps[3].vel = 127; });

    // The engine's playheads, as a playing block leaves them: every track at step 2, then at step 3.
    for (int step : {2, 3})
    {
        for (auto& s : rig.proc->engine.shownStep)
            s = step;
        rig.tick();
        editor_rig::pump(150);
    }
    expectScreen(onScreen(2, 2), Col::cellBeat, "the step left");
    expectScreen(onScreen(2, 3), Col::flash, "the on step entered");
    expectScreen(onScreen(9, 3), Col::playhead, "an off step entered");
    expectScreen(onScreen(9, 2), Col::cellBeat, "an off step left");

    // Stopped: no playhead anywhere.
    for (auto& s : rig.proc->engine.shownStep)
        s = -1;
    rig.tick();
    editor_rig::pump(150);
    expectScreen(onScreen(2, 3), Col::lit, "the on step after stopping");
    expectScreen(onScreen(9, 3), Col::cellBeat, "an off step after stopping");
}
