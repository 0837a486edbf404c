// orlune-busy-session: writes the standalone app's settings file holding the busiest pattern the editor
// draws: sixteen tracks of 64 steps, every step on, with repeats, chance and pitch marks.
//   orlune-busy-session SETTINGS_FILE

#include "plugin/SeqProcessor.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orlune-busy-session SETTINGS_FILE\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    TessarineProcessor proc;
    for (auto& t : proc.project->current.tracks)
    {
        t.len = 64;
        for (int s = 0; s < tess::kSteps; ++s)
            t.steps[s] =
                tess::Step{1, (uint8_t)(40 + s),   50, (uint8_t)(1 + s % 3), (uint8_t)(s % 4 ? 100 : 60),
                           0, (int8_t)(s % 5 - 2), 0};
    }
    juce::MemoryBlock state;
    proc.getStateInformation(state);
    juce::XmlElement settings("PROPERTIES");
    auto* value = settings.createNewChildElement("VALUE");
    value->setAttribute("name", "filterState");
    value->setAttribute("val", state.toBase64Encoding());
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    file.getParentDirectory().createDirectory();
    if (!settings.writeTo(file))
    {
        std::cerr << "orlune-busy-session: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
