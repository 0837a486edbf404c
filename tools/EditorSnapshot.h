#pragma once

// A picture of the plug-in's editor for a processor, painted off-screen (no display needed).

#include "plugin/SeqProcessor.h"

#include <optional>

namespace render
{

/** The editor painted at this width (and the canvas's aspect ratio); the look from the theme file
    unless one is given. */
juce::Image editorSnapshot(TessarineProcessor& proc, int width, std::optional<bool> dark);

/** Writes the editor's picture as a PNG; false when the stream could not take it. */
bool writeSnapshot(TessarineProcessor& proc, juce::OutputStream& out, int width, std::optional<bool> dark);

} // namespace render
