// The saved state found inside what hosts and the standalone app keep it in, built here as each of them
// writes it; and nothing found, without a large allocation, in what holds none.

#include "plugin/StateSearch.h"
#include "plugin/SeqProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A session that differs from the starter in its tempo, a step and the solo mask. */
juce::MemoryBlock session(float tempo)
{
    TessarineProcessor proc;
    proc.setValue("tempo", tempo);
    proc.project->current.tracks[5].steps[9].on = 1;
    proc.solo = 0x0002;
    juce::MemoryBlock blob;
    proc.getStateInformation(blob);
    return blob;
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The plug-in state as JUCE's VST3 wrapper keeps it: the blob, then its private data and their size. */
juce::MemoryBlock vst3Component(const juce::MemoryBlock& blob)
{
    juce::MemoryOutputStream out;
    out.write(blob.getData(), blob.getSize());
    out.writeInt64(0);
    juce::ValueTree priv("JUCEPrivateData");
    priv.setProperty("Bypass", false, nullptr);
    juce::MemoryOutputStream privBytes;
    priv.writeToStream(privBytes);
    out.write(privBytes.getData(), privBytes.getDataSize());
    out.writeInt64((juce::int64)privBytes.getDataSize());
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** A .vstpreset: header, class ID, chunk-list offset, the component state, the chunk list. */
juce::MemoryBlock vstPreset(const juce::MemoryBlock& component)
{
    juce::MemoryOutputStream out;
    out << "VST3";
    out.writeInt(1);
    out << "ABCDEF019182FAEB4F726C6E4F725371";
    const juce::int64 data = 48;
    out.writeInt64(data + (juce::int64)component.getSize());
    out.write(component.getData(), component.getSize());
    out << "List";
    out.writeInt(1);
    out << "Comp";
    out.writeInt64(data);
    out.writeInt64((juce::int64)component.getSize());
    return out.getMemoryBlock();
}

/** JUCE's VST3 host's state: its own XML in the same binary wrapping as ours, ours in base-64 inside. */
juce::MemoryBlock juceHostState(const juce::MemoryBlock& component)
{
    juce::XmlElement host("VST3PluginState");
    host.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(host, out);
    return out;
}

float loadedTempo(const juce::MemoryBlock& blob)
{
    TessarineProcessor proc;
    proc.setStateInformation(blob.getData(), (int)blob.getSize());
    return proc.value("tempo");
}
} // namespace

TEST(StateSearch, FindsTheSessionInEveryContainer)
{
    const auto blob = session(97.0f);
    const auto juce64 = blob.toBase64Encoding();
    const auto preset = vstPreset(vst3Component(blob));
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        {"a session file", blob},
        {"a VST3 component state", vst3Component(blob)},
        {"a VST3 preset", preset},
        {"JUCE's VST3 host's state", juceHostState(vst3Component(blob))},
        {"the standalone app's settings",
         bytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\"/>\n "
                 " <VALUE "
                 "name=\"filterState\" val=\"" +
                 juce64 + "\"/>\n</PROPERTIES>\n")},
        {"an LV2 state",
         bytesOf("<>\n\ta pset:Preset ;\n\tstate:state [\n\t\t<https://orlune.example/plugins/"
                 "sequencer:StateString> \"" +
                 juce64 + "\"\n\t] .\n")},
        {"a host project with the VST3 preset in standard base-64",
         bytesOf("<Processor type=\"vst3\">\n<vst3>\n<chunk>" +
                 juce::Base64::toBase64(preset.getData(), preset.getSize()) +
                 "</chunk>\n</vst3>\n</Processor>\n")},
    };
    for (const auto& c : cases)
    {
        const auto found = tess::findStates(c.bytes.getData(), c.bytes.getSize());
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(loadedTempo(found[0]), 97.0f) << c.what;
    }

    // Two instances in one project: both, in the order they appear.
    const auto two = bytesOf("<a>" + juce64 + "</a><b>" + session(133.0f).toBase64Encoding() + "</b>");
    const auto both = tess::findStates(two.getData(), two.getSize());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(loadedTempo(both[0]), 97.0f);
    EXPECT_EQ(loadedTempo(both[1]), 133.0f);
}

TEST(StateSearch, FindsNothingInWhatHoldsNoSession)
{
    const auto blob = session(97.0f);
    juce::MemoryBlock cut(blob.getData(), 60); // the header and the start of the text
    juce::Random rng(7);
    juce::MemoryBlock noise(4096);
    rng.fillBitsRandomly(noise.getData(), noise.getSize());
    const juce::String cases[] = {
        // Base-64 sizes the framework would allocate before decoding a byte.
        "<VALUE name=\"filterState\" val=\"4294967295.AAAAAAAAAAAAAAAAAAAA\"/>",
        "<VALUE name=\"filterState\" val=\"-1.AAAAAAAAAAAAAAAAAAAAAAAAAAAA\"/>",
        "<VALUE name=\"filterState\" val=\"3000000000.AAAAAAAAAAAAAAAAAAAA\"/>",
        "VC2! and the rest of a sentence that only mentions the magic number",
        juce::Base64::toBase64("a harmless text in standard base-64, long enough to be decoded", 62),
    };
    for (const auto& text : cases)
        EXPECT_TRUE(tess::findStates(text.toRawUTF8(), text.getNumBytesAsUTF8()).empty()) << text;
    EXPECT_TRUE(tess::findStates(cut.getData(), cut.getSize()).empty());
    EXPECT_TRUE(tess::findStates(noise.getData(), noise.getSize()).empty());
    EXPECT_TRUE(tess::findStates(nullptr, 0).empty());
}
