// Pages of the grid and the lane editor against a real processor: the page follows the selected
// track's playhead while the pattern plays, the buttons pick pages and views, and a page change, a
// cursor move and a drawn bar repaint only what they changed, on a real window.

#include "ViewsFixture.h"

#include "plugin/ParamIds.h"

namespace mouse = editor_rig::mouse;
namespace layout = tessui::layout;
using tessui::Tog;
using views::Fixture;

namespace
{
/** Runs the internal transport until the selected track's playhead reaches a step. */
void playUntil(Fixture& rig, int track, int step)
{
    for (int i = 0; i < 2000 && rig.proc->engine.shownStep[(size_t)track].load() != step; ++i)
        rig.run(1);
    ASSERT_EQ(rig.proc->engine.shownStep[(size_t)track].load(), step);
    rig.tick();
}

/** What the window painted while f ran, in canvas pixels, once its repaints have come. A paint of the
    whole window meanwhile (the X server showing it again, as it may on a loaded machine) is no answer:
    then f is asked to run again, up to three times. */
template <typename F> juce::RectangleList<int> paintedBy(F&& f)
{
    juce::RectangleList<int> painted;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        editor_rig::settle();
        auto& area = tessui::paintedArea();
        area.emplace();
        f();
        editor_rig::pump(120);
        painted = *area;
        area.reset();
        if (!painted.containsRectangle(layout::play)) // the header never changes here
            break;
    }
    return painted;
}
} // namespace

TEST(Pages, ThePageFollowsTheSelectedTracksPlayheadWhilePlayingUntilFollowIsOff)
{
    Fixture rig;
    rig.proc->setValue(tess::ids::sync, 0.0f);
    rig.edit([](tess::Pattern& p) { p.tracks[2].len = 64; });
    rig.proc->engine.selectedTrack = 2;
    rig.proc->engine.playing = true;
    ASSERT_TRUE(rig.ctx().follow);
    playUntil(rig, 2, 20);
    EXPECT_EQ(rig.ctx().firstStep, 16) << "steps 17-32 hold the playhead";
    EXPECT_TRUE(rig.widget<Tog>("page 2").on);
    playUntil(rig, 2, 49);
    EXPECT_EQ(rig.ctx().firstStep, 48);

    // A 16-step track selected: its playhead never leaves the first page.
    rig.proc->engine.selectedTrack = 0;
    playUntil(rig, 0, 3);
    EXPECT_EQ(rig.ctx().firstStep, 0);

    // FOLLOW off: the page stays where it is.
    rig.proc->engine.selectedTrack = 2;
    mouse::click(rig.widget<Tog>("FOLLOW"), 5, 5);
    EXPECT_FALSE(rig.ctx().follow);
    const int first = rig.ctx().firstStep;
    playUntil(rig, 2, (first + 20) % 64);
    EXPECT_EQ(rig.ctx().firstStep, first);

    // A page picked while following turns FOLLOW off, so the choice holds.
    mouse::click(rig.widget<Tog>("FOLLOW"), 5, 5);
    rig.tick();
    mouse::click(rig.widget<Tog>("page 1"), 5, 5);
    EXPECT_FALSE(rig.ctx().follow);
    EXPECT_TRUE(rig.ctx().status.contains("FOLLOW is off"));
    playUntil(rig, 2, 40);
    EXPECT_EQ(rig.ctx().firstStep, 0);
}

TEST(Pages, TheButtonsNameTheirStepsAndTheViewsPickHowManyShow)
{
    Fixture rig;
    rig.edit([](tess::Pattern& p) { p.tracks[5].len = 40; }); // spans 64 steps
    rig.tick();
    auto& second = rig.widget<Tog>("page 2");
    EXPECT_EQ(second.text, "17-32");
    EXPECT_EQ(rig.widget<Tog>("page 4").text, "49-64");
    mouse::click(rig.widget<Tog>("page 3"), 5, 5);
    EXPECT_EQ(rig.ctx().firstStep, 32);

    mouse::click(rig.widget<Tog>("view 32"), 5, 5);
    rig.tick();
    EXPECT_EQ(rig.ctx().displaySteps, 32);
    EXPECT_EQ(rig.ctx().firstStep, 32) << "the first step shown stays on the page";
    EXPECT_EQ(second.text, "33-64");
    EXPECT_FALSE(rig.widget<Tog>("page 3").active) << "only two pages of 32";
    EXPECT_EQ(rig.widget<Tog>("page 3").text, "");

    mouse::click(rig.widget<Tog>("view ALL"), 5, 5);
    rig.tick();
    EXPECT_EQ(rig.ctx().displaySteps, 64);
    EXPECT_EQ(rig.widget<Tog>("page 1").text, "1-64");

    // The ruler counts the page's own steps; at 1/8 a beat is two steps, a bar eight.
    EXPECT_TRUE(tessui::Ruler::startsBar(32, 3));
    EXPECT_FALSE(tessui::Ruler::startsBeat(2, 3));
    EXPECT_TRUE(tessui::Ruler::startsBeat(2, 1));
    EXPECT_TRUE(tessui::Ruler::startsBar(8, 1));
    EXPECT_FALSE(tessui::Ruler::startsBar(4, 1));
    EXPECT_TRUE(tessui::Ruler::startsBeat(3, 2)) << "1/8T: three steps a beat";
}

TEST(Pages, APageChangeACursorMoveAndADrawnBarRepaintOnlyWhatTheyChange)
{
    const int paintsBefore = tessui::paintCount();
    Fixture rig;
    editor_rig::settle(paintsBefore); // the window's first paint can come late on a loaded machine
    rig.edit(
        [](tess::Pattern& p)
        {
            for (auto& t : p.tracks)
            {
                t.len = 64;
                for (auto& s : t.steps)
                    s.on = 1;
            }
        });
    const auto steps = layout::grid.getUnion(layout::laneView).getUnion(layout::ruler);

    // A page: the grid, the ruler, the lanes and the page buttons; not the header or the track list.
    const auto page =
        paintedBy([&] { rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::pageDownKey)); }).getBounds();
    EXPECT_TRUE(steps.getUnion(layout::page(0)).getUnion(layout::page(1)).contains(page)) << page.toString();
    EXPECT_FALSE(page.isEmpty());

    // The cursor one step right: the two cells it leaves and enters.
    rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    rig.tick();
    const auto move =
        paintedBy([&] { rig.editor->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); }).getBounds();
    EXPECT_LE(move.getWidth(), 2 * 59 + 10) << move.toString();
    EXPECT_LE(move.getHeight(), tessui::Grid::kRowHeight + 8) << move.toString();

    // A bar drawn in the lane editor: that bar, its grid cell and the help line's status.
    rig.proc->engine.selectedTrack = 0;
    auto& lane = rig.root().laneView;
    mouse::click(lane, 200, 50); // the first edit lights UNDO: a change, but not the one measured
    rig.tick();
    // A loaded machine can paint what came before late: then another bar is tried, up to three.
    juce::RectangleList<int> bar, expected;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int column = 1 + 3 * attempt;
        bar = paintedBy(
            [&]
            {
                mouse::click(lane, (float)column * 58.5f + 29.0f, 50);
                rig.tick();
            });
        expected.clear();
        expected.add(lane.column(16 + column) + lane.getPosition());
        expected.add(layout::grid.withHeight(tessui::Grid::kRowHeight));
        if (std::all_of(bar.begin(), bar.end(), [&](const auto& r) { return expected.containsRectangle(r); }))
            break;
    }
    EXPECT_FALSE(bar.isEmpty());
    for (const auto& r : bar)
        EXPECT_TRUE(expected.containsRectangle(r)) << r.toString();
}
