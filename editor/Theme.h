#pragma once

// The light and dark colour sets shared by every open editor, and the small file that remembers
// which look the user chose. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessui
{

/** The theme colours. Process-wide, so one look switch changes every open editor. Each look keeps
    text at 4.5:1 or more against what it is drawn on, and steps, bars and the playhead at 3:1 or more
    against an empty step. */
struct Col
{
    static bool dark;
    static juce::Colour bg, panel, panelHi, cell, cellBeat, off, text, dim, orange, orangeHi, amber, red;
    /** Steps that are on: lit at full velocity, litSoft at velocity 1 (key and keySoft on KEY tracks). */
    static juce::Colour lit, litSoft, key, keySoft;
    /** The playhead on an empty step, and a lit step under the playhead (brighter than lit). */
    static juce::Colour playhead, flash;
    /** The lane editor's bars of steps that are off. */
    static juce::Colour barOff;

    /** Stores the flag and every colour of the chosen look. */
    static void set(bool dark);

    /** The colour of a step that is on, from its velocity (1..127) and whether its track is a KEY track. */
    static juce::Colour step(int velocity, bool keyTrack);
};

/** Black or white, whichever reads better on the fill: at least 4.58:1 on any colour. */
juce::Colour inkOn(juce::Colour fill);

/** The contrast ratio of two colours (1 to 21), from their relative luminance. */
float contrast(juce::Colour a, juce::Colour b);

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
