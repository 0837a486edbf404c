#include "editor/SeqEditor.h"
#include "editor/Theme.h"

TessarineEditor::TessarineEditor(TessarineProcessor& p) : juce::AudioProcessorEditor(p), proc(p)
{
    tessui::Col::set(tessui::readLook());
    root = std::make_unique<tessui::Root>(p);
    addAndMakeVisible(*root);
    setWantsKeyboardFocus(true);
    setResizable(true, true);
    int widest = 2240, width = tessui::Root::kWidth;
    if (proc.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            // The app's window never grows past the screen; a host sizes its own windows.
            widest = juce::jlimit(960, 2240, widthToFit(display->userArea));
            width = juce::jmin(width, widest);
        }
    setResizeLimits(960, 570, widest, juce::roundToInt(widest * 760.0 / 1280.0));
    getConstrainer()->setFixedAspectRatio((double)tessui::Root::kWidth / tessui::Root::kHeight);
    setSize(width, juce::roundToInt(width * 760.0 / 1280.0));
}

int TessarineEditor::widthToFit(juce::Rectangle<int> area)
{
    // Room for the window's frame: its title bar, with the Options button, and its borders.
    constexpr int frameWidth = 8, frameHeight = 40;
    return juce::jmin(
        area.getWidth() - frameWidth,
        (int)((area.getHeight() - frameHeight) * (double)tessui::Root::kWidth / tessui::Root::kHeight));
}

void TessarineEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (proc.wrapperType != juce::AudioProcessor::wrapperType_Standalone || top == this)
        return;
    // Tab would move the keys to the Options button, after which the space bar no longer plays and
    // Return opens the menu: every button of the window outside the editor gives the keys back.
    std::function<void(juce::Component&)> release = [&](juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (child != this)
            {
                if (dynamic_cast<juce::Button*>(child) != nullptr)
                {
                    child->setWantsKeyboardFocus(false);
                    child->setMouseClickGrabsKeyboardFocus(false);
                }
                release(*child);
            }
    };
    release(*top);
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
    return root->pressFillKey(key) || root->handleKey(key);
}

bool TessarineEditor::keyStateChanged(bool isKeyDown)
{
    if (!isKeyDown)
        root->releaseFillKey(); // FILL lasts as long as its key is held
    return false;
}
