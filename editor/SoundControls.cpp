#include "editor/HostParam.h"
#include "editor/Instruments.h"
#include "editor/Root.h"
#include "plugin/ParamIds.h"
#include "plugin/Parameters.h"
#include "sound/DrumVoice.h"

#include <array>
#include <optional>

// The SOUND page of the selected track: its instrument, level, pan, output, three macros, tune and decay;
// and the two tabs that choose between it and the EUCLID + TOOLS page.

namespace tessui
{

namespace
{

/** One of the selected track's parameters; a drag stays one host gesture on the track it started on. */
struct TrackParamLink
{
    TessarineProcessor& proc;
    std::function<juce::String(int track)> idOf;
    std::function<float(float)> snap; // the plain value a widget's value writes
    std::unique_ptr<HostParam> open;
    mutable std::array<const std::atomic<float>*, tess::kTracks> raw{}; // looked up once each

    int track() const { return juce::jlimit(0, 15, proc.engine.selectedTrack.load()); }
    juce::String id() const { return idOf(track()); }
    float get() const
    {
        // The refresh pass reads it thirty times a second: by pointer, not by name.
        auto& value = raw[(size_t)track()];
        if (value == nullptr)
            value = proc.params.getRawParameterValue(id());
        return value != nullptr ? value->load() : 0.0f;
    }
    void set(float v)
    {
        const auto plain = snap ? snap(v) : v;
        if (open != nullptr)
            open->set(plain);
        else
            proc.setValue(id(), plain);
    }
    void gesture(bool begin)
    {
        if (open != nullptr)
            open->gesture(false);
        open.reset();
        if (begin)
        {
            open = std::make_unique<HostParam>(proc, id());
            open->gesture(true);
        }
    }
};

juce::String percent(float v)
{
    return juce::String(juce::roundToInt(v)) + "%";
}

/** A typed pan: "C", "L30", "30L", "R100" or a signed number; nothing for a text that names none. */
std::optional<float> typedPan(const juce::String& text)
{
    const auto t = text.trim();
    if (!t.startsWithIgnoreCase("C") && !t.containsAnyOf("0123456789"))
        return std::nullopt;
    return tess::panValue(t);
}

/** Where a track plays, as its OUTPUT face has room for; its menu names the own output in full. */
juce::StringArray outputFaces()
{
    return {"Main", "Own"};
}

/** The tune's text without its unit, as the widget's face has room for: "+7.25", "0", "-12". */
juce::String semitones(float v)
{
    return tess::tuneText(v, 0).upToLastOccurrenceOf(" st", false, false);
}

} // namespace

Val* Root::addTrackValue(juce::Rectangle<int> bounds, const juce::String& label, float lo, float hi,
                         float def, std::function<juce::String(int)> idOf, std::function<float(float)> snap,
                         std::function<juce::String(float)> fmt, const juce::String& help)
{
    auto link = std::make_shared<TrackParamLink>(
        TrackParamLink{*ctx.proc, std::move(idOf), std::move(snap), nullptr});
    auto* v = add<Val>(
        bounds, label, lo, hi, def, [link] { return link->get(); }, [link](float x) { link->set(x); },
        std::move(fmt), help);
    v->gesture = [link](bool begin) { link->gesture(begin); };
    return v;
}

void Root::addSoundPanel()
{
    const auto sel = [this] { return ctx.selected(); };
    auto* sound = add<Pick>(
        layout::sound, "SOUND", [] { return instrumentNames(); },
        [this, sel] { return (int)ctx.pat.tracks[sel()].sound; },
        [this, sel](int i) { chooseInstrument(ctx, sel(), i); },
        "The built-in sound this track plays when SOUNDS is on, by kind. A new one starts as it was "
        "designed; "
        "the track keeps its TUNE and DECAY.");
    sound->sections = [] { return instrumentSections(); };
    sound->itemsFixed = true; // the catalogue: read when the track or its instrument changes

    addTrackValue(
        layout::level, "LEVEL", 0.0f, 100.0f, 100.0f, [](int t) { return tess::ids::level(t); },
        [](float v) { return (float)juce::roundToInt(v); },
        [](float v) { return juce::String(juce::roundToInt(v)); },
        "How hard this track hits overall (scales every step's velocity). Shows up as a knob in your DAW and "
        "on Ableton Push.");

    addTrackValue(
        layout::pan, "PAN", -100.0f, 100.0f, 0.0f, [](int t) { return tess::ids::pan(t); },
        [](float v) { return (float)juce::roundToInt(v); }, [](float v) { return tess::panText(v, 0); },
        "Where this track sits from left (L100) to right (R100); in your DAW: Track N Pan. Wheel: one step "
        "(Shift: ten). Double-click: type L30, R30 or C. Ctrl-click: centre.")
        ->parse = typedPan;

    auto* output = add<Pick>(
        layout::output, "OUTPUT", [] { return outputFaces(); },
        [this, sel] { return (ctx.proc->ownOutputs.load() >> sel()) & 1; },
        [this, sel](int i) { ctx.setOwnOutput(sel(), i == 1); },
        "Where this track plays: on Main, or on its own stereo output \"Track N\" for a mixer channel of "
        "its own in your DAW (on Main while that output is off).");
    output->menu = [output] { return Pick::menuOf({"Main", "Own output"}, output->index(), {}); };
    output->itemsFixed = true;

    static const char* const ordinals[3] = {"first", "second", "third"};
    for (int k = 0; k < 3; ++k)
    {
        auto* m = addTrackValue(
            layout::macro(k), "MACRO " + juce::String(k + 1), 0.0f, 100.0f, 50.0f,
            [k](int t) { return tess::ids::macro(t, k); }, {}, percent,
            juce::String("The instrument's ") + ordinals[k] +
                " macro, named for what it does: drag it to shape the sound. At 50% the instrument sounds as "
                "designed. In your DAW: Track N Macro " +
                juce::String(k + 1) + ".");
        m->labelFn = [this, sel, k]
        { return juce::String(dk::instrument(tess::trackSound(ctx.pat.tracks[sel()])).macros[k].name); };
    }
    addTrackValue(
        layout::tune, "TUNE", -24.0f, 24.0f, 0.0f, [](int t) { return tess::ids::tune(t); }, {}, semitones,
        "Tunes the track up or down in semitones (to the cent), on top of every step's pitch. The wheel "
        "moves a semitone, Shift an octave; double-click to type a value such as -3.5.")
        ->coarse = 12.0f;
    addTrackValue(
        layout::decay, "DECAY", 25.0f, 400.0f, 100.0f, [](int t) { return tess::ids::decay(t); }, {}, percent,
        "How long the sound rings: from a quarter to four times its own length (100% as designed), its "
        "release too on held sounds.");
}

void Root::addToolTabs()
{
    const struct
    {
        juce::Rectangle<int> bounds;
        const char* caption;
        const char* help;
    } tabs[2] = {{layout::soundTab, "SOUND",
                  "The selected track's sound: its instrument, level, pan, output, macros, tune and decay."},
                 {layout::toolsTab, "EUCLID + TOOLS",
                  "Euclid rhythms, new notes and velocities, and clearing for the selected track."}};
    for (int page = 0; page < 2; ++page)
    {
        auto* tab = add<Tog>(tabs[page].bounds, tabs[page].caption, tabs[page].help);
        tab->isOn = [this, page] { return toolsPage == page; };
        tab->onClick = [this, page](const juce::MouseEvent&) { showTools(page); };
    }
}

void Root::showTools(int page)
{
    toolsPage = juce::jlimit(0, 1, page);
    for (int p = 0; p < 2; ++p)
        for (auto* w : pageWidgets[p])
            w->setVisible(p == toolsPage);
    for (auto* r : refreshables)
        r->refresh();
}

} // namespace tessui
