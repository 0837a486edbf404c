#include "support/AllocationCounter.h"
#include "support/Streams.h"

#include <gtest/gtest.h>

// The audio thread beside an editor, a state thread and processors coming and going:
// it allocates nothing, every sample is safe for a host, every event is inside its block.
// The sanitizer builds run the same streams longer (orlune-stress).
TEST(AudioThread, AllocatesNothingBesideEditorStateAndLifecycleThreads)
{
    testing_support::Streams streams;
    const auto f = streams.run<testing_support::AllocationCounter>(1.0);
    RecordProperty("blocks", (int)f.blocks); // in the XML report (--gtest_output=xml)
    RecordProperty("allocations", (int)f.allocations);
    EXPECT_EQ(f.allocations, 0u);
    EXPECT_EQ(f.badSamples, 0);
    EXPECT_EQ(f.misplacedEvents, 0);
    EXPECT_GT(f.blocks, 100);
    EXPECT_GT(f.notesOut, 0);
    EXPECT_GT(f.parameterChanges, 0);
    EXPECT_GT(f.loads, 0);
    EXPECT_GT(f.processorsMade, 3);
}

// LV2 hosts make and destroy plug-ins on a thread of their own while JUCE's message thread
// runs timers, so no timer of the processor may tick there: a tick could meet a processor
// mid-teardown. Parameter values still reach a saved session without the message loop.
TEST(Lifecycle, NoParameterTimerYetValuesReachTheSavedState)
{
    TessarineProcessor p;
    EXPECT_FALSE(((juce::Timer&)p.params).isTimerRunning()); // the cast reaches a private base
    p.setValue("tempo", 97.0f);
    p.setValue("mute5", 1.0f);
    juce::MemoryBlock saved;
    p.getStateInformation(saved);

    TessarineProcessor q;
    q.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_FLOAT_EQ(q.value("tempo"), 97.0f);
    EXPECT_FLOAT_EQ(q.value("mute5"), 1.0f);
}
