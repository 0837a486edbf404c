#pragma once

// The light and dark colour sets shared by every open editor, and the small file that remembers
// which look the user chose. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessui
{

/** The theme colours. Process-wide, so one look switch changes every open editor. */
struct Col
{
    static bool dark;
    static juce::Colour bg, panel, panelHi, cell, cellBeat, off, text, dim, orange, orangeHi, amber, red;

    /** Stores the flag and every colour of the chosen look. */
    static void set(bool dark);
};

/** The colour with its alpha byte replaced (red, green and blue stay). */
inline juce::Colour alpha(juce::Colour c, juce::uint8 a)
{
    return juce::Colour(c.getRed(), c.getGreen(), c.getBlue(), a);
}

/** The look file's name in the maker's folder. */
inline constexpr const char* kLookFile = "Look.txt";

/** True when the look file holds exactly the word "dark" (after trimming); anything else is light. */
bool readLook();

/** Writes the look into its file, creating the folder; false when that failed. */
bool rememberLook(bool dark);

} // namespace tessui

namespace kv::brand
{

/** A file in the maker's per-user application-data folder, or in the former maker's folder when
    only that one holds it, so a user who has only the old file keeps using it. */
juce::File appDataFile(const juce::String& name, const juce::String& legacyName);

} // namespace kv::brand
