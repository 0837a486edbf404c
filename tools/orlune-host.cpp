// orlune-host: loads a built VST3 or LV2 bundle through JUCE's plug-in hosting
// and checks what a host sees: name, buses, parameters, state through the host
// API, and the MIDI it plays under a scripted transport against the processor
// run in-process with the same script; then what a validator checks
// (HostValidation.cpp): every common rate and block size, state round trips,
// parameters from another thread, and instances made and destroyed; then the track
// outputs (HostOutputs.cpp) in the layouts a host may ask for.
//
//   orlune-host --vst3 "path/Orlune Sequencer.vst3" [--cycles 1000]
//   orlune-host --lv2 "path/Orlune Sequencer.lv2" [--cycles 1000]
//   orlune-host --vst3|--lv2 BUNDLE --headless   (identity, states and playback only: no display needed)

#include "plugin/SeqProcessor.h"
#include "tools/HostSupport.h"
#include "tools/XScreen.h"

#include <iostream>

namespace host
{
namespace
{
int failures = 0;
}

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok: " : "FAIL: ") << what << std::endl;
    failures += ok ? 0 : 1;
}
} // namespace host

namespace
{
using host::check;
using host::Event;
using host::Played;
using host::ScriptedHead;

/** How the scripted host reports its transport. */
enum class Transport
{
    none,       // no position at all
    ppq,        // a PPQ position every block, as VST3 hosts do
    frameEvents // frame, bar and tempo only when the transport starts or jumps, as LV2 hosts do
};

/** Plays bars of 4/4 at 120 bpm; loopAtBeat > 0 jumps back to beat 0 there once. */
Played play(juce::AudioProcessor& proc, Transport transport, double bars, double loopAtBeat)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    ScriptedHead head;
    proc.setPlayHead(&head);
    proc.prepareToPlay(rate, block);
    juce::AudioBuffer<float> audio(2, block);
    juce::MidiBuffer midi;
    Played out;
    const double beatsPerSample = 120.0 / 60.0 / rate;
    double beat = 0.0;
    bool looped = false;
    for (juce::int64 pos = 0; pos < (juce::int64)(bars * 4.0 / beatsPerSample); pos += block)
    {
        const bool jump = loopAtBeat > 0.0 && !looped && beat >= loopAtBeat;
        if (jump)
        {
            beat = 0.0;
            looped = true;
        }
        head.info = {};
        if (transport == Transport::ppq || (transport == Transport::frameEvents && (pos == 0 || jump)))
        {
            juce::AudioPlayHead::PositionInfo p;
            if (transport == Transport::ppq)
                p.setPpqPosition(beat);
            else
            {
                p.setTimeInSamples((juce::int64)std::llround(beat / beatsPerSample));
                p.setBarCount((juce::int64)(beat / 4.0));
                p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
            }
            p.setBpm(120.0);
            p.setIsPlaying(true);
            head.info = p;
        }
        host::runBlock(proc, audio, midi, block, pos, out);
        beat += block * beatsPerSample;
    }
    proc.releaseResources();
    proc.setPlayHead(nullptr);
    return out;
}

/** A host that changes rate mid-session and sends uneven blocks, with larger than announced ones if allowed.
    VST3 forbids blocks above the announced maximum, and JUCE's VST3 wrapper then hands the plug-in
    buffers shorter than the block, so only LV2 gets those. */
Played playUnevenly(juce::AudioProcessor& proc, bool beyondAnnounced)
{
    ScriptedHead head;
    proc.setPlayHead(&head);
    Played out;
    juce::int64 position = 0;
    for (const double rate : {48000.0, 44100.0})
    {
        const int announced = beyondAnnounced ? 256 : 2048;
        proc.prepareToPlay(rate, announced);
        const double beatsPerSample = 120.0 / 60.0 / rate;
        double beat = 0.0;
        const int sizes[] = {256, 1, 700, 64, 1024, 33, 256, 2048};
        for (int b = 0; beat < 8.0; ++b)
        {
            const int n = sizes[b % 8];
            head.set(beat, 120.0, true);
            juce::AudioBuffer<float> audio(2, n);
            juce::MidiBuffer midi;
            host::runBlock(proc, audio, midi, n, position, out);
            position += n;
            beat += n * beatsPerSample;
        }
        // The host stops before it changes the rate: JUCE's LV2 host makes a new instance for a new
        // rate, and a note still sounding in the old one could never end.
        head.set(beat, 120.0, false);
        juce::AudioBuffer<float> audio(2, 64);
        juce::MidiBuffer midi;
        host::runBlock(proc, audio, midi, 64, position, out);
        position += 64;
    }
    proc.releaseResources();
    proc.setPlayHead(nullptr);
    return out;
}

/** The bundle's plug-in description, found once; null when the bundle holds none. */
std::unique_ptr<juce::PluginDescription> findType(juce::AudioPluginFormatManager& fm,
                                                  const juce::String& kind, const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : fm.getFormats())
    {
        if (format->getName() != kind)
            continue;
        if (kind == "LV2")
        {
            for (const auto& uri : format->searchPathsForPlugins(
                     juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), false, false))
                if (uri == JucePlugin_LV2URI)
                    format->findAllTypesForFile(types, uri);
        }
        else
            format->findAllTypesForFile(types, bundle.getFullPathName());
    }
    return types.isEmpty() ? nullptr : std::make_unique<juce::PluginDescription>(*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> create(juce::AudioPluginFormatManager& fm,
                                                  const juce::PluginDescription& type)
{
    juce::String error;
    auto instance = fm.createPluginInstance(type, 48000.0, 512, error);
    if (instance == nullptr)
        std::cout << "load error: " << error << std::endl;
    return instance;
}

void checkIdentity(juce::AudioPluginInstance& p, bool lv2)
{
    check(p.getName() == "Orlune Sequencer", "name is \"" + p.getName() + "\"");
    check(p.acceptsMidi() && p.producesMidi(), "MIDI in and out");
    // A VST3 host starts with the main output alone; an LV2 host connects every port, the track outputs too.
    check(p.getTotalNumInputChannels() == 0 && p.getTotalNumOutputChannels() == (lv2 ? 34 : 2),
          "buses: " + juce::String(p.getTotalNumInputChannels()) + " in, " +
              juce::String(p.getTotalNumOutputChannels()) + " out");

    TessarineProcessor reference;
    const auto& want = reference.getParameters();
    juce::StringArray got;
    for (auto* param : host::hostParameters(p))
        got.add(param->getName(100));
    juce::StringArray expected;
    for (auto* param : want)
        expected.add(param->getName(100));
    // LV2 hosts list parameters by their URIs, so only VST3 keeps the processor's order.
    if (lv2)
    {
        got.sort(false);
        expected.sort(false);
    }
    check(got == expected, juce::String(got.size()) + " parameters" + (lv2 ? "" : ", in order") + ": " +
                               got.joinIntoString(", ").substring(0, 80) + "...");
}

void checkPlayback(juce::AudioPluginInstance& p, bool lv2)
{
    const auto quiet = play(p, Transport::none, 2.0, 0.0);
    check(quiet.events.empty(), "no host position and no play switch: nothing plays");

    TessarineProcessor reference;
    const auto want = play(reference, Transport::ppq, 4.0, 8.0);
    const auto got = play(p, Transport::ppq, 4.0, 8.0);
    check(!got.events.empty() && got.events.front() == Event{0, {0x90, 36, 118}},
          "host sync: the kick sounds at sample 0 with velocity 118");
    check(got.events == want.events, "host sync with a loop back: " + juce::String((int)got.events.size()) +
                                         " events, the same as the processor in-process (" +
                                         juce::String((int)want.events.size()) + ")");
    check(got.peak > 0.01f && got.peak <= 1.0f,
          "the built-in sounds are heard, peak " + juce::String(got.peak));

    TessarineProcessor unevenReference;
    const auto uneven = playUnevenly(p, lv2);
    check(!uneven.events.empty() && uneven.events == playUnevenly(unevenReference, lv2).events,
          juce::String("a new rate mid-session and blocks of 1 to 2048 samples") +
              (lv2 ? " (announced 256)" : "") + ": " + juce::String((int)uneven.events.size()) +
              " events, as in-process");

    if (!lv2)
        return;
    const auto events = play(p, Transport::frameEvents, 4.0, 8.0);
    check(events.events == want.events, "host sync from frame and bar events only, with a loop back: " +
                                            juce::String((int)events.events.size()) + " events, as with PPQ");
}
} // namespace

int main(int argc, char** argv)
{
    xscreen::ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args(argv + 1, argc - 1);
    const bool known = args.size() >= 2 && (args[0] == "--vst3" || args[0] == "--lv2");
    const bool headless = args.size() == 3 && args[2] == "--headless";
    const int cycles = args.size() == 4 && args[2] == "--cycles" ? args[3].getIntValue() : 1000;
    if (!known || (args.size() != 2 && !headless && (args.size() != 4 || cycles <= 0)))
    {
        std::cerr
            << "usage: orlune-host --vst3 BUNDLE | --lv2 BUNDLE [--cycles N, default 1000 | --headless]\n";
        return 2;
    }
    const juce::String kind = args[0] == "--vst3" ? "VST3" : "LV2";
    const bool lv2 = kind == "LV2";
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);

    juce::AudioPluginFormatManager fm;
    fm.addFormat(new juce::VST3PluginFormat());
    fm.addFormat(new juce::LV2PluginFormat());
    const auto type = findType(fm, kind, bundle);
    auto plugin = type != nullptr ? create(fm, *type) : nullptr;
    check(plugin != nullptr, kind + " bundle loads: " + bundle.getFullPathName());
    if (plugin == nullptr)
        return 1;

    checkIdentity(*plugin, lv2);
    if (!headless)
    {
        host::checkStateRecall(*plugin, lv2);
        host::checkStateRoundTrip(*plugin, lv2);
    }
    host::checkHostileStates(*plugin, lv2);
    checkPlayback(*plugin, lv2); // after the restores: plays only if sync, mutes and levels came back
    if (!headless)
    {
        host::checkRatesAndBlockSizes(*plugin, lv2);
        host::checkPrepareAgain(*plugin);
        host::checkFactorySessions(*plugin, lv2);
        host::checkParametersFromAnotherThread(*plugin, lv2); // leaves the parameters random: last
    }
    plugin.reset();
    if (!headless)
    {
        host::checkOutputs([&] { return create(fm, *type); }, lv2);
        host::checkCreateDestroyCycles([&] { return create(fm, *type); }, cycles);
        host::checkEditor([&] { return create(fm, *type); }, 100);
    }
    std::cout << (host::failures == 0 ? "all checks passed" : juce::String(host::failures) + " checks failed")
              << std::endl;
    return host::failures == 0 ? 0 : 1;
}
