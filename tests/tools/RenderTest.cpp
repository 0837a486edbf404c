#include "plugin/MidiExport.h"
#include "support/Mido.h"
#include "tools/RenderSession.h"

#include <gtest/gtest.h>

// One bar of the starter session at 120 bpm: the MIDI file holds a tempo track
// and one track per channel used, with events on the 960-tick grid.
TEST(Render, MidiFileHasTempoTrackAndOneTrackPerChannel)
{
    TessarineProcessor proc;
    proc.setValue("tempo", 120.0f);
    const auto result = render::play(proc, {1, 48000.0, 512});
    const auto file = render::toMidiFile(result);

    EXPECT_EQ(file.getTimeFormat(), 960);
    ASSERT_EQ(file.getNumTracks(), 3); // the starter plays drums on channel 1 and its bass on channel 2
    bool sawTempo = false;
    for (const auto* e : *file.getTrack(0))
        sawTempo = sawTempo || (e->message.isTempoMetaEvent() &&
                                std::abs(e->message.getTempoSecondsPerQuarterNote() - 0.5) < 1e-9);
    EXPECT_TRUE(sawTempo);

    const auto* drums = file.getTrack(1);
    EXPECT_EQ(drums->getEventPointer(0)->message.getTextFromTextMetaEvent(), "Channel 1");
    EXPECT_EQ(file.getTrack(2)->getEventPointer(0)->message.getTextFromTextMetaEvent(), "Channel 2");
    // Hi-hat (track 4) on every 1/8 at 120 bpm: a "1/16" step is 240 ticks, so its hits land on multiples of
    // 480.
    int hats = 0;
    for (const auto* e : *drums)
    {
        if (e->message.isNoteOn() && e->message.getNoteNumber() == 42)
        {
            EXPECT_EQ((int)e->message.getTimeStamp() % 480, 0);
            ++hats;
        }
    }
    EXPECT_EQ(hats, 8);
}

TEST(Render, PlaysFromBeatZeroWithTheInternalTransport)
{
    TessarineProcessor proc;
    proc.setValue("sync", 1.0f); // the renderer turns sync off itself
    const auto result = render::play(proc, {1, 44100.0, 100});
    ASSERT_GT(result.midi.getNumEvents(), 0);
    EXPECT_EQ(result.midi.getEventTime(0), 0.0);
    EXPECT_TRUE(result.midi.getEventPointer(0)->message.isNoteOn());
    EXPECT_EQ(result.audio.getNumChannels(), 2);
    EXPECT_EQ(result.audio.getNumSamples(), (int)std::ceil(4 * 60.0 / 124.0 * 44100.0));
}

// --export-midi writes exactly the bytes the editor's export gives for the loaded session: at its own
// tempo, or at --tempo. The session here has a KEY track, a random direction and a custom tempo.
TEST(Render, ExportMidiWritesTheExportsBytes)
{
    TessarineProcessor proc;
    proc.setValue("tempo", 97.3f);
    proc.setValue("transpose", -3.0f);
    {
        auto& t = proc.project->current.tracks[2];
        t.key = 1;
        t.dir = 3;
        for (int s = 0; s < 16; ++s)
            t.steps[s] = {1, (uint8_t)(40 + s), 120, (uint8_t)(s % 3 + 1), 70, 0, (int8_t)(s % 5 - 2), 0};
    }
    juce::MemoryBlock state;
    proc.getStateInformation(state);
    juce::TemporaryFile stateFile(".state"), own(".mid"), faster(".mid");
    ASSERT_TRUE(stateFile.getFile().replaceWithData(state.getData(), state.getSize()));

    const auto run = [&](juce::StringArray extra, const juce::File& out)
    {
        juce::StringArray args{ORLUNE_RENDER_TOOL, "--state", stateFile.getFile().getFullPathName()};
        args.addArray(extra);
        args.addArray({"--export-midi", out.getFullPathName()});
        juce::ChildProcess tool;
        return tool.start(args) && tool.waitForProcessToFinish(60000) && tool.getExitCode() == 0;
    };
    const auto bytesOf = [](const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData(b);
        return b;
    };

    ASSERT_TRUE(run({}, own.getFile()));
    EXPECT_EQ(bytesOf(own.getFile()), tess::exportSession(proc, 97.3f));
    ASSERT_TRUE(run({"--tempo", "150"}, faster.getFile()));
    EXPECT_EQ(bytesOf(faster.getFile()), tess::exportSession(proc, 150.0));

    const auto f = testing_support::readWithMido(own.getFile());
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.tracks[0].events[0].values, std::vector<int>{616650}); // 60000000 / 97.3
}

// The rendered MIDI file's 4/4 is 24 MIDI clocks per click and 8 thirty-seconds per quarter note.
TEST(Render, MidiFileTimeSignature)
{
    TessarineProcessor proc;
    juce::TemporaryFile out(".mid");
    ASSERT_TRUE(render::writeMidi(render::play(proc, {1, 48000.0, 512}), out.getFile()));
    const auto f = testing_support::readWithMido(out.getFile());
    ASSERT_TRUE(f.ok);
    ASSERT_FALSE(f.tracks.empty());
    const auto& tempo = f.tracks[0].events;
    const auto sig =
        std::find_if(tempo.begin(), tempo.end(), [](const auto& e) { return e.kind == "timesig"; });
    ASSERT_NE(sig, tempo.end());
    EXPECT_EQ(sig->values, (std::vector<int>{4, 4, 24, 8}));
}
