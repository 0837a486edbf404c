/*
 * Applies the keys' edits to the block under the cursor. Each edit is a lambda given to
 * Ctx::write(), which runs it twice, on the live pattern and then on the copy, so whatever it
 * depends on is settled beforehand or read from the pattern it is given. Most edits reach their
 * steps through forSelected(), and the closing message is built from the copy after the write.
 */
#include "editor/StepEdits.h"
#include "editor/LaneView.h"

#include <algorithm>

namespace tessui
{

namespace
{
/** Calls f(track, step) for every selected step that lies within its track's length. */
template <typename F> void forSelected(const Ctx& ctx, tess::Pattern& p, F&& f)
{
    // The block may reach past the grid or a track's end. Each row is cut at its own length, so in
    // a block over steps 12 to 19 a 16-step track gets 12 to 15 and a longer one gets them all.
    const auto b = ctx.cursor.block();
    for (int r = juce::jmax(0, b.getY()); r < juce::jmin(tess::kTracks, b.getBottom()); ++r)
        for (int s = juce::jmax(0, b.getX()); s < juce::jmin(tess::trackLen(p.tracks[r]), b.getRight()); ++s)
            f(p.tracks[r], s);
}

juce::String where(const Ctx& ctx)
{
    const auto b = ctx.cursor.block();
    if (b.getWidth() == 1 && b.getHeight() == 1)
        return "Track " + juce::String(b.getY() + 1) + " step " + juce::String(b.getX() + 1);
    return juce::String(b.getHeight()) + (b.getHeight() == 1 ? " track x " : " tracks x ") +
           juce::String(b.getWidth()) + " steps";
}
} // namespace

void toggleSteps(Ctx& ctx)
{
    // The choice is made once, from the copy, before the write; flipping inside the edit could
    // leave the live pattern and the copy different. If no selected step lies within its track's
    // length, allOn stays true and nothing is written.
    bool allOn = true;
    forSelected(ctx, ctx.pat, [&](tess::Track& t, int s) { allOn = allOn && t.steps[s].on != 0; });
    const auto on = (uint8_t)(allOn ? 0 : 1);
    ctx.write([&](tess::Pattern& p)
              { forSelected(ctx, p, [on](tess::Track& t, int s) { t.steps[s].on = on; }); },
              "switch steps");
    ctx.post(where(ctx) + (on ? ": on" : ": off"));
}

void clearSteps(Ctx& ctx)
{
    // Steps stored beyond a track's length keep their contents, because forSelected() stops there.
    ctx.write([&](tess::Pattern& p) { forSelected(ctx, p, [](tess::Track& t, int s) { t.steps[s] = {}; }); },
              "clear steps");
    ctx.post(where(ctx) + ": cleared");
}

void nudgeSteps(Ctx& ctx, int delta)
{
    const int lane = LaneView::clampedLane(ctx.lane);
    const auto r = LaneView::range(lane);
    ctx.write(
        [&](tess::Pattern& p)
        {
            forSelected(ctx, p,
                        [&](tess::Track& t, int s)
                        {
                            // The stored value is brought into range before delta is added, so one
                            // lying above r.hi moves to r.hi - 1 on a nudge of -1 instead of
                            // stopping at r.hi.
                            const int v = juce::jlimit(r.lo, r.hi, LaneView::value(t.steps[s], lane));
                            LaneView::setValue(t.steps[s], lane, juce::jlimit(r.lo, r.hi, v + delta));
                        });
        },
        "lane values");
    // The message quotes the cursor's own step, even when a whole block moved. The copy already
    // holds the new value.
    const auto& c = ctx.cursor;
    const auto& track = ctx.pat.tracks[juce::jlimit(0, tess::kTracks - 1, c.row)];
    ctx.post(where(ctx) + "  " + tess::Names::get().lanes[lane] + " " +
             LaneView::valueText(
                 lane, LaneView::value(track.steps[juce::jlimit(0, tess::kSteps - 1, c.step)], lane)));
}

tess::StepBlock copySteps(const Ctx& ctx)
{
    // Only the grid's bounds cut the block here, not the track lengths, so steps past a track's
    // end are copied too. Cells are stored row by row, each from left to right.
    const auto b = ctx.cursor.block().getIntersection({0, 0, tess::kSteps, tess::kTracks});
    tess::StepBlock out;
    out.rows = b.getHeight();
    out.steps = b.getWidth();
    for (int r = b.getY(); r < b.getBottom(); ++r)
        for (int s = b.getX(); s < b.getRight(); ++s)
            out.cells.push_back(ctx.pat.tracks[r].steps[s]);
    return out;
}

void pasteSteps(Ctx& ctx, const tess::StepBlock& block)
{
    const int row = ctx.cursor.row, step = ctx.cursor.step;
    ctx.write(
        [&](tess::Pattern& p)
        {
            for (int r = 0; r < block.rows && row + r < tess::kTracks; ++r)
            {
                auto& t = p.tracks[row + r];
                // What does not fit is dropped, not wrapped: four steps pasted at step index 14 of
                // a 16-step track write indexes 14 and 15 only.
                for (int s = 0; s < block.steps && step + s < tess::trackLen(t); ++s)
                    t.steps[step + s] = block.at(r, s);
            }
        },
        "paste steps");
    ctx.post("Pasted " + juce::String(block.rows) + " x " + juce::String(block.steps) + " steps at track " +
             juce::String(row + 1) + " step " + juce::String(step + 1));
}

void rotateSteps(tess::Track& t, int n)
{
    const int len = tess::trackLen(t);
    // The remainder of a negative n is negative in C++, hence the added len. For n = -3 and len =
    // 16, k is 13 and the rotation starts at index 3, so each step comes three earlier. When k is
    // 0 the last % len makes the start 0, which changes nothing.
    const int k = ((n % len) + len) % len;
    // Turning right by k is turning left by len - k.
    std::rotate(t.steps, t.steps + (len - k) % len, t.steps + len);
}

} // namespace tessui
