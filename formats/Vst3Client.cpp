// JUCE's VST3 client, compiled here in place of the module's own file, with two changes around it: the
// plug-in message thread leaves the X display closed until an editor needs it (DeferredDisplay.h), and
// the component a host makes checks a state before JUCE's wrapper reads it. The wrapper takes the size
// of its own tail from the state's last bytes and trusts it: a corrupt one sends it reading outside the
// state, or reading a tree whose counts ask for gigabytes.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include "plugin/WrapperState.h"

#include "formats/DeferredDisplay.h"
#define GetPluginFactory juceGetPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory
#undef XWindowSystem

namespace juce
{
class CheckedVST3Component : public JuceVST3Component
{
public:
    using JuceVST3Component::JuceVST3Component;

    tresult PLUGIN_API setState(IBStream* state) override
    {
        if (state == nullptr || state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
            return JuceVST3Component::setState(state);
        // Read as the wrapper reads an unknown stream, but never more than the largest state.
        MemoryOutputStream bytes;
        char chunk[4096];
        for (;;)
        {
            Steinberg::int32 got = 0;
            const auto status = state->read(chunk, (Steinberg::int32)sizeof(chunk), &got);
            if (got <= 0)
                break;
            bytes.write(chunk, (size_t)got);
            if (status != kResultTrue || bytes.getDataSize() > (size_t)tess::kMaxComponentState)
                break;
        }
        if (!tess::componentStateFits(bytes.getData(), bytes.getDataSize()))
            return kResultFalse;
        return JuceVST3Component::setState(state);
    }
};

static FUnknown* createCheckedComponentInstance(Vst::IHostApplication* host)
{
    return static_cast<Vst::IAudioProcessor*>(new CheckedVST3Component(host));
}
} // namespace juce

// The VST3 entry point: JUCE's factory with the checked component in place of JUCE's own (the same
// registration as the wrapper's, which has no way in for another class).
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (globalFactory == nullptr)
    {
        globalFactory = new JucePluginFactory();

        static const PClassInfo2 componentClass(
            JuceVST3Component::iid, PClassInfo::kManyInstances, kVstAudioEffectClass, JucePlugin_Name,
            JucePlugin_Vst3ComponentFlags, JucePlugin_Vst3Category, JucePlugin_Manufacturer,
            JucePlugin_VersionString, kVstVersionString);
        globalFactory->registerClass(componentClass, createCheckedComponentInstance);

        static const PClassInfo2 controllerClass(
            JuceVST3EditController::iid, PClassInfo::kManyInstances, kVstComponentControllerClass,
            JucePlugin_Name, JucePlugin_Vst3ComponentFlags, JucePlugin_Vst3Category, JucePlugin_Manufacturer,
            JucePlugin_VersionString, kVstVersionString);
        globalFactory->registerClass(controllerClass, createControllerInstance);
    }
    else
    {
        globalFactory->addRef();
    }
    return dynamic_cast<IPluginFactory*>(globalFactory);
}
