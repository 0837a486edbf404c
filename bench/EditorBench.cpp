// The editor's pattern views: painting the grid (a page of 16 and all 64 columns, every step on with
// every mark), the track list and the lane editor with the software renderer, and whole ticks, each the
// refresh pass plus painting what it made dirty: a playing one (the cells its moving playheads and
// flashes change), one with an edit (a drawn lane bar while playing: its bar and its cell besides) and a
// page change (the grid, the lane editor and the ruler). The refresh pass alone is FrameBench's.

#include "editor/SeqEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

/** Every track 64 steps long, every step on, with repeats, chance and pitch; half the tracks KEY. */
void fillEverything(TessarineProcessor& proc, int len)
{
    if (len == 0)
        return; // the starter session
    const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = proc.project->current.tracks[i];
        t.len = (uint8_t)len;
        t.key = (uint8_t)(i & 1);
        for (int s = 0; s < tess::kSteps; ++s)
        {
            auto& st = t.steps[s];
            st.on = 1;
            st.vel = (uint8_t)(40 + s);
            st.reps = (uint8_t)(1 + s % 8);
            st.chance = (uint8_t)(s % 2 ? 50 : 100);
            st.pitch = (int8_t)(s % 5 - 2);
        }
    }
}

/** A processor, its editor and an image the size of one view. */
struct Bench
{
    explicit Bench(int len)
    {
        fillEverything(proc, len);
        editor.reset(static_cast<TessarineEditor*>(proc.createEditor()));
        editor->root->stopTimer();
        editor->root->setZoom(len == 64 ? 64 : 16); // 64: every step of every track at once, the most to draw
        editor->root->refreshAll();
    }
    juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    std::unique_ptr<TessarineEditor> editor;
};

void paintView(benchmark::State& state, juce::Component& (*view)(tessui::Root&))
{
    Bench b((int)state.range(0));
    auto& c = view(*b.editor->root);
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(image);
        c.paint(g);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}

void BM_PaintGrid(benchmark::State& state)
{
    paintView(state, [](tessui::Root& r) -> juce::Component& { return r.grid; });
}

void BM_PaintTrackList(benchmark::State& state)
{
    paintView(state, [](tessui::Root& r) -> juce::Component& { return r.trackList; });
}

void BM_PaintLaneView(benchmark::State& state)
{
    paintView(state, [](tessui::Root& r) -> juce::Component& { return r.laneView; });
}

/** What the engine shows while playing: every playhead one step further, every other track triggered. */
void advance(TessarineProcessor& proc, int tick)
{
    for (int i = 0; i < tess::kTracks; ++i)
    {
        proc.engine.shownStep[(size_t)i] = tick % tess::trackLen(proc.project->current.tracks[i]);
        if ((tick + i) % 2 == 0)
            ++proc.engine.triggerCount[(size_t)i];
    }
}

/** What one playing tick repaints, in canvas pixels: the playhead cells that moved and the number
    cells whose flash changed, as the refresh pass asks for them. */
juce::RectangleList<int> dirtyCells(const tessui::Root& root, const int (&oldPos)[tess::kTracks],
                                    const float (&oldFlash)[tess::kTracks])
{
    juce::RectangleList<int> dirty;
    const auto& grid = root.grid;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        if (grid.pos[i] != oldPos[i])
            for (const int column : {oldPos[i], grid.pos[i]})
                if (column >= 0)
                    dirty.add(grid.cell(i, column).expanded(1.0f).getSmallestIntegerContainer() +
                              grid.getPosition());
        if (std::abs(root.trackList.flash[i] - oldFlash[i]) > 0.0f)
            dirty.add(tessui::TrackList::col(0, i) + root.trackList.getPosition());
    }
    return dirty;
}

/** A playing tick: the refresh pass, then painting what it made dirty. Arg: 64 = every track 64
    steps with every step on, 0 = the starter session. Reports the share of one core at 30 ticks a
    second. */
void BM_PlayingFrame(benchmark::State& state)
{
    Bench b((int)state.range(0));
    auto& root = *b.editor->root;
    juce::Image image(juce::Image::ARGB, tessui::Root::kWidth, tessui::Root::kHeight, true,
                      juce::SoftwareImageType());
    int tick = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        int oldPos[tess::kTracks];
        float oldFlash[tess::kTracks];
        std::copy(std::begin(root.grid.pos), std::end(root.grid.pos), oldPos);
        std::copy(std::begin(root.trackList.flash), std::end(root.trackList.flash), oldFlash);
        advance(b.proc, ++tick);
        root.refreshAll();
        const auto dirty = dirtyCells(root, oldPos, oldFlash);
        juce::Graphics g(image);
        g.reduceClipRegion(dirty);
        root.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["core%@30fps"] =
        benchmark::Counter(seconds * 30.0 * 100.0, benchmark::Counter::kAvgIterations);
}

/** The same tick with an edit of the selected track's first step (a bar drawn in the lane editor,
    through the editor's one edit seam with its undo step): its lane bar and its grid cell repaint
    besides the playheads and flashes. */
void BM_EditFrame(benchmark::State& state)
{
    Bench b((int)state.range(0));
    auto& root = *b.editor->root;
    juce::Image image(juce::Image::ARGB, tessui::Root::kWidth, tessui::Root::kHeight, true,
                      juce::SoftwareImageType());
    int tick = 0;
    for (auto _ : state)
    {
        int oldPos[tess::kTracks];
        float oldFlash[tess::kTracks];
        std::copy(std::begin(root.grid.pos), std::end(root.grid.pos), oldPos);
        std::copy(std::begin(root.trackList.flash), std::end(root.trackList.flash), oldFlash);
        advance(b.proc, ++tick);
        const auto vel = (uint8_t)(tick % 127 + 1);
        root.ctx.write([vel](tess::Pattern& p) { p.tracks[0].steps[0].vel = vel; }, "VELOCITY");
        root.refreshAll();
        auto dirty = dirtyCells(root, oldPos, oldFlash);
        dirty.add(root.grid.cell(0, 0).expanded(2.0f).getSmallestIntegerContainer() +
                  root.grid.getPosition());
        dirty.add(root.laneView.column(0) + root.laneView.getPosition());
        juce::Graphics g(image);
        g.reduceClipRegion(dirty);
        root.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}

/** A page change of a 64-step pattern at 16 steps a page: the refresh pass, then the grid, the lane
    editor and the ruler painted whole. */
void BM_PageChange(benchmark::State& state)
{
    Bench b(64);
    auto& root = *b.editor->root;
    root.setZoom(16);
    juce::Image image(juce::Image::ARGB, tessui::Root::kWidth, tessui::Root::kHeight, true,
                      juce::SoftwareImageType());
    int page = 0;
    for (auto _ : state)
    {
        root.showPage(++page % 4);
        juce::Graphics g(image);
        juce::RectangleList<int> dirty;
        for (const juce::Component* view :
             {(juce::Component*)&root.grid, (juce::Component*)&root.laneView, (juce::Component*)&root.ruler})
            dirty.add(view->getBounds());
        g.reduceClipRegion(dirty);
        root.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(400, 200));
    }
}

} // namespace

BENCHMARK(BM_PaintGrid)->Arg(64)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintTrackList)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintLaneView)->Arg(64)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayingFrame)->Arg(64)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditFrame)->Arg(64)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageChange)->Unit(benchmark::kMicrosecond);
