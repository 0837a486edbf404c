// Sessions saved by the release before conditions and the scene chain (tests/data/compat: the starter
// session, a busy random one with scenes, solo and a custom scale, each saved by that release's render
// tool) load and play exactly as that release played them: the note-ons of a 16-bar render at 60 bpm
// and 32768 Hz, where every hit lies on an exact sample, as that release's render tool wrote them.

#include "support/Mido.h"

#include <gtest/gtest.h>

namespace
{
juce::File fixture(const juce::String& name)
{
    return juce::File(ORLUNE_TEST_SOURCE_DIR).getChildFile("data/compat/" + name);
}

juce::String gunzip(const juce::File& file)
{
    juce::FileInputStream in(file);
    juce::GZIPDecompressorInputStream unzip(&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryOutputStream out;
    out.writeFromInputStream(unzip, -1);
    return out.toString();
}

/** The note-on lines of a MIDI file as the fixture's were made ("TICK on CHANNEL NOTE VELOCITY"). */
juce::StringArray noteOnLines(const juce::File& mid)
{
    juce::StringArray lines;
    const auto f = testing_support::readWithMido(mid);
    for (const auto& t : f.tracks)
        for (const auto& e : t.events)
            if (e.kind == "on")
                lines.add(juce::String(e.tick) + " on " + juce::String(e.values[0]) + " " +
                          juce::String(e.values[1]) + " " + juce::String(e.values[2]));
    return lines;
}
} // namespace

TEST(Compatibility, SessionsOfTheLastReleasePlayAsItPlayedThem)
{
    for (const auto* name : {"starter", "busy", "scenes"})
    {
        SCOPED_TRACE(name);
        juce::TemporaryFile state(".state"), mid(".mid");
        {
            juce::FileInputStream in(fixture(juce::String(name) + ".state.gz"));
            juce::GZIPDecompressorInputStream unzip(&in, false,
                                                    juce::GZIPDecompressorInputStream::gzipFormat);
            juce::FileOutputStream out(state.getFile());
            out.writeFromInputStream(unzip, -1);
        }
        juce::ChildProcess tool;
        ASSERT_TRUE(tool.start(juce::StringArray{
            ORLUNE_RENDER_TOOL, "--state", state.getFile().getFullPathName(), "--tempo", "60", "--rate",
            "32768", "--bars", "16", "--midi", mid.getFile().getFullPathName()}));
        ASSERT_TRUE(tool.waitForProcessToFinish(60000));
        ASSERT_EQ(tool.getExitCode(), 0u);

        const auto expected =
            juce::StringArray::fromLines(gunzip(fixture(juce::String(name) + ".notes.gz")).trim());
        const auto got = noteOnLines(mid.getFile());
        ASSERT_GT(expected.size(), 100);
        ASSERT_EQ(got.size(), expected.size());
        for (int k = 0; k < got.size(); ++k)
            ASSERT_EQ(got[k], expected[k]) << "note-on " << k;
    }
}
