#pragma once

// Standard MIDI Files written byte by byte, so the importer's tests read files that no code under test
// wrote.
//   testing_support::SmfBytes f(96, 0);          // 96 ticks per quarter note, format 0
//   f.track().running = true;                   // leave out repeated status bytes
//   f.track(0).note(0, 24, 10, 36, 110).tempo(0, 90.0);
//   const auto bytes = f.bytes();

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support
{

struct SmfTrack
{
    struct Event
    {
        int tick;
        std::vector<juce::uint8> data;
        int order;
    };
    std::vector<Event> events;
    bool running = false; // running status: a channel message repeating the last status leaves it out

    SmfTrack& raw(int tick, std::vector<juce::uint8> data)
    {
        events.push_back({tick, std::move(data), (int)events.size()});
        return *this;
    }
    /** A note-on at tick and its note-off (0x80) len ticks later, channel 1..16. */
    SmfTrack& note(int tick, int len, int channel, int number, int velocity)
    {
        raw(tick, {(juce::uint8)(0x90 + channel - 1), (juce::uint8)number, (juce::uint8)velocity});
        return raw(tick + len, {(juce::uint8)(0x80 + channel - 1), (juce::uint8)number, 0});
    }
    SmfTrack& tempo(int tick, double bpm)
    {
        const int us = (int)std::lround(60.0e6 / bpm);
        return raw(tick, {0xFF, 0x51, 3, (juce::uint8)(us >> 16), (juce::uint8)(us >> 8), (juce::uint8)us});
    }
    /** numerator / 2^power, with 24 clocks and 8 thirty-seconds. */
    SmfTrack& meter(int tick, int numerator, int power)
    {
        return raw(tick, {0xFF, 0x58, 4, (juce::uint8)numerator, (juce::uint8)power, 24, 8});
    }
    SmfTrack& key(int tick, int sharps, bool minor)
    {
        return raw(tick, {0xFF, 0x59, 2, (juce::uint8)(juce::int8)sharps, (juce::uint8)(minor ? 1 : 0)});
    }

    /** The MTrk chunk: events by tick (note-offs ahead of note-ons at one tick), then the end of track. */
    std::vector<juce::uint8> chunk() const
    {
        auto sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Event& a, const Event& b)
                         {
                             if (a.tick != b.tick)
                                 return a.tick < b.tick;
                             const bool offA = (a.data[0] & 0xF0) == 0x80, offB = (b.data[0] & 0xF0) == 0x80;
                             return offA != offB ? offA : a.order < b.order;
                         });
        std::vector<juce::uint8> body;
        int last = 0, status = -1;
        for (const auto& e : sorted)
        {
            writeVarLen(body, e.tick - last);
            last = e.tick;
            const bool channelMessage = e.data[0] < 0xF0;
            const size_t from = running && channelMessage && e.data[0] == status ? 1 : 0;
            status = channelMessage ? e.data[0] : -1;
            body.insert(body.end(), e.data.begin() + (std::ptrdiff_t)from, e.data.end());
        }
        for (const int b : {0x00, 0xFF, 0x2F, 0x00})
            body.push_back((juce::uint8)b);
        std::vector<juce::uint8> out{'M', 'T', 'r', 'k'};
        writeBigEndian(out, (juce::uint32)body.size(), 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

    static void writeVarLen(std::vector<juce::uint8>& out, int value)
    {
        juce::uint8 b[5];
        int n = 0;
        auto v = (juce::uint32)value;
        b[n++] = (juce::uint8)(v & 0x7F);
        while ((v >>= 7) != 0)
            b[n++] = (juce::uint8)(0x80 | (v & 0x7F));
        while (n > 0)
            out.push_back(b[--n]);
    }
    static void writeBigEndian(std::vector<juce::uint8>& out, juce::uint32 v, int bytes)
    {
        for (int k = bytes - 1; k >= 0; --k)
            out.push_back((juce::uint8)(v >> (8 * k)));
    }
};

struct SmfBytes
{
    explicit SmfBytes(int division, int fileFormat = 1) : ticks(division), format(fileFormat) {}

    /** Track k, made when first asked for. */
    SmfTrack& track(size_t k = 0)
    {
        if (tracks.size() <= k)
            tracks.resize(k + 1);
        return tracks[k];
    }

    juce::MemoryBlock bytes() const
    {
        std::vector<juce::uint8> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
        SmfTrack::writeBigEndian(out, (juce::uint32)format, 2);
        SmfTrack::writeBigEndian(out, (juce::uint32)tracks.size(), 2);
        SmfTrack::writeBigEndian(out, (juce::uint32)ticks, 2);
        for (const auto& t : tracks)
        {
            const auto c = t.chunk();
            out.insert(out.end(), c.begin(), c.end());
        }
        return juce::MemoryBlock(out.data(), out.size());
    }

    int ticks, format;
    std::vector<SmfTrack> tracks;
};

} // namespace testing_support
