// orlune-lv2-presets: writes the factory sessions into a built LV2 bundle as presets, each with the whole
// saved state in a Turtle file of its own (factory-NN.ttl), and lists them in the bundle's manifest, so
// an LV2 host's preset menu shows them by name without loading any. Run again, it writes the same.
//   orlune-lv2-presets BUNDLE_DIR

#include "plugin/FactorySessions.h"
#include "plugin/SeqProcessor.h"

#include <iostream>

namespace
{
const char* const kMarker = "# The factory sessions, written by orlune-lv2-presets.";

juce::String quoted(const juce::String& s)
{
    return "\"" + s.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

juce::String presetUri(int index)
{
    return juce::String(JucePlugin_LV2URI) + ":factory-" + juce::String(index + 1).paddedLeft('0', 2);
}

juce::String fileName(int index)
{
    return "factory-" + juce::String(index + 1).paddedLeft('0', 2) + ".ttl";
}

bool writePreset(const juce::File& bundle, int index, const juce::String& label)
{
    const auto state = tess::factoryState(index);
    if (state.isEmpty())
        return false;
    juce::String ttl;
    ttl << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        << "<" << presetUri(index) << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << JucePlugin_LV2URI << "> ;\n"
        << "\trdfs:label " << quoted(label) << " ;\n"
        << "\tstate:state [\n"
        << "\t\t<" << JucePlugin_LV2URI << ":StateString> " << quoted(state.toBase64Encoding()) << "\n"
        << "\t] .\n";
    return bundle.getChildFile(fileName(index)).replaceWithText(ttl);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::cerr << "usage: orlune-lv2-presets BUNDLE_DIR\n";
        return 2;
    }
    const auto bundle =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const auto manifest = bundle.getChildFile("manifest.ttl");
    auto text = manifest.loadFileAsString();
    if (text.isEmpty() || !text.contains("@prefix pset:"))
    {
        std::cerr << "orlune-lv2-presets: no manifest.ttl with the presets prefix in " << argv[1] << "\n";
        return 1;
    }
    text = text.upToFirstOccurrenceOf(kMarker, false, false).trimEnd() + "\n\n" + kMarker + "\n";

    TessarineProcessor names; // the programs' names
    const int count = (int)tess::factorySessions().size();
    for (int i = 0; i < count; ++i)
    {
        const auto label = names.getProgramName(i + 1); // the programs begin with the new session
        if (!writePreset(bundle, i, label))
        {
            std::cerr << "orlune-lv2-presets: cannot write " << fileName(i) << " in " << argv[1] << "\n";
            return 1;
        }
        text << "\n<" << presetUri(i) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << JucePlugin_LV2URI << "> ;\n"
             << "\trdfs:label " << quoted(label) << " ;\n"
             << "\trdfs:seeAlso <" << fileName(i) << "> .\n";
    }
    if (!manifest.replaceWithText(text))
    {
        std::cerr << "orlune-lv2-presets: cannot write manifest.ttl in " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
