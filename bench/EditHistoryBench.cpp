// The undo history's costs: the time of one write through the editor's seam (copies under the model
// lock plus the history's bookkeeping), the part of it spent holding the lock, and the memory one step
// of each kind keeps (counter "step_bytes"), up to the worst case of a full history of whole-project
// steps (counter "held_bytes", the whole instance's history).

#include "editor/Snapshot.h"

#include <benchmark/benchmark.h>

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    TessarineProcessor proc;
    tessui::Ctx ctx;
    Rig()
    {
        ctx.proc = &proc;
        ctx.pull();
    }
};

/** A session whose scenes are all stored and whose steps vary, so a new session changes most bytes. */
void fill(tess::Project& p, int seed)
{
    auto* b = reinterpret_cast<uint8_t*>(&p);
    for (size_t i = 0; i < sizeof p; ++i)
        b[i] = (uint8_t)((i * 31 + (size_t)seed * 7) % 251);
}

void BM_SeamWriteOneCell(benchmark::State& state)
{
    Rig r;
    int i = 0;
    for (auto _ : state)
    {
        const int s = i++ % 64;
        r.ctx.write([s](tess::Pattern& p) { p.tracks[0].steps[s].on ^= 1; }, "paint steps");
    }
    state.counters["held_bytes"] = (double)r.proc.edits().bytesHeld();
}

void BM_SeamWriteProject(benchmark::State& state)
{
    Rig r;
    int i = 0;
    for (auto _ : state)
    {
        const auto v = (uint16_t)(i++ & 0xFFF);
        r.ctx.writeProject([v](tess::Project& p) { p.customScale = v; }, "custom scale");
    }
}

/** The part of a write spent holding the lock: copy, edit, copy. */
template <typename Record> void lockHold(benchmark::State& state)
{
    TessarineProcessor proc;
    auto before = std::make_unique<Record>(), after = std::make_unique<Record>();
    auto& live = *reinterpret_cast<Record*>(proc.project.get());
    for (auto _ : state)
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        *before = live;
        reinterpret_cast<uint8_t*>(&live)[100] ^= 1;
        *after = live;
        benchmark::DoNotOptimize(after.get());
    }
}
void BM_LockHoldPattern(benchmark::State& state)
{
    lockHold<tess::Pattern>(state);
}
void BM_LockHoldProject(benchmark::State& state)
{
    lockHold<tess::Project>(state);
}

/** The memory one step of a kind keeps, after one of it on the starter session. */
template <typename Edit> void stepBytes(benchmark::State& state, Edit&& edit)
{
    for (auto _ : state)
    {
        Rig r;
        const auto empty = r.proc.edits().bytesHeld();
        edit(r.ctx);
        r.proc.edits().closePress();
        state.counters["step_bytes"] = (double)(r.proc.edits().bytesHeld() - empty);
    }
}
void BM_StepPaintTwelveCells(benchmark::State& state)
{
    stepBytes(state,
              [](tessui::Ctx& c)
              {
                  c.write(
                      [](tess::Pattern& p)
                      {
                          for (int s = 0; s < 12; ++s)
                              p.tracks[1].steps[s].on = 1;
                      },
                      "paint steps");
              });
}
void BM_StepClearAll(benchmark::State& state)
{
    stepBytes(state,
              [](tessui::Ctx& c)
              {
                  c.write(
                      [](tess::Pattern& p)
                      {
                          for (auto& t : p.tracks)
                              for (auto& s : t.steps)
                                  s = tess::Step{};
                      },
                      "clear all");
              });
}
void BM_StepNewSessionOverAFullSession(benchmark::State& state)
{
    stepBytes(state,
              [](tessui::Ctx& c)
              {
                  auto full = std::make_unique<tess::Project>();
                  fill(*full, 1);
                  c.replaceProject(*full, "setup");
                  c.proc->edits().clear();
                  auto next = std::make_unique<tess::Project>();
                  TessarineProcessor::starter(*next);
                  c.replaceProject(*next);
              });
}

/** The bound: whole-project steps one after another until the history is as full as it gets. */
void BM_HistoryFullOfWholeProjectSteps(benchmark::State& state)
{
    for (auto _ : state)
    {
        Rig r;
        auto p = std::make_unique<tess::Project>();
        for (int i = 0; i < 300; ++i)
        {
            fill(*p, i);
            r.ctx.replaceProject(*p);
        }
        state.counters["held_bytes"] = (double)r.proc.edits().bytesHeld();
        state.counters["steps"] = (double)r.proc.edits().undoSteps();
    }
}
} // namespace

BENCHMARK(BM_SeamWriteOneCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeamWriteProject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockHoldPattern)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockHoldProject)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepPaintTwelveCells)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepClearAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StepNewSessionOverAFullSession)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryFullOfWholeProjectSteps)->Unit(benchmark::kMillisecond)->Iterations(1);
