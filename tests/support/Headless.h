#pragma once

// A prepared processor with a scripted play head, driven block by block.
//   Headless h;               // 48 kHz, 512-sample blocks, internal transport playing
//   auto events = h.render(8 * 4.0); // eight bars of MIDI with absolute sample positions
//   h.block(512, keys({{0, 36, 90}}));  // one block with a played key

#include "plugin/SeqProcessor.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

namespace testing_support
{

/** A play head whose position the test sets before each block; empty means no position. */
struct ScriptedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    void set(juce::Optional<double> ppq, juce::Optional<double> bpm, bool playing)
    {
        PositionInfo p;
        p.setPpqPosition(ppq);
        p.setBpm(bpm);
        p.setIsPlaying(playing);
        info = p;
    }
};

/** One MIDI event the processor emitted, at its absolute sample position. */
struct Event
{
    juce::int64 sample;
    std::vector<juce::uint8> bytes;

    bool operator==(const Event& o) const { return sample == o.sample && bytes == o.bytes; }

    /** Readable in test failures: "@512 90 24 76". */
    friend std::ostream& operator<<(std::ostream& os, const Event& e)
    {
        os << "@" << e.sample;
        for (const auto b : e.bytes)
            os << " " << juce::String::toHexString((int)b);
        return os;
    }
};

/** The note-ons among events (a note-on of velocity 0 is a note-off). */
inline std::vector<Event> noteOns(const std::vector<Event>& events)
{
    std::vector<Event> out;
    for (const auto& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            out.push_back(e);
    return out;
}

/** Note-ons on MIDI channel 1, each {sample, note, velocity}. */
inline juce::MidiBuffer keys(std::initializer_list<std::array<int, 3>> notes)
{
    juce::MidiBuffer b;
    for (const auto& k : notes)
        b.addEvent(juce::MidiMessage::noteOn(1, k[1], (juce::uint8)k[2]), k[0]);
    return b;
}

struct Headless
{
    explicit Headless(double rate = 48000.0, int maxBlock = 512, bool internalTransport = true)
        : sampleRate(rate)
    {
        proc = std::make_unique<TessarineProcessor>();
        proc->setPlayHead(&head);
        proc->prepareToPlay(rate, maxBlock);
        midi.ensureSize(1 << 16);
        if (internalTransport)
        {
            proc->setValue("sync", 0.0f);
            proc->engine.playing = true;
        }
    }

    /** Processes one block of n samples with the given incoming MIDI; returns what came out. */
    const juce::MidiBuffer& block(int n, const juce::MidiBuffer& in = {})
    {
        audio.setSize(channels, n, false, false, true);
        midi.clear();
        midi.addEvents(in, 0, -1, 0);
        proc->processBlock(audio, midi);
        for (const auto m : midi)
            events.push_back({position + m.samplePosition, {m.data, m.data + m.numBytes}});
        position += n;
        return midi;
    }

    /** The note-ons among the events so far. */
    std::vector<Event> noteOns() const { return testing_support::noteOns(events); }

    /** Whole blocks of blockSize until the position reaches end (the last block may pass it). */
    void renderTo(juce::int64 end, int blockSize = 512)
    {
        while (position < end)
            block(blockSize);
    }

    /** Renders the given number of beats at the processor's tempo in blocks of blockSize. */
    std::vector<Event> render(double beats, int blockSize = 512)
    {
        const double bpm = proc->value("tempo");
        const auto total = (juce::int64)std::llround(beats * 60.0 / bpm * sampleRate);
        while (position < total)
            block((int)std::min<juce::int64>(blockSize, total - position));
        return events;
    }

    double sampleRate;
    std::unique_ptr<TessarineProcessor> proc;
    ScriptedPlayHead head;
    int channels = 2;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<Event> events;
    juce::int64 position = 0;
};

} // namespace testing_support
