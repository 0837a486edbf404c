#pragma once

// What the X server shows, for checks of a window on a (virtual) screen.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace xscreen
{

/** Xvfb runs without a window manager, so window-manager properties such as WM_STATE don't exist
    and JUCE's queries of them fail. A host's own X error handler ignores such errors; Xlib's
    default one ends the process, so programs that play host install one that ignores them. */
void ignoreXErrors();

/** The colour of one screen pixel, or nothing without a display. */
std::optional<juce::Colour> pixel(int x, int y);

} // namespace xscreen
