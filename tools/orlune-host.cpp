// orlune-host: loads a built VST3 or LV2 bundle through JUCE's plug-in hosting
// and checks what a host sees: name, buses, parameters, state through the host
// API, and the MIDI it plays under a scripted transport against the processor
// run in-process with the same script.
//
//   orlune-host --vst3 "path/Orlune Sequencer.vst3"
//   orlune-host --lv2 "path/Orlune Sequencer.lv2"

#include "plugin/SeqProcessor.h"

#include <iostream>

namespace
{
int failures = 0;

void check(bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok: " : "FAIL: ") << what << std::endl;
    failures += ok ? 0 : 1;
}

/** A transport script: position, tempo and run state for each block. */
struct ScriptedHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

struct Event
{
    juce::int64 sample;
    std::vector<juce::uint8> bytes;
    bool operator==(const Event& o) const { return sample == o.sample && bytes == o.bytes; }
};

struct Played
{
    std::vector<Event> events;
    float peak = 0.0f;
};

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
        midi.clear();
        proc.processBlock(audio, midi);
        out.peak = juce::jmax(out.peak, audio.getMagnitude(0, block));
        for (const auto m : midi)
            out.events.push_back({pos + m.samplePosition, {m.data, m.data + m.numBytes}});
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
            juce::AudioPlayHead::PositionInfo p;
            p.setPpqPosition(beat);
            p.setBpm(120.0);
            p.setIsPlaying(true);
            head.info = p;
            juce::AudioBuffer<float> audio(2, n);
            juce::MidiBuffer midi;
            proc.processBlock(audio, midi);
            for (const auto m : midi)
                out.events.push_back({position + m.samplePosition, {m.data, m.data + m.numBytes}});
            position += n;
            beat += n * beatsPerSample;
        }
    }
    proc.releaseResources();
    proc.setPlayHead(nullptr);
    return out;
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormatManager& fm, const juce::String& kind,
                                                const juce::File& bundle)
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
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = fm.createPluginInstance(*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        std::cout << "load error: " << error << std::endl;
    return instance;
}

void checkIdentity(juce::AudioPluginInstance& p, bool lv2)
{
    check(p.getName() == "Orlune Sequencer", "name is \"" + p.getName() + "\"");
    check(p.acceptsMidi() && p.producesMidi(), "MIDI in and out");
    check(p.getTotalNumInputChannels() == 0 && p.getTotalNumOutputChannels() == 2,
          "buses: " + juce::String(p.getTotalNumInputChannels()) + " in, " +
              juce::String(p.getTotalNumOutputChannels()) + " out");

    TessarineProcessor reference;
    const auto& want = reference.getParameters();
    juce::StringArray got;
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter())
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

void checkState(juce::AudioPluginInstance& p, bool lv2)
{
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back(param->getValue());
    // Every parameter to its other extreme, a legal value of every kind.
    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter())
            param->setValueNotifyingHost(param->getValue() < 0.5f ? 1.0f : 0.0f);
    play(p, Transport::none, 0.01, 0.0); // LV2 delivers parameter changes with the next block
    p.setStateInformation(saved.getData(), (int)saved.getSize());
    play(p, Transport::none, 0.01, 0.0); // and reports restored values with the next block
    bool restored = true;
    for (int i = 0; i < p.getParameters().size(); ++i)
        restored = restored && std::abs(p.getParameters()[i]->getValue() - before[(size_t)i]) < 1.0e-4f;
    check(saved.getSize() > 75184,
          "state saved through the host (" + juce::String((int)saved.getSize()) + " bytes)");
    // JUCE's LV2 host does not refresh its parameter cache from the plug-in after a restore; the
    // playback check that follows shows the restored values inside the plug-in instead.
    if (lv2)
        std::cout << "info: host-side parameter cache " << (restored ? "restored" : "not refreshed")
                  << std::endl;
    else
        check(restored, "state restored through the host: every parameter back");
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
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3 || (juce::String(argv[1]) != "--vst3" && juce::String(argv[1]) != "--lv2"))
    {
        std::cerr << "usage: orlune-host --vst3 BUNDLE | --lv2 BUNDLE\n";
        return 2;
    }
    const juce::String kind = juce::String(argv[1]) == "--vst3" ? "VST3" : "LV2";
    const juce::File bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);

    juce::AudioPluginFormatManager fm;
    fm.addFormat(new juce::VST3PluginFormat());
    fm.addFormat(new juce::LV2PluginFormat());
    auto plugin = load(fm, kind, bundle);
    check(plugin != nullptr, kind + " bundle loads: " + bundle.getFullPathName());
    if (plugin == nullptr)
        return 1;

    checkIdentity(*plugin, kind == "LV2");
    checkState(*plugin, kind == "LV2");
    checkPlayback(*plugin,
                  kind == "LV2"); // after the restore: plays only if sync, mutes and levels came back
    plugin.reset();
    std::cout << (failures == 0 ? "all checks passed" : juce::String(failures) + " checks failed")
              << std::endl;
    return failures == 0 ? 0 : 1;
}
