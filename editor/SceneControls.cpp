#include "editor/Root.h"

// The eight scene buttons: a click stores into an empty slot or asks for a stored one on the next
// bar; a right-click (or Ctrl-click) offers storing over a slot or emptying it.

namespace tessui
{

namespace
{

bool isStored(const Ctx& ctx, int slot)
{
    return ctx.read([slot](const tess::Project& p) { return p.stored[slot] != 0; });
}

void storeScene(Ctx& ctx, int slot)
{
    ctx.writeProject(
        [slot](tess::Project& p)
        {
            p.scenes[slot] = p.current;
            p.stored[slot] = 1;
        },
        "store scene " + juce::String(slot + 1));
    ctx.proc->engine.currentScene.exchange(slot);
    ctx.post("Stored scene " + juce::String(slot + 1));
}

void emptyScene(Ctx& ctx, int slot)
{
    // Only the flag goes: the audio thread drops a pending slot that is no longer stored.
    ctx.writeProject([slot](tess::Project& p) { p.stored[slot] = 0; },
                     "empty scene " + juce::String(slot + 1));
    int expected = slot;
    ctx.proc->engine.currentScene.compare_exchange_strong(expected, -1);
}

} // namespace

void Root::addScenes()
{
    auto& e = ctx.proc->engine;
    for (int i = 0; i < tess::kScenes; ++i)
    {
        auto* scene =
            add<Tog>(layout::scene(i), juce::String(i + 1),
                     "Scene: a snapshot of the whole pattern. Click an empty one to store, a stored "
                     "one to switch (on the next bar while playing). Right-click for more.");
        scene->setComponentID("scene " + juce::String(i + 1));
        // Both captions made once: the refresh pass asks for one thirty times a second.
        scene->textFn = [this, i, stored = "SCENE " + juce::String(i + 1), empty = juce::String(i + 1)]
        { return ctx.stored[i] != 0 ? stored : empty; };
        scene->isOn = [&e, i]
        {
            if (e.currentScene.load() == i)
                return true;
            // A pending scene blinks, 200 ms on and 200 ms off, until the audio thread takes it.
            return e.pendingScene.load() == i && (juce::Time::getMillisecondCounter() / 200) % 2 == 0;
        };
        // Ctrl-click opens the menu on every platform (JUCE counts it as a pop-up click only on macOS).
        scene->onClick = [this, i](const juce::MouseEvent& m)
        { sceneClick(i, m.mods.isPopupMenu() || m.mods.isCtrlDown()); };
    }
}

juce::PopupMenu Root::sceneMenu(int slot) const
{
    juce::PopupMenu menu;
    menu.addItem(1, "Store the pattern here");
    menu.addItem(2, "Empty this scene", isStored(ctx, slot));
    return menu;
}

void Root::sceneClick(int slot, bool popup)
{
    slot = juce::jlimit(0, tess::kScenes - 1, slot);
    if (!popup)
    {
        if (!isStored(ctx, slot))
        {
            storeScene(ctx, slot);
            return;
        }
        // While the chain plays it picks the scene; stopped, a scene comes in to be edited.
        if (tess::chainPlays(ctx.chain()) && ctx.proc->engine.shownPlaying.load())
        {
            ctx.post("CHAIN is on: the chain picks the scenes (switch CHAIN off to pick one)");
            return;
        }
        // Taken over at the next bar while playing; with no audio running nothing would take it.
        if (ctx.audioRunning())
            ctx.proc->engine.pendingScene.exchange(slot);
        else
            ctx.switchScene(slot);
        ctx.post("Scene " + juce::String(slot + 1));
        return;
    }

    juce::Component::SafePointer<Root> self(this);
    sceneMenu(slot).showMenuAsync(juce::PopupMenu::Options(),
                                  [self, slot](int result)
                                  {
                                      if (self == nullptr)
                                          return; // the editor closed while the menu was open
                                      if (result == 1)
                                          storeScene(self->ctx, slot);
                                      else if (result == 2)
                                          emptyScene(self->ctx, slot);
                                  });
}

} // namespace tessui
