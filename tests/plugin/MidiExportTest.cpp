#include "plugin/MidiExport.h"
#include "plugin/SeqProcessor.h"
#include "sound/DrumVoice.h"
#include "support/Headless.h"
#include "support/Mido.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

using testing_support::MidoFile;
using testing_support::MidoNote;
using testing_support::notes;
using testing_support::readWithMido;

namespace
{
/** Writes the bytes to a temporary file and reads it back with mido. */
MidoFile exported(const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile tmp(".mid");
    EXPECT_TRUE(tess::writeMidiFile(bytes, tmp.getFile()));
    return readWithMido(tmp.getFile());
}

/** Track i plays every step of a `len`-step row at `rate`. */
tess::Track& playing(tess::Pattern& p, int i, int rate, int len)
{
    auto& t = p.tracks[i];
    t.rate = (uint8_t)rate;
    t.len = (uint8_t)len;
    for (int s = 0; s < len; ++s)
        t.steps[s].on = 1;
    return t;
}

std::vector<juce::String> names(const MidoFile& f)
{
    std::vector<juce::String> out;
    for (size_t k = 1; k < f.tracks.size(); ++k)
        out.push_back(f.tracks[k].name);
    return out;
}

/** Every note of the file's note tracks, checking that each note-off closes a note of its own. */
std::vector<MidoNote> allNotes(const MidoFile& f)
{
    std::vector<MidoNote> out;
    for (size_t k = 1; k < f.tracks.size(); ++k)
    {
        const auto n = notes(f.tracks[k]);
        EXPECT_EQ(n.stray, 0) << "track " << f.tracks[k].name;
        EXPECT_EQ(n.overlaps, 0) << "track " << f.tracks[k].name;
        EXPECT_EQ(n.open, 0) << "track " << f.tracks[k].name;
        out.insert(out.end(), n.notes.begin(), n.notes.end());
    }
    return out;
}
} // namespace

// Only track 1 plays: 4 steps at "1/4", all on at their defaults, at 124 bpm.
TEST(MidiExport, ExampleFile)
{
    tess::Pattern p;
    playing(p, 0, 0, 4);
    const auto bytes = tess::exportMidi(p, {}, 124.0);

    const std::vector<uint8_t> header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x03, 0xC0};
    ASSERT_GE(bytes.getSize(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), static_cast<const uint8_t*>(bytes.getData())));

    const auto f = exported(bytes);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.division, 960);
    ASSERT_EQ(f.tracks.size(), 2u);

    // 60000000 / 124 = 483870.97 microseconds per quarter note; 4/4 as 24 clocks and 8 thirty-seconds.
    const auto& tempo = f.tracks[0].events;
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0].kind, "tempo");
    EXPECT_EQ(tempo[0].values, std::vector<int>{483871});
    EXPECT_EQ(tempo[1].kind, "timesig");
    EXPECT_EQ(tempo[1].values, (std::vector<int>{4, 4, 24, 8}));
    EXPECT_EQ(tempo[2].kind, "end");
    for (const auto& e : tempo)
        EXPECT_EQ(e.tick, 0);

    EXPECT_EQ(f.tracks[1].name, "Kick Analog"); // the instrument of a fresh pattern's tracks
    const auto n = allNotes(f);
    ASSERT_EQ(n.size(), 32u);
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ(n[(size_t)k].on, 960 * k);
        EXPECT_EQ(n[(size_t)k].off, 960 * k + 480); // LENGTH 50 % of a quarter
        EXPECT_EQ(n[(size_t)k].channel, 1);
        EXPECT_EQ(n[(size_t)k].note, 36);
        EXPECT_EQ(n[(size_t)k].velocity, 100);
    }
}

// A note running past beat 32 ends at tick 30720; nothing in a busy session lies beyond it.
TEST(MidiExport, NotesEndAtTheEighthBar)
{
    tess::Pattern p;
    auto& t = p.tracks[0];
    t.rate = 0;
    t.len = 32;
    t.steps[31].on = 1;
    t.steps[31].length = 200; // beat 31 to 33
    auto n = allNotes(exported(tess::exportMidi(p, {}, 124.0)));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].on, 31 * 960);
    EXPECT_EQ(n[0].off, 30720);

    TessarineProcessor proc; // the starter session
    const auto f = exported(tess::exportSession(proc, 124.0));
    ASSERT_TRUE(f.ok);
    ASSERT_GT(f.tracks.size(), 2u);
    for (const auto& track : f.tracks)
        for (const auto& e : track.events)
            EXPECT_TRUE(e.tick >= 0 && e.tick <= 30720) << e.tick;
    EXPECT_FALSE(allNotes(f).empty());
}

// Tracks 1, 3 and 5 soloed, track 3 muted, tracks 2 and 4 play too: only tracks 1 and 5 remain, and as
// they play the same instrument each name carries its pattern track's number.
TEST(MidiExport, MutedAndUnsoloedTracksAreAbsent)
{
    TessarineProcessor proc;
    proc.project->current = tess::Pattern{};
    for (int i = 0; i < 5; ++i)
        playing(proc.project->current, i, 0, 1);
    proc.solo = 0x15;
    proc.setValue("mute3", 1.0f);
    const auto f = exported(tess::exportSession(proc, 124.0));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(names(f), (std::vector<juce::String>{"Kick Analog (track 1)", "Kick Analog (track 5)"}));

    // Nothing playing still gives a valid file with only the tempo track.
    proc.solo = 0;
    for (int i = 1; i <= 5; ++i)
        proc.setValue("mute" + juce::String(i), 1.0f);
    const auto empty = exported(tess::exportSession(proc, 124.0));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.tracks.size(), 1u);
}

// C minor, TRANSPOSE +2 and a live transpose of +4: a KEY track at note 60 starts from 66 (F#), which
// is not in C minor and snaps up to 67 (G); PITCH +1 walks on to 68 (G#). A plain track ignores both.
TEST(MidiExport, KeyTracksFollowTheLiveTranspose)
{
    TessarineProcessor proc;
    auto& p = proc.project->current;
    p = tess::Pattern{};
    auto& key = playing(p, 0, 0, 2);
    key.key = 1;
    key.note = 60;
    key.steps[1].pitch = 1;
    playing(p, 1, 0, 1).steps[0].pitch = 1; // plain note 36 + 1
    proc.setValue("transpose", 2.0f);
    proc.engine.liveTranspose = 4;

    const auto f = exported(tess::exportSession(proc, 124.0));
    ASSERT_EQ(f.tracks.size(), 3u);
    const auto keyNotes = notes(f.tracks[1]).notes;
    ASSERT_EQ(keyNotes.size(), 32u);
    for (size_t k = 0; k < keyNotes.size(); ++k)
        EXPECT_EQ(keyNotes[k].note, k % 2 == 0 ? 67 : 68);
    for (const auto& n : notes(f.tracks[2]).notes)
        EXPECT_EQ(n.note, 37);
}

// Random direction and chance replay from their fixed seeds, and playing the session in between
// changes nothing: two exports are the same bytes, and so are the files written from them.
TEST(MidiExport, ExportingTwiceGivesTheSameBytes)
{
    testing_support::Headless h;
    auto& t = h.proc->project->current.tracks[0];
    t.dir = 3;
    for (auto& s : t.steps)
        s.chance = 50;
    const auto first = tess::exportSession(*h.proc, 124.0);
    h.render(6.0);
    const auto second = tess::exportSession(*h.proc, 124.0);
    EXPECT_EQ(first, second);

    juce::TemporaryFile a(".mid"), b(".mid");
    ASSERT_TRUE(tess::writeMidiFile(first, a.getFile()));
    ASSERT_TRUE(tess::writeMidiFile(second, b.getFile()));
    EXPECT_TRUE(a.getFile().hasIdenticalContentTo(b.getFile()));
    EXPECT_TRUE(readWithMido(a.getFile()).ok);
}

// Microseconds per quarter note: round(60000000 / max(bpm, 20)).
TEST(MidiExport, Tempo)
{
    const std::pair<double, int> cases[] = {{124.0, 483871}, {120.0, 500000}, {97.3, 616650},
                                            {20.0, 3000000}, {12.0, 3000000}, {0.0, 3000000}};
    for (const auto& [bpm, micros] : cases)
    {
        const auto f = exported(tess::exportMidi({}, {}, bpm));
        ASSERT_TRUE(f.ok) << bpm;
        EXPECT_EQ(f.tracks[0].events[0].values, std::vector<int>{micros}) << bpm;
    }
}

// A chosen name gets ".mid" in place of any other extension.
TEST(MidiExport, ChosenNamesAreSavedAsMid)
{
    const auto dir = juce::File("/music");
    const std::pair<const char*, const char*> cases[] = {{"pattern", "pattern.mid"},
                                                         {"pattern.mid", "pattern.mid"},
                                                         {"pattern.txt", "pattern.mid"},
                                                         {"my.groove.MID", "my.groove.mid"}};
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(tess::midiFileFor(dir.getChildFile(chosen)), dir.getChildFile(written)) << chosen;
}

// A file that cannot be created, or whose writes fail, is reported; an existing longer file is
// replaced by exactly the new bytes. (Tests may run as root, where folder permissions stop nothing.)
TEST(MidiExport, WriteFailuresAreReported)
{
    const auto bytes = tess::exportMidi({}, {}, 124.0);
    juce::TemporaryFile regular(".txt");
    ASSERT_TRUE(regular.getFile().replaceWithText("not a folder"));
    const juce::File unwritable[] = {regular.getFile().getChildFile("pattern.mid"),
                                     juce::File("/proc/orlune-export-test.mid"), juce::File("/dev/full")};
    for (const auto& f : unwritable)
        EXPECT_FALSE(tess::writeMidiFile(bytes, f)) << f.getFullPathName();

    juce::TemporaryFile existing(".mid");
    ASSERT_TRUE(existing.getFile().replaceWithText(juce::String::repeatedString("x", 10000)));
    ASSERT_TRUE(tess::writeMidiFile(bytes, existing.getFile()));
    juce::MemoryBlock written;
    ASSERT_TRUE(existing.getFile().loadFileAsData(written));
    EXPECT_EQ(written, bytes);
    EXPECT_TRUE(readWithMido(existing.getFile()).ok);
}

// LENGTH 200 % on consecutive "1/8" hits of one note: each note ends where the next starts, as
// playback's pending note-off goes out at the retrigger, and the second lasts its own 1 beat.
TEST(MidiExport, RetriggeredNotesEndAtTheRetrigger)
{
    tess::Pattern p;
    auto& t = playing(p, 0, 1, 4);
    t.steps[2].on = t.steps[3].on = 0;
    t.steps[0].length = t.steps[1].length = 200;
    const auto n = allNotes(exported(tess::exportMidi(p, {}, 124.0)));
    ASSERT_EQ(n.size(), 32u);
    for (int k = 0; k < 16; ++k)
    {
        const int bar = 1920 * k; // the 4-step row repeats every 2 beats
        EXPECT_EQ(std::make_pair(n[(size_t)(2 * k)].on, n[(size_t)(2 * k)].off),
                  std::make_pair(bar, bar + 480));
        EXPECT_EQ(std::make_pair(n[(size_t)(2 * k + 1)].on, n[(size_t)(2 * k + 1)].off),
                  std::make_pair(bar + 480, bar + 1440));
    }
}

// The file holds what the processor plays over the same 8 bars: long notes retriggered by the next
// step or by repeats, shifts, swing, ping-pong, random direction with chance, KEY pitches.
// At 120 bpm and 48 kHz a tick is 25 samples; times agree to a tick.
TEST(MidiExport, FileMatchesThePlayedNotes)
{
    testing_support::Headless h;
    h.proc->setValue("tempo", 120.0f);
    h.proc->setValue("sounds", 0.0f);
    h.proc->setValue("swing", 40.0f);
    h.proc->setValue("style", 2.0f);
    auto& p = h.proc->project->current;
    p = tess::Pattern{};
    const auto chan = [&](int i, int note) -> tess::Track&
    {
        p.tracks[i].chan = (uint8_t)(i + 1); // one channel per track: no retrigger across tracks
        p.tracks[i].note = (uint8_t)note;
        return p.tracks[i];
    };
    auto& a = playing(p, 0, 1, 4);
    a.steps[0].length = a.steps[1].length = 200;
    chan(0, 40);

    auto& b = chan(1, 50);
    b.rate = 3;
    b.len = 8;
    for (int s : {0, 1, 4, 5})
        b.steps[s].on = 1;
    b.steps[0].length = 200;
    b.steps[1].reps = 2; // repeats over the long note before
    b.steps[1].length = 100;
    b.steps[4].reps = 4;
    b.steps[4].length = 200;
    b.repShape = 1;
    b.steps[5].shift = -40;
    b.steps[5].length = 150;

    auto& c = playing(p, 2, 5, 7);
    chan(2, 60).key = 1;
    c.dir = 3;
    for (int s = 0; s < 7; ++s)
    {
        c.steps[s].chance = 60;
        c.steps[s].pitch = (int8_t)(s % 3 - 1);
        c.steps[s].length = 180;
        c.steps[s].reps = (uint8_t)(s % 3 + 1);
    }

    auto& d = playing(p, 3, 4, 5);
    chan(3, 45).dir = 2;
    for (int s = 0; s < 5; ++s)
    {
        d.steps[s].shift = (int8_t)(s % 2 == 0 ? 30 : -30);
        d.steps[s].length = 120;
    }
    playing(p, 4, 3, 3).steps[1].vel = 77;
    chan(4, 70);

    const auto fileNotes = allNotes(exported(tess::exportSession(*h.proc, 120.0)));

    // The processor's notes starting before beat 32, paired on and off by channel and note.
    std::vector<MidoNote> played;
    std::map<std::pair<int, int>, size_t> sounding;
    for (const auto& e : h.render(34.0))
    {
        const int status = e.bytes[0] & 0xF0, ch = (e.bytes[0] & 0x0F) + 1, note = e.bytes[1];
        const int tick = juce::roundToInt((double)e.sample / 25.0);
        if (status == 0x90 && e.bytes[2] > 0)
        {
            ASSERT_EQ(sounding.count({ch, note}), 0u) << "the processor overlaps a note at " << e;
            sounding[{ch, note}] = played.size();
            played.push_back({tick, -1, ch, note, e.bytes[2]});
        }
        else if (status == 0x80 || status == 0x90)
        {
            ASSERT_EQ(sounding.count({ch, note}), 1u) << "stray note-off at " << e;
            played[sounding[{ch, note}]].off = juce::jmin(tick, 30720);
            sounding.erase({ch, note});
        }
    }
    played.erase(
        std::remove_if(played.begin(), played.end(), [](const MidoNote& n) { return n.on >= 30720; }),
        played.end());

    const auto key = [](const MidoNote& n) { return std::make_tuple(n.channel, n.on, n.note); };
    auto sorted = fileNotes;
    const auto byKey = [&](const MidoNote& x, const MidoNote& y) { return key(x) < key(y); };
    std::sort(sorted.begin(), sorted.end(), byKey);
    std::sort(played.begin(), played.end(), byKey);
    ASSERT_EQ(sorted.size(), played.size());
    ASSERT_GT(sorted.size(), 200u);
    for (size_t k = 0; k < sorted.size(); ++k)
    {
        const auto &x = sorted[k], &y = played[k];
        EXPECT_EQ(std::make_tuple(x.channel, x.note, x.velocity),
                  std::make_tuple(y.channel, y.note, y.velocity))
            << "note " << k << " at tick " << x.on;
        EXPECT_NEAR(x.on, y.on, 1) << "note " << k;
        EXPECT_NEAR(x.off, y.off, 1) << "note " << k << " from tick " << x.on;
    }
}

// Two hits of one note at exactly one time, beat 2.76 of a 1/8 row: step 5 shifted +32 with REPEATS 5
// (its second repeat, velocity 126, LENGTH 27) and step 6 shifted -48 (velocity 82). Playback plays them
// in counter order on one sample, so the 126 note ends where it starts and the 82 note lasts until the
// third repeat, at beat 2.86; the file holds them in the same order, whatever the doubles say.
TEST(MidiExport, ExactlySimultaneousHitsKeepPlaybacksOrder)
{
    testing_support::Headless h(48000.0, 512);
    h.proc->setValue("tempo", 120.0f);
    auto& p = h.proc->project->current;
    p = tess::Pattern{};
    auto& t = p.tracks[0];
    t.rate = 1;
    t.len = 8;
    t.note = 60;
    t.steps[5] = {1, 126, 27, 5, 100, 32, 0, 0};
    t.steps[6] = {1, 82, 50, 1, 100, -48, 0, 0};

    // 2.76 beats at 24000 samples a beat: sample 66240, and beat 2.86 at 68640.
    std::vector<testing_support::Event> at66240;
    for (const auto& e : h.render(3.0))
        if (e.sample == 66240)
            at66240.push_back(e);
    EXPECT_EQ(at66240, (std::vector<testing_support::Event>{
                           {66240, {0x90, 60, 126}}, {66240, {0x80, 60, 0}}, {66240, {0x90, 60, 82}}}));

    const auto n = allNotes(exported(tess::exportSession(*h.proc, 120.0)));
    const auto first = std::find_if(n.begin(), n.end(), [](const MidoNote& x) { return x.on == 2650; });
    ASSERT_GE(std::distance(first, n.end()), 2);
    EXPECT_EQ(std::make_tuple(first[0].velocity, first[0].off), std::make_tuple(126, 2650));
    EXPECT_EQ(std::make_tuple(first[1].on, first[1].velocity, first[1].off), std::make_tuple(2650, 82, 2746));
}

// Tracks are named after their instruments; only tracks that share one with another track in the file
// carry their number.
TEST(MidiExport, TracksAreNamedAfterTheirInstruments)
{
    TessarineProcessor proc; // the starter session: sixteen instruments, eight rows playing
    auto& p = proc.project->current;
    for (int i = 0; i < 4; ++i)
        playing(p, i, 0, 1);
    p.tracks[0].sound = 0;
    p.tracks[1].sound = 1;
    p.tracks[2].sound = 0;
    p.tracks[3].sound = 2;
    for (int i = 4; i < tess::kTracks; ++i)
        proc.setValue("mute" + juce::String(i + 1), 1.0f);
    const auto f = exported(tess::exportSession(proc, 124.0));
    ASSERT_TRUE(f.ok);
    const juce::String kick = dk::instrument(0).name;
    EXPECT_EQ(kick, "Kick Analog");
    EXPECT_EQ(names(f), (std::vector<juce::String>{kick + " (track 1)", dk::instrument(1).name,
                                                   kick + " (track 3)", dk::instrument(2).name}));

    // A muted track does not count as sharing: track 1 alone plays the kick now.
    proc.setValue("mute3", 1.0f);
    EXPECT_EQ(names(exported(tess::exportSession(proc, 124.0)))[0], kick);
}
