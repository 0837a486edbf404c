/*
 * Picks each colour from a dark and light pair into static members, and keeps the choice as one
 * word in a per-user file. Painting code reads the members directly, so a call to set shows only
 * after a repaint. Reading and writing find the file through the same lookup and so agree on its
 * folder.
 */
#include "editor/Theme.h"

namespace tessui
{

bool Col::dark = false;
juce::Colour Col::bg, Col::panel, Col::panelHi, Col::cell, Col::cellBeat, Col::off, Col::text, Col::dim,
    Col::orange, Col::orangeHi, Col::amber, Col::red;

void Col::set(bool isDark)
{
    dark = isDark;
    const auto pick = [isDark](juce::uint32 darkValue, juce::uint32 lightValue)
    { return juce::Colour(isDark ? darkValue : lightValue); };
    bg = pick(0xFF15171A, 0xFFE6E8EC);
    panel = pick(0xFF1E2125, 0xFFF6F7F8);
    panelHi = pick(0xFF2C3037, 0xFFFFFFFF);
    cell = pick(0xFF2A2E35, 0xFFF7F8F9);
    cellBeat = pick(0xFF383D46, 0xFFD3D7DD);
    off = pick(0xFF1B1D21, 0xFFDEE1E5);
    text = pick(0xFFEEF0F3, 0xFF17191C);
    dim = pick(0xFF8B919C, 0xFF555B66);
    orange = pick(0xFFFF6A1A, 0xFFFF6A1A);
    orangeHi = pick(0xFFFF8F4D, 0xFFC24508);
    amber = pick(0xFFFFB020, 0xFFFFB020);
    red = pick(0xFFE5484D, 0xFFD93A40);
}

// The light look holds before any editor exists; defined after the colours so it runs after them.
static const bool lightAtStart = (Col::set(false), true);

bool readLook()
{
    const auto f = kv::brand::appDataFile(kLookFile, kLookFile);
    // A missing file loads as an empty string, so the look is then light.
    return f.loadFileAsString().trim() == "dark";
}

bool rememberLook(bool isDark)
{
    const auto f = kv::brand::appDataFile(kLookFile, kLookFile);
    return f.getParentDirectory().createDirectory().wasOk() && f.replaceWithText(isDark ? "dark" : "light");
}

} // namespace tessui

namespace kv::brand
{

juce::File appDataFile(const juce::String& name, const juce::String& legacyName)
{
    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Application Support");
    const auto current = base.getChildFile("Orlune Techno").getChildFile(name);
    const auto legacy = base.getChildFile("Mirrow Audio").getChildFile(legacyName);
    // The older path is returned only when its file exists and the current one does not. With both
    // or neither present the current path is returned, which may name a file that is not there
    // yet.
    return legacy.existsAsFile() && !current.existsAsFile() ? legacy : current;
}

} // namespace kv::brand
