#pragma once

// The host parameter IDs, shared by the parameter layout, the processor and the editor, so a
// misspelt ID is a compile error rather than a parameter that silently does nothing.

#include <juce_core/juce_core.h>

namespace tess::ids
{

inline constexpr const char* swing = "swing";
inline constexpr const char* style = "style";
inline constexpr const char* root = "root";
inline constexpr const char* scale = "scale";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* tempo = "tempo";
inline constexpr const char* volume = "volume";
inline constexpr const char* sounds = "sounds";
inline constexpr const char* sync = "sync";
inline constexpr const char* midi = "midi";
inline constexpr const char* fill = "fill";

/** "mute1" ... "mute16" for tracks 0..15. */
inline juce::String mute(int track)
{
    return "mute" + juce::String(track + 1);
}

/** "level1" ... "level16" for tracks 0..15. */
inline juce::String level(int track)
{
    return "level" + juce::String(track + 1);
}

/** "pan1" ... "pan16" for tracks 0..15. */
inline juce::String pan(int track)
{
    return "pan" + juce::String(track + 1);
}

/** A track's sound: "macro1_1" ... "macro3_16" (macro 0..2 of tracks 0..15), "tune1" ... "tune16" and
    "decay1" ... "decay16". */
inline juce::String macro(int track, int macroIndex)
{
    return "macro" + juce::String(macroIndex + 1) + "_" + juce::String(track + 1);
}

inline juce::String tune(int track)
{
    return "tune" + juce::String(track + 1);
}

inline juce::String decay(int track)
{
    return "decay" + juce::String(track + 1);
}

} // namespace tess::ids
