// The processor behind JUCE's own AudioProcessorPlayer, as the standalone app runs it: the player's
// position has a frame count but no tempo, bar or PPQ, and says "not playing".

#include "plugin/HostClock.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"
#include "support/Headless.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
/** A sound card that exists only to tell the player its rate and block size. */
struct FakeDevice : juce::AudioIODevice
{
    FakeDevice() : juce::AudioIODevice("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

/** Kicks (track 1 of the starter session: one a beat) in `seconds` of the player's callbacks. */
int kicksThroughThePlayer(float tempo, double seconds)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    TessarineProcessor proc;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_GT(proc.value(tess::ids::sync), 0.5f) << "SYNC on, the default";
    proc.setValue(tess::ids::tempo, tempo);
    proc.setValue(tess::ids::sounds, 0.0f);

    juce::AudioProcessorPlayer player;
    FakeDevice device;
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

TEST(StandalonePlayer, AFrameCountWithoutTempoOrBarIsNoHostTransport)
{
    testing_support::ScriptedPlayHead head;
    juce::AudioPlayHead::PositionInfo player;
    player.setTimeInSamples(96000);
    player.setTimeInSeconds(2.0);
    player.setHostTimeNs(123456789u);
    head.info = player;
    tess::HostClock clock;
    EXPECT_FALSE(clock.read(&head, 48000.0, 512).hasPpq);

    // With a tempo (as LV2 hosts send it), the frame count is the host's timeline.
    player.setBpm(120.0);
    player.setIsPlaying(true);
    head.info = player;
    const auto h = clock.read(&head, 48000.0, 512);
    EXPECT_TRUE(h.hasPpq);
    EXPECT_DOUBLE_EQ(h.ppq, 4.0);
}
