#pragma once

// An audio device that is never opened: it only tells JUCE's AudioProcessorPlayer its rate and
// block size, so a test can drive the player's callback by hand, as the standalone app's sound card
// would.

#include <juce_audio_devices/juce_audio_devices.h>

namespace testing_support
{

struct QuietDevice : juce::AudioIODevice
{
    explicit QuietDevice(int blockSize = 512) : juce::AudioIODevice("quiet", "test"), block(blockSize) {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {block}; }
    int getDefaultBufferSize() override { return block; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int block;
};

} // namespace testing_support
