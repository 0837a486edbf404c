// The processor behind JUCE's own AudioProcessorPlayer, as the standalone app runs it: the player's
// position has a frame count but no tempo, bar or PPQ, and says "not playing".

#include "plugin/HostClock.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"
#include "support/Headless.h"
#include "support/QuietDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{

/** Kicks (track 1 of the starter session: one a beat) in `seconds` of the player's callbacks. */
int kicksThroughThePlayer(float tempo, double seconds)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    TessarineProcessor proc;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    // SYNC starts off in the app; a session saved by an earlier build brings it on, as tested here.
    proc.setValue(tess::ids::sync, 1.0f);
    proc.setValue(tess::ids::tempo, tempo);
    proc.setValue(tess::ids::sounds, 0.0f);

    juce::AudioProcessorPlayer player;
    testing_support::QuietDevice device(512);
    player.setProcessor(&proc);
    player.audioDeviceAboutToStart(&device);
    proc.engine.playing = true; // PLAY pressed

    juce::AudioBuffer<float> out(2, 512);
    const int blocks = (int)(seconds * 48000.0 / 512.0);
    for (int b = 0; b < blocks; ++b)
        player.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
    player.audioDeviceStopped();
    player.setProcessor(nullptr);
    return proc.engine.triggerCount[0].load();
}
} // namespace

TEST(StandalonePlayer, PlayRunsThePatternAtTheTempoParameterWithSyncOn)
{
    // 393 blocks (201216 samples, 4.19 s): at 90 BPM beats 0 to 6.29, seven kicks; at 150 BPM
    // beats 0 to 10.48, eleven. Before any fix the player's stopped "host" kept it silent.
    EXPECT_EQ(kicksThroughThePlayer(90.0f, 4.2), 7);
    EXPECT_EQ(kicksThroughThePlayer(150.0f, 4.2), 11);
}

TEST(StandalonePlayer, AFrameCountIsAHostTransportOnlyOnceTheHostGaveATempoOrABarOrPlayed)
{
    using Info = juce::AudioPlayHead::PositionInfo;
    const auto frameOnly = [](juce::int64 frame, bool playing)
    {
        Info i;
        i.setTimeInSamples(frame);
        i.setTimeInSeconds((double)frame / 48000.0);
        i.setIsPlaying(playing);
        return i;
    };
    testing_support::ScriptedPlayHead head;
    {
        // The standalone player: a frame count and a host time in every block, never playing.
        tess::HostClock clock;
        for (juce::int64 frame = 0; frame < 5 * 512; frame += 512)
        {
            auto i = frameOnly(frame, false);
            i.setHostTimeNs(123456789u);
            head.info = i;
            EXPECT_FALSE(clock.read(&head, 48000.0, 512).hasPpq) << frame;
        }
    }
    {
        // jalv on a JACK transport without a tempo master: frame and speed only.
        tess::HostClock clock;
        head.info = frameOnly(0, false);
        EXPECT_FALSE(clock.read(&head, 48000.0, 512).hasPpq) << "stopped from the start";
        head.info = frameOnly(48000, true);
        auto h = clock.read(&head, 48000.0, 512);
        EXPECT_TRUE(h.hasPpq && h.playing);
        EXPECT_DOUBLE_EQ(h.ppq, 2.0); // at the fallback 120 BPM
        head.info = frameOnly(96000, false);
        h = clock.read(&head, 48000.0, 512);
        EXPECT_TRUE(h.hasPpq) << "the host stopped: still its transport";
        EXPECT_FALSE(h.playing);
    }
    {
        // A tempo (as Ardour sends it) makes even a stopped frame count the host's.
        tess::HostClock clock;
        auto i = frameOnly(96000, false);
        i.setBpm(120.0);
        head.info = i;
        const auto h = clock.read(&head, 48000.0, 512);
        EXPECT_TRUE(h.hasPpq);
        EXPECT_DOUBLE_EQ(h.ppq, 4.0);
    }
}
