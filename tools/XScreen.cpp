/*
 * Reads a root-window pixel over a display connection opened and closed within each call, and
 * replaces Xlib's process-wide error handler.
 */
#include "tools/XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xscreen
{

void ignoreXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

std::optional<juce::Colour> pixel(int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr)
        return std::nullopt;
    std::optional<juce::Colour> out;
    // Off-screen coordinates raise BadMatch, fatal under Xlib's default handler; after
    // ignoreXErrors() the call returns null and out stays empty.
    if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap))
    {
        // Forces opaque alpha over the low 24 bits: 0x00102030 becomes 0xFF102030.
        out = juce::Colour((juce::uint32)(0xFF000000u | (XGetPixel(image, 0, 0) & 0xFFFFFFu)));
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

} // namespace xscreen
