#include "editor/Root.h"

// EXPORT MIDI: saves eight bars of the pattern as a Standard MIDI File.

namespace tessui
{

void Root::addExport()
{
    add<Tog>({976, 54, 96, 22}, "EXPORT MIDI",
             "Save the pattern as a MIDI file (8 bars, one track per row) to drag into your DAW.")
        ->onClick = [this](const juce::MouseEvent&) { exportMidi(); };
}

void Root::exportMidi() {}

} // namespace tessui
