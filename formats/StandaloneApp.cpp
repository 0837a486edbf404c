// The standalone app: JUCE's standalone window and player, in an application of the plug-in's own
// (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP) that checks its settings file before the framework reads it,
// saves the session a few seconds after each change, and says in the editor's help line when a saved
// session could not be read. Message thread.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "editor/SeqEditor.h"
#include "plugin/SafeFile.h"
#include "plugin/SessionWatch.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/WrapperState.h"

#include <cstdlib>
#include <iostream>

namespace
{
/** JUCE's window, with its menu's state files read and written as the plug-in's own: a file is read no
    further than the largest state, loaded only when it loads whole, and written as one whole; what
    happened shows in the help line. */
class Window : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    /** A status message in the editor's help line. */
    void post(const juce::String& text)
    {
        if (auto* editor = dynamic_cast<TessarineEditor*>(getAudioProcessor()->getActiveEditor()))
            editor->root->ctx.post(text);
    }

private:
    void buttonClicked(juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem(1, TRANS("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem(2, TRANS("Save current state..."));
        m.addItem(3, TRANS("Load a saved state..."));
        m.addSeparator();
        m.addItem(4, TRANS("Reset to default state"));
        m.showMenuAsync(juce::PopupMenu::Options(),
                        [self = juce::Component::SafePointer<Window>(this)](int result)
                        {
                            if (self == nullptr)
                                return;
                            if (result == 1)
                                self->pluginHolder->showAudioSettingsDialog();
                            else if (result == 2)
                                self->chooseFile(false);
                            else if (result == 3)
                                self->chooseFile(true);
                            else if (result == 4)
                                self->resetToDefaultState();
                        });
    }

    void chooseFile(bool load)
    {
        using Flags = juce::FileBrowserComponent::FileChooserFlags;
        chooser = std::make_unique<juce::FileChooser>(
            load ? TRANS("Load a saved state") : TRANS("Save current state"), pluginHolder->getLastFile());
        const int mode =
            Flags::canSelectFiles | (load ? Flags::openMode : Flags::saveMode | Flags::warnAboutOverwriting);
        chooser->launchAsync(
            mode,
            [self = juce::Component::SafePointer<Window>(this), load](const juce::FileChooser& fc)
            {
                if (self == nullptr || fc.getResult() == juce::File())
                    return;
                self->pluginHolder->setLastFile(fc);
                load ? self->loadState(fc.getResult()) : self->saveState(fc.getResult());
            });
    }

    void loadState(const juce::File& file)
    {
        juce::MemoryBlock state;
        if (!kv::readFile(file, (size_t)tess::kMaxStateBlob, state) ||
            !tess::loadsWhole(state.getData(), (int)state.getSize()))
        {
            post("Couldn't load " + file.getFileName() + ": it isn't an Orlune Sequencer session");
            return;
        }
        getAudioProcessor()->setStateInformation(state.getData(), (int)state.getSize());
        post("Loaded " + file.getFileName());
    }

    void saveState(const juce::File& file)
    {
        juce::MemoryBlock state;
        getAudioProcessor()->getStateInformation(state);
        const auto error = kv::writeFile(file, state.getData(), state.getSize());
        post(error.isEmpty() ? "Saved " + file.getFileName()
                             : "Couldn't save " + file.getFileName() + ": " + error);
    }

    std::unique_ptr<juce::FileChooser> chooser;
};

class App : public juce::JUCEApplication, private juce::Timer
{
public:
    App()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        appProperties.setStorageParameters(options);
        settingsFile = options.getDefaultFile();
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        if (!displayAnswers())
            return;
        tess::removeStaleTemporaries(settingsFile);
        const auto check = tess::checkSettingsFile(settingsFile);
        savedToFile = !check.avoidFile;
        juce::PropertySet* settings = savedToFile ? appProperties.getUserSettings() : &unsavedSettings;
        // On Linux the "common" settings the framework falls back on are this same file: a value removed
        // here would come back from there.
        settings->setFallbackPropertySet(nullptr);
        if (check.dropSession)
            settings->removeValue("filterState");
        window = std::make_unique<Window>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings, false);
        window->setVisible(true);
        if (check.notice.isNotEmpty())
            window->post(check.notice);
        startTimer(500);
    }

    void shutdown() override
    {
        stopTimer();
        watch.reset();
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    /** False, having said why and asked to quit, when no X display answers. An unset DISPLAY is not
        taken to mean ":0", another user's screen perhaps. */
    bool displayAnswers()
    {
        const char* name = std::getenv("DISPLAY");
        juce::String problem;
        if (name == nullptr || *name == 0)
            problem = "no X display is set (DISPLAY is empty)";
        else if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            problem = "the X display " + juce::String(name) + " does not answer";
        if (problem.isEmpty())
            return true;
        std::cerr << getApplicationName() << ": " << problem << std::endl;
        setApplicationReturnValue(1);
        quit();
        return false;
    }

    /** Saves the session once it has changed and settled (the window's processor is a new one after
        "Reset to default state"). */
    void timerCallback() override
    {
        auto* proc = dynamic_cast<TessarineProcessor*>(window->getAudioProcessor());
        if (proc == nullptr)
            return;
        if (watch == nullptr || watched != proc)
        {
            watch = std::make_unique<tess::SessionWatch>(*proc);
            watched = proc;
            return;
        }
        if (!watch->due(juce::Time::getMillisecondCounter()))
            return;
        window->pluginHolder->savePluginState(); // the framework writes a temporary file and renames it
        if (savedToFile)
            appProperties.getUserSettings()->saveIfNeeded();
        watch->saved();
        tess::removeStaleTemporaries(settingsFile);
    }

    juce::ApplicationProperties appProperties;
    juce::PropertySet unsavedSettings;
    juce::File settingsFile;
    bool savedToFile = true;
    std::unique_ptr<Window> window;
    std::unique_ptr<tess::SessionWatch> watch;
    TessarineProcessor* watched = nullptr;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new App();
}
