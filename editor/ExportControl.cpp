#include "editor/Root.h"
#include "plugin/MidiExport.h"

// EXPORT MIDI: saves eight bars of the pattern, or with CHAIN on the whole song, as a Standard MIDI
// File. The dialog is asynchronous; its answer is taken only while this canvas still exists.

namespace tessui
{

juce::String folderName(const juce::File& folder)
{
    // The home folder as "~", so the help line has room for the rest.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    return folder.isAChildOf(home) ? "~/" + folder.getRelativePathFrom(home) : folder.getFullPathName();
}

void Root::addExport()
{
    add<Tog>(layout::exportMidi, "EXPORT MIDI",
             "Save the pattern as a MIDI file (8 bars, one track per row; with CHAIN on, the whole song) to "
             "drag into your DAW.")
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

    // The session and the settings as the audio thread plays them now: the live transpose included.
    const auto out = tess::exportOf(*ctx.proc, ctx.proc->engine.shownBpm.load());
    if (!tess::writeMidiFile(out.bytes, tess::midiFileFor(chosen)))
    {
        ctx.post("Couldn't write that file");
        return;
    }
    juce::String what;
    if (out.song)
        what = out.whole
                   ? " (the song, " + juce::String(out.bars) + " bars)"
                   : " (the song's first " + juce::String(out.bars) + " bars: a file holds no more notes)";
    ctx.post("Exported " + chosen.getFileName() + what + " to " + folderName(chosen.getParentDirectory()));
}

} // namespace tessui
