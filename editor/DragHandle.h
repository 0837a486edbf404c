#pragma once

// The DRAG handle: dragged a few pixels, it offers other programs (a DAW's track) a file it has just
// written into a temporary folder of its own, removed with the handle. Message thread only.

#include "editor/Widgets.h"

namespace tessui
{

class DragHandle : public juce::Component, public Refreshable
{
public:
    DragHandle(std::function<juce::MemoryBlock()> bytes, const juce::String& help);
    ~DragHandle() override;

    void refresh() override {}
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    std::function<juce::MemoryBlock()> bytes;
    std::function<void()> onFailed;
    juce::File folder, lastFile;
    bool offered = false, started = false;
};

} // namespace tessui
