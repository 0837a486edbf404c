// Scenes on the bar: a pending scene comes in at the next bar line; with CHAIN on, the chain's entry of
// each bar does, and a start, a host jump or a loop's wrap lands in the entry of its bar at once.

#include "plugin/SeqProcessor.h"

#include <cmath>

void TessarineProcessor::emitPiece(int from, int to, const tess::Globals& gb, bool sounds)
{
    auto& e = engine;
    landInChain(from);
    if (from >= to)
        return;
    tess::Globals g = gb;
    g.sceneStart = e.sceneStart;
    const auto barActs = [this] { return engine.pendingScene.load() >= 0 || tess::chainPlays(chain); };
    if (barActs())
    {
        // Bar lines (bars are four beats) from the first whose nearest sample is at or after `from`.
        constexpr int64_t bar = 4 * tess::kGridPerBeat;
        const int64_t line = e.clock.lineAt(from);
        int64_t next = (line >= 0 ? (line + bar - 1) / bar : -(-line / bar)) * bar;
        const auto sampleOf = [&](int64_t grid) { return juce::jmax<int64_t>(from, e.clock.sampleOf(grid)); };
        for (int64_t at = sampleOf(next); at < to && barActs(); next += bar, at = sampleOf(next))
        {
            e.emitRange(project->current, g, from, (int)at, sounds);
            atBarLine(next / bar);
            g.sceneStart = e.sceneStart;
            from = (int)at;
        }
    }
    e.emitRange(project->current, g, from, to, sounds);
}

void TessarineProcessor::atBarLine(int64_t bar)
{
    if (!tess::chainPlays(chain))
    {
        switchPendingScene((double)bar * 4.0);
        return;
    }
    engine.pendingScene = -1; // the chain picks the scene while it plays
    enterChainPlace(bar);
}

void TessarineProcessor::landInChain(int at)
{
    auto& e = engine;
    if (!tess::chainPlays(chain))
    {
        e.chainPlace = {};
        e.shownEntry = -1;
    }
    else if (e.chainLanding)
        enterChainPlace((int64_t)std::floor(e.clock.beatAt(at) / 4.0 + 1.0e-9));
    e.chainLanding = false;
}

void TessarineProcessor::enterChainPlace(int64_t bar)
{
    auto& e = engine;
    const auto place = tess::chainPlace(chain, bar);
    e.shownEntry = place.entry;
    if (place == e.chainPlace)
        return; // this turn of the entry plays already (a jump inside it keeps what was edited)
    e.chainPlace = place;
    const int slot = tess::entryScene(chain.entries[place.entry]);
    if (project->stored[slot] == 1) // an empty slot keeps what plays, as a scene key for it would
    {
        project->current = project->scenes[slot];
        e.currentScene = slot;
        e.sceneStart = (double)place.startBar * 4.0;
    }
}

void TessarineProcessor::switchPendingScene(double atBeat)
{
    if (engine.pendingScene.load(std::memory_order_relaxed) < 0)
        return; // the usual block: nothing asked for
    const int slot = engine.pendingScene.exchange(-1);
    if (slot >= 0 && slot < tess::kScenes && project->stored[slot] == 1)
    {
        project->current = project->scenes[slot];
        engine.currentScene = slot;
        engine.sceneStart = atBeat;
    }
}
