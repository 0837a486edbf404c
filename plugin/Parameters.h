#pragma once

// The host parameters: ten global settings, then 16 mutes, then 16 levels, then Fill, then 16 pans, then
// each track's sound (three macros, tune and decay), five a track (later ones are appended, never inserted).

#include <juce_audio_processors/juce_audio_processors.h>

namespace tess
{

/** The parameter layout in host order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Value text of the percent parameters: the value rounded to the nearest integer (ties to even) and "%". */
juce::String percentText(float value, int maximumLength);

/** Value text of a pan (-100..100): "C" at the centre, else the side and the amount, "L40" or "R100". */
juce::String panText(float value, int maximumLength);

/** A pan typed by a user: "C", "L40", "40L", "R100", or a signed number; clamped to -100..100. */
float panValue(const juce::String& text);

/** Value text of the tune parameters: semitones with their cents, signed, and " st" ("+7.25 st", "0 st"). */
juce::String tuneText(float semitones, int maximumLength);

/** The decay parameters' range: percent from 25 to 400, 100 in the middle of the host's 0..1 form. */
juce::NormalisableRange<float> decayRange();

} // namespace tess
