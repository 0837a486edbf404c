#pragma once

// One host parameter as the editor's value widgets use it. A click, a wheel step or a double-click
// writes inside a gesture of its own; a whole drag is one gesture from mouse-down to mouse-up, so a
// host recording automation sees one touch and keeps one undo step. Message thread only.

#include "plugin/SeqProcessor.h"

#include <functional>
#include <memory>

namespace tessui
{

class HostParam
{
public:
    HostParam(TessarineProcessor& proc, juce::String id);

    /** The current plain value. */
    float get() const;
    /** Writes a plain value: inside the open drag's gesture, or in one gesture of its own. */
    void set(float plainValue);
    /** Opens (true) or closes (false) the drag's gesture. */
    void gesture(bool begin);

    /** Callbacks for a widget, sharing one link. */
    static std::function<float()> getter(TessarineProcessor& proc, const juce::String& id);
    static std::function<void(float)> setter(TessarineProcessor& proc, const juce::String& id);

    /** A Val's get, set and gesture callbacks for one parameter, sharing one link. */
    struct Callbacks
    {
        std::function<float()> get;
        std::function<void(float)> set;
        std::function<void(bool)> gesture;
    };
    static Callbacks link(TessarineProcessor& proc, const juce::String& id);

private:
    TessarineProcessor& proc;
    juce::String id;
    const std::atomic<float>* raw; // looked up once: the refresh pass reads it thirty times a second
    bool open = false;
};

} // namespace tessui
