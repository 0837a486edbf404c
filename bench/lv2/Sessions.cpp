// orlune-lv2-sessions: writes the sessions the LV2 block benchmark plays, each as the text the LV2 bundle
// keeps in its state (the plug-in's state in JUCE's base-64 form), one file per session:
//   midi.state    eight tracks of 16ths, every step on, sounds off (also played stopped)
//   sounds.state  the starter session with its sounds on
//   orlune-lv2-sessions OUTDIR

#include "plugin/SeqProcessor.h"

#include <iostream>

namespace
{
bool write(TessarineProcessor& proc, const juce::File& file)
{
    juce::MemoryBlock state;
    proc.getStateInformation(state);
    return file.replaceWithText(state.toBase64Encoding());
}

void eightTracksOfSixteenths(TessarineProcessor& proc)
{
    auto& pattern = proc.project->current;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& t = pattern.tracks[i];
        const auto sound = t.sound;
        t = tess::Track{};
        t.sound = sound;
        t.note = (uint8_t)(36 + i);
        t.rate = 3; // 1/16
        t.len = 16;
        for (int s = 0; s < 16 && i < 8; ++s)
            t.steps[s].on = 1;
    }
    proc.setValue("sounds", 0.0f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orlune-lv2-sessions OUTDIR\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    dir.createDirectory();
    bool ok = true;
    {
        TessarineProcessor proc;
        eightTracksOfSixteenths(proc);
        ok = write(proc, dir.getChildFile("midi.state")) && ok;
    }
    {
        TessarineProcessor proc;
        proc.setValue("sounds", 1.0f);
        ok = write(proc, dir.getChildFile("sounds.state")) && ok;
    }
    if (!ok)
        std::cerr << "orlune-lv2-sessions: cannot write to " << dir.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
