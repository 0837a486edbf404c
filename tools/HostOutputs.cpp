// The track outputs through the host API of a loaded bundle: the layouts a host may ask for and those it
// may not, what every output carries for a session with tracks on their own outputs (sample for sample
// as the processor in-process plays it with the same layout), the session's outputs and pans through
// the host's state, and the validator's checks again with every output enabled.

#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"
#include "tools/HostSupport.h"

namespace host
{

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Loader = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;
using Set = juce::AudioChannelSet;

constexpr int kTracks = tess::kTracks;
// The kick, the clap and the bass of the starter session on their own outputs, the clap and a hat panned.
constexpr int kRouted = (1 << 0) | (1 << 2) | (1 << 8);

Layout layout(Set main, const std::function<bool(int track)>& enabled)
{
    Layout l;
    l.outputBuses.add(main);
    for (int i = 0; i < kTracks; ++i)
        l.outputBuses.add(enabled(i) ? Set::stereo() : Set::disabled());
    return l;
}

juce::MemoryBlock routedSession()
{
    TessarineProcessor p;
    p.ownOutputs = kRouted;
    p.setValue(tess::ids::pan(2), -50.0f);
    p.setValue(tess::ids::pan(3), 40.0f);
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

/** Every channel of two seconds under a host playing at 120 bpm from beat 0, in 512-sample blocks. */
std::vector<std::vector<float>> playAll(juce::AudioProcessor& proc)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    proc.prepareToPlay(rate, block);
    ScriptedHead head;
    proc.setPlayHead(&head);
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    Played played;
    std::vector<std::vector<float>> out((size_t)juce::jmax(2, proc.getTotalNumOutputChannels()));
    for (juce::int64 pos = 0; pos < (juce::int64)(2.0 * rate); pos += block)
    {
        head.set((double)pos * 2.0 / rate, 120.0, true);
        runBlock(proc, audio, midi, block, pos, played);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            out[(size_t)c].insert(out[(size_t)c].end(), audio.getReadPointer(c),
                                  audio.getReadPointer(c) + block);
    }
    proc.setPlayHead(nullptr);
    proc.releaseResources();
    return out;
}

bool silent(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; });
}

/** Loads the routed session into a host instance through the host's own state. */
void loadRouted(juce::AudioProcessor& p, bool lv2)
{
    const auto session = routedSession();
    juce::MemoryBlock hosted;
    p.getStateInformation(hosted);
    const auto withSession = withPluginState(hosted, session, lv2);
    p.setStateInformation(withSession.getData(), (int)withSession.getSize());
}

/** The tracks whose own outputs sound in a render of an instance's outputs. */
int soundingOutputs(const juce::AudioProcessor& p, const std::vector<std::vector<float>>& out)
{
    int mask = 0;
    for (int k = 1; k <= kTracks; ++k)
    {
        const auto* bus = p.getBus(false, k);
        if (bus == nullptr || !bus->isEnabled())
            continue;
        const auto c = (size_t)p.getChannelIndexInProcessBlockBuffer(false, k, 0);
        if (c + 1 < out.size() && (!silent(out[c]) || !silent(out[c + 1])))
            mask |= 1 << (k - 1);
    }
    return mask;
}

juce::String trackList(int mask)
{
    juce::StringArray tracks;
    for (int i = 0; i < kTracks; ++i)
        if ((mask >> i) & 1)
            tracks.add(juce::String(i + 1));
    return tracks.isEmpty() ? juce::String("none") : tracks.joinIntoString(", ");
}

/** A fresh instance with the layout and the routed session plays every channel sample for sample as the
    processor in-process does with the same layout and session. */
void checkLayout(const Loader& load, bool lv2, const juce::String& name, const Layout& l)
{
    auto p = load();
    if (p == nullptr)
        return check(false, name + ": an instance");
    const bool accepted = p->setBusesLayout(l);
    loadRouted(*p, lv2);
    TessarineProcessor reference;
    reference.setBusesLayout(l);
    const auto session = routedSession();
    reference.setStateInformation(session.getData(), (int)session.getSize());
    const auto got = playAll(*p);
    const auto want = playAll(reference);
    const int sounding = soundingOutputs(*p, got);
    const int enabled = [&]
    {
        int mask = 0;
        for (int i = 0; i < kTracks; ++i)
            mask |= l.outputBuses[i + 1].isDisabled() ? 0 : 1 << i;
        return mask;
    }();
    check(accepted && got == want && !silent(got[0]) && sounding == (kRouted & enabled),
          name + ": " + juce::String((int)got.size()) +
              " channels, sample for sample as in-process; tracks " + trackList(sounding) +
              " on their own outputs");
}
} // namespace

void checkOutputs(const Loader& load, bool lv2)
{
    auto p = load();
    if (p == nullptr)
        return check(false, "an instance for the output checks");
    check(p->getBusCount(false) == 1 + kTracks && p->getBus(false, 0)->getName() == "Output" &&
              p->getBus(false, kTracks)->getName() == "Track 16",
          juce::String(p->getBusCount(false)) + " output buses: \"" + p->getBus(false, 0)->getName() +
              "\", \"" + p->getBus(false, 1)->getName() + "\" ... \"" + p->getBus(false, kTracks)->getName() +
              "\"");

    const auto every = layout(Set::stereo(), [](int) { return true; });
    const auto mainOnly = layout(Set::stereo(), [](int) { return false; });
    if (lv2)
    {
        // An LV2 host connects every port the plug-in has, so it always has every output.
        check(p->getTotalNumOutputChannels() == 34 && !p->setBusesLayout(mainOnly),
              "LV2: all 34 outputs, always connected (a host may not leave the track outputs off)");
    }
    else
    {
        // With the track outputs off (as hosts start), the routed tracks play on the main output, exactly as
        // the session with every track on Main does.
        check(p->getTotalNumOutputChannels() == 2,
              "VST3: the main output alone until the host asks for more");
        checkLayout(load, lv2, "main output only", mainOnly);
        checkLayout(load, lv2, "the kick's and the bass's outputs only",
                    layout(Set::stereo(), [](int i) { return i == 0 || i == 8; }));
        loadRouted(*p, lv2);
        TessarineProcessor onMain;
        onMain.setValue(tess::ids::pan(2), -50.0f);
        onMain.setValue(tess::ids::pan(3), 40.0f);
        const auto got = playAll(*p);
        const auto want = playAll(onMain);
        check(got.size() == 2 && got == want && !silent(got[0]),
              "track outputs off: the routed tracks sound on the main output exactly as on Main");
    }
    checkLayout(load, lv2, "every output", every);

    auto monoTrack = every;
    monoTrack.outputBuses.getReference(5) = Set::mono();
    for (const auto& [name, refused] :
         {std::pair{"a mono main output", layout(Set::mono(), [](int) { return true; })},
          std::pair{"a mono track output", monoTrack}})
        check(!p->setBusesLayout(refused) && p->getMainBusNumOutputChannels() == 2,
              juce::String(name) + " is refused");

    // The session's outputs and pans come back through the host's state.
    {
        loadRouted(*p, lv2);
        juce::MemoryBlock hosted;
        p->getStateInformation(hosted);
        const auto own = pluginState(hosted);
        TessarineProcessor loaded;
        loaded.setStateInformation(own.getData(), (int)own.getSize());
        check(loaded.ownOutputs.load() == kRouted && loaded.value(tess::ids::pan(2)) == -50.0f &&
                  loaded.value(tess::ids::pan(3)) == 40.0f,
              "outputs and pans saved through the host: tracks " + trackList(loaded.ownOutputs.load()) +
                  " on their own outputs, pans " + juce::String(loaded.value(tess::ids::pan(2))) + " and " +
                  juce::String(loaded.value(tess::ids::pan(3))));
    }

    // A validator's checks again, on a host that enabled every output, with the routed session.
    p = load();
    if (p == nullptr)
        return check(false, "an instance with every output");
    check(p->setBusesLayout(every) && p->getTotalNumOutputChannels() == 34,
          "every output enabled: 34 channels");
    loadRouted(*p, lv2);
    checkRatesAndBlockSizes(*p, lv2);
    checkPrepareAgain(*p);
    checkStateRecall(*p, lv2);
    checkStateRoundTrip(*p, lv2);
}

} // namespace host
