#pragma once

// The plug-in's editor window: holds the canvas and scales it to the window's width.
// Created and destroyed on the message thread.

#include "editor/Root.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TessarineEditor : public juce::AudioProcessorEditor
{
public:
    explicit TessarineEditor(TessarineProcessor& proc);
    ~TessarineEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    /** In the standalone window, the buttons around the editor take no keys, so the editor keeps them. */
    void parentHierarchyChanged() override;

    /** The largest width the canvas may have so the window, its title bar included, fits in area. */
    static int widthToFit(juce::Rectangle<int> area);

    TessarineProcessor& proc;
    std::unique_ptr<tessui::Root> root;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessarineEditor)
};
