#include "plugin/StandaloneSettings.h"
#include "plugin/SessionWatch.h"
#include "support/BadStates.h"

#include <gtest/gtest.h>

namespace
{
/** A config folder of the test's own with a settings file in it, removed at the end. */
struct Config
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("orlune-settings-" + juce::Uuid().toDashedString());
    juce::File settings = dir.getChildFile("Orlune Sequencer.settings");
    Config() { dir.createDirectory(); }
    ~Config() { dir.deleteRecursively(); }

    void write(const juce::String& text) const { ASSERT_TRUE(settings.replaceWithText(text)); }
    void writeSession(const juce::String& stateText) const
    {
        write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
              "    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n  <VALUE name=\"filterState\" val=\"" +
              stateText + "\"/>\n</PROPERTIES>\n");
    }
    juce::File kept(const char* name = "Orlune Sequencer (unreadable).settings") const
    {
        return dir.getChildFile(name);
    }
};
} // namespace

// A settings file whose session loads is left alone, as is a missing one.
TEST(StandaloneSettings, ReadableSettingsAreLeftAlone)
{
    Config c;
    EXPECT_TRUE(tess::checkSettingsFile(c.settings).notice.isEmpty());
    c.writeSession(testing_support::changedState().toBase64Encoding());
    const auto before = c.settings.loadFileAsString();
    const auto check = tess::checkSettingsFile(c.settings);
    EXPECT_TRUE(check.notice.isEmpty());
    EXPECT_FALSE(check.dropSession);
    EXPECT_EQ(c.settings.loadFileAsString(), before);
    EXPECT_EQ(c.dir.getNumberOfChildFiles(juce::File::findFiles), 1);
}

// A session that cannot load is dropped from settings that are otherwise read; the file is copied aside
// first, and a second one gets a name of its own.
TEST(StandaloneSettings, AnUnreadableSessionIsKeptAndDropped)
{
    Config c;
    c.writeSession("-1.AAAA");
    const auto original = c.settings.loadFileAsString();
    const auto check = tess::checkSettingsFile(c.settings);
    EXPECT_TRUE(check.dropSession);
    EXPECT_FALSE(check.avoidFile);
    EXPECT_EQ(check.kept, c.kept());
    EXPECT_EQ(c.kept().loadFileAsString(), original);
    EXPECT_EQ(c.settings.loadFileAsString(), original); // the framework reads the rest of it
    EXPECT_TRUE(check.notice.contains("Couldn't read the saved session")) << check.notice;
    EXPECT_TRUE(check.notice.contains("Orlune Sequencer (unreadable).settings")) << check.notice;

    EXPECT_EQ(tess::checkSettingsFile(c.settings).kept.getFullPathName(),
              c.kept("Orlune Sequencer (unreadable 2).settings").getFullPathName());
    EXPECT_EQ(c.kept().loadFileAsString(), original);
}

// A file the framework could not read safely, or that is not a settings file, is moved aside whole.
TEST(StandaloneSettings, AnUnreadableFileIsMovedAside)
{
    const std::pair<const char*, juce::String> cases[] = {
        {"nested 30000 deep", "<PROPERTIES>" + juce::String::repeatedString("<a>", 30000)},
        {"another root", "<?xml version=\"1.0\"?><SETTINGS/>"},
        {"not XML", "PROP binary settings"},
    };
    for (const auto& [name, text] : cases)
    {
        Config c;
        c.write(text);
        const auto check = tess::checkSettingsFile(c.settings);
        EXPECT_FALSE(c.settings.exists()) << name;
        EXPECT_EQ(c.kept().loadFileAsString(), text) << name;
        EXPECT_TRUE(check.notice.contains("Couldn't read the saved settings")) << name;
    }
}

// Only the framework's temporary settings files that no save in progress could still be writing go.
TEST(StandaloneSettings, StaleTemporaryFilesAreRemoved)
{
    Config c;
    const auto old = c.dir.getChildFile("Orlune Sequencer_temp12ab.settings");
    const auto fresh = c.dir.getChildFile("Orlune Sequencer_temp34cd.settings");
    const auto other = c.dir.getChildFile("Other_temp56ef.settings");
    for (const auto& f : {old, fresh, other})
        ASSERT_TRUE(f.replaceWithText("x"));
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5);
    old.setLastModificationTime(longAgo);
    other.setLastModificationTime(longAgo);
    tess::removeStaleTemporaries(c.settings);
    EXPECT_FALSE(old.exists());
    EXPECT_TRUE(fresh.exists());
    EXPECT_TRUE(other.exists());
}

// A change is due for saving once the session has held still a while, or after the longest wait while
// it keeps changing; a session changed back to the saved one is not; every kind of change counts.
TEST(SessionWatch, SavesAfterAChangeHasSettled)
{
    using W = tess::SessionWatch;
    TessarineProcessor proc;
    W watch(proc);
    EXPECT_FALSE(watch.due(0));
    EXPECT_FALSE(watch.due(60000)); // nothing changed

    proc.project->current.tracks[0].steps[1].on = 1;
    EXPECT_FALSE(watch.due(1000));
    EXPECT_FALSE(watch.due(1000 + W::kQuietMs - 1));
    EXPECT_TRUE(watch.due(1000 + W::kQuietMs));
    watch.saved();
    EXPECT_FALSE(watch.due(10000));

    // Changing every second: saved once the longest wait is over.
    juce::uint32 t = 20000;
    int firstDue = -1;
    for (int k = 0; k < 20 && firstDue < 0; ++k, t += 1000)
    {
        proc.project->current.tracks[1].steps[0].vel = (juce::uint8)(10 + k);
        if (watch.due(t))
            firstDue = (int)(t - 20000);
    }
    EXPECT_EQ(firstDue, (int)W::kLongestMs);
    watch.saved();

    // Changed and changed back before it settled: nothing to save.
    proc.project->current.tracks[2].steps[0].on ^= 1;
    EXPECT_FALSE(watch.due(50000));
    proc.project->current.tracks[2].steps[0].on ^= 1;
    EXPECT_FALSE(watch.due(50100));
    EXPECT_FALSE(watch.due(50100 + W::kQuietMs));

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a parameter", [&] { proc.setValue("tempo", 131.0f); }},
        {"the solo mask", [&] { proc.solo = 4; }},
        {"the scene playing", [&] { proc.engine.currentScene = 2; }},
        {"a stored scene", [&] { proc.project->stored[5] = 1; }},
    };
    t = 100000;
    for (const auto& [name, change] : changes)
    {
        change();
        EXPECT_FALSE(watch.due(t)) << name;
        EXPECT_TRUE(watch.due(t + W::kQuietMs)) << name;
        watch.saved();
        t += 10000;
    }
}
