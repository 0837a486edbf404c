#include "editor/Theme.h"

#include <cmath>

namespace tessui
{

bool Col::dark = false;
juce::Colour Col::bg, Col::panel, Col::panelHi, Col::cell, Col::cellBeat, Col::off, Col::text, Col::dim,
    Col::orange, Col::orangeHi, Col::amber, Col::red, Col::lit, Col::litSoft, Col::key, Col::keySoft,
    Col::playhead, Col::flash, Col::barOff;

void Col::set(bool isDark)
{
    dark = isDark;
    const auto pick = [isDark](juce::uint32 darkValue, juce::uint32 lightValue)
    { return juce::Colour(isDark ? darkValue : lightValue); };
    bg = pick(0xFF15171A, 0xFFE6E8EC);
    panel = pick(0xFF1E2125, 0xFFF6F7F8);
    panelHi = pick(0xFF2C3037, 0xFFFFFFFF);
    cell = pick(0xFF2A2E35, 0xFFFAFBFC);
    cellBeat = pick(0xFF353A42, 0xFFEDEFF2);
    off = pick(0xFF1B1D21, 0xFFD5D9DE);
    text = pick(0xFFEEF0F3, 0xFF17191C);
    dim = pick(0xFFA3A9B3, 0xFF555B66);
    orange = pick(0xFFFF6A1A, 0xFFFF6A1A);
    orangeHi = pick(0xFFFF8F4D, 0xFFB23D02);
    amber = pick(0xFFFFB020, 0xFFFFB020);
    red = pick(0xFFC62E34, 0xFFC62E34);
    // On a dark face a louder step is brighter; on a light one it is deeper, like ink.
    lit = pick(0xFFFF9A50, 0xFFA83A00);
    litSoft = pick(0xFFD4692C, 0xFFD85510);
    key = pick(0xFFFFC55A, 0xFF7A5200);
    keySoft = pick(0xFFC4922E, 0xFFA87000);
    playhead = pick(0xFF858C97, 0xFF707782);
    flash = pick(0xFFFFD9BF, 0xFFFF8A3D);
    barOff = pick(0xFF8A919C, 0xFF858C96);
}

juce::Colour Col::step(int velocity, bool keyTrack)
{
    // Sixteen shades: few colours keep a view's fills few, and velocity 1 and 127 are the two ends.
    const float t =
        (float)juce::roundToInt((float)(juce::jlimit(1, 127, velocity) - 1) * 15.0f / 126.0f) / 15.0f;
    return keyTrack ? keySoft.interpolatedWith(key, t) : litSoft.interpolatedWith(lit, t);
}

static float luminance(juce::Colour c)
{
    const auto channel = [](juce::uint8 v)
    {
        const float s = (float)v / 255.0f;
        return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * channel(c.getRed()) + 0.7152f * channel(c.getGreen()) + 0.0722f * channel(c.getBlue());
}

float contrast(juce::Colour a, juce::Colour b)
{
    const float la = luminance(a), lb = luminance(b);
    return (juce::jmax(la, lb) + 0.05f) / (juce::jmin(la, lb) + 0.05f);
}

juce::Colour inkOn(juce::Colour fill)
{
    // Black and white read equally well at a luminance of sqrt(1.05 x 0.05) - 0.05.
    return luminance(fill) > 0.179f ? juce::Colours::black : juce::Colours::white;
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
