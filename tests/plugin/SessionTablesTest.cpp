// Which tables a session plays, and that offline blocks and the render tool
// play them from the first note instead of starting on table 0.

#include "plugin/SessionTables.h"
#include "sound/WavetableModel.h"
#include "support/Headless.h"
#include "support/Tables.h"
#include "tools/RenderSession.h"

#include <gtest/gtest.h>

namespace
{
// The six wavetable instruments, numbered as in the catalogue, and the tables they play.
constexpr int kWtKick = 24, kWtPerc = 25, kHhGlitch = 26, kWtBass = 27, kWtStab = 28, kWtDrone = 29;

/** Tracks 1 to 6 play the six wavetable instruments on every fourth step; the rest are silent. */
void wavetableSession(TessarineProcessor& proc)
{
    const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
    auto& pattern = proc.project->current;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = pattern.tracks[i];
        for (int k = 0; k < 64; ++k)
            t.steps[k].on = i < 6 && k % 4 == 0 ? 1 : 0;
        t.sound = (uint8_t)(i < 6 ? kWtKick + i : 0);
    }
}

/** The left channel of a render tool's render of two bars. */
std::vector<float> renderLeft(TessarineProcessor& proc)
{
    std::vector<float> out;
    render::play(proc, {2, 48000.0, 512},
                 [&out](const juce::AudioBuffer<float>& audio, const juce::MidiBuffer&, juce::int64)
                 {
                     out.insert(out.end(), audio.getReadPointer(0),
                                audio.getReadPointer(0) + audio.getNumSamples());
                     return true;
                 });
    return out;
}
} // namespace

TEST(SessionTables, CurrentPatternAndStoredScenesOnly)
{
    tess::Project pr;
    for (auto* p : {&pr.current, &pr.scenes[2], &pr.scenes[5]})
        for (auto& t : p->tracks)
            t.sound = 0; // an analog kick: no table
    pr.current.tracks[3].sound = kWtKick;
    pr.current.tracks[9].sound = kWtBass;
    pr.scenes[2].tracks[0].sound = kWtDrone;
    pr.scenes[5].tracks[0].sound = kWtStab; // not stored: never plays
    pr.stored[2] = 1;
    pr.current.tracks[4].sound = 200; // clamps to the last instrument, which is not a wavetable one

    tess::TableSet expected;
    for (int n : {64, 0, 16})
        expected.set((size_t)n);
    EXPECT_EQ(tess::sessionTables(pr), expected);
    EXPECT_EQ(dk::wavetable::tableOf(dk::instrument(kWtPerc)), 88);
    EXPECT_EQ(dk::wavetable::tableOf(dk::instrument(kHhGlitch)), 72);
    EXPECT_EQ(dk::wavetable::tableOf(dk::instrument(kWtStab)), 40);
}

TEST(SessionTables, RenderToolPlaysTheSameAsARenderThatWaited)
{
    // First in a fresh bank, where the session's tables are still being built when the render
    // starts; then again once every table is there.
    ASSERT_FALSE(kv::WavetableBank::isReady(0)); // no bank yet
    std::vector<float> fresh, waited;
    {
        TessarineProcessor proc;
        wavetableSession(proc);
        fresh = renderLeft(proc);
    }
    {
        TessarineProcessor proc;
        wavetableSession(proc);
        for (int n : {64, 88, 72, 0, 40, 16})
            ASSERT_TRUE(testing_support::waitForTable(n));
        waited = renderLeft(proc);
    }
    ASSERT_EQ(fresh.size(), waited.size());
    EXPECT_EQ(fresh, waited);
    EXPECT_GT(*std::max_element(waited.begin(), waited.end()), 0.05f); // and the session is heard
}

TEST(SessionTables, NonRealtimeBlocksWaitForTheTablesTheirVoicesPlay)
{
    const auto renderBlocks = [](bool waitFirst)
    {
        testing_support::Headless h;
        h.proc->setNonRealtime(true);
        wavetableSession(*h.proc);
        if (waitFirst)
        {
            EXPECT_TRUE(h.proc->awaitSessionTables(30000));
        }
        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            h.block(512);
            out.insert(out.end(), h.audio.getReadPointer(0), h.audio.getReadPointer(0) + 512);
        }
        return out;
    };
    ASSERT_FALSE(kv::WavetableBank::isReady(0)); // a fresh bank for the first render
    const auto fresh = renderBlocks(false);
    const auto waited = renderBlocks(true);
    EXPECT_EQ(fresh, waited);
}

TEST(SessionTables, ALiveHostsLoadedSessionHasItsTablesBeforeItsFirstBlock)
{
    // A live host, whose blocks never wait, loads a session of the six wavetable instruments into a fresh
    // bank and plays it at once: its tables are built by the time the load returns, so its first hits
    // sound as they do once every table is there (they played table 0 for about 20 ms before).
    ASSERT_FALSE(kv::WavetableBank::isReady(0)); // a fresh bank
    juce::MemoryBlock blob;
    {
        TessarineProcessor source;
        source.setValue("sync", 0.0f);
        wavetableSession(source);
        source.getStateInformation(blob);
    }
    ASSERT_FALSE(kv::WavetableBank::isReady(0)) << "the bank went with the last processor";
    const auto play = [&blob](bool waitFirst)
    {
        testing_support::Headless h;
        h.proc->setStateInformation(blob.getData(), (int)blob.getSize());
        if (waitFirst)
        {
            EXPECT_TRUE(h.proc->awaitSessionTables(30000));
        }
        for (int n : {64, 88, 72, 0, 40, 16})
            EXPECT_TRUE(kv::WavetableBank::isReady(n)) << "table " << n;
        std::vector<float> out;
        for (int b = 0; b < 100; ++b)
        {
            h.block(512);
            out.insert(out.end(), h.audio.getReadPointer(0), h.audio.getReadPointer(0) + 512);
        }
        return out;
    };
    const auto live = play(false);
    const auto waited = play(true);
    EXPECT_EQ(live, waited);
    EXPECT_GT(*std::max_element(live.begin(), live.end()), 0.05f);
}
