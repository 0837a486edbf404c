// EXPORT MIDI, then the import, then EXPORT MIDI again: the bars the import takes play the same notes,
// as an independent parser (mido) reads the two files.

#include "plugin/FactorySessions.h"
#include "plugin/MidiExport.h"
#include "plugin/MidiImport.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"
#include "support/Mido.h"

#include <gtest/gtest.h>

#include <algorithm>

using testing_support::MidoNote;

namespace
{
/** Every note of a file (mido's reading), by note-on tick, channel and note, before the given tick. */
std::vector<MidoNote> fileNotes(const juce::MemoryBlock& bytes, int beforeTick)
{
    juce::TemporaryFile tmp(".mid");
    EXPECT_TRUE(tess::writeMidiFile(bytes, tmp.getFile()));
    const auto f = testing_support::readWithMido(tmp.getFile());
    EXPECT_TRUE(f.ok);
    std::vector<MidoNote> out;
    for (const auto& t : f.tracks)
        for (const auto& n : testing_support::notes(t).notes)
            if (n.on < beforeTick)
                out.push_back(n);
    std::sort(out.begin(), out.end(),
              [](const MidoNote& a, const MidoNote& b) {
                  return std::make_tuple(a.on, a.channel, a.note) < std::make_tuple(b.on, b.channel, b.note);
              });
    return out;
}

/** Imports an exported file, exports the import at the scale it chose; compares the imported bars. */
void expectRoundTrip(const juce::MemoryBlock& first, double bpm, bool melodicAsKey, const juce::String& what)
{
    const auto im = tess::importMidi(first.getData(), first.getSize(), {melodicAsKey});
    ASSERT_TRUE(im.ok) << what << ": " << im.message;
    EXPECT_EQ(im.bpm, bpm) << what;
    EXPECT_FALSE(im.message.contains("too close")) << what << ": " << im.message;

    tess::Globals back;
    back.root = im.root;
    back.scaleBits = tess::scaleMask(im.scale, im.customScale);
    const auto second = tess::exportMidi(im.pattern, back, im.bpm);

    const int end = im.bars * 4 * tess::kExportTicksPerBeat;
    const auto a = fileNotes(first, end), b = fileNotes(second, end);
    ASSERT_EQ(a.size(), b.size()) << what << ": " << im.message;
    for (size_t k = 0; k < a.size(); ++k)
    {
        // A shift holds a hundredth of a step and a length a percent: 2.4 ticks of a sixteenth.
        EXPECT_NEAR(a[k].on, b[k].on, 2) << what << " note " << k;
        EXPECT_EQ(a[k].note, b[k].note) << what << " note " << k;
        EXPECT_EQ(a[k].channel, b[k].channel) << what << " note " << k;
        EXPECT_EQ(a[k].velocity, b[k].velocity) << what << " note " << k << " at " << a[k].on;
        EXPECT_NEAR(a[k].off - a[k].on, b[k].off - b[k].on, 4) << what << " note " << k << " at " << a[k].on;
    }
}

/** A drum kit on channel 10 and a bass line on channel 2 that touch every lane and speed. */
tess::Pattern busyPattern()
{
    tess::Pattern p;
    auto& kick = p.tracks[0];
    kick.note = 36;
    kick.chan = 10;
    for (int s : {0, 6, 8, 11})
        kick.steps[s].on = 1;
    kick.steps[6].shift = -12;
    kick.steps[11].vel = 76;
    kick.steps[11].length = 140;

    auto& hat = p.tracks[1];
    hat.note = 42;
    hat.chan = 10;
    hat.repShape = 1;
    for (int s = 0; s < 16; s += 2)
        hat.steps[s].on = 1;
    hat.steps[6].reps = 3;
    hat.steps[14].reps = 2;
    hat.steps[4].shift = 18;

    auto& perc = p.tracks[2]; // polymeter: 12 steps against 16
    perc.note = 75;
    perc.chan = 10;
    perc.len = 12;
    for (int s : {0, 3, 7, 10})
        perc.steps[s].on = 1;

    auto& trip = p.tracks[3]; // eighth triplets, one bar
    trip.note = 63;
    trip.chan = 10;
    trip.rate = 2;
    trip.len = 12;
    for (int s : {0, 2, 5, 8, 11})
        trip.steps[s].on = 1;

    auto& bass = p.tracks[4];
    bass.note = 38;
    bass.chan = 2;
    bass.key = 1;
    bass.len = 32;
    const int degrees[] = {0, 0, 2, 4, -1, 3, 5, 7};
    for (int k = 0; k < 8; ++k)
    {
        bass.steps[4 * k].on = 1;
        bass.steps[4 * k].pitch = (int8_t)degrees[k];
        bass.steps[4 * k].length = (uint8_t)(60 + 10 * k);
        bass.steps[4 * k + 3].on = (uint8_t)(k % 2);
    }
    return p;
}
} // namespace

TEST(MidiRoundTrip, TheStarterSessionAsDrums)
{
    tess::Project pr;
    TessarineProcessor::starter(pr);
    tess::Globals g; // Minor on C, as the parameters start
    g.scaleBits = tess::scaleMask(2, 0);
    expectRoundTrip(tess::exportMidi(pr.current, g, 124.0), 124.0, false, "starter");
}

TEST(MidiRoundTrip, EveryLaneAndSpeedWithKeyTracks)
{
    tess::Globals g;
    g.root = 2;
    g.scaleBits = tess::scaleMask(3, 0); // D Dorian
    expectRoundTrip(tess::exportMidi(busyPattern(), g, 97.5), 97.5, true, "busy");

    tess::Globals swung = g; // swing moves the odd sixteenths: the import keeps them in SHIFT
    swung.swing = 0.3f;
    swung.style = 1; // Tight: the swung steps also play softer
    expectRoundTrip(tess::exportMidi(busyPattern(), swung, 128.0), 128.0, true, "swung");
}

// Every factory session as EXPORT MIDI writes it (the song, where its chain is on), melodic parts as KEY.
TEST(MidiRoundTrip, EveryFactorySession)
{
    for (int i = 0; i < (int)tess::factorySessions().size(); ++i)
    {
        TessarineProcessor proc;
        const auto state = tess::factoryState(i);
        proc.setStateInformation(state.getData(), (int)state.getSize());
        const double bpm = proc.value(tess::ids::tempo);
        expectRoundTrip(tess::exportSession(proc, bpm), bpm, true, tess::factorySessions()[(size_t)i].name);
    }
}
