// MIDI file import: the file's notes as lanes (a drum note of a channel, or a voice of a KEY part), the
// rows they make in drum-machine order, and the one message naming what could not be kept.

#include "plugin/MidiImport.h"
#include "plugin/MidiImportPlace.h"
#include "plugin/MidiImportRead.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"
#include "sound/DrumVoice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace tess
{

namespace
{
using midiplace::barsFit;
using midiplace::KeyScale;
using midiplace::Lane;
using midiplace::lengthFor;
using midiread::Note;

constexpr double kBarTolerance = 1.0 / 8.0; // a note this close before a bar line belongs to that bar
constexpr double kChordWindow = 1.0 / 32.0; // notes of one part starting this close form a chord
constexpr int kDrumChannel = 10;

/** Everything the import had to leave out or change, counted for its message. */
struct Losses
{
    int beyondBars = 0, lastBar = 0, beyondTracks = 0, crowded = 0, shortened = 0, overlapped = 0;
    int outOfRange = 0, tempoChangeBar = 0, meterChangeBar = 0;
    double fileBpm = 0.0; // when the session cannot play the file's tempo
};

/** The built-in instrument for a General MIDI drum note. */
int drumSound(int note)
{
    struct Range
    {
        int lo, hi, sound;
    };
    // Kick Boom, Kick Analog, Rim, Snare, Clap, Snare Crisp, toms, hats, cymbals, then the percussion.
    static constexpr Range gm[] = {
        {35, 35, 1},  {36, 36, 0},  {37, 37, 9},  {38, 38, 3},  {39, 39, 5},  {40, 40, 4},  {41, 41, 8},
        {42, 42, 6},  {43, 43, 8},  {44, 44, 6},  {45, 45, 8},  {46, 46, 20}, {47, 48, 8},  {49, 49, 7},
        {50, 50, 8},  {51, 51, 34}, {52, 52, 7},  {53, 53, 35}, {54, 54, 45}, {55, 55, 7},  {56, 56, 10},
        {57, 57, 7},  {58, 58, 16}, {59, 59, 34}, {60, 66, 38}, {67, 68, 42}, {69, 70, 45}, {71, 72, 44},
        {73, 74, 45}, {75, 75, 37}, {76, 77, 9},  {78, 79, 14}, {80, 81, 42}};
    for (const auto& r : gm)
        if (note >= r.lo && note <= r.hi)
            return r.sound;
    return note < 35 ? 16 : 25; // Perc Hybrid below the kit, WT Perc above it
}

/** The built-in instrument for a melodic voice around this note. */
int melodicSound(int note)
{
    return note < 52 ? 22 : note < 72 ? 28 : 43; // VA Bass, WT Stab, Pluck
}

/** Rows in the order a drum machine lists them: kicks, snares, claps, hats, cymbals, toms, percussion,
    then bass and synths. */
int rowRank(int sound)
{
    using namespace dk::cats;
    static const std::map<int, int> rank{{Kick, 0}, {Snare, 1}, {Clap, 2}, {Hat, 3},  {Cymbal, 4},
                                         {Tom, 5},  {Perc, 6},  {Bass, 7}, {Synth, 8}};
    const auto it = rank.find(dk::instrument(sound).category);
    return it == rank.end() ? 9 : it->second;
}

/** The scale that holds every note of the KEY parts: the file's key signature when it does, else the
    most used note as root of the first built-in scale that holds them all, else a custom scale. */
KeyScale findScale(const std::vector<const Note*>& notes, const midiread::FileNotes& f)
{
    int weight[12] = {};
    uint16_t used = 0;
    for (const auto* n : notes)
    {
        ++weight[n->note % 12];
        used = (uint16_t)(used | 1 << (n->note % 12));
    }
    const auto fits = [used](int root, uint16_t mask)
    {
        for (int pc = 0; pc < 12; ++pc)
            if (((used >> pc) & 1) && !((mask >> ((pc - root + 12) % 12)) & 1))
                return false;
        return true;
    };
    if (f.hasKey)
    {
        const int major = ((f.keySharps * 7) % 12 + 12) % 12;
        const int root = f.keyMinor ? (major + 9) % 12 : major, scale = f.keyMinor ? 2 : 1;
        if (fits(root, scaleMask(scale, 0)))
            return {root, scale, scaleMask(scale, 0)};
    }
    static constexpr int order[] = {2, 1, 3, 6, 4, 5, 8, 10, 9, 11, 7, 12};
    int roots[12];
    for (int r = 0; r < 12; ++r)
        roots[r] = r;
    std::stable_sort(roots, roots + 12, [&weight](int a, int b) { return weight[a] > weight[b]; });
    for (const int root : roots)
    {
        if (weight[root] == 0)
            break;
        for (const int scale : order)
            if (fits(root, scaleMask(scale, 0)))
                return {root, scale, scaleMask(scale, 0)};
    }
    // Nothing built in holds them: a custom scale of exactly these notes, from the most used one.
    const int root = roots[0];
    uint16_t mask = 0;
    for (int pc = 0; pc < 12; ++pc)
        if ((used >> pc) & 1)
            mask = (uint16_t)(mask | 1 << ((pc - root + 12) % 12));
    if (mask == 0xFFF)
        return {root, 0, 0xFFF};
    return {root, 13, mask, mask};
}

/** The lanes of the notes: a lane per drum note and channel, or per voice of a KEY part. */
std::vector<Lane> lanesOf(const std::vector<Note>& notes, const MidiImportOptions& options, Losses& loss)
{
    std::map<int, std::vector<Note>> parts; // part: its notes, by beat
    for (const auto& n : notes)
        parts[n.part].push_back(n);

    std::map<std::pair<int, int>, Lane> lanes; // (-1 - channel x 128 - note, 0) for drums, (part, voice)
    const auto add = [&lanes](std::pair<int, int> id, const Note& n, size_t order)
    {
        auto& lane = lanes[id];
        if (lane.notes.empty())
            lane = {{}, id.first >= 0, n.part, id.second, n.channel, n.note, order};
        lane.notes.push_back(n);
    };
    size_t order = 0;
    for (auto& [part, list] : parts)
    {
        std::vector<int> distinct;
        for (const auto& n : list)
            if (std::find(distinct.begin(), distinct.end(), n.note) == distinct.end())
                distinct.push_back(n.note);
        const bool key = options.melodicAsKey && list.front().channel != kDrumChannel && distinct.size() > 1;
        for (size_t i = 0; i < list.size();)
        {
            // A chord: the notes of the part starting within the window, lowest note the first voice.
            size_t end = i + 1;
            while (key && end < list.size() && list[end].beat - list[i].beat < kChordWindow)
                ++end;
            std::stable_sort(list.begin() + (std::ptrdiff_t)i, list.begin() + (std::ptrdiff_t)end,
                             [](const Note& a, const Note& b) { return a.note < b.note; });
            for (size_t k = i, voice = 0; k < end; ++k, ++order)
            {
                if (!key)
                    add({-1 - (list[k].channel * 128 + list[k].note), 0}, list[k], order);
                else if (k > i && list[k].note == list[k - 1].note)
                    ++loss.crowded; // the same note twice in one chord
                else
                    add({part, (int)voice++}, list[k], order);
            }
            i = end;
        }
    }
    std::vector<Lane> out;
    for (auto& [id, lane] : lanes)
        out.push_back(std::move(lane));
    // The file's order among lanes of equal size, whatever the map's.
    std::stable_sort(out.begin(), out.end(), [](const Lane& a, const Lane& b) { return a.first < b.first; });
    return out;
}

juce::String bpmText(double bpm)
{
    return std::abs(bpm - std::round(bpm)) < 0.05 ? juce::String((int)std::lround(bpm))
                                                  : juce::String(bpm, 1);
}

juce::String plural(int n, const char* one, const char* many)
{
    return juce::String(n) + " " + (n == 1 ? one : many);
}

juce::String report(const MidiImport& im, const Losses& loss)
{
    juce::String s = plural(im.bars, "bar", "bars") + ", " + plural(im.tracks, "track", "tracks") + " at " +
                     bpmText(im.bpm) + " bpm";
    if (im.key)
        s << ", KEY tracks in " << Names::get().roots[im.root] << " " << Names::get().scales[im.scale];
    juce::StringArray lost;
    if (loss.beyondBars > 0)
        lost.add((loss.lastBar > im.bars + 1
                      ? "bars " + juce::String(im.bars + 1) + "-" + juce::String(loss.lastBar)
                      : "bar " + juce::String(im.bars + 1)) +
                 " (" + plural(loss.beyondBars, "note", "notes") + ")");
    if (loss.beyondTracks > 0)
        lost.add(plural(loss.beyondTracks, "note", "notes") + " beyond 16 tracks");
    if (loss.crowded > 0)
        lost.add(plural(loss.crowded, "note", "notes") + " too close to another on the same track");
    if (loss.outOfRange > 0)
        lost.add(plural(loss.outOfRange, "note", "notes") + " out of the KEY range");
    if (loss.overlapped > 0)
        lost.add(plural(loss.overlapped, "overlapping note", "overlapping notes") + " shortened");
    if (loss.shortened > 0)
        lost.add(plural(loss.shortened, "long note", "long notes") + " cut to two steps");
    if (loss.tempoChangeBar > 0)
        lost.add("the tempo change in bar " + juce::String(loss.tempoChangeBar));
    if (loss.meterChangeBar > 0)
        lost.add("the time signature change in bar " + juce::String(loss.meterChangeBar));
    if (loss.fileBpm > 0.0)
        lost.add("the file's tempo of " + bpmText(loss.fileBpm) + " bpm");
    if (!lost.isEmpty())
        s << "; not kept: " << lost.joinIntoString(", ");
    return s;
}

/** The bar of each note. A note just ahead of a bar line belongs to that bar (a pushed downbeat), unless
    it follows another of its note and channel closely (the last hits of a roll end the bar before). */
std::vector<int> barsOf(const std::vector<Note>& notes, double barBeats)
{
    std::vector<int> bars;
    std::map<int, double> last; // channel x 128 + note: the latest start so far
    for (const auto& n : notes)
    {
        const auto bar = [&](double tolerance)
        { return (int)juce::jmin(std::floor((n.beat + tolerance) / barBeats), 1.0e6); };
        const int key = n.channel * 128 + n.note;
        const auto seen = last.find(key);
        const bool inRoll = seen != last.end() && n.beat - seen->second < 2.0 * kBarTolerance;
        bars.push_back(bar(inRoll ? 0.0 : kBarTolerance));
        last[key] = n.beat;
    }
    return bars;
}

/** The fewest bars, up to four, that the file's notes repeat after all through its `bars` bars (note,
    channel, velocity and start to the 960th of a beat), or `bars` when they never repeat. */
int loopBars(const std::vector<Note>& notes, int bars, double barBeats)
{
    using Key = std::tuple<juce::int64, int, int, int>;
    const auto key = [](const Note& n, double offset) {
        return Key{std::llround((n.beat + offset) * 960.0), n.note, n.channel, n.velocity};
    };
    std::set<Key> all;
    for (const auto& n : notes)
        all.insert(key(n, 0.0));
    for (int loop = 1; loop < juce::jmin(bars, kMaxImportBars + 1); ++loop)
    {
        const double period = loop * barBeats, end = bars * barBeats - kBarTolerance;
        const bool repeats =
            std::all_of(notes.begin(), notes.end(),
                        [&](const Note& n)
                        {
                            return (n.beat < period - kBarTolerance || all.count(key(n, -period))) &&
                                   (n.beat + period >= end || all.count(key(n, period)));
                        });
        if (repeats)
            return loop;
    }
    return bars;
}

/** The first bar (from 1) inside the import where a value changes, or 0. */
int changeBar(const std::vector<midiread::Change>& changes, int bars, double barBeats)
{
    for (size_t k = 1; k < changes.size(); ++k)
        if (changes[k].beat < bars * barBeats - 1.0e-9)
            return (int)std::floor(changes[k].beat / barBeats + 1.0e-9) + 1;
    return 0;
}
/** A track made from a lane, with its place in the drum-machine order. */
struct Row
{
    Track track;
    int rank;
    const Lane* lane;
};

/** The lanes placed as tracks, in drum-machine order: kicks first, KEY voices last. */
std::vector<Row> rowsOf(std::vector<Lane>& lanes, int bars, double barBeats, const KeyScale& key,
                        Losses& loss)
{
    std::vector<Row> rows;
    for (auto& lane : lanes)
    {
        int base = lane.note;
        if (lane.key)
        {
            // The base note is the voice's lowest, or the middle of its span when that is wider than
            // the 24 scale steps either side that a step's pitch holds.
            int lo = 127, hi = 0;
            for (const auto& n : lane.notes)
                lo = juce::jmin(lo, n.note), hi = juce::jmax(hi, n.note);
            const int span = key.degrees(lo, hi);
            base = span > 24 ? key.walk(lo, span / 2) : lo;
            const auto before = lane.notes.size();
            lane.notes.erase(std::remove_if(lane.notes.begin(), lane.notes.end(),
                                            [&](const Note& n)
                                            { return std::abs(key.degrees(base, n.note)) > 24; }),
                             lane.notes.end());
            loss.outOfRange += (int)(before - lane.notes.size());
            if (lane.notes.empty())
                continue;
        }
        auto p = midiplace::bestPlacement(lane, bars, barBeats, key, base);
        loss.crowded += p.dropped;
        loss.shortened += p.shortened;
        loss.overlapped += p.overlapped;
        auto& t = p.track;
        t.note = (uint8_t)base;
        t.chan = (uint8_t)lane.channel;
        t.key = lane.key ? 1 : 0;
        t.sound = (uint8_t)(lane.key ? melodicSound(base) : drumSound(lane.note));
        t.hits = (uint8_t)juce::jmin((int)t.hits, (int)t.len);
        rows.push_back({t, lane.key ? 10 : rowRank(t.sound), &lane});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b)
                     {
                         if (a.rank != b.rank)
                             return a.rank < b.rank;
                         if (a.lane->key)
                             return std::make_pair(a.lane->part, a.lane->voice) <
                                    std::make_pair(b.lane->part, b.lane->voice);
                         return std::make_pair(a.track.note, a.track.chan) <
                                std::make_pair(b.track.note, b.track.chan);
                     });
    return rows;
}
} // namespace

MidiImport importMidi(const void* data, size_t size, const MidiImportOptions& options)
{
    MidiImport im;
    midiread::FileNotes f;
    if (!midiread::readMidiFile(data, size, f, im.message))
        return im;

    Losses loss;
    const double barBeats = f.meters.front().value;
    // The bars the notes reach, up to four, and no more than a track of 64 steps can hold.
    const auto barOfNote = barsOf(f.notes, barBeats);
    int bars = 1;
    for (const int b : barOfNote)
        bars = juce::jmax(bars, b + 1);
    loss.lastBar = bars;
    // A loop written out several times (an exported pattern) is the loop, and its repeats lose nothing.
    const int loop = loopBars(f.notes, bars, barBeats);
    bars = juce::jmin(loop, kMaxImportBars);
    while (bars > 1 && !barsFit(bars, barBeats))
        --bars;
    if (!barsFit(bars, barBeats))
    {
        im.message = "its bars are too long for a pattern";
        return im;
    }
    std::vector<Note> kept;
    for (size_t i = 0; i < f.notes.size(); ++i)
        if (const int bar = barOfNote[i]; bar < bars)
            kept.push_back(f.notes[i]);
        else if (bars < loop || bar < loop)
            ++loss.beyondBars;

    // Rows: the lanes with the most notes, at most 16.
    auto lanes = lanesOf(kept, options, loss);
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](const Lane& a, const Lane& b) { return a.notes.size() > b.notes.size(); });
    for (size_t k = kTracks; k < lanes.size(); ++k)
        loss.beyondTracks += (int)lanes[k].notes.size();
    lanes.resize(juce::jmin(lanes.size(), (size_t)kTracks));

    std::vector<const Note*> keyNotes;
    for (const auto& l : lanes)
        for (const auto& n : l.notes)
            if (l.key)
                keyNotes.push_back(&n);
    const KeyScale key = keyNotes.empty() ? KeyScale{} : findScale(keyNotes, f);

    const auto rows = rowsOf(lanes, bars, barBeats, key, loss);

    // Unused rows stay empty with their default sounds, as long as the imported bars at 1/16.
    applyDefaultSounds(im.pattern);
    const int emptyLen = lengthFor(3, bars, barBeats);
    for (int i = 0; i < kTracks; ++i)
    {
        if (i < (int)rows.size())
            im.pattern.tracks[i] = rows[(size_t)i].track;
        else if (emptyLen > 0)
            im.pattern.tracks[i].len = (uint8_t)emptyLen;
    }

    im.tracks = (int)rows.size();
    im.bars = bars;
    const double bpm = f.tempos.front().value;
    im.bpm = std::round(juce::jlimit(40.0, 240.0, bpm) * 10.0) / 10.0; // the tempo parameter's step
    if (std::abs(im.bpm - bpm) > 0.05)
        loss.fileBpm = bpm;
    loss.tempoChangeBar = changeBar(f.tempos, bars, barBeats);
    loss.meterChangeBar = changeBar(f.meters, bars, barBeats);
    im.key = !keyNotes.empty();
    im.root = key.root;
    im.scale = key.scale;
    im.customScale = key.custom;
    im.ok = im.tracks > 0;
    im.message = im.ok ? report(im, loss) : juce::String("none of its notes could be placed");
    return im;
}

void importInto(Project& pr, const MidiImport& im)
{
    pr.current = im.pattern;
    if (im.key && im.scale == 13)
        pr.customScale = im.customScale;
}

void applyImport(TessarineProcessor& proc, const MidiImport& im)
{
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        importInto(*proc.project, im);
    }
    setImportParameters(proc, im);
    ++proc.sessionCount;
}

void setImportParameters(TessarineProcessor& proc, const MidiImport& im)
{
    proc.setValue(ids::tempo, (float)im.bpm);
    if (!im.key)
        return;
    proc.setValue(ids::root, (float)im.root);
    proc.setValue(ids::scale, (float)im.scale);
    proc.setValue(ids::transpose, 0.0f);
}

} // namespace tess
