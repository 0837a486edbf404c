#include "plugin/HostClock.h"
#include "support/Headless.h"
#include "support/QuietDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>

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

// JUCE's standalone player reports a sample count and seconds with no tempo, no bar and "not
// playing": that is no host transport, so the play switch runs the pattern at the "tempo" parameter.
TEST(HostClock, StandalonePositionIsNoHostTransport)
{
    testing_support::ScriptedPlayHead head;
    Info i;
    i.setTimeInSamples(96000);
    i.setTimeInSeconds(2.0);
    i.setHostTimeNs(123456789u);
    head.info = i;
    tess::HostClock clock;
    EXPECT_FALSE(clock.read(&head, 48000.0, 512).hasPpq);
    i.setBpm(120.0); // a time with a tempo is an event-style host's position
    head.info = i;
    EXPECT_TRUE(clock.read(&head, 48000.0, 512).hasPpq);
}

// jalv under JACK with no tempo master sends only the frame and the speed: a rolling frame is a host
// transport at 120 bpm, and the stop event that follows stops it.
TEST(HostClock, FrameAndSpeedOnlyIsAHostTransport)
{
    testing_support::ScriptedPlayHead head;
    tess::HostClock clock;
    Info i;
    i.setTimeInSamples(0);
    i.setIsPlaying(false);
    head.info = i;
    EXPECT_FALSE(clock.read(&head, 48000.0, 480).hasPpq); // stopped before it ever ran
    i.setTimeInSamples(48000);
    i.setIsPlaying(true);
    head.info = i;
    auto h = clock.read(&head, 48000.0, 480);
    EXPECT_TRUE(h.hasPpq && h.playing);
    EXPECT_DOUBLE_EQ(h.ppq, 2.0);
    head.info = {};
    EXPECT_DOUBLE_EQ(clock.read(&head, 48000.0, 480).ppq, 2.02);
    i.setTimeInSamples(96000);
    i.setIsPlaying(false);
    head.info = i;
    h = clock.read(&head, 48000.0, 480);
    EXPECT_TRUE(h.hasPpq);
    EXPECT_FALSE(h.playing);
    head.info = {};
    EXPECT_FALSE(clock.read(&head, 48000.0, 480).playing);
}

namespace
{
/** The processor with what it sent, at absolute sample positions. */
struct Recording : TessarineProcessor
{
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        TessarineProcessor::processBlock(audio, midi);
        for (const auto m : midi)
            if ((m.data[0] & 0xF0) == 0x90 && m.data[2] > 0 && m.data[1] == 36 && (m.data[0] & 0x0F) == 0)
                kicks.push_back(position + m.samplePosition);
        position += audio.getNumSamples();
    }
    using TessarineProcessor::processBlock;

    std::vector<juce::int64> kicks;
    juce::int64 position = 0;
};

} // namespace

// The standalone app's own player drives the processor with SYNC on (the default): PLAY runs the
// pattern, and at 90 bpm and 48 kHz the kick falls on every 32000th sample.
TEST(HostClock, StandalonePlayerPlaysAtTheTempoParameter)
{
    Recording proc;
    ASSERT_GT(proc.value("sync"), 0.5f);
    proc.setValue("tempo", 90.0f);
    juce::AudioProcessorPlayer player;
    player.setProcessor(&proc);
    testing_support::QuietDevice device(480);
    player.audioDeviceAboutToStart(&device);
    proc.engine.playing = true;

    std::vector<float> left(480), right(480);
    float* outs[] = {left.data(), right.data()};
    for (int b = 0; b < 400; ++b) // four seconds: six beats
        player.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 480, {});
    player.audioDeviceStopped();
    player.setProcessor(nullptr);

    EXPECT_EQ(proc.kicks, (std::vector<juce::int64>{0, 32000, 64000, 96000, 128000, 160000}));
    EXPECT_TRUE(proc.engine.shownPlaying.load());
    EXPECT_DOUBLE_EQ(proc.engine.shownBpm.load(), 90.0);
}

// Loop points count only while the host loops, and only when they make a loop of 1/16 beat or more.
TEST(HostClock, LoopPointsAreReadWhenTheyMakeALoop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        bool looping;
        double start, end;
        bool loop;
    } cases[] = {
        {true, 4.0, 8.0, true},  {false, 4.0, 8.0, false},     {true, 8.0, 4.0, false},
        {true, 4.0, 4.0, false}, {true, 4.0, 4.05, false},     {true, 4.0, 4.0625, true},
        {true, nan, 8.0, false}, {true, 4.0, INFINITY, false}, {true, -2.0e9, 8.0, false},
    };
    for (const auto& c : cases)
    {
        testing_support::ScriptedPlayHead head;
        Info i;
        i.setPpqPosition(5.0);
        i.setBpm(120.0);
        i.setIsPlaying(true);
        i.setIsLooping(c.looping);
        i.setLoopPoints(juce::AudioPlayHead::LoopPoints{c.start, c.end});
        head.info = i;
        tess::HostClock clock;
        const auto h = clock.read(&head, 48000.0, 512);
        EXPECT_EQ(h.loop.on, c.loop) << c.start << " to " << c.end;
        if (c.loop)
        {
            EXPECT_EQ(std::make_pair(h.loop.start, h.loop.end), std::make_pair(c.start, c.end));
        }
    }
}
