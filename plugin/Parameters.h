#pragma once

// The host parameters: ten global settings, then 16 mutes, then 16 levels, then Fill (later ones are
// appended, never inserted).

#include <juce_audio_processors/juce_audio_processors.h>

namespace tess
{

/** The parameter layout in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Value text of the percent parameters: the value rounded to the nearest integer (ties to even) and "%". */
juce::String percentText(float value, int maximumLength);

} // namespace tess
