/*
 * Lays out the host's parameters with the text shown for their values, and turns the raw values
 * back into the settings the engine plays with. Reading converts the raw values on the way;
 * writing goes through JUCE's normalised 0..1 form and tells the host only of a change.
 * paramGlobals() is the common core: globals() adds the project's custom scale under the engine's
 * lock, while blockGlobals() keeps a cached copy without it.
 */
#include "plugin/Parameters.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"

#include <cmath>
#include <optional>

namespace tess
{

juce::String percentText(float value, int)
{
    return juce::String((int)std::nearbyint(value)) + "%";
}

juce::String panText(float value, int)
{
    // Rounded before the test for the centre, so -0.4 reads "C" rather than "L0".
    const int amount = (int)std::nearbyint(value);
    return amount == 0 ? juce::String("C") : (amount < 0 ? "L" : "R") + juce::String(std::abs(amount));
}

float panValue(const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    // Tested before the side letters, so a typed "center" is the centre although it ends in R.
    if (t.startsWithChar('C'))
        return 0.0f;
    const bool left = t.startsWithChar('L') || t.endsWithChar('L');
    const bool right = t.startsWithChar('R') || t.endsWithChar('R');
    const float amount = t.retainCharacters("0123456789.-").getFloatValue();
    // A side letter overrules a typed sign: "L40" and "L-40" both give -40, while a bare "-40"
    // keeps its sign. Text without digits parses as 0, the centre.
    const float v = left ? -std::abs(amount) : right ? std::abs(amount) : amount;
    return std::isfinite(v) ? juce::jlimit(-100.0f, 100.0f, v) : 0.0f;
}

juce::String tuneText(float semitones, int)
{
    // Rounded to whole cents first, so the sign and the digits agree: -0.001 reads "0 st", without
    // a minus. 7.05 becomes 705, split into 7 and 5, which the padding turns into "+7.05 st".
    const float cents = std::nearbyint(semitones * 100.0f);
    const auto sign = cents > 0.0f ? "+" : cents < 0.0f ? "-" : "";
    const int whole = (int)std::abs(cents);
    return sign + juce::String(whole / 100) +
           (whole % 100 != 0 ? "." + juce::String(whole % 100).paddedLeft('0', 2) : "") + " st";
}

// Equal host steps multiply the decay by equal factors: 0.25 gives 100 * 2^-1 = 50, and (log2(0.5)
// + 2) / 4 leads back to 0.25. The third function clamps, and turns a value that is not finite
// into 100.
juce::NormalisableRange<float> decayRange()
{
    // x0.25 to x4, the middle of the range at x1: a factor of 4 either way. Exact at both ends and the
    // middle, so the default round-trips through the host's 0..1 form unchanged.
    return {25.0f, 400.0f, [](float, float, float x) { return 100.0f * std::exp2(4.0f * x - 2.0f); },
            [](float, float, float v) { return (std::log2(v / 100.0f) + 2.0f) / 4.0f; },
            [](float lo, float hi, float v) { return std::isfinite(v) ? juce::jlimit(lo, hi, v) : 100.0f; }};
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;
    const auto& names = Names::get();
    const auto percent = AudioParameterFloatAttributes().withStringFromValueFunction(percentText);
    const auto id = [](const String& s) { return ParameterID{s, 1}; };

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<AudioParameterFloat>(id(ids::swing), "Swing",
                                                     NormalisableRange<float>(0, 100, 1), 0.0f, percent));
    layout.add(std::make_unique<AudioParameterChoice>(id(ids::style), "Swing Style", names.swingStyles, 0));
    layout.add(std::make_unique<AudioParameterChoice>(id(ids::root), "Root", names.roots, 0));
    layout.add(std::make_unique<AudioParameterChoice>(id(ids::scale), "Scale", names.scales, 2));
    layout.add(std::make_unique<AudioParameterInt>(id(ids::transpose), "Transpose", -24, 24, 0));
    layout.add(std::make_unique<AudioParameterFloat>(id(ids::tempo), "Tempo",
                                                     NormalisableRange<float>(40, 240, 0.1f), 124.0f));
    layout.add(std::make_unique<AudioParameterFloat>(id(ids::volume), "Sound Volume",
                                                     NormalisableRange<float>(0, 100, 1), 70.0f, percent));
    layout.add(std::make_unique<AudioParameterBool>(id(ids::sounds), "Built-in Sounds", true));
    layout.add(std::make_unique<AudioParameterBool>(id(ids::sync), "Host Sync", true));
    layout.add(std::make_unique<AudioParameterChoice>(id(ids::midi), "MIDI Keys", names.midiModes, 1));
    for (int i = 0; i < kTracks; ++i)
        layout.add(std::make_unique<AudioParameterBool>(id(ids::mute(i)), "Mute " + String(i + 1), false));
    for (int i = 0; i < kTracks; ++i)
        layout.add(std::make_unique<AudioParameterFloat>(id(ids::level(i)), "Level " + String(i + 1),
                                                         NormalisableRange<float>(0, 100, 1), 100.0f,
                                                         percent));
    // Appended after every earlier parameter, so no host's automation or saved mapping moves.
    layout.add(std::make_unique<AudioParameterBool>(id(ids::fill), "Fill", false));
    // The pan's text is not a plain number, so it needs its own parser for the way back: "L40" has
    // to return as -40.
    const auto pan =
        AudioParameterFloatAttributes().withStringFromValueFunction(panText).withValueFromStringFunction(
            panValue);
    for (int i = 0; i < kTracks; ++i)
        layout.add(std::make_unique<AudioParameterFloat>(id(ids::pan(i)), "Track " + String(i + 1) + " Pan",
                                                         NormalisableRange<float>(-100, 100, 1), 0.0f, pan));
    // Each track's sound, five parameters a track in track order.
    const auto tune = AudioParameterFloatAttributes().withStringFromValueFunction(tuneText);
    for (int i = 0; i < kTracks; ++i)
    {
        const auto track = "Track " + String(i + 1);
        for (int k = 0; k < 3; ++k)
            layout.add(
                std::make_unique<AudioParameterFloat>(id(ids::macro(i, k)), track + " Macro " + String(k + 1),
                                                      NormalisableRange<float>(0, 100), 50.0f, percent));
        layout.add(std::make_unique<AudioParameterFloat>(
            id(ids::tune(i)), track + " Tune", NormalisableRange<float>(-24, 24, 0.01f), 0.0f, tune));
        layout.add(std::make_unique<AudioParameterFloat>(id(ids::decay(i)), track + " Decay", decayRange(),
                                                         100.0f, percent));
    }
    return layout;
}

} // namespace tess

static int rounded(const std::atomic<float>* v)
{
    // Halves away from zero, as std::lround, without its library call on every block.
    const float x = v->load();
    // The clamp keeps the cast within int, where a larger float would be undefined behaviour. The
    // half is added away from zero and the cast cuts the fraction: 2.4 gives 2.9 and so 2, -2.5
    // gives -3.
    return std::isfinite(x) ? (int)(juce::jlimit(-1.0e6f, 1.0e6f, x) + (x < 0.0f ? -0.5f : 0.5f)) : 0;
}

tess::Globals TessarineProcessor::paramGlobals(int soloMask) const
{
    tess::Globals g;
    g.swing = p.swing->load() * 0.01f;
    g.style = rounded(p.style);
    g.root = rounded(p.root);
    g.transpose = rounded(p.transpose);
    g.scaleBits = tess::scaleMask(rounded(p.scale), 0); // the custom mask is the project's: see globals()
    g.fill = p.fill->load() > 0.5f;                     // a held FILL key adds to it inside the block
    for (int i = 0; i < tess::kTracks; ++i)
    {
        g.levels[i] = p.level[i]->load() * 0.01f;
        // Solo bit i stands for track i and a mask of 0 means no solo: mask 5 leaves tracks 0 and
        // 2 on and turns the rest off. A track both soloed and muted stays off.
        g.off[i] = p.mute[i]->load() > 0.5f || (soloMask != 0 && ((soloMask >> i) & 1) == 0);
    }
    return g;
}

tess::Globals TessarineProcessor::globals() const
{
    auto g = paramGlobals(solo.load());
    // Any other scale already has its full mask from paramGlobals(), so the lock is taken only
    // when the custom one is chosen.
    if (rounded(p.scale) == tess::kCustomScale)
    {
        // The custom scale is part of the project, which the editor and state loads write.
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        g.scaleBits = tess::scaleMask(tess::kCustomScale, project->customScale);
    }
    return g;
}

tess::Globals TessarineProcessor::blockGlobals()
{
    // Read once, so the mask compared, stored and built into the settings is the same one even if
    // solo changes meanwhile.
    const int soloMask = solo.load();
    if (notesMoved.take() || soloMask != noteSolo)
    {
        noteSolo = soloMask;
        noteScale = rounded(p.scale);
        noteSettings = paramGlobals(soloMask);
    }
    return noteSettings;
}

/** The value clamped into lo..hi, or fallback when it is not a number. */
static float within(float v, float lo, float hi, float fallback)
{
    return std::isfinite(v) ? juce::jlimit(lo, hi, v) : fallback;
}

void TessarineProcessor::soundControls(tess::TrackSound (&out)[tess::kTracks]) const
{
    // Divisions rather than products, so the defaults (50 and 100) give exactly 0.5 and 1.
    for (int i = 0; i < tess::kTracks; ++i)
    {
        auto& c = out[i];
        // 50 percent becomes 0.5 and a decay of 400 becomes 4. Each fallback matches the
        // parameter's default, so a value that is not a number acts like an untouched control.
        for (int k = 0; k < 3; ++k)
            c.shaping.macro[k] = within(p.macro[i][k]->load() / 100.0f, 0.0f, 1.0f, 0.5f);
        c.shaping.decay = within(p.decay[i]->load() / 100.0f, 0.25f, 4.0f, 1.0f);
        c.tune = within(p.tune[i]->load(), -24.0f, 24.0f, 0.0f);
    }
}

/** The new normalised value when it differs from the parameter's own, else nothing. */
static std::optional<float> changedValue(const juce::RangedAudioParameter& param, float plainValue)
{
    // convertTo0to1() snaps to the parameter's range first, so asking 150 of a level already at
    // 100 counts as no change. The tolerance absorbs float rounding.
    const float normalised = param.convertTo0to1(plainValue);
    if (std::abs(normalised - param.getValue()) < 1.0e-7f)
        return std::nullopt;
    return normalised;
}

// A complete edit with its own gesture; an unknown ID is ignored, and an unchanged value opens no
// gesture. Between beginGesture() and endGesture() use setValueInGesture(), as this would open a
// second gesture on the same parameter.
void TessarineProcessor::setValue(const juce::String& id, float plainValue)
{
    auto* param = params.getParameter(id);
    if (param == nullptr)
        return;
    if (const auto normalised = changedValue(*param, plainValue))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost(*normalised);
        param->endChangeGesture();
    }
}

void TessarineProcessor::setValueInGesture(const juce::String& id, float plainValue)
{
    if (auto* param = params.getParameter(id))
        if (const auto normalised = changedValue(*param, plainValue))
            param->setValueNotifyingHost(*normalised);
}

void TessarineProcessor::beginGesture(const juce::String& id)
{
    if (auto* param = params.getParameter(id))
        param->beginChangeGesture();
}

void TessarineProcessor::endGesture(const juce::String& id)
{
    if (auto* param = params.getParameter(id))
        param->endChangeGesture();
}

// The value in the parameter's own units, such as 0..100 for a level, not the host's 0..1; an
// unknown ID reads as 0.
float TessarineProcessor::value(const juce::String& id) const
{
    const auto* raw = params.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : 0.0f;
}
