#include "editor/Root.h"

#include <array>

// The page strip over the grid: which steps the grid and the lane editor show (a page of 16 or 32, or
// all 64), and whether the page follows the playhead while the pattern runs.

namespace tessui
{

void Root::addPages()
{
    for (int i = 0; i < 4; ++i)
    {
        auto* page = add<Tog>(layout::page(i), juce::String(),
                              "The steps the grid and the lanes show. Page Up and Page Down turn the page.");
        page->setComponentID("page " + juce::String(i + 1));
        pageButtons[(size_t)i] = page;
        // The captions for 16, 32 and 64 steps a page, made once.
        const auto caption = [i](int n)
        { return i < 64 / n ? juce::String(i * n + 1) + "-" + juce::String((i + 1) * n) : juce::String(); };
        page->textFn =
            [this, i, captions = std::array<juce::String, 3>{caption(16), caption(32), caption(64)}]
        {
            const int size = ctx.displaySteps == 16 ? 0 : ctx.displaySteps == 32 ? 1 : 2;
            return i < ctx.pages() ? captions[(size_t)size] : juce::String();
        };
        page->enabled = [this, i] { return i < ctx.pages(); };
        page->isOn = [this, i] { return ctx.page() == i; };
        page->onClick = [this, i](const juce::MouseEvent&)
        {
            // Choosing a page while the page follows the playhead would last one step: the choice wins.
            if (ctx.follow && ctx.proc->engine.shownPlaying.load() && ctx.page() != i)
            {
                ctx.follow = false;
                ctx.post("FOLLOW is off, so the page stays where you put it");
            }
            showPage(i);
        };
    }

    struct View
    {
        const char* caption;
        int columns;
    };
    static constexpr View views[] = {{"16", 16}, {"32", 32}, {"ALL", 64}};
    for (int i = 0; i < 3; ++i)
    {
        const int columns = views[i].columns;
        auto* v = add<Tog>(layout::view(i), views[i].caption,
                           "How many steps a page shows: 16, 32, or all 64 at once for an overview. A row "
                           "is never squeezed because another one is long.");
        v->setComponentID("view " + juce::String(views[i].caption));
        v->isOn = [this, columns] { return ctx.zoom == columns; };
        v->onClick = [this, columns](const juce::MouseEvent&) { setZoom(columns); };
    }

    auto* follow = add<Tog>(layout::follow, "FOLLOW",
                            "On: while the pattern runs, the page follows the selected track's playhead.");
    follow->isOn = [this] { return ctx.follow; };
    follow->onClick = [this](const juce::MouseEvent&)
    {
        ctx.follow = !ctx.follow;
        refreshViews();
    };
}

} // namespace tessui
