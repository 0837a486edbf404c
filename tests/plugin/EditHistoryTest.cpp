// The undo history on its own: what joins one step, what a step stores, the bounds, recording takes,
// and the processor emptying it when a session is loaded.

#include "plugin/EditHistory.h"
#include "plugin/SeqProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** A live project and its lock, edited as the editor's seam does: copy before, edit, copy after. */
struct Live
{
    std::unique_ptr<tess::Project> p = std::make_unique<tess::Project>();
    juce::SpinLock lock;
    std::atomic<int> solo{0};
    tess::Chain chain;
    tess::EditHistory h{&chain};

    template <typename Edit> void edit(const char* name, juce::int64 press, Edit&& e)
    {
        const auto before = std::make_unique<tess::Project>(*p);
        e(*p);
        h.record(name, 0, before.get(), p.get(), tess::kProjectBytes, press);
    }
    bool same(const tess::Project& other) const { return std::memcmp(p.get(), &other, sizeof other) == 0; }

    template <typename Edit> void editChain(const char* name, juce::int64 press, Edit&& e)
    {
        const auto before = chain;
        e(chain);
        h.recordChain(name, before, chain, press);
    }
};
} // namespace

// The scene chain lives beside the project: its edits are steps of their own, or join a press's step,
// and undo and redo put the whole chain back.
TEST(EditHistory, ChainEditsAreStepsToo)
{
    Live l;
    const auto empty = l.chain;
    l.editChain("add to the chain", 0, [](tess::Chain& c) { c.entries[c.count++] = {2, 8}; });
    const auto one = l.chain;
    // One press: the chain's length dragged over three values, and a pattern write, as one step.
    for (const int bars : {9, 10, 12})
        l.editChain("chain length", 5, [bars](tess::Chain& c) { c.entries[0].bars = (uint8_t)bars; });
    l.edit("paint steps", 5, [](tess::Project& p) { p.current.tracks[0].steps[0].on = 1; });
    l.editChain("chain on", 0, [](tess::Chain& c) { c.on = 1; });
    l.editChain("chain on", 0, [](tess::Chain&) {}); // an unchanged write is no step
    EXPECT_EQ(l.h.undoSteps(), 3);

    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "chain on");
    EXPECT_EQ(l.chain.on, 0);
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "chain length");
    EXPECT_TRUE(l.chain == one);
    EXPECT_EQ(l.p->current.tracks[0].steps[0].on, 0);
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "add to the chain");
    EXPECT_TRUE(l.chain == empty);
    EXPECT_EQ(l.h.redo(*l.p, l.lock, l.solo), "add to the chain");
    EXPECT_EQ(l.h.redo(*l.p, l.lock, l.solo), "chain length");
    EXPECT_EQ(l.chain.entries[0].bars, 12);
    EXPECT_EQ(l.p->current.tracks[0].steps[0].on, 1);
}

TEST(EditHistory, UndoAndRedoPutBackExactlyTheBytesOfOneStep)
{
    Live l;
    const auto start = *l.p;
    l.edit("paint steps", 0, [](tess::Project& p) { p.current.tracks[2].steps[5].on = 1; });
    const auto painted = *l.p;
    l.edit("custom scale", 0, [](tess::Project& p) { p.customScale = 0x0FFF; });
    EXPECT_EQ(l.h.undoSteps(), 2);

    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "custom scale");
    EXPECT_TRUE(l.same(painted));
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "paint steps");
    EXPECT_TRUE(l.same(start));
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "") << "nothing left";
    EXPECT_FALSE(l.h.canUndo());

    EXPECT_EQ(l.h.redo(*l.p, l.lock, l.solo), "paint steps");
    EXPECT_TRUE(l.same(painted));
    EXPECT_EQ(l.h.redo(*l.p, l.lock, l.solo), "custom scale");
    EXPECT_EQ(l.p->customScale, 0x0FFF);
    EXPECT_FALSE(l.h.canRedo());
}

TEST(EditHistory, TheWritesOfOnePressAreOneStepAndAnUnchangedWriteIsNone)
{
    Live l;
    const auto start = *l.p;
    for (int i = 0; i < 12; ++i) // a paint drag across twelve cells
        l.edit("paint steps", 77, [i](tess::Project& p) { p.current.tracks[0].steps[i].on = 1; });
    l.edit("paint steps", 78, [](tess::Project& p) { p.current.tracks[1].steps[0].on = 1; }); // next press
    l.h.closePress();
    EXPECT_EQ(l.h.undoSteps(), 2);
    l.h.undo(*l.p, l.lock, l.solo);
    l.h.undo(*l.p, l.lock, l.solo);
    EXPECT_TRUE(l.same(start));

    // A press that ends where it began, and a write of the same value, leave no step and keep redo.
    l.edit("lane stroke", 90, [](tess::Project& p) { p.current.tracks[0].steps[0].vel = 5; });
    l.edit("lane stroke", 90, [](tess::Project& p) { p.current.tracks[0].steps[0].vel = 100; });
    l.edit("sound", 0, [](tess::Project& p) { p.current.tracks[0].sound = 0; });
    EXPECT_EQ(l.h.undoSteps(), 0);
    EXPECT_EQ(l.h.redoSteps(), 2);
    EXPECT_TRUE(l.h.canRedo());

    // A real edit after an undo drops what was undone.
    l.edit("sound", 0, [](tess::Project& p) { p.current.tracks[0].sound = 7; });
    EXPECT_EQ(l.h.redoSteps(), 0);
    EXPECT_EQ(l.h.redo(*l.p, l.lock, l.solo), "");
    EXPECT_EQ(l.p->current.tracks[0].sound, 7);
}

TEST(EditHistory, UndoLeavesBytesTheStepDidNotChangeAsTheyAreNow)
{
    // The audio thread switches scenes and records between edits: undo restores only its own bytes.
    Live l;
    l.edit("note", 0, [](tess::Project& p) { p.current.tracks[3].note = 50; });
    l.p->current.tracks[4].steps[9].on = 1; // recorded meanwhile
    l.h.undo(*l.p, l.lock, l.solo);
    EXPECT_EQ(l.p->current.tracks[3].note, 36);
    EXPECT_EQ(l.p->current.tracks[4].steps[9].on, 1);
}

TEST(EditHistory, ASoloChangeIsAStepAndJoinsThePressItWasMadeIn)
{
    Live l;
    l.h.recordSolo("solo", 0, 0x0004, 0);
    l.solo = 0x0004;
    l.edit("new session", 3, [](tess::Project& p) { p.current.tracks[0].len = 3; });
    l.h.recordSolo("new session", 0x0004, 0, 3);
    l.solo = 0;
    l.h.closePress();
    EXPECT_EQ(l.h.undoSteps(), 2);
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "new session");
    EXPECT_EQ(l.solo.load(), 0x0004);
    EXPECT_EQ(l.p->current.tracks[0].len, 16);
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "solo");
    EXPECT_EQ(l.solo.load(), 0);
    l.h.redo(*l.p, l.lock, l.solo);
    EXPECT_EQ(l.solo.load(), 0x0004);
    l.h.recordSolo("solo", 0x0004, 0x0004, 0);
    EXPECT_EQ(l.h.redoSteps(), 1) << "an unchanged mask is no step";
}

TEST(EditHistory, HoldsAtMost256StepsAndItsMemoryStaysWithinItsBound)
{
    Live l;
    for (int i = 0; i < 300; ++i)
        l.edit("note", 0, [i](tess::Project& p) { p.current.tracks[0].note = (uint8_t)(i % 128); });
    EXPECT_EQ(l.h.undoSteps(), tess::EditHistory::kMaxSteps);
    int undone = 0;
    while (l.h.undo(*l.p, l.lock, l.solo).isNotEmpty())
        ++undone;
    EXPECT_EQ(undone, 256);
    EXPECT_EQ(l.p->current.tracks[0].note, (uint8_t)(43 % 128)) << "the value before step 45 (of 300)";

    // Steps that each rewrite the whole project: still 200 of them, then the byte bound drops the oldest.
    Live big;
    for (int i = 0; i < 300; ++i)
        big.edit("new session", 0,
                 [i](tess::Project& p)
                 { std::memset(static_cast<void*>(&p), i % 2 == 0 ? 0x11 : 0x22, sizeof p); });
    const size_t fixed = sizeof(tess::EditHistory) + 2 * sizeof(tess::Project);
    EXPECT_LE(big.h.bytesHeld(), fixed + tess::EditHistory::kMaxBytes);
    EXPECT_LT(big.h.undoSteps(), tess::EditHistory::kMaxSteps);
    EXPECT_GE(big.h.undoSteps(), 200);
    big.h.undo(*big.p, big.lock, big.solo);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(big.p.get())[100], 0x11);
}

TEST(EditHistory, ATakeIsOneStepWithWhatTheAudioThreadRecordedAndTheEditsMadeMeanwhile)
{
    Live l;
    const auto start = *l.p;
    l.h.beginTake("recording", l.p->current);
    l.p->current.tracks[1].steps[3].on = 1; // the audio thread records
    l.edit("paint steps", 5, [](tess::Project& p) { p.current.tracks[1].steps[3].vel = 20; });
    l.edit("store scene", 0, [](tess::Project& p) { p.stored[2] = 1; });
    l.p->current.tracks[1].steps[7].on = 1;
    EXPECT_TRUE(l.h.takeOpen());
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "") << "undo waits for the take to end";
    l.h.endTake(l.p->current);
    EXPECT_FALSE(l.h.takeOpen());
    EXPECT_EQ(l.h.undoSteps(), 1);
    const auto recorded = *l.p;
    EXPECT_EQ(l.h.undo(*l.p, l.lock, l.solo), "recording");
    EXPECT_TRUE(l.same(start));
    l.h.redo(*l.p, l.lock, l.solo);
    EXPECT_TRUE(l.same(recorded));

    // A take in which nothing was recorded leaves no step.
    l.h.beginTake("recording", l.p->current);
    l.h.endTake(l.p->current);
    EXPECT_EQ(l.h.undoSteps(), 1);
}

TEST(EditHistory, TheProcessorKeepsOneAndALoadedSessionEmptiesIt)
{
    TessarineProcessor proc;
    juce::MemoryBlock saved;
    proc.getStateInformation(saved);
    const auto before = std::make_unique<tess::Project>(*proc.project);
    proc.project->current.tracks[0].note = 1;
    proc.edits().record("note", 0, before.get(), proc.project.get(), tess::kProjectBytes, 0);
    ASSERT_TRUE(proc.edits().canUndo());
    proc.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_FALSE(proc.edits().canUndo());
    EXPECT_EQ(proc.edits().undoSteps(), 0);
}
