#include "editor/SeqEditor.h"
#include "editor/Theme.h"

TessarineEditor::TessarineEditor(TessarineProcessor& p) : juce::AudioProcessorEditor(p), proc(p)
{
    tessui::Col::set(tessui::readLook());
    root = std::make_unique<tessui::Root>(p);
    addAndMakeVisible(*root);
    setWantsKeyboardFocus(true);
    setResizable(true, true);
    setResizeLimits(960, 570, 2240, 1330);
    getConstrainer()->setFixedAspectRatio((double)tessui::Root::kWidth / tessui::Root::kHeight);
    setSize(tessui::Root::kWidth, tessui::Root::kHeight);
}

TessarineEditor::~TessarineEditor() = default;

void TessarineEditor::paint(juce::Graphics& g)
{
    g.fillAll(tessui::Col::bg);
}

void TessarineEditor::resized()
{
    // The canvas keeps its own size and is drawn scaled, so nothing is laid out again.
    const float s = (float)getWidth() / (float)tessui::Root::kWidth;
    root->setTransform(juce::AffineTransform::scale(s));
}

bool TessarineEditor::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::spaceKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown() && !mods.isCommandDown())
    {
        root->togglePlay();
        return true;
    }
    // Ctrl (Cmd on a Mac) with Z, Shift+Z, Y, C, V: undo, redo, copy and paste of the selected track.
    if (!mods.isCommandDown() || mods.isAltDown())
        return false;
    const auto code = juce::CharacterFunctions::toLowerCase((juce::juce_wchar)key.getKeyCode());
    const bool shift = mods.isShiftDown();
    if (code == 'z')
        shift ? root->redo() : root->undo();
    else if (code == 'y' && !shift)
        root->redo();
    else if (code == 'c' && !shift)
        root->copyTrack();
    else if (code == 'v' && !shift)
        root->pasteTrack();
    else
        return false;
    return true;
}
