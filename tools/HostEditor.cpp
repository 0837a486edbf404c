// The plug-in's editor as a host opens it: asked for through the host API, shown in a window on the
// (virtual) screen, resized, painted, and closed while another thread runs blocks, many times over.

#include "tools/HostSupport.h"
#include "tools/XScreen.h"

#include <atomic>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace host
{
namespace
{
void pump(int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

/** The audio thread of a host: blocks of 256 samples until told to stop. */
struct AudioThread
{
    explicit AudioThread(juce::AudioProcessor& proc)
        : worker(
              [this, &proc]
              {
                  juce::AudioBuffer<float> audio(2, 256);
                  juce::MidiBuffer midi;
                  juce::int64 pos = 0;
                  while (!stop.load())
                  {
                      runBlock(proc, audio, midi, 256, pos, played);
                      pos += 256;
                  }
              })
    {
    }
    ~AudioThread()
    {
        stop = true;
        worker.join();
    }
    std::atomic<bool> stop{false};
    Played played;
    std::thread worker;
};

/** True when the screen shows the logo bar and the canvas background where the canvas puts them at
    this scale (the window at the screen's top left); the pixels seen go to bar and bg. */
bool canvasAt(double scale, std::optional<juce::Colour>& bar, std::optional<juce::Colour>& bg)
{
    const auto at = [scale](int x, int y) { return xscreen::pixel((int)(x * scale), (int)(y * scale)); };
    bar = at(14, 20);
    bg = at(scale > 1.0 ? 3 : 1274, 300); // the left margin, or right of the grid
    return bar && bg && *bar == juce::Colour(0xFFFF6A1A) &&
           (*bg == juce::Colour(0xFFE6E8EC) || *bg == juce::Colour(0xFF15171A));
}

/** Waits up to three seconds for the screen to show the canvas. After a host resize it may also be
    drawn at the size the host gave before: JUCE's LV2 host can lose the plug-in window's resize back
    on a loaded machine, and the canvas painted at either size shows the editor is on screen. */
bool showsTheCanvas(bool afterResize)
{
    std::optional<juce::Colour> bar, bg;
    for (int k = 0; k < 60; ++k)
    {
        pump(50);
        if (canvasAt(1.0, bar, bg) || (afterResize && canvasAt(1.5, bar, bg)))
            return true;
    }
    std::cout << "info: screen at the logo bar " << (bar ? bar->toDisplayString(false) : "-")
              << ", background " << (bg ? bg->toDisplayString(false) : "-") << std::endl;
    return false;
}

struct Seen
{
    bool opened = false, sized = false, resized = false, painted = false;
};

/** One editor's life: open, show, resize, paint, close, with blocks running throughout. */
Seen editorCycle(juce::AudioPluginInstance& p, bool look)
{
    Seen seen;
    p.prepareToPlay(48000.0, 256);
    {
        AudioThread audio(p);
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
        seen.opened = editor != nullptr;
        if (editor != nullptr)
        {
            seen.sized = editor->getWidth() == 1280 && editor->getHeight() == 760;
            editor->setTopLeftPosition(0, 0);
            editor->addToDesktop(0);
            editor->setVisible(true);
            pump(20);
            if (look)
            {
                seen.painted = showsTheCanvas(false);
                // JUCE's LV2 host can miss the plug-in window's first size when the window is
                // sized while the host starts watching it, leaving the embedding window at 1 x 1.
                // A host resize makes the plug-in resize its window again, and that one is seen.
                for (int tries = 0; tries < 3 && !seen.painted; ++tries)
                {
                    std::cout << "info: not shown yet; resized by the host and back" << std::endl;
                    editor->setSize(1920, 1140);
                    pump(100);
                    editor->setSize(1280, 760);
                    seen.painted = showsTheCanvas(true);
                }
            }
            editor->setSize(1920, 1140);
            pump(look ? 200 : 40);
            seen.resized = editor->getWidth() == 1920 && editor->getHeight() == 1140;
            // JUCE's hosting of the plug-in's X window answers a configure event with a callback that
            // assumes the window still exists, so the host lets those events settle before closing.
            editor->setVisible(false);
            pump(40);
        }
        editor.reset(); // while the audio thread still runs
        pump(5);
    }
    p.releaseResources();
    return seen;
}
} // namespace

void checkEditor(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load, int cycles)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty() || !xscreen::pixel(0, 0))
    {
        check(false, "the editor checks need an X display (run under xvfb-run)");
        return;
    }
    auto first = load();
    const auto seen = editorCycle(*first, true);
    check(seen.opened, "the host gets the plug-in's editor");
    check(seen.sized, "it opens at 1280 x 760");
    check(seen.painted, "on screen it shows the logo bar and the canvas background");
    check(seen.resized, "resized by the host to 1920 wide it is 1920 x 1140");
    first.reset();

    const auto keeper = load(); // keeps the shared bank, so the cycles measure the editor alone
    for (int k = 0; k < 3; ++k)
        editorCycle(*load(), false);
    settle();
    const auto heapBefore = (long long)heapInUse();
    int made = 0;
    for (; made < cycles; ++made)
    {
        auto instance = load();
        if (instance == nullptr || !editorCycle(*instance, false).opened)
            break;
    }
    settle();
    const double perCycle = (double)((long long)heapInUse() - heapBefore) / juce::jmax(1, made);
    check(made == cycles, juce::String(made) + " editors opened, resized and closed while blocks ran");
    // A canvas left behind would hold two pattern copies alone (16 KB); the window system and the
    // framework keep some small caches per window.
    check(perCycle < 4096.0,
          "heap in use after them: " + juce::String(perCycle, 1) + " bytes more per editor");
}

} // namespace host
