// The shared bank: who creates and frees it, what a lookup returns before and
// after a table is built, and that its builder thread goes away with it.

#include "plugin/SeqProcessor.h"
#include "support/Tables.h"
#include "wavetables/Generators.h"
#include "wavetables/Wavetables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using kv::WavetableBank;
using testing_support::eventually;
using testing_support::waitForTable;

namespace
{
/** Threads of this process named like the bank's builder (a new thread names itself soon after it starts). */
int builderThreads()
{
    int count = 0;
    const juce::File tasks("/proc/self/task");
    for (const auto& task : tasks.findChildFiles(juce::File::findDirectories, false))
        if (task.getChildFile("comm").loadFileAsString().trim() == "KV Wavetables")
            ++count;
    return count;
}

std::vector<float> firstFrameOf(const kv::Wavetable& t)
{
    return {t.cycle(0, 0), t.cycle(0, 0) + 2049};
}
} // namespace

TEST(WavetableBank, ProcessorsShareOneBankThatTheLastOneFrees)
{
    auto first = std::make_unique<TessarineProcessor>();
    auto second = std::make_unique<TessarineProcessor>();
    const auto* table0 = WavetableBank::get(0);
    ASSERT_NE(table0, nullptr);
    EXPECT_TRUE(eventually([] { return builderThreads() == 1; }));

    WavetableBank::request(37);
    ASSERT_TRUE(waitForTable(37));
    const auto* table37 = WavetableBank::get(37);
    const auto samples = firstFrameOf(*table37);

    first.reset(); // the second processor keeps the bank and its tables
    EXPECT_EQ(WavetableBank::get(0), table0);
    EXPECT_EQ(WavetableBank::get(37), table37);
    EXPECT_EQ(firstFrameOf(*table37), samples);

    second.reset();
    EXPECT_EQ(WavetableBank::get(0), nullptr);
    EXPECT_FALSE(WavetableBank::isReady(0));
    EXPECT_TRUE(eventually([] { return builderThreads() == 0; }));

    // A later processor starts from scratch: table 0 at once, table 37 only when asked again.
    const TessarineProcessor third;
    EXPECT_TRUE(WavetableBank::isReady(0));
    EXPECT_FALSE(WavetableBank::isReady(37));
}

TEST(WavetableBank, ProcessorRequestsEveryFamilyHead)
{
    const TessarineProcessor proc;
    for (int family = 0; family < 16; ++family)
        EXPECT_TRUE(waitForTable(family * 8)) << "family " << family;
    EXPECT_FALSE(WavetableBank::isReady(1));
}

TEST(WavetableBank, LookupFallsBackToTableZeroUntilBuilt)
{
    const WavetableBank::Handle handle; // a bare handle asks for nothing but table 0
    ASSERT_FALSE(WavetableBank::isReady(37));
    const auto* table0 = WavetableBank::get(0);
    EXPECT_EQ(WavetableBank::get(37), table0); // this lookup is the request
    EXPECT_EQ(WavetableBank::get(37), table0);

    ASSERT_TRUE(waitForTable(37));
    const auto* table37 = WavetableBank::get(37);
    EXPECT_NE(table37, table0);

    // Table 37 is variant 5 of family 4, built from its formula.
    const auto expected = kv::Wavetable::build([](int frame, float* out) { kv::generate(4, 5, frame, out); });
    EXPECT_EQ(table37->data, expected->data);

    // Out-of-range numbers are clamped, never read past the bank.
    EXPECT_EQ(WavetableBank::get(-5), table0);
    EXPECT_EQ(WavetableBank::get(1000), WavetableBank::get(127));
}

TEST(WavetableBank, PlayedTablesAreBuiltBeforeTheRest)
{
    const WavetableBank::Handle handle;
    for (int n = 100; n < 128; ++n)
        WavetableBank::request(n);
    ASSERT_TRUE(waitForTable(101)); // the builder is working through them in index order

    // A played table goes next, ahead of the 26 or so still waiting (index order alone would
    // finish 102 to 127 first).
    WavetableBank::request(50, true);
    ASSERT_TRUE(waitForTable(50));
    EXPECT_FALSE(WavetableBank::isReady(127));
    EXPECT_TRUE(waitForTable(127)); // and the rest follow
}

TEST(WavetableBank, BuilderStopsPromptlyWhenTheLastHandleGoes)
{
    auto handle = std::make_unique<WavetableBank::Handle>();
    ASSERT_TRUE(eventually([] { return builderThreads() == 1; }));
    for (int n = 127; n >= 0; --n)
        WavetableBank::request(n);
    ASSERT_TRUE(waitForTable(1)); // the builder is busy with the rest

    // The builder looks for the exit request between tables, well inside its 2000 ms grace.
    const auto start = std::chrono::steady_clock::now();
    handle.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_TRUE(eventually([] { return builderThreads() == 0; }));
    EXPECT_EQ(WavetableBank::get(0), nullptr);
}

TEST(WavetableBank, ProcessorsComeAndGoOnManyThreads)
{
    // Run under ThreadSanitizer too: handles race each other, lookups and the builder.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t]
            {
                for (int round = 0; round < 4; ++round)
                {
                    const TessarineProcessor proc;
                    for (int n = 0; n < 128; n += 9)
                        ASSERT_NE(WavetableBank::get((n + t) % 128), nullptr);
                    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ((t + round) % 3)));
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(WavetableBank::get(0), nullptr);
    EXPECT_TRUE(eventually([] { return builderThreads() == 0; }));
}
