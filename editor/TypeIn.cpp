/*
 * Runs a text field that is shown over a value, filled with its text, and answers once through a
 * callback. start opens it and finish closes it, from Return, Escape or the loss of focus; the
 * open flag lets just the first of these count. A slot keeps one field for its owner, and each
 * start replaces the callback.
 */
#include "editor/TypeIn.h"
#include "editor/Theme.h"
#include "editor/Widgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tessui
{

TypeIn::TypeIn()
{
    setFont(fnt(kValue, true));
    setJustification(juce::Justification::centred);
    setSelectAllWhenFocused(true);
    setIndents(2, 0);
    onReturnKey = [this] { finish(true); };
    onEscapeKey = [this] { finish(false); };
    onFocusLost = [this] { finish(true); };
}

void TypeIn::start(juce::Rectangle<int> area, const juce::String& text,
                   std::function<void(const juce::String&)> done)
{
    onDone = std::move(done);
    open = true;
    setColour(juce::TextEditor::backgroundColourId, Col::panelHi);
    setColour(juce::TextEditor::textColourId, Col::text);
    setColour(juce::TextEditor::outlineColourId, Col::orangeHi);
    setColour(juce::TextEditor::focusedOutlineColourId, Col::orangeHi);
    setColour(juce::TextEditor::highlightColourId, alpha(Col::orange, 0x60));
    setColour(juce::CaretComponent::caretColourId, Col::text);
    setBounds(area);
    setText(text, false);
    setVisible(true);
    toFront(false);
    grabKeyboardFocus();
    selectAll();
}

void TypeIn::finish(bool take)
{
    if (!open)
        return; // Return takes the text, then the focus leaving calls this again
    // Cleared before hiding, because that moves the focus and calls finish(true) again: after
    // Escape, the second call would deliver the dropped text.
    open = false;
    const auto text = getText();
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    setVisible(false);
    if (editor != nullptr)
        editor->grabKeyboardFocus();
    if (take && onDone)
        onDone(text);
}

TypeIn& TypeInSlot::in(juce::Component& parent)
{
    if (field == nullptr)
    {
        field = std::make_unique<TypeIn>();
        // Added hidden; start makes it visible.
        parent.addChildComponent(*field);
    }
    return *field;
}

std::optional<float> typedNumber(const juce::String& text)
{
    const auto t = text.trim();
    // Without a digit the conversion would return 0, which would look like a typed zero.
    if (!t.containsAnyOf("0123456789"))
        return std::nullopt;
    const auto v = t.getFloatValue(); // reads the leading number, with its sign, and stops at "%"
    return std::isfinite(v) ? std::optional<float>(v) : std::nullopt;
}

} // namespace tessui
