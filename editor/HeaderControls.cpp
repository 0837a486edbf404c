#include "editor/HostParam.h"
#include "editor/Root.h"
#include "plugin/ParamIds.h"

// The header row: transport, groove, harmony, the MIDI key mode and the built-in sound engine.
// Every value is read back from the processor on each tick, so host automation shows at once.

namespace tessui
{

namespace
{

bool isOn(const TessarineProcessor& proc, const char* id)
{
    return proc.value(id) > 0.5f;
}

/** A toggle bound to a boolean host parameter: each click flips it in one gesture. */
void flipOnClick(Tog& tog, TessarineProcessor& proc, const char* id)
{
    const auto get = HostParam::getter(proc, id);
    tog.isOn = [get] { return get() > 0.5f; };
    tog.onClick = [&proc, id](const juce::MouseEvent&) { proc.setValue(id, isOn(proc, id) ? 0.0f : 1.0f); };
}

/** A value bound to a host parameter, whose drag is one host gesture. */
Val* paramVal(Root& root, juce::Rectangle<int> bounds, const juce::String& label, float lo, float hi,
              float def, const char* id, std::function<juce::String(float)> fmt, const juce::String& help)
{
    auto link = HostParam::link(*root.ctx.proc, id);
    auto* v = root.add<Val>(bounds, label, lo, hi, def, link.get, link.set, std::move(fmt), help);
    v->gesture = link.gesture;
    return v;
}

/** The picker helper: a choice parameter shown with its name list, copied once. */
Pick* paramPick(Root& root, const juce::String& label, const char* id, const juce::StringArray& names,
                juce::Rectangle<int> bounds, const juce::String& help)
{
    auto& proc = *root.ctx.proc;
    auto* pick = root.add<Pick>(
        bounds, label, [names] { return names; },
        [get = HostParam::getter(proc, id)] { return juce::roundToInt(get()); },
        [&proc, id](int i) { proc.setValue(id, (float)i); }, help);
    pick->itemsFixed = true;
    return pick;
}

juce::String whole(float v)
{
    return juce::String(juce::roundToInt(v));
}

juce::String percent(float v)
{
    return whole(v) + "%";
}

juce::String signedWhole(float v)
{
    const int n = juce::roundToInt(v);
    return (n > 0 ? "+" : "") + juce::String(n);
}

} // namespace

void Root::addHeader()
{
    auto& proc = *ctx.proc;
    auto& e = proc.engine;
    const auto& names = tess::Names::get();
    namespace ids = tess::ids;

    auto* play =
        add<Tog>(layout::play, "PLAY",
                 "Start and stop. With SYNC on in a DAW it follows the DAW's transport instead. Space "
                 "bar does the same.");
    play->isOn = [&e] { return e.shownPlaying.load(); };
    play->onClick = [this](const juce::MouseEvent&) { togglePlay(); };

    auto* rec = add<Tog>(layout::rec, "REC",
                         "Record: with MIDI KEYS on 'Keys play tracks', the notes you play while it runs are "
                         "written into the steps.");
    rec->red = true;
    rec->isOn = [&e] { return e.record.load(); };
    rec->onClick = [this](const juce::MouseEvent&) { toggleRecord(); };

    // While the host drives the tempo the widget shows it; a drag still writes "tempo", which takes
    // over when SYNC is off or the host stops.
    auto tempo = HostParam::link(proc, ids::tempo);
    auto* tempoVal = add<Val>(
        layout::tempo, "TEMPO", 40.0f, 240.0f, 124.0f,
        [sync = HostParam::getter(proc, ids::sync), &e, get = tempo.get]
        { return sync() > 0.5f && e.shownPlaying.load() ? (float)e.shownBpm.load() : get(); },
        tempo.set, [](float v) { return juce::String(v, 1); },
        "Tempo when SYNC is off (the standalone app, or a DAW that isn't playing).");
    tempoVal->gesture = tempo.gesture;

    flipOnClick(*add<Tog>(layout::sync, "SYNC",
                          "On: follow the DAW's tempo and transport. Off: run on PLAY and TEMPO."),
                proc, ids::sync);

    paramVal(*this, layout::swing, "SWING", 0.0f, 100.0f, 0.0f, ids::swing, percent,
             "Shuffle: how late the off-beat steps land. 0 = straight, 100 = full triplet feel.");
    paramPick(
        *this, "FEEL", ids::style, names.swingStyles, layout::feel,
        "How the shuffle moves: Classic, Tight (softer off-beats), Lazy (drags), Push (leans forward).");
    paramPick(*this, "ROOT", ids::root, names.roots, layout::root, "The key the KEY tracks play in.");
    paramPick(*this, "SCALE", ids::scale, names.scales, layout::scale,
              "KEY tracks only play notes in this scale. PITCH then moves in scale steps, so lines always "
              "stay in key.");
    add<KeyStrip>(layout::scaleNotes, &ctx)->setComponentID("SCALE NOTES");

    // The widget shows what the listener hears (live offset + parameter); a write folds the live
    // offset into the parameter.
    auto transpose = HostParam::link(proc, ids::transpose);
    auto* transposeVal = add<Val>(
        layout::transpose, "TRANSPOSE", -24.0f, 24.0f, 0.0f,
        [&e, get = transpose.get] { return (float)e.liveTranspose.load() + get(); },
        [&e, set = transpose.set](float v)
        {
            e.liveTranspose.store(0);
            set((float)juce::roundToInt(v));
        },
        signedWhole,
        "Moves every KEY track up or down in semitones. A MIDI key does the same live (C3 = no change).");
    transposeVal->gesture = transpose.gesture;
    transposeVal->coarse = 12.0f; // an octave

    paramPick(*this, "MIDI KEYS", ids::midi, names.midiModes, layout::midiKeys,
              "What incoming MIDI notes do: transpose the KEY tracks, or play (and record) the tracks. C0-G0 "
              "always pick scenes 1-8, and G#0 holds FILL.");
    flipOnClick(*add<Tog>(layout::sounds, "SOUNDS",
                          "Built-in drum and synth sounds, so you hear the pattern straight away. Switch off "
                          "when Orlune Sequencer drives your own instruments."),
                proc, ids::sounds);
    paramVal(*this, layout::volume, "VOL", 0.0f, 100.0f, 70.0f, ids::volume, whole,
             "Volume of the built-in sounds.");
}

void Root::toggleRecord()
{
    auto& e = ctx.proc->engine;
    bool was = e.record.load();
    if (!was)
        ctx.beginTake(); // what the take records is one undo step
    while (!e.record.compare_exchange_weak(was, !was))
    {
    }
    if (was)
    {
        ctx.endTake();
        ctx.post("Record off");
        return;
    }
    if (juce::roundToInt(ctx.proc->value(tess::ids::midi)) != 2)
        ctx.proc->setValue(tess::ids::midi, 2.0f);
    ctx.post("Record on: play your keys or pads while it runs");
}

} // namespace tessui
