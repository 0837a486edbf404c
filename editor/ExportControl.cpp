#include "editor/Root.h"
#include "plugin/MidiExport.h"

// EXPORT MIDI: saves eight bars of the pattern as a Standard MIDI File. The dialog is asynchronous;
// its answer is taken only while this canvas still exists.

namespace tessui
{

void Root::addExport()
{
    add<Tog>(layout::exportMidi, "EXPORT MIDI",
             "Save the pattern as a MIDI file (8 bars, one track per row) to drag into your DAW.")
        ->onClick = [this](const juce::MouseEvent&) { exportMidi(); };
}

void Root::exportMidi()
{
    const auto folder =
        juce::File::getSpecialLocation(juce::File::userMusicDirectory).getChildFile("Orlune Sequencer");
    if (!folder.exists())
        folder.createDirectory();
    ctx.chooser = std::make_unique<juce::FileChooser>(
        "Export MIDI", folder.getChildFile("Orlune Sequencer pattern.mid"), "*.mid");

    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    const int mode = Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting;
    juce::Component::SafePointer<Root> self(this);
    ctx.chooser->launchAsync(mode,
                             [self](const juce::FileChooser& chooser)
                             {
                                 if (self != nullptr)
                                     self->saveExport(chooser.getResult());
                             });
}

void Root::saveExport(const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return; // cancelled

    // The pattern and the settings as the audio thread plays them now: the live transpose included.
    const auto pattern = ctx.read([](const tess::Project& p) { return p.current; });
    auto g = ctx.proc->globals();
    g.transpose += ctx.proc->engine.liveTranspose.load();
    const auto bytes = tess::exportMidi(pattern, g, ctx.proc->engine.shownBpm.load());

    ctx.post(tess::writeMidiFile(bytes, tess::midiFileFor(chosen))
                 ? "Exported " + chosen.getFileName()
                 : juce::String("Couldn't write that file"));
}

} // namespace tessui
