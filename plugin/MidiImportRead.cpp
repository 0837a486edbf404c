#include "plugin/MidiImportRead.h"
#include "plugin/MidiImport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace tess::midiread
{

namespace
{
constexpr double kDefaultBpm = 120.0; // a file without a tempo event plays at 120

/** Ticks to beats: ticks per quarter note, or SMPTE frames and subframes through the tempo map. */
class TimeBase
{
public:
    /** tempos: tick and bpm of every tempo event, by tick. */
    TimeBase(short division, const std::vector<std::pair<double, double>>& tempos) : format(division)
    {
        // Absolute time: each stretch between tempo events counts its seconds at its own tempo.
        double beats = 0.0, from = 0.0, bpm = kDefaultBpm;
        for (const auto& [at, tempo] : tempos)
        {
            beats += (at - from) / ticksPerSecond() * bpm / 60.0;
            marks.push_back({at, beats, tempo});
            from = at;
            bpm = tempo;
        }
    }

    bool valid() const { return format > 0 || ticksPerSecond() > 0.0; }

    double beat(double tick) const
    {
        if (format > 0)
            return tick / format;
        const auto after = std::upper_bound(marks.begin(), marks.end(), tick,
                                            [](double t, const Mark& m) { return t < m.tick; });
        const Mark start = after == marks.begin() ? Mark{0.0, 0.0, kDefaultBpm} : *(after - 1);
        return start.beats + (tick - start.tick) / ticksPerSecond() * start.bpm / 60.0;
    }

private:
    struct Mark
    {
        double tick, beats, bpm;
    };

    double ticksPerSecond() const
    {
        const int frames = -(format >> 8), subframes = format & 0xFF;
        return frames > 0 && subframes > 0 ? (frames == 29 ? 29.97 : frames) * subframes : 0.0;
    }

    short format;
    std::vector<Mark> marks; // at each tempo event: the beats before it and the tempo from it on
};

/** A meta event's data, or null when it is shorter than needed. */
const juce::uint8* metaData(const juce::MidiMessage& m, int type, int needed)
{
    if (m.getRawDataSize() < 3 || m.getRawData()[0] != 0xFF || m.getRawData()[1] != type)
        return nullptr;
    return m.getMetaEventLength() >= needed ? m.getMetaEventData() : nullptr;
}

std::vector<std::pair<double, double>> tickTempos(const juce::MidiFile& file)
{
    std::vector<std::pair<double, double>> out;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack(t))
            if (const auto* d = metaData(e->message, 0x51, 3))
                if (const int micros = (d[0] << 16) | (d[1] << 8) | d[2]; micros > 0)
                    out.emplace_back(e->message.getTimeStamp(), 60.0e6 / micros);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

/** Values by beat, the one at beat 0 first (the default when the file sets none there); of several at
    one beat the last holds, and a repeat of the value in force is no change. */
std::vector<Change> changes(std::vector<Change> at, double initial)
{
    std::stable_sort(at.begin(), at.end(), [](const Change& a, const Change& b) { return a.beat < b.beat; });
    std::vector<Change> out{{0.0, initial}};
    for (const auto& c : at)
    {
        if (c.beat <= out.back().beat + 1.0e-9)
            out.back().value = c.value;
        else if (std::abs(c.value - out.back().value) > 1.0e-6)
            out.push_back(c);
    }
    return out;
}

/** The notes of one file track: each note-on ends at the next note-off of its channel and note. */
void readTrack(const juce::MidiMessageSequence& seq, int track, const TimeBase& time, FileNotes& out)
{
    std::map<int, std::deque<size_t>> open; // channel x 128 + note: notes waiting for their note-off
    for (const auto* e : seq)
    {
        const auto& m = e->message;
        const auto* raw = m.getRawData();
        // Note-ons and note-offs only, and only whole ones (a cut-short message holds a status byte).
        if (m.getRawDataSize() < 3 || (raw[0] & 0xE0) != 0x80 || raw[1] >= 0x80 || raw[2] >= 0x80)
            continue;
        const int channel = m.getChannel(), note = m.getNoteNumber();
        const int key = channel * 128 + note;
        const double beat = time.beat(m.getTimeStamp());
        if (m.isNoteOn())
        {
            open[key].push_back(out.notes.size());
            out.notes.push_back({beat, -1.0, note, m.getVelocity(), channel, track * 16 + channel - 1});
        }
        else if (auto it = open.find(key); it != open.end() && !it->second.empty())
        {
            auto& n = out.notes[it->second.front()];
            n.length = juce::jmax(0.0, beat - n.beat);
            it->second.pop_front();
        }
    }
}

bool looksLikeMidi(const void* data, size_t size)
{
    // A Standard MIDI File, or one wrapped in RIFF (an .rmi file), as JUCE's reader takes them.
    const auto* b = static_cast<const char*>(data);
    return size >= 4 && (std::memcmp(b, "MThd", 4) == 0 || std::memcmp(b, "RIFF", 4) == 0);
}
} // namespace

bool readMidiFile(const void* data, size_t size, FileNotes& out, juce::String& why)
{
    out = FileNotes{};
    if (data == nullptr || size == 0)
    {
        why = "the file is empty";
        return false;
    }
    if (size > kMaxMidiFileBytes)
    {
        why = "it is larger than any MIDI file (" + juce::String((int)(kMaxMidiFileBytes >> 20)) +
              " MB at most)";
        return false;
    }
    if (!looksLikeMidi(data, size))
    {
        why = "it is not a MIDI file";
        return false;
    }
    juce::MemoryInputStream in(data, size, false);
    juce::MidiFile file;
    if (!file.readFrom(in, false))
    {
        why = "the MIDI file is damaged or cut short";
        return false;
    }
    const auto ticked = tickTempos(file);
    const TimeBase time(file.getTimeFormat(), ticked);
    if (!time.valid())
    {
        why = "the MIDI file's time division is damaged";
        return false;
    }

    std::vector<Change> tempos, meters;
    for (const auto& [tick, bpm] : ticked)
        tempos.push_back({time.beat(tick), bpm});
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& seq = *file.getTrack(t);
        readTrack(seq, t, time, out);
        for (const auto* e : seq)
        {
            const auto& m = e->message;
            const double beat = time.beat(m.getTimeStamp());
            // A bar is numerator x (4 / denominator) beats; a denominator past 1/64 is no meter.
            if (const auto* d = metaData(m, 0x58, 2); d != nullptr && d[0] > 0 && d[1] <= 6)
                meters.push_back({beat, d[0] * 4.0 / (1 << d[1])});
            if (const auto* d = metaData(m, 0x59, 2); d != nullptr && !out.hasKey)
            {
                const int sharps = (int)(juce::int8)d[0];
                if (sharps >= -7 && sharps <= 7)
                {
                    out.hasKey = true;
                    out.keySharps = sharps;
                    out.keyMinor = d[1] == 1;
                }
            }
        }
    }
    out.tempos = changes(tempos, kDefaultBpm);
    out.meters = changes(meters, 4.0);
    std::stable_sort(out.notes.begin(), out.notes.end(),
                     [](const Note& a, const Note& b)
                     {
                         if (a.beat != b.beat)
                             return a.beat < b.beat;
                         return a.part != b.part ? a.part < b.part : a.note < b.note;
                     });
    if (out.notes.empty())
    {
        why = "the MIDI file has no notes";
        return false;
    }
    return true;
}

} // namespace tess::midiread
