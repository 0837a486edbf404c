#include "plugin/MidiExport.h"
#include "support/Mido.h"
#include "tools/RenderSession.h"

#include <gtest/gtest.h>

namespace
{
struct Collected
{
    render::Summary summary;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> midi; // absolute sample positions
    std::vector<float> left;
};

/** Renders through the given writers while keeping a copy of every block. */
Collected renderWith(TessarineProcessor& proc, const render::Settings& s, render::MidiStream* midi,
                     render::WavStream* wav)
{
    Collected c;
    c.summary = render::play(proc, s,
                             [&](const auto& audio, const auto& events, juce::int64 start)
                             {
                                 for (const auto m : events)
                                     c.midi.emplace_back(start + m.samplePosition, m.getMessage());
                                 c.left.insert(c.left.end(), audio.getReadPointer(0),
                                               audio.getReadPointer(0) + audio.getNumSamples());
                                 return (midi == nullptr || midi->add(events, start)) &&
                                        (wav == nullptr || wav->add(audio));
                             });
    return c;
}

juce::MidiFile readMidi(const juce::File& f)
{
    juce::FileInputStream in(f);
    juce::MidiFile file;
    EXPECT_TRUE(file.readFrom(in, false));
    return file;
}
} // namespace

// One bar of the starter session at 120 bpm, streamed to a file: a tempo track and one track per channel
// used, every emitted event on the 960-tick grid, and 4/4 with 24 MIDI clocks per click and eight 32nds
// per quarter.
TEST(Render, MidiFileHasTempoTrackAndOneTrackPerChannel)
{
    TessarineProcessor proc;
    proc.setValue("tempo", 120.0f);
    juce::TemporaryFile out(".mid");
    render::MidiStream midi(std::make_unique<juce::FileOutputStream>(out.getFile()), 120.0, 48000.0);
    ASSERT_TRUE(midi.openedOk());
    const auto c = renderWith(proc, {1, 48000.0, 512}, &midi, nullptr);
    ASSERT_TRUE(midi.finish());
    const auto file = readMidi(out.getFile());

    EXPECT_EQ(file.getTimeFormat(), 960);
    ASSERT_EQ(file.getNumTracks(), 3); // the starter plays drums on channel 1 and its bass on channel 2
    bool sawTempo = false, sawMeter = false;
    for (const auto* e : *file.getTrack(0))
    {
        const auto& m = e->message;
        sawTempo =
            sawTempo || (m.isTempoMetaEvent() && std::abs(m.getTempoSecondsPerQuarterNote() - 0.5) < 1e-9);
        if (m.isTimeSignatureMetaEvent())
        {
            const auto* d = m.getMetaEventData();
            sawMeter = d[0] == 4 && d[1] == 2 && d[2] == 24 && d[3] == 8;
        }
    }
    EXPECT_TRUE(sawTempo);
    EXPECT_TRUE(sawMeter);

    EXPECT_EQ(file.getTrack(1)->getEventPointer(0)->message.getTextFromTextMetaEvent(), "Channel 1");
    EXPECT_EQ(file.getTrack(2)->getEventPointer(0)->message.getTextFromTextMetaEvent(), "Channel 2");

    // Every emitted event, in order, on its channel's track at the tick of its sample (25 samples per tick).
    std::array<int, 3> next{0, 1, 1};
    for (const auto& [sample, m] : c.midi)
    {
        const int track = m.getChannel();
        ASSERT_LT(next[(size_t)track], file.getTrack(track)->getNumEvents());
        const auto& got = file.getTrack(track)->getEventPointer(next[(size_t)track]++)->message;
        EXPECT_EQ(got.getDescription(), m.getDescription());
        EXPECT_EQ(got.getTimeStamp(), std::round((double)sample / 25.0));
    }
    for (int track = 1; track <= 2; ++track)
        EXPECT_EQ(next[(size_t)track] + 1, file.getTrack(track)->getNumEvents()) << "only the end follows";

    // Hi-hat (track 4) on every 1/8 at 120 bpm: its hits land on multiples of 480 ticks.
    int hats = 0;
    for (const auto* e : *file.getTrack(1))
        if (e->message.isNoteOn() && e->message.getNoteNumber() == 42)
        {
            EXPECT_EQ((int)e->message.getTimeStamp() % 480, 0);
            ++hats;
        }
    EXPECT_EQ(hats, 8);
}

TEST(Render, PlaysFromBeatZeroWithTheInternalTransport)
{
    TessarineProcessor proc;
    proc.setValue("sync", 1.0f); // the renderer turns sync off itself
    juce::TemporaryFile out(".wav");
    render::WavStream wav(std::make_unique<juce::FileOutputStream>(out.getFile()), 44100.0, false);
    ASSERT_TRUE(wav.openedOk());
    const auto c = renderWith(proc, {1, 44100.0, 100}, nullptr, &wav);
    ASSERT_TRUE(wav.finish());

    ASSERT_FALSE(c.midi.empty());
    EXPECT_EQ(c.midi.front().first, 0);
    EXPECT_TRUE(c.midi.front().second.isNoteOn());
    const auto length = (juce::int64)std::ceil(4 * 60.0 / 124.0 * 44100.0);
    EXPECT_EQ(c.summary.samples, length);

    // The file holds exactly the rendered samples, to 24-bit precision.
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::FileInputStream(out.getFile()), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    ASSERT_EQ(reader->lengthInSamples, length);
    juce::AudioBuffer<float> back(2, (int)length);
    reader->read(&back, 0, (int)length, 0, true, true);
    float worst = 0.0f;
    for (int i = 0; i < (int)length; ++i)
        worst = std::max(worst, std::abs(back.getSample(0, i) - c.left[(size_t)i]));
    EXPECT_LT(worst, 1.0f / (1 << 22));
    EXPECT_GT(*std::max_element(c.left.begin(), c.left.end()), 0.01f) << "the starter session sounds";
}

// One bar at 137 bpm and 44.1 kHz ends at sample 77255.47, where the next downbeat plays (on
// sample 77255): the render stops before it, and the last hit in it is the bar's own.
TEST(Render, HoldsExactlyTheHitsOfItsBars)
{
    TessarineProcessor proc;
    proc.setValue("tempo", 137.0f);
    const auto result = renderWith(proc, {1, 44100.0, 512}, nullptr, nullptr);
    EXPECT_EQ(result.summary.samples, 77255);
    EXPECT_EQ(result.left.size(), 77255u);
    int kicks = 0;
    for (const auto& [sample, m] : result.midi)
    {
        EXPECT_LE(sample, m.isNoteOn() ? 77254 : 77255); // notes still sounding end where the render does
        kicks += m.isNoteOn() && m.getNoteNumber() == 36 && m.getChannel() == 1 ? 1 : 0;
    }
    EXPECT_EQ(kicks, 4);
}

// Notes still sounding when the render ends are closed at its end, so the file holds no open note: a
// last step of LENGTH 200 % and a held bass over the bar line, one bar at 120 bpm (3840 ticks). The
// file is the same bytes at every block size.
TEST(Render, MidiFileClosesEveryNoteAtItsEnd)
{
    juce::MemoryBlock first;
    for (const int blockSize : {1, 512, 8192})
    {
        TessarineProcessor proc;
        proc.setValue("tempo", 120.0f);
        auto& p = proc.project->current;
        p.tracks[0].steps[15] = {1, 100, 200, 1, 100, 0, 0, 0};
        p.tracks[8].steps[15] = {1, 100, 150, 1, 100, 0, 0, 0};
        juce::TemporaryFile out(".mid");
        {
            render::MidiStream midi(std::make_unique<juce::FileOutputStream>(out.getFile()), 120.0, 48000.0);
            renderWith(proc, {1, 48000.0, blockSize}, &midi, nullptr);
            ASSERT_TRUE(midi.finish());
        }
        const auto f = testing_support::readWithMido(out.getFile());
        ASSERT_TRUE(f.ok);
        int atTheEnd = 0;
        for (size_t k = 1; k < f.tracks.size(); ++k)
        {
            const auto n = testing_support::notes(f.tracks[k]);
            EXPECT_EQ(n.open, 0) << f.tracks[k].name;
            EXPECT_EQ(n.stray, 0) << f.tracks[k].name;
            for (const auto& note : n.notes)
            {
                EXPECT_LE(note.off, 3840);
                atTheEnd += note.off == 3840 ? 1 : 0;
            }
        }
        EXPECT_GE(atTheEnd, 2);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(out.getFile().loadFileAsData(bytes));
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ(bytes, first) << "blocks of " << blockSize;
    }
}

// --export-midi writes exactly the bytes the editor's export gives for the loaded session: at its own
// tempo, or at --tempo, or with --chain the song. The session here has a KEY track, a random direction,
// a custom tempo and two stored scenes.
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
        proc.project->scenes[0] = proc.project->scenes[1] = proc.project->current;
        proc.project->scenes[1].tracks[2].note = 80;
        proc.project->stored[0] = proc.project->stored[1] = 1;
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
    juce::String why;
    ASSERT_TRUE(tess::chainFromText("2x3 1x1", proc.chain, why));
    proc.chain.on = 1;
    ASSERT_TRUE(run({"--chain", "2x3 1x1"}, faster.getFile()));
    EXPECT_EQ(bytesOf(faster.getFile()), tess::exportSession(proc, 97.3f));
    EXPECT_EQ(tess::exportOf(proc, 97.3f).bars, 4);

    const auto f = testing_support::readWithMido(own.getFile());
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.tracks[0].events[0].values, std::vector<int>{616650}); // 60000000 / 97.3
}

// --fill holds FILL from the first bar's downbeat to the last bar's end: a FILL step on every beat plays
// in those bars only, a NOT FILL one everywhere else, at every block size.
TEST(Render, FillHoldsOverItsBars)
{
    for (const int block : {1, 500, 4096})
    {
        TessarineProcessor proc;
        proc.setValue("tempo", 120.0f);
        auto& p = proc.project->current;
        p = tess::Pattern{};
        p.tracks[0].rate = p.tracks[1].rate = 0;
        p.tracks[0].len = p.tracks[1].len = 1;
        p.tracks[0].steps[0] = {1, 100, 50, 1, 100, 0, 0, tess::cond::fill};
        p.tracks[1].steps[0] = {1, 100, 50, 1, 100, 0, 0, tess::cond::notFill};
        p.tracks[1].note = 37;
        render::Settings s{5, 48000.0, block};
        s.fillFirst = 1;
        s.fillLast = 2; // bars 2 and 3
        std::vector<int> fills, rests;
        for (const auto& [sample, m] : renderWith(proc, s, nullptr, nullptr).midi)
            if (m.isNoteOn())
                (m.getNoteNumber() == 36 ? fills : rests).push_back((int)(sample / 24000)); // beats
        EXPECT_EQ(fills, (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11})) << "blocks of " << block;
        EXPECT_EQ(rests, (std::vector<int>{0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19}))
            << "blocks of " << block;
    }
}

// The rendered MIDI file's 4/4 is 24 MIDI clocks per click and 8 thirty-seconds per quarter note.
TEST(Render, MidiFileTimeSignature)
{
    TessarineProcessor proc;
    juce::TemporaryFile out(".mid");
    {
        render::MidiStream midi(std::make_unique<juce::FileOutputStream>(out.getFile()),
                                render::renderBpm(proc), 48000.0);
        renderWith(proc, {1, 48000.0, 512}, &midi, nullptr);
        ASSERT_TRUE(midi.finish());
    }
    const auto f = testing_support::readWithMido(out.getFile());
    ASSERT_TRUE(f.ok);
    ASSERT_FALSE(f.tracks.empty());
    const auto& tempo = f.tracks[0].events;
    const auto sig =
        std::find_if(tempo.begin(), tempo.end(), [](const auto& e) { return e.kind == "timesig"; });
    ASSERT_NE(sig, tempo.end());
    EXPECT_EQ(sig->values, (std::vector<int>{4, 4, 24, 8}));
}

TEST(Render, InfoListsEachTracksSoundByItsInstrumentsMacros)
{
    TessarineProcessor proc;
    proc.setValue("macro1_1", 75.0f);
    proc.setValue("macro3_1", 0.0f);
    proc.setValue("tune1", -3.5f);
    proc.setValue("decay1", 200.0f);
    proc.setValue("level2", 40.0f);
    const auto lines = juce::StringArray::fromLines(render::describe(proc));
    EXPECT_TRUE(
        lines.contains("track 1 sound: Kick Analog, PUNCH 75% TONE 50% SWEEP 0%, tune -3.50 st, decay 200%, "
                       "level 100%"));
    EXPECT_TRUE(lines.contains("track 2 sound: Snare Analog, SNAPPY 50% TONE 50% BODY 50%, tune 0 st, decay "
                               "100%, level 40%"));
    EXPECT_TRUE(lines.contains("track 16 sound: FM Tom, FM 50% RATIO 50% BEND 50%, tune 0 st, decay 100%, "
                               "level 100%"));
}

TEST(Render, InfoListsEachTracksPanAndOutput)
{
    TessarineProcessor proc;
    proc.setValue("pan3", -60.0f);
    proc.setValue("pan16", 100.0f);
    proc.ownOutputs = 1 << 8;
    const auto lines = juce::StringArray::fromLines(render::describe(proc));
    EXPECT_TRUE(lines.contains("track 3 mix: pan L60, output Main"));
    EXPECT_TRUE(lines.contains("track 9 mix: pan C, output Own output"));
    EXPECT_TRUE(lines.contains("track 16 mix: pan R100, output Main"));
}

// Stems of a session with the clap panned, the bass on its own output and two tracks muted or silent:
// a stem per track with a hit in the bars, and the stems of the tracks on the main output add up to
// the main mix before its stage (to float rounding: the same products summed in the same order).
TEST(Render, StemsOfTheMainTracksAddUpToItsMixBeforeTheStage)
{
    TessarineProcessor proc;
    proc.enableAllBuses();
    proc.setValue("pan3", -60.0f);
    proc.setValue("mute4", 1.0f);
    proc.ownOutputs = 1 << 8;
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory().wasOk());
    const render::Settings s{2, 48000.0, 256};

    std::vector<float> main[2];
    juce::Array<juce::File> files;
    render::StemStreams stems(proc, s,
                              [&](int track)
                              {
                                  files.add(folder.getFile().getChildFile(render::stemName(proc, track)));
                                  return std::make_unique<juce::FileOutputStream>(files.getLast());
                              });
    ASSERT_TRUE(stems.openedOk());
    render::play(proc, s,
                 [&](const juce::AudioBuffer<float>& audio, const juce::MidiBuffer&, juce::int64)
                 {
                     for (int c = 0; c < 2; ++c)
                         main[c].insert(main[c].end(), proc.engine.mainMix(c),
                                        proc.engine.mainMix(c) + audio.getNumSamples());
                     return stems.add(audio.getNumSamples());
                 });
    ASSERT_TRUE(stems.finish());
    juce::StringArray names;
    for (const auto& f : files)
        names.add(f.getFileName());
    EXPECT_EQ(names.joinIntoString(", "),
              "01 Kick Analog.wav, 03 Clap Analog.wav, 05 VA Hat.wav, 07 Rim Analog.wav, 09 Bass Analog.wav");

    juce::WavAudioFormat format;
    const int n = (int)main[0].size();
    std::vector<float> sum[2] = {std::vector<float>((size_t)n), std::vector<float>((size_t)n)};
    float clapLeft = 0.0f, clapRight = 0.0f;
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.getFileName());
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(f), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->bitsPerSample, 32u);
        EXPECT_TRUE(reader->usesFloatingPointData);
        ASSERT_EQ(reader->lengthInSamples, n);
        juce::AudioBuffer<float> stem(2, n);
        reader->read(&stem, 0, n, 0, true, true);
        EXPECT_GT(stem.getMagnitude(0, n), 0.01f);
        if (f.getFileName().startsWith("03"))
        {
            clapLeft = stem.getMagnitude(0, 0, n);
            clapRight = stem.getMagnitude(1, 0, n);
        }
        if (f.getFileName().startsWith("09"))
            continue; // on its own output
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                sum[c][(size_t)i] += stem.getSample(c, i);
    }
    EXPECT_GT(clapLeft, 2.0f * clapRight) << "the clap's stem is panned";
    for (int c = 0; c < 2; ++c)
    {
        float worst = 0.0f, loudest = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            worst = std::max(worst, std::abs(sum[c][(size_t)i] - main[c][(size_t)i]));
            loudest = std::max(loudest, std::abs(main[c][(size_t)i]));
        }
        EXPECT_LE(worst, 1e-6f * loudest) << "channel " << c;
        EXPECT_GT(loudest, 0.1f);
    }
}
