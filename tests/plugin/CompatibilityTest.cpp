// Compatibility with the release before conditions and the scene chain, both ways (tests/data/compat):
// - sessions that release saved (the starter session, a busy random one with scenes, solo and a custom
//   scale) play exactly as it played them: the note-ons of a 16-bar render at 60 bpm and 32768 Hz,
//   where every hit lies on an exact sample, as that release's render tool wrote them;
// - a session saved with conditions, a chain and FILL on (song.state) is what that release's render
//   tool played as a session without them (song-release.notes).

#include "plugin/SeqProcessor.h"
#include "plugin/SessionState.h"
#include "support/Mido.h"

#include <gtest/gtest.h>

namespace
{
juce::File fixture(const juce::String& name)
{
    return juce::File(ORLUNE_TEST_SOURCE_DIR).getChildFile("data/compat/" + name);
}

juce::MemoryBlock gunzipBytes(const juce::File& gz)
{
    juce::FileInputStream in(gz);
    juce::GZIPDecompressorInputStream unzip(&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryOutputStream out;
    out.writeFromInputStream(unzip, -1);
    return out.getMemoryBlock();
}

juce::String gunzip(const juce::File& gz)
{
    return gunzipBytes(gz).toString();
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

juce::StringArray renderedNoteOns(const juce::File& state)
{
    juce::TemporaryFile mid(".mid");
    juce::ChildProcess tool;
    if (!tool.start(juce::StringArray{ORLUNE_RENDER_TOOL, "--state", state.getFullPathName(), "--tempo", "60",
                                      "--rate", "32768", "--bars", "16", "--midi",
                                      mid.getFile().getFullPathName()}) ||
        !tool.waitForProcessToFinish(60000) || tool.getExitCode() != 0)
        return {};
    return noteOnLines(mid.getFile());
}

void expectSame(const juce::StringArray& got, const juce::StringArray& expected)
{
    ASSERT_GT(expected.size(), 100);
    ASSERT_EQ(got.size(), expected.size());
    for (int k = 0; k < got.size(); ++k)
        ASSERT_EQ(got[k], expected[k]) << "note-on " << k;
}

/** A fixture's state written out as a file. */
struct StateFile
{
    explicit StateFile(const juce::MemoryBlock& bytes)
    {
        file.getFile().replaceWithData(bytes.getData(), bytes.getSize());
    }
    juce::TemporaryFile file{".state"};
};
} // namespace

TEST(Compatibility, SessionsOfTheLastReleasePlayAsItPlayedThem)
{
    for (const auto* name : {"starter", "busy", "scenes"})
    {
        SCOPED_TRACE(name);
        const StateFile state(gunzipBytes(fixture(juce::String(name) + ".state.gz")));
        expectSame(renderedNoteOns(state.file.getFile()),
                   juce::StringArray::fromLines(gunzip(fixture(juce::String(name) + ".notes.gz")).trim()));
    }
}

// The last release reads a session saved with conditions, a chain and FILL on as it reads any of its own:
// its project bytes and parameter records are all there, and it plays the steps as "always" and the
// current pattern without the chain, which is this build's render of the session with those taken out.
TEST(Compatibility, TheLastReleaseReadsANewSessionWithoutItsNewParts)
{
    const auto blob = gunzipBytes(fixture("song.state.gz"));
    const auto xml = tess::unwrapState(blob.getData(), (int)blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("sessionBytes"), tess::kProjectBytes);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(tess::decodeProject(xml->getStringAttribute("session"), bytes));
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add(child->getStringAttribute("id"));
    TessarineProcessor p;
    for (int i = 0; i < 42; ++i) // the release's parameters: the first 42 of today's
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[i]);
        EXPECT_TRUE(ids.contains(param->paramID)) << param->paramID;
    }

    p.setStateInformation(blob.getData(), (int)blob.getSize());
    ASSERT_TRUE(tess::chainPlays(p.chain));
    ASSERT_GT(p.value("fill"), 0.5f);
    const auto release = juce::StringArray::fromLines(gunzip(fixture("song-release.notes.gz")).trim());
    const StateFile asSaved(blob);
    EXPECT_NE(renderedNoteOns(asSaved.file.getFile()), release)
        << "this build plays the conditions and the chain";

    for (auto* pattern : {&p.project->current, &p.project->scenes[0], &p.project->scenes[1]})
        for (auto& t : pattern->tracks)
            for (auto& s : t.steps)
                s.cond = 0;
    p.chain.on = 0;
    p.setValue("fill", 0.0f);
    juce::MemoryBlock stripped;
    p.getStateInformation(stripped);
    const StateFile without(stripped);
    expectSame(renderedNoteOns(without.file.getFile()), release);
}
