#include <X11/Xlib.h>

// Xvfb runs without a window manager, so properties such as WM_STATE don't exist and JUCE's queries
// of them fail. A host's own X error handler ignores such errors; Xlib's default one ends the
// process, so the tests install one that ignores them as a host does.
void ignoreXErrors()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}
