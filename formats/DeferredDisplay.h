#pragma once

// Included by a format wrapper's file before JUCE's wrapper source, after the JUCE module headers.
//
// JUCE's plug-in message thread (juce_LinuxMessageThread.h) makes the X window system as soon as it
// starts, when a host instantiates the plug-in: that opens the X display (":0" when DISPLAY is unset),
// and Xlib ends the whole host when that server goes away, although no editor was ever shown. In the
// wrapper's source, which names the window system nowhere else, the thread's one call reaches this stand-in
// instead; the display opens when the first editor makes its window, as JUCE's windows open it for
// themselves.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
struct DeferredXWindowSystem
{
    static void getInstance() {}
};
} // namespace juce

#define XWindowSystem DeferredXWindowSystem
