#pragma once

// A MIDI file as an independent parser reads it: Debian's python3-mido, run through
// tests/plugin/midi_dump.py, so the tests never check a file with the code that wrote it.
//   const auto f = testing_support::readWithMido(file);   // f.ok is false when mido rejects it
//   f.tracks[1].name, f.tracks[1].events, testing_support::notes(f.tracks[1])

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace testing_support
{

struct MidoEvent
{
    int tick = 0;
    juce::String kind; // tempo, timesig, name, on, off, end, other
    std::vector<int> values;
    juce::String text;
};

struct MidoTrack
{
    juce::String name;
    std::vector<MidoEvent> events;
};

struct MidoFile
{
    bool ok = false;
    int type = -1, division = 0;
    std::vector<MidoTrack> tracks;
};

inline MidoFile readWithMido(const juce::File& file)
{
    MidoFile f;
    juce::ChildProcess py;
    const auto script = juce::File(ORLUNE_TEST_SOURCE_DIR).getChildFile("plugin/midi_dump.py");
    if (!py.start(juce::StringArray{"/usr/bin/python3", script.getFullPathName(), file.getFullPathName()},
                  juce::ChildProcess::wantStdOut))
        return f;
    const auto out = py.readAllProcessOutput();
    if (!py.waitForProcessToFinish(60000) || py.getExitCode() != 0)
        return f;

    for (const auto& line : juce::StringArray::fromLines(out))
    {
        auto words = juce::StringArray::fromTokens(line, " ", "");
        if (words.isEmpty())
            continue;
        if (words[0] == "file")
        {
            f.type = words[1].getIntValue();
            f.division = words[2].getIntValue();
        }
        else if (words[0] == "track")
            f.tracks.emplace_back();
        else if (!f.tracks.empty())
        {
            MidoEvent e;
            e.tick = words[0].getIntValue();
            e.kind = words[1];
            if (e.kind == "name")
            {
                e.text = line.fromFirstOccurrenceOf(" name ", false, false);
                f.tracks.back().name = e.text;
            }
            for (int k = 2; k < words.size() && e.kind != "name"; ++k)
                e.values.push_back(words[k].getIntValue());
            f.tracks.back().events.push_back(e);
        }
    }
    f.ok = f.type >= 0;
    return f;
}

/** One note of a file track: note-on and note-off ticks, channel 1..16, note, velocity. */
struct MidoNote
{
    int on, off, channel, note, velocity;
};

/** The track's notes in note-on order, each note-off paired with the open note of its channel and number.
    stray counts note-offs without an open note, overlaps note-ons of a note already sounding, open the
    notes left without a note-off. */
struct MidoNotes
{
    std::vector<MidoNote> notes;
    int stray = 0, overlaps = 0, open = 0;
};

inline MidoNotes notes(const MidoTrack& t)
{
    MidoNotes r;
    std::vector<size_t> sounding;
    for (const auto& e : t.events)
    {
        const bool on = e.kind == "on" && e.values[2] > 0;
        const bool off = e.kind == "off" || (e.kind == "on" && e.values[2] == 0);
        const auto same = [&](size_t k)
        { return r.notes[k].channel == e.values[0] && r.notes[k].note == e.values[1]; };
        if (on)
        {
            r.overlaps += (int)std::count_if(sounding.begin(), sounding.end(), same);
            sounding.push_back(r.notes.size());
            r.notes.push_back({e.tick, -1, e.values[0], e.values[1], e.values[2]});
        }
        else if (off)
        {
            const auto it = std::find_if(sounding.begin(), sounding.end(), same);
            if (it == sounding.end())
                ++r.stray;
            else
            {
                r.notes[*it].off = e.tick;
                sounding.erase(it);
            }
        }
    }
    r.open = (int)sounding.size();
    return r;
}

} // namespace testing_support
