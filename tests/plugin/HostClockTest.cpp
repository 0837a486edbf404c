#include "plugin/HostClock.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

using Info = juce::AudioPlayHead::PositionInfo;

namespace
{
Info frameInfo(juce::int64 frame, juce::Optional<juce::int64> bar, double bpm, bool playing)
{
    Info i;
    i.setTimeInSamples(frame);
    i.setBarCount(bar);
    if (bar.hasValue())
        i.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    i.setBpm(bpm);
    i.setIsPlaying(playing);
    return i;
}
} // namespace

TEST(HostClock, PpqFromTheHostWins)
{
    testing_support::ScriptedPlayHead head;
    Info i = frameInfo(999999, 3, 90.0, true);
    i.setPpqPosition(5.25);
    head.info = i;
    tess::HostClock clock;
    const auto h = clock.read(&head, 48000.0, 512);
    EXPECT_TRUE(h.hasPpq);
    EXPECT_DOUBLE_EQ(h.ppq, 5.25);
    EXPECT_DOUBLE_EQ(h.bpm, 90.0);
}

TEST(HostClock, BeatsFromFrameAndTempo)
{
    // 120 bpm at 48 kHz: 24000 samples a beat.
    struct Case
    {
        juce::int64 frame;
        juce::Optional<juce::int64> bar;
        double beats;
    };
    const Case cases[] = {
        {0, 0, 0.0},
        {36000, 0, 1.5},
        {240000, 2, 10.0}, // bar 2 holds beats 8..12
        {240000, juce::nullopt, 10.0},
        {240000, 5, 20.0}, // a tempo map earlier in the song: trust the bar
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(
            tess::HostClock::beatsFromFrame(frameInfo(c.frame, c.bar, 120.0, true), 48000.0, 120.0), c.beats)
            << c.frame;
}

TEST(HostClock, BetweenEventsTheHostTransportRunsOn)
{
    testing_support::ScriptedPlayHead head;
    tess::HostClock clock;
    head.info = frameInfo(48000, 0, 120.0, true); // beat 2
    EXPECT_DOUBLE_EQ(clock.read(&head, 48000.0, 480).ppq, 2.0);
    head.info = {};
    auto h = clock.read(&head, 48000.0, 480);
    EXPECT_TRUE(h.hasPpq && h.playing);
    EXPECT_DOUBLE_EQ(h.ppq, 2.02);
    EXPECT_DOUBLE_EQ(clock.read(&head, 48000.0, 480).ppq, 2.04);

    head.info = frameInfo(72000, 0, 120.0, false); // stop event at beat 3
    EXPECT_FALSE(clock.read(&head, 48000.0, 480).playing);
    head.info = {};
    h = clock.read(&head, 48000.0, 480);
    EXPECT_TRUE(h.hasPpq);
    EXPECT_FALSE(h.playing);
    EXPECT_DOUBLE_EQ(h.ppq, 3.0);
}

TEST(HostClock, NoPositionEverMeansInternalTransport)
{
    tess::HostClock clock;
    EXPECT_FALSE(clock.read(nullptr, 48000.0, 512).hasPpq);
    testing_support::ScriptedPlayHead head;
    Info bare;
    bare.setIsPlaying(true);
    head.info = bare;
    EXPECT_FALSE(clock.read(&head, 48000.0, 512).hasPpq);
}

TEST(HostClock, NonFinitePositionsAreIgnoredOrClamped)
{
    testing_support::ScriptedPlayHead head;
    tess::HostClock clock;
    Info i;
    i.setPpqPosition(std::numeric_limits<double>::quiet_NaN());
    i.setBpm(std::numeric_limits<double>::infinity());
    head.info = i;
    auto h = clock.read(&head, 48000.0, 512);
    EXPECT_FALSE(h.hasPpq);
    EXPECT_DOUBLE_EQ(h.bpm, 120.0);
    i.setPpqPosition(1.0e300);
    head.info = i;
    EXPECT_DOUBLE_EQ(clock.read(&head, 48000.0, 512).ppq, tess::HostClock::kMaxBeats);
}

// An LV2-style host sends one event at the start and one when it loops back: the
// loop is a jump, so the pending note-offs go out at sample 0 and playback restarts.
TEST(HostClock, EventStyleLoopWrapIsAJump)
{
    testing_support::Headless h(48000.0, 512, false);
    testing_support::ScriptedPlayHead& head = h.head;
    head.info = frameInfo(0, 0, 120.0, true);
    h.block(512);
    head.info = {};
    for (int b = 0; b < 40; ++b)
        h.block(512);
    const auto before = h.events.size();
    head.info = frameInfo(0, 0, 120.0, true); // loop back to the start
    const auto& out = h.block(512);
    int offsAtZero = 0;
    bool kickAtZero = false;
    for (const auto m : out)
    {
        offsAtZero += (m.samplePosition == 0 && (m.data[0] & 0xF0) == 0x80) ? 1 : 0;
        kickAtZero = kickAtZero || (m.samplePosition == 0 && m.data[0] == 0x90 && m.data[1] == 36);
    }
    EXPECT_GT(h.events.size(), before);
    EXPECT_GT(offsAtZero, 0);
    EXPECT_TRUE(kickAtZero);
}
