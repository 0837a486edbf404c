#include "plugin/MidiExport.h"
#include "plugin/SafeFile.h"
#include "plugin/SeqProcessor.h"
#include "sound/DrumVoice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace tess
{

juce::MidiMessage timeSignature44()
{
    const juce::uint8 data[] = {0xFF, 0x58, 0x04, 4, 2, 24, 8};
    return juce::MidiMessage(data, (int)sizeof(data));
}

juce::MidiMessage exportTempo(double bpm)
{
    // The tempo as the processor clamps it, so a file always carries a tempo it could play.
    const double b = std::isfinite(bpm) ? juce::jlimit(20.0, 400.0, bpm) : 120.0;
    return juce::MidiMessage::tempoMetaEvent(juce::roundToInt(60000000.0 / b));
}

namespace
{
/** The tick nearest a grid position, half way the later, as a hit's sample; none past the file's end. */
int tickOf(int64_t at, int64_t end)
{
    constexpr int64_t perTick = kGridPerBeat / kExportTicksPerBeat;
    return (int)((2 * juce::jmin(at, end) + perTick) / (2 * perTick));
}

/** Writes one track's notes as playback sounds them: a note still sounding when the same note and
    channel starts again ends there (playback sends its pending note-off at the retrigger), so every
    note-off follows its own note-on and overlapping copies never reach the file. */
class TrackWriter
{
public:
    explicit TrackWriter(int64_t end) : fileEnd(end) {}

    void play(const StepHit& h)
    {
        const int on = tickOf(h.at, fileEnd);
        endDue(on);
        for (size_t k = 0; k < sounding.size(); ++k)
            if (sounding[k].note == h.note && sounding[k].channel == h.channel)
            {
                end(k, on);
                break; // a retrigger leaves at most one of a kind sounding
            }
        seq.addEvent(juce::MidiMessage::noteOn(h.channel, h.note, (juce::uint8)h.velocity), on);
        sounding.push_back({juce::jmax(on, tickOf(h.at + h.span, fileEnd)), h.note, h.channel});
    }

    juce::MidiMessageSequence finish(const juce::String& name)
    {
        endDue(INT_MAX);
        // After the notes at tick 0, as addEvent places an event among equal times.
        seq.addEvent(juce::MidiMessage::textMetaEvent(3, name), 0.0);
        return seq;
    }

private:
    struct Sounding
    {
        int end, note, channel;
    };

    /** Ends every note due by tick, earliest first (equal ends in the order they started). */
    void endDue(int tick)
    {
        for (;;)
        {
            const auto it =
                std::min_element(sounding.begin(), sounding.end(),
                                 [](const Sounding& a, const Sounding& b) { return a.end < b.end; });
            if (it == sounding.end() || it->end > tick)
                return;
            end((size_t)(it - sounding.begin()), it->end);
        }
    }

    void end(size_t k, int tick)
    {
        const auto s = sounding[k];
        seq.addEvent(juce::MidiMessage::noteOff(s.channel, s.note, (juce::uint8)0), tick);
        sounding.erase(sounding.begin() + (std::ptrdiff_t)k);
    }

    int64_t fileEnd;
    std::vector<Sounding> sounding;
    juce::MidiMessageSequence seq;
};

constexpr int64_t kBarGrid = 4 * kGridPerBeat;

/** The notes of one bar of a pattern, FIRST counted from sceneStart. */
int notesInBar(const Pattern& p, Globals g, int64_t bar, double sceneStart)
{
    g.sceneStart = sceneStart;
    int n = 0;
    forEachHit(p, g, bar * kBarGrid, (bar + 1) * kBarGrid, nullptr, [&n](int, const StepHit&) { ++n; });
    return n;
}
} // namespace

juce::String exportTrackName(const Pattern& p, int track, const bool (&exported)[kTracks])
{
    const int sound = trackSound(p.tracks[track]);
    int sharing = 0;
    for (int i = 0; i < kTracks; ++i)
        sharing += exported[i] && trackSound(p.tracks[i]) == sound;
    const juce::String name = dk::instrument(sound).name;
    return sharing > 1 ? name + " (track " + juce::String(track + 1) + ")" : name;
}

juce::MemoryBlock exportPieces(const std::vector<ExportPiece>& pieces, int64_t end, const Globals& g,
                               double bpm)
{
    std::vector<StepHit> hits[kTracks];
    for (const auto& piece : pieces)
    {
        auto pg = g;
        pg.sceneStart = piece.sceneStart;
        forEachHit(*piece.pattern, pg, piece.from, piece.to, nullptr,
                   [&hits](int track, const StepHit& h) { hits[track].push_back(h); });
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote(kExportTicksPerBeat);
    juce::MidiMessageSequence tempo;
    tempo.addEvent(exportTempo(bpm), 0.0);
    tempo.addEvent(timeSignature44(), 0.0);
    tempo.addEvent(juce::MidiMessage::endOfTrack(), 0.0);
    file.addTrack(tempo);

    // Named after the instruments the pattern the file starts with gives them.
    bool played[kTracks];
    for (int i = 0; i < kTracks; ++i)
        played[i] = !hits[i].empty();
    const Pattern none{};
    const auto& named = pieces.empty() || pieces.front().pattern == nullptr ? none : *pieces.front().pattern;
    for (int i = 0; i < kTracks; ++i)
    {
        if (hits[i].empty())
            continue;
        // Playback plays hits in time order; hits at exactly one time keep the counter and repeat order.
        std::stable_sort(hits[i].begin(), hits[i].end(),
                         [](const StepHit& a, const StepHit& b) { return a.at < b.at; });
        TrackWriter w(end);
        for (const auto& h : hits[i])
            w.play(h);
        file.addTrack(w.finish(exportTrackName(named, i, played)));
    }

    juce::MemoryOutputStream out;
    file.writeTo(out, 1);
    return out.getMemoryBlock();
}

juce::MemoryBlock exportMidi(const Pattern& p, const Globals& g, double bpm)
{
    constexpr int64_t end = kExportBeats * kGridPerBeat;
    return exportPieces({{&p, 0, end, 0.0}}, end, g, bpm);
}

SongPieces songPieces(const Project& pr, const Chain& c, const Globals& g)
{
    SongPieces song;
    song.songBars = chainBars(c);
    const Pattern* playing = &pr.current;
    double sceneStart = 0.0;
    int notes = 0;
    for (int k = 0; k < chainCount(c); ++k)
    {
        const int slot = entryScene(c.entries[k]);
        if (pr.stored[slot] == 1)
        {
            playing = &pr.scenes[slot];
            sceneStart = song.bars * 4.0;
        }
        const int first = song.bars;
        for (int b = 0; b < entryBars(c.entries[k]); ++b, ++song.bars)
        {
            notes += notesInBar(*playing, g, song.bars, sceneStart);
            if (notes > kMaxExportNotes)
                break;
        }
        if (song.bars > first)
            song.pieces.push_back({playing, first * kBarGrid, song.bars * kBarGrid, sceneStart});
        if (notes > kMaxExportNotes)
            break;
    }
    return song;
}

SessionExport exportOf(const TessarineProcessor& proc, double bpm)
{
    auto pr = std::make_unique<Project>();
    Chain c;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        *pr = *proc.project;
        c = proc.chain;
    }
    auto g = proc.globals(); // takes the lock itself
    g.transpose += proc.engine.liveTranspose.load();
    g.fill = false; // a file holds the pattern as it plays without a fill held
    SessionExport out;
    if (!chainPlays(c))
    {
        out.bytes = exportMidi(pr->current, g, bpm);
        return out;
    }
    const auto song = songPieces(*pr, c, g);
    out.bytes = exportPieces(song.pieces, song.bars * kBarGrid, g, bpm);
    out.bars = song.bars;
    out.song = true;
    out.whole = song.bars == song.songBars;
    return out;
}

juce::MemoryBlock exportSession(const TessarineProcessor& proc, double bpm)
{
    return exportOf(proc, bpm).bytes;
}

bool writeMidiFile(const juce::MemoryBlock& bytes, const juce::File& file)
{
    return kv::writeFile(file, bytes.getData(), bytes.getSize()).isEmpty();
}

} // namespace tess
