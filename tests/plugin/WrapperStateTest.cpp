#include "plugin/WrapperState.h"
#include "support/BadStates.h"

#include <gtest/gtest.h>

using testing_support::BadState;

namespace
{
bool isEncodedBlob(const BadState& c)
{
    return c.name.rfind("encoded: ", 0) == 0;
}

std::string textOf(const juce::MemoryBlock& b)
{
    return std::string(static_cast<const char*>(b.getData()), b.getSize());
}
} // namespace

// The text a state is saved as passes; every corrupt prefix, character or length is refused before the
// framework's decoder could size anything. A bad blob properly encoded passes this check and is the
// state reader's to refuse.
TEST(WrapperState, StateTextsAreCheckedBeforeTheyAreDecoded)
{
    const auto good = testing_support::changedState();
    const auto text = good.toBase64Encoding();
    juce::MemoryBlock decoded;
    ASSERT_TRUE(tess::stateTextFits(text.toRawUTF8(),
                                    text.getNumBytesAsUTF8() + 1)); // with its NUL, as LV2 stores it
    ASSERT_TRUE(tess::decodeStateText(text, decoded));
    EXPECT_EQ(decoded, good);

    for (const auto& c : testing_support::badTexts(good))
    {
        const auto t = textOf(c.bytes);
        EXPECT_EQ(tess::stateTextFits(t.data(), t.size()), isEncodedBlob(c)) << c.name;
        const bool decodes = tess::decodeStateText(juce::String::fromUTF8(t.data(), (int)t.size()), decoded);
        EXPECT_EQ(decodes, isEncodedBlob(c)) << c.name;
        if (!decodes)
            EXPECT_EQ(decoded.getSize(), 0u) << c.name; // nothing sized from the claimed length
        else
            EXPECT_FALSE(tess::loadsWhole(decoded.getData(), (int)decoded.getSize())) << c.name;
    }
    // The text ends at its first NUL, as the framework reads it.
    const auto cut = text.toStdString().insert(40, 1, '\0');
    EXPECT_FALSE(tess::stateTextFits(cut.data(), cut.size()));
}

// A VST3 component state: the blob alone, or with the wrapper's tail as it writes it, fits; a tail whose
// size reaches outside the stream or whose tree asks for unbounded reading does not.
TEST(WrapperState, ComponentStatesWithCorruptTailsAreRefused)
{
    const auto good = testing_support::changedState();
    juce::MemoryOutputStream tree;
    juce::ValueTree("JUCEPrivateData").setProperty("Bypass", true, nullptr).writeToStream(tree);
    EXPECT_TRUE(tess::componentStateFits(good.getData(), good.getSize()));
    const auto withTail = testing_support::withTail(good, tree.getMemoryBlock());
    EXPECT_TRUE(tess::componentStateFits(withTail.getData(), withTail.getSize()));
    EXPECT_FALSE(tess::componentStateFits(nullptr, 0));
    juce::MemoryBlock huge((size_t)tess::kMaxComponentState + 1);
    EXPECT_FALSE(tess::componentStateFits(huge.getData(), huge.getSize()));

    for (const auto& c : testing_support::badComponentStates(good))
    {
        const bool rawBlob = c.name.rfind("raw: ", 0) == 0; // the state reader's to refuse
        EXPECT_EQ(tess::componentStateFits(c.bytes.getData(), c.bytes.getSize()), rawBlob) << c.name;
    }
}

// The settings file JUCE writes passes; one whose XML the parser cannot read safely does not.
TEST(WrapperState, SettingsFilesTheParserCannotReadSafelyAreRefused)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "orlune-settings-test";
    o.folderName = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName();
    o.filenameSuffix = ".settings";
    const auto file = o.getDefaultFile();
    {
        juce::PropertiesFile props(file, o);
        props.setValue("filterState", testing_support::changedState().toBase64Encoding());
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "ALSA");
        props.setValue("audioSetup", &setup);
        ASSERT_TRUE(props.save());
    }
    const auto text = file.loadFileAsString().toStdString();
    file.deleteFile();
    EXPECT_TRUE(tess::settingsTextIsSafe(text.data(), text.size()));

    const std::pair<const char*, std::string> bad[] = {
        {"nested 30000 deep", "<PROPERTIES>" + testing_support::repeated("<a>", 30000)},
        {"a DTD", "<!DOCTYPE p [<!ENTITY a \"b\">]><PROPERTIES>&a;</PROPERTIES>"},
        {"larger than any settings file", text + std::string((size_t)tess::kMaxSettingsText, ' ')},
    };
    for (const auto& [name, t] : bad)
        EXPECT_FALSE(tess::settingsTextIsSafe(t.data(), t.size())) << name;
}
