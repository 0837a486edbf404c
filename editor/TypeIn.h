#pragma once

// A one-line field over a number, for typing its value: opened by a double-click, it takes what was
// typed on Return or when the pointer goes elsewhere, and leaves the value alone on Escape. Then it
// hides and hands the keys back to the editor, so the space bar plays again. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessui
{

class TypeIn : public juce::TextEditor
{
public:
    TypeIn();

    /** Shows the field over area of its parent with text selected; done gets what was typed. */
    void start(juce::Rectangle<int> area, const juce::String& text,
               std::function<void(const juce::String&)> done);

    /** Takes the typed text (take) or drops it, hides the field and gives the keys back. */
    void finish(bool take);

    bool typing() const { return open; }

private:
    std::function<void(const juce::String&)> onDone;
    bool open = false;
};

/** The owner's field, made the first time it is needed. */
struct TypeInSlot
{
    TypeIn& in(juce::Component& parent);
    std::unique_ptr<TypeIn> field;
};

/** The number at the start of a typed text ("120", "-3.5", "+5", "40%"), or nothing without one. */
std::optional<float> typedNumber(const juce::String& text);

} // namespace tessui
