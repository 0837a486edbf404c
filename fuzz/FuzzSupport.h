#pragma once

// Shared plumbing of the fuzz targets: the framework initialised once, a
// processor, and checks on what a block rendered.

#include "plugin/SeqProcessor.h"
#include "support/SafeSample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz
{

/** Reads values off the fuzzer's bytes; past the end it gives zeros. */
struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    bool empty() const { return pos >= size; }
    uint8_t u8() { return pos < size ? data[pos++] : 0; }
    uint16_t u16() { return (uint16_t)(u8() | (u8() << 8)); }
    uint32_t u32() { return (uint32_t)u16() | ((uint32_t)u16() << 16); }
    double f64()
    {
        uint64_t bits = (uint64_t)u32() | ((uint64_t)u32() << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

/** The framework and the shared wavetable bank, set up once before the first input and never
    torn down: the fuzzer exits without unwinding. Holding a bank handle keeps the tables alive
    between inputs, as a host with an instance open does, so each input's processor does not
    build them all again. */
inline void initialiseOnce()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* bank = new kv::WavetableBank::Handle();
    juce::ignoreUnused(juce, bank);
}

/** Aborts (a finding) unless every output sample is finite, not subnormal and within [-1, 1]. */
inline void checkOutput(const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (!testing_support::safeSample(audio.getSample(ch, i)))
                std::abort();
        }
}

/** One block of n samples with the internal transport running. */
inline void renderBlock(TessarineProcessor& proc, int n)
{
    juce::AudioBuffer<float> audio(2, n);
    juce::MidiBuffer midi;
    proc.processBlock(audio, midi);
    checkOutput(audio);
}

} // namespace fuzz
