// The yardstick for the editor's idle cost: an empty JUCE window of the editor's size whose component
// runs a 33 ms timer that does nothing, as the editor's refresh timer runs. Quits on SIGTERM.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Ticking : juce::Component, juce::Timer
{
    Ticking()
    {
        setSize(1280, 760);
        startTimer(33);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xFFE6E8EC)); }
    void timerCallback() override {}
};

struct Window : juce::DocumentWindow
{
    Window() : juce::DocumentWindow("Empty window", juce::Colours::grey, juce::DocumentWindow::closeButton)
    {
        setContentOwned(new Ticking(), true);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

struct App : juce::JUCEApplication
{
    const juce::String getApplicationName() override { return "Empty window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise(const juce::String&) override { window = std::make_unique<Window>(); }
    void shutdown() override { window.reset(); }
    std::unique_ptr<Window> window;
};
} // namespace

// The shared code is built as a plug-in's, so the application's entry point is written out here.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new App(); };
    return juce::JUCEApplicationBase::main(argc, (const char**)argv);
}
