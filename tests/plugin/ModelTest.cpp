#include "support/Headless.h"

#include <gtest/gtest.h>

TEST(Model, RecordSizes)
{
    EXPECT_EQ(sizeof(tess::Step), 8u);
    EXPECT_EQ(sizeof(tess::Track), 522u);
    EXPECT_EQ(sizeof(tess::Pattern), 8352u);
    EXPECT_EQ(sizeof(tess::Project), 75184u);
}

TEST(Smoke, StarterPlaysKickOnBeatZero)
{
    testing_support::Headless h;
    const auto events = h.render(4.0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().sample, 0);
    EXPECT_EQ(events.front().bytes[0], 0x90);
    EXPECT_EQ(events.front().bytes[1], 36);
    EXPECT_EQ(events.front().bytes[2], 118);
}
