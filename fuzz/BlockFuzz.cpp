// A stream of blocks driven by the fuzzer's bytes: any MIDI, any host position
// (missing fields, NaN, infinite, huge, negative, jumps, stops), block sizes from
// 0 to twice the prepared size, sample rates 8 kHz to 384 kHz, and parameters set
// to random legal values between blocks.

#include "FuzzSupport.h"
#include "support/Headless.h"

namespace
{
// One reader hands out an input's bytes front to back, and the values drawn decide what happens: a
// rate and size to prepare, then up to 64 blocks, each with its own edits, host position, length
// and MIDI. Reads past the end give zeros, so a block begun on the last byte still completes. The
// processor lives for one input and carries its state from block to block, and checkOutput aborts
// on a bad sample after each.
double wildDouble(fuzz::Bytes& in)
{
    static const double specials[] = {0.0,
                                      -1.0,
                                      1.0e300,
                                      -1.0e300,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      4.0,
                                      8.0 - 1.0e-12};
    const uint8_t kind = in.u8();
    if (kind < 32)
        return specials[kind % 9];
    if (kind < 64)
        return in.f64();
    // Three kinds in four land here: signed sixteenths from -2048 to 2047.9375, so a drawn 72
    // gives 4.5.
    return (double)(int16_t)in.u16() / 16.0;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> position(fuzz::Bytes& in)
{
    const uint8_t flags = in.u8();
    if ((flags & 1) == 0)
        return {};
    juce::AudioPlayHead::PositionInfo p;
    if (flags & 2)
        p.setPpqPosition(wildDouble(in));
    if (flags & 4)
        p.setBpm(wildDouble(in));
    // Bit 16 counts only together with bit 8; it moves the range down by 2^31, which makes
    // negative times possible.
    if (flags & 8)
        p.setTimeInSamples((juce::int64)in.u32() - (flags & 16 ? (juce::int64)1 << 31 : 0));
    if (flags & 32)
        p.setBarCount((juce::int64)(int16_t)in.u16());
    // Braces fix the order of the two reads, numerator first; either can be zero or negative.
    if (flags & 64)
        p.setTimeSignature(juce::AudioPlayHead::TimeSignature{(int)(int8_t)in.u8(), (int)(int8_t)in.u8()});
    p.setIsPlaying((flags & 128) != 0);
    return p;
}

void addMidi(fuzz::Bytes& in, juce::MidiBuffer& midi, int n)
{
    for (int count = in.u8() % 80; count > 0 && !in.empty(); --count)
    {
        uint8_t bytes[8];
        const int len = 1 + in.u8() % 8;
        for (int k = 0; k < len; ++k)
            bytes[k] = in.u8();
        // Events may fall just outside the block: with n = 64 the remainder is 0 to 71, so the
        // offset is -4 to 67.
        midi.addEvent(bytes, len, n > 0 ? (int)(in.u16() % (unsigned)(n + 8)) - 4 : 0);
    }
}

void setParameters(fuzz::Bytes& in, TessarineProcessor& proc)
{
    auto& params = proc.getParameters();
    for (int count = in.u8() % 8; count > 0; --count)
    {
        auto* p = params[in.u8() % params.size()];
        p->setValueNotifyingHost((float)in.u16() / 65535.0f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Bytes in{data, size};
    TessarineProcessor proc;
    testing_support::ScriptedPlayHead head;
    proc.setPlayHead(&head);
    static const double rates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000};
    int prepared = 32 + in.u16() % 4096;
    proc.prepareToPlay(rates[in.u8() % 7], prepared);
    proc.engine.playing = (in.u8() & 1) != 0;

    for (int blocks = 0; blocks < 64 && !in.empty(); ++blocks)
    {
        // The tests on op overlap: 37 leaves 1 modulo 4 and 5 modulo 8 and has bit 32 set, so
        // parameters change, a pending scene is set and record is on.
        const uint8_t op = in.u8();
        if (op % 16 == 0)
        {
            prepared = 32 + in.u16() % 4096;
            proc.prepareToPlay(rates[in.u8() % 7], prepared);
        }
        if (op % 4 == 1)
            setParameters(in, proc);
        if (op % 8 == 3)
            proc.engine.auditionMask.fetch_or(in.u16());
        if (op % 8 == 5)
            proc.engine.pendingScene = (int)(int8_t)in.u8();
        if (op % 8 == 6)
            proc.engine.selectedTrack = (int)(int8_t)in.u8();
        proc.engine.record = (op & 32) != 0;

        head.info = position(in);
        // The + 1 makes exactly twice the prepared size reachable.
        const int n = (int)(in.u16() % (unsigned)(2 * prepared + 1));
        juce::AudioBuffer<float> audio(2, n);
        juce::MidiBuffer midi;
        addMidi(in, midi, n);
        proc.processBlock(audio, midi);
        fuzz::checkOutput(audio);
    }
    // head is declared after proc and so destroyed first; detaching it keeps proc from holding a
    // dangling pointer.
    proc.setPlayHead(nullptr);
    return 0;
}
