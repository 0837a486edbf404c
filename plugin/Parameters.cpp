#include "plugin/Parameters.h"
#include "plugin/SeqProcessor.h"

#include <cmath>

namespace tess
{

juce::String percentText(float value, int)
{
    return juce::String((int)std::nearbyint(value)) + "%";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;
    const auto& names = Names::get();
    const auto percent = AudioParameterFloatAttributes().withStringFromValueFunction(percentText);
    const auto id = [](const String& s) { return ParameterID{s, 1}; };

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<AudioParameterFloat>(id("swing"), "Swing",
                                                     NormalisableRange<float>(0, 100, 1), 0.0f, percent));
    layout.add(std::make_unique<AudioParameterChoice>(id("style"), "Swing Style", names.swingStyles, 0));
    layout.add(std::make_unique<AudioParameterChoice>(id("root"), "Root", names.roots, 0));
    layout.add(std::make_unique<AudioParameterChoice>(id("scale"), "Scale", names.scales, 2));
    layout.add(std::make_unique<AudioParameterInt>(id("transpose"), "Transpose", -24, 24, 0));
    layout.add(std::make_unique<AudioParameterFloat>(id("tempo"), "Tempo",
                                                     NormalisableRange<float>(40, 240, 0.1f), 124.0f));
    layout.add(std::make_unique<AudioParameterFloat>(id("volume"), "Sound Volume",
                                                     NormalisableRange<float>(0, 100, 1), 70.0f, percent));
    layout.add(std::make_unique<AudioParameterBool>(id("sounds"), "Built-in Sounds", true));
    layout.add(std::make_unique<AudioParameterBool>(id("sync"), "Host Sync", true));
    layout.add(std::make_unique<AudioParameterChoice>(id("midi"), "MIDI Keys", names.midiModes, 1));
    for (int i = 1; i <= kTracks; ++i)
        layout.add(std::make_unique<AudioParameterBool>(id("mute" + String(i)), "Mute " + String(i), false));
    for (int i = 1; i <= kTracks; ++i)
        layout.add(std::make_unique<AudioParameterFloat>(id("level" + String(i)), "Level " + String(i),
                                                         NormalisableRange<float>(0, 100, 1), 100.0f,
                                                         percent));
    return layout;
}

} // namespace tess

static int rounded(const std::atomic<float>* v)
{
    return (int)std::lround(v->load());
}

tess::Globals TessarineProcessor::globals() const
{
    tess::Globals g;
    g.swing = p.swing->load() * 0.01f;
    g.style = rounded(p.style);
    g.root = rounded(p.root);
    g.transpose = rounded(p.transpose);
    uint16_t custom = 0;
    {
        // The custom scale is part of the project, which the editor and state loads write.
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        custom = project->customScale;
    }
    g.scaleBits = tess::scaleMask(rounded(p.scale), custom);
    const int soloMask = solo.load();
    for (int i = 0; i < tess::kTracks; ++i)
    {
        g.levels[i] = p.level[i]->load() * 0.01f;
        g.off[i] = p.mute[i]->load() > 0.5f || (soloMask != 0 && ((soloMask >> i) & 1) == 0);
    }
    return g;
}

void TessarineProcessor::setValue(const juce::String& id, float plainValue)
{
    auto* param = params.getParameter(id);
    if (param == nullptr)
        return;
    const float normalised = param->convertTo0to1(plainValue);
    if (std::abs(normalised - param->getValue()) < 1.0e-7f)
        return;
    param->beginChangeGesture();
    param->setValueNotifyingHost(normalised);
    param->endChangeGesture();
}

float TessarineProcessor::value(const juce::String& id) const
{
    const auto* raw = params.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : 0.0f;
}
