/*
 * Builds the buttons and values that rewrite whole rows or the whole session. Widgets take what
 * they show from the copy in ctx.pat and look up the selected track when they are used; their
 * callbacks then edit through Ctx::write(), which runs the same lambda on the live pattern and on
 * the copy. Random edits therefore draw their seed before the write and hash it with the step
 * index, so both runs give the same notes. NEW NOTES and HUMANIZE also move ctx.lane to the lane
 * they changed.
 */
#include "editor/Root.h"
#include "editor/StepEdits.h"
#include "plugin/ParamIds.h"

// The pattern tools: the two whole-pattern buttons, the lane tabs, and the EUCLID + TOOLS page that acts
// on the selected track. Every pattern write goes through the snapshot's seam.

namespace tessui
{

namespace
{

void resetSteps(tess::Track& t)
{
    // Runs over every stored step, including those past the track's length. The length, hits, rot
    // and repShape are not touched, so PULSES and ROTATE go on showing their former values.
    for (auto& s : t.steps)
        s = tess::Step{};
}

// Works on the current pattern alone; scenes, the chain and the solo mask stay, unlike in
// newSession().
void clearAll(Ctx& ctx)
{
    ctx.write(
        [](tess::Pattern& p)
        {
            for (auto& t : p.tracks)
                resetSteps(t);
        },
        "clear all");
    ctx.post("Every track cleared");
}

void newSession(Ctx& ctx)
{
    auto& proc = *ctx.proc;
    // The project is filled aside, so the model lock is not held while starter() runs. The
    // project, chain and solo writes below share one name and one mouse press.
    auto next = std::make_unique<tess::Project>();
    TessarineProcessor::starter(*next);
    ctx.replaceProject(*next, "new session");
    ctx.writeChain([](tess::Chain& c) { c = tess::Chain{}; }, "new session"); // its scenes are gone
    // No slot has index -1, so neither the current nor the pending scene points into the emptied
    // scenes. These stores go straight to the engine and add no undo step of their own.
    proc.engine.currentScene.store(-1);
    proc.engine.pendingScene.store(-1);
    proc.engine.liveTranspose.store(0);
    ctx.setSolo(0, "new session");
    ++proc.sessionCount;
    ctx.post("New session");
}

/** The next generator seed: the clock plus a counter, so two uses in one millisecond differ. */
uint32_t nextSeed(TessarineProcessor& proc, uint32_t factor)
{
    // Both callers pass an odd factor, so in 32-bit wrapping arithmetic b * factor differs for
    // every different b.
    const auto b = (uint32_t)proc.seedCounter++;
    return juce::Time::getMillisecondCounter() + b * factor + 0x7F4A7C15u;
}

void newMelody(Ctx& ctx, int sel)
{
    // Drawn once, outside the edit: a seed taken inside would give the live pattern and the copy
    // different melodies.
    const auto seed = nextSeed(*ctx.proc, 0x9E3779B1u);
    ctx.write(
        [sel, seed](tess::Pattern& p)
        {
            auto& t = p.tracks[sel];
            for (int i = 0; i < tess::trackLen(t); ++i)
            {
                const auto x = tess::hash((uint32_t)i, seed);
                // 35 of 100 remainders give pitch 0, and the rest take -7 to 7 from higher bits of
                // the hash. For x = 2890 the remainder is 90, x >> 8 is 11, and the pitch becomes
                // 4. Only the pitch changes, so steps that are off stay off.
                t.steps[i].pitch = (int8_t)(x % 100 < 35 ? 0 : (int)((x >> 8) % 15) - 7);
            }
        },
        "new notes");
    // Only the selection changes here; the click handler repaints laneView afterwards.
    ctx.lane = 3;
    ctx.post("New notes on track " + juce::String(sel + 1));
}

void humanize(Ctx& ctx, int sel)
{
    const auto seed = nextSeed(*ctx.proc, 40503u);
    ctx.write(
        [sel, seed](tess::Pattern& p)
        {
            auto& t = p.tracks[sel];
            for (int i = 0; i < tess::trackLen(t); ++i)
            {
                const auto x = tess::hash((uint32_t)i, seed);
                // x % 45 is 0 to 44, so steps 0, 4, 8 and so on get 88 to 132 before the cap below
                // and the others 74 to 118. On those accented steps, remainders 39 to 44 all end
                // at 127.
                const auto v = (int)(x % 45) + (i % 4 == 0 ? 88 : 74); // accents on the beat
                t.steps[i].vel = (uint8_t)juce::jmin(127, v);
            }
        },
        "humanize");
    ctx.lane = 0;
    ctx.post("Velocities varied");
}

juce::String whole(float v)
{
    return juce::String(juce::roundToInt(v));
}

} // namespace

void Root::addSessionTools()
{
    add<Tog>(layout::clearAll, "CLEAR ALL", "Switch off every step on every track.")->onClick =
        [this](const juce::MouseEvent&) { clearAll(ctx); };
    add<Tog>(layout::newSession, "NEW SESSION",
             "Back to the starter pattern. Scenes and the chain are emptied.")
        ->onClick = [this](const juce::MouseEvent&) { newSession(ctx); };
}

void Root::addLaneTabs()
{
    const auto& lanes = tess::Names::get().lanes;
    for (int i = 0; i < lanes.size(); ++i)
    {
        auto* tab =
            add<Tog>(layout::laneTab(i), lanes[i],
                     i == LaneView::kConditionLane
                         ? "CONDITION: when each step plays. 1:4 = the first of every 4 passes of the row, "
                           "FILL = while FILL is held, FIRST = the first pass, PRE = when the step before "
                           "played. Click a step for the list."
                         : "What the bars below edit.");
        // ctx.lane is the one record of the choice, so lighting a tab puts out the others, also
        // when newMelody() or humanize() moves it.
        tab->isOn = [this, i] { return ctx.lane == i; };
        tab->onClick = [this, i](const juce::MouseEvent&)
        {
            ctx.lane = i;
            laneView.repaint();
        };
    }
}

void Root::addTrackTools()
{
    // Both lambdas look the selection up on each call, so widgets built once follow the selected
    // track.
    const auto sel = [this] { return ctx.selected(); };
    const auto track = [this, sel]() -> const tess::Track& { return ctx.pat.tracks[sel()]; };

    // The Euclid values rewrite the row on every drag event, keeping the other value as it is.
    const auto euclid = [this, sel](int hits, int rot)
    {
        // The track is fixed before the write, because the selection could change between the
        // edit's two runs and split it over two tracks.
        const int t = sel();
        ctx.write([t, hits, rot](tess::Pattern& p) { tess::euclidFill(p.tracks[t], hits, rot); }, "Euclid");
        // Takes the live pattern afresh and works out the shown steps again.
        ctx.pull();
    };
    add<Val>(
        layout::pulses, "PULSES", 0.0f, 64.0f, 4.0f, [track] { return (float)track().hits; },
        [euclid, track](float v) { euclid(juce::roundToInt(v), track().rot); }, whole,
        "EUCLID: spreads this many hits as evenly as possible over the track's length. Drag and the row "
        "rewrites itself.")
        ->coarse = 4.0f;

    // The row's own steps turn, every lane with its step; the value wraps round the track's length, so
    // the wheel turns on for ever. The range leaves room to wrap either way from any rotation.
    auto* rotate = add<Val>(
        layout::rotate, "ROTATE", -64.0f, 127.0f, 0.0f,
        [track] { return (float)(track().rot % tess::trackLen(track())); },
        [this, sel](float v)
        {
            const int t = sel();
            ctx.write(
                [t, v](tess::Pattern& p)
                {
                    auto& row = p.tracks[t];
                    // Wraps the value into 0 to len - 1. With len = 16, turning down from 0 gives
                    // -1 and so target 15, and turning up from 15 gives 16 and so target 0.
                    const int len = tess::trackLen(row), target = ((juce::roundToInt(v) % len) + len) % len;
                    // Turns by the difference from the rotation already in the row, so row.rot
                    // must be read before the next line replaces it. From 15 to 0 the difference
                    // is -15, which rotateSteps() treats as one step later.
                    rotateSteps(row, target - row.rot % len);
                    row.rot = (uint8_t)target;
                },
                "rotate");
        },
        whole,
        "Turns the row's steps round, every lane with its step, so the same pattern starts on a different "
        "step. One notch, one step.");
    rotate->coarse = 4.0f;
    rotate->perPixel = 0.25f;

    auto* repeats = add<Pick>(
        layout::repeats, "REPEATS", [] { return tess::Names::get().repShapes; },
        [track] { return (int)track().repShape; },
        [this, sel](int i)
        {
            const int t = sel();
            // Stores the shape on the track; its steps and their repeat values are left as they
            // are.
            ctx.write([t, i](tess::Pattern& p) { p.tracks[t].repShape = (uint8_t)i; }, "repeat shape");
        },
        "How repeated hits (the REPEATS lane) are shaped: even, fading out or building up.");
    repeats->itemsFixed = true;

    add<Tog>(layout::newNotes, "NEW NOTES",
             "Writes a new melody into the PITCH lane, in the scale. Best on KEY tracks.")
        ->onClick = [this, sel](const juce::MouseEvent&)
    {
        newMelody(ctx, sel());
        laneView.repaint();
    };
    add<Tog>(layout::humanize, "HUMANIZE",
             "Varies the velocities so the row breathes, with accents on the beat.")
        ->onClick = [this, sel](const juce::MouseEvent&)
    {
        humanize(ctx, sel());
        laneView.repaint();
    };
    add<Tog>(layout::clearTrack, "CLEAR TRACK", "Switch off every step on the selected track.")->onClick =
        [this, sel](const juce::MouseEvent&)
    {
        // Read once at the click, so both runs of the edit clear the same track.
        const int t = sel();
        ctx.write([t](tess::Pattern& p) { resetSteps(p.tracks[t]); }, "clear track");
    };
}

} // namespace tessui
