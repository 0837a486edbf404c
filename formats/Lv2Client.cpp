// JUCE's LV2 client, compiled here in place of the module's own file, with two changes around it: the
// plug-in message thread leaves the X display closed until an editor needs it (DeferredDisplay.h), and
// a restored state's text is checked before JUCE decodes it. JUCE sizes its buffer from the number
// before the text's first dot, so a saved "-1." or "4294967295." would end the host with
// std::bad_alloc before the plug-in's own reader ever ran.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_CORE_INCLUDE_OBJC_HELPERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#include "plugin/WrapperState.h"

#include "formats/DeferredDisplay.h"
#define lv2_descriptor juceLv2Descriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2_descriptor
#undef XWindowSystem

#include <map>
#include <mutex>

namespace
{
/** An instance's keys for the state string and its type, mapped with the host's map when it was made:
    the state interface is handed the instance JUCE made, which a UI may reach too, so it stays JUCE's. */
struct Keys
{
    LV2_URID state = 0, string = 0;
};

std::mutex keysLock;

std::map<LV2_Handle, Keys>& keysOf()
{
    static std::map<LV2_Handle, Keys> keys;
    return keys;
}

const LV2_Descriptor& juceDescriptor()
{
    return *juceLv2Descriptor(0);
}

const LV2_State_Interface& juceState()
{
    return *static_cast<const LV2_State_Interface*>(juceDescriptor().extension_data(LV2_STATE__interface));
}

LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle,
                       const LV2_Feature* const* features)
{
    auto* instance = juceDescriptor().instantiate(d, rate, bundle, features);
    if (instance == nullptr)
        return nullptr;
    // JUCE refuses an instance without the map feature.
    const auto* map = juce::lv2_client::findMatchingFeatureData<const LV2_URID_Map*>(features, LV2_URID__map);
    const Keys keys{map->map(map->handle, juce::lv2_client::JucePluginLV2UriState.toRawUTF8()),
                    map->map(map->handle, LV2_ATOM__String)};
    const std::lock_guard<std::mutex> hold(keysLock);
    keysOf()[instance] = keys;
    return instance;
}

void cleanup(LV2_Handle instance)
{
    {
        const std::lock_guard<std::mutex> hold(keysLock);
        keysOf().erase(instance);
    }
    juceDescriptor().cleanup(instance);
}

/** The host's retrieve function, with the state string refused unless it can be a state of ours. */
struct CheckedRetrieve
{
    LV2_State_Retrieve_Function retrieve;
    LV2_State_Handle handle;
    Keys keys;
};

const void* retrieveChecked(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& c = *static_cast<const CheckedRetrieve*>(h);
    const void* value = c.retrieve(c.handle, key, size, type, flags);
    if (value == nullptr || key != c.keys.state || *type != c.keys.string)
        return value; // JUCE itself refuses a state of another type
    return tess::stateTextFits(static_cast<const char*>(value), *size) ? value : nullptr;
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         uint32_t flags, const LV2_Feature* const* features)
{
    CheckedRetrieve checked{retrieve, handle, {}};
    {
        const std::lock_guard<std::mutex> hold(keysLock);
        const auto it = keysOf().find(instance);
        if (it == keysOf().end())
            return LV2_STATE_ERR_UNKNOWN;
        checked.keys = it->second;
    }
    // A refused string reads as a missing one: JUCE then leaves the session as it was.
    return juceState().restore(instance, retrieveChecked, &checked, flags, features);
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface checked{juceState().save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &checked;
    return juceDescriptor().extension_data(uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index);

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor = []
    {
        auto d = juceDescriptor();
        d.instantiate = instantiate;
        d.cleanup = cleanup;
        d.extension_data = extensionData;
        return d;
    }();
    return &descriptor;
}
