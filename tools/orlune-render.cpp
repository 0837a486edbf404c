// orlune-render: plays a session offline through the plug-in's processor and
// writes what it emitted, as a MIDI file and a WAV file.

#include "plugin/MidiExport.h"
#include "plugin/SessionState.h"
#include "tools/EditorSnapshot.h"
#include "tools/RenderSession.h"

#include <iostream>

namespace
{
const char* kUsage = R"(usage: orlune-render [options]
  --state FILE       load this session (a saved plug-in state) instead of the starter session
  --bars N           bars to render (default 8)
  --tempo BPM        tempo, 40 to 240 (default: the session's tempo)
  --rate HZ          sample rate (default 48000)
  --block N          block size in samples (default 512)
  --midi OUT.mid     write the emitted MIDI as a Standard MIDI File
  --export-midi OUT.mid
                     write the session as the editor's EXPORT MIDI does (8 bars at its tempo)
  --wav OUT.wav      write the stereo audio output (24-bit; add --float for 32-bit float)
  --float            write the WAV as 32-bit float
  --save-state OUT   write the loaded session as a state file
  --info             print what the loaded session holds
  --snapshot OUT.png paint the editor as it stands after the rendered bars, as a PNG
  --look light|dark  the snapshot's look (default: the remembered one)
  --width W          the snapshot's width, 960 to 2240 (default 1280, so 1280 x 760)
  --help             show this text
)";

struct Options
{
    juce::String state, midi, wav, saveState, snapshot;
    std::optional<bool> dark;
    int width = 1280;
    render::Settings settings;
    double tempo = 0.0;
    bool info = false, asFloat = false, help = false;
    juce::String exportMidi;
};

struct UsageError
{
    juce::String message;
};

double number(const juce::StringArray& args, int& i, double lo, double hi)
{
    const auto name = args[i];
    if (++i >= args.size())
        throw UsageError{name + " needs a value"};
    const auto text = args[i].trim();
    const double v = text.getDoubleValue();
    if (!text.containsOnly("0123456789.") || text.isEmpty() || v < lo || v > hi)
        throw UsageError{name + " must be a number from " + juce::String(lo) + " to " + juce::String(hi)};
    return v;
}

juce::String text(const juce::StringArray& args, int& i)
{
    const auto name = args[i];
    if (++i >= args.size() || args[i].isEmpty())
        throw UsageError{name + " needs a file name"};
    return args[i];
}

bool look(const juce::StringArray& args, int& i)
{
    const auto name = args[i];
    if (++i >= args.size() || (args[i] != "light" && args[i] != "dark"))
        throw UsageError{name + " must be light or dark"};
    return args[i] == "dark";
}

Options parse(const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--state")
            o.state = text(args, i);
        else if (a == "--bars")
            o.settings.bars = (int)number(args, i, 1, 1000);
        else if (a == "--tempo")
            o.tempo = number(args, i, 40, 240);
        else if (a == "--rate")
            o.settings.rate = number(args, i, 8000, 384000);
        else if (a == "--block")
            o.settings.block = (int)number(args, i, 1, 8192);
        else if (a == "--midi")
            o.midi = text(args, i);
        else if (a == "--export-midi")
            o.exportMidi = text(args, i);
        else if (a == "--wav")
            o.wav = text(args, i);
        else if (a == "--save-state")
            o.saveState = text(args, i);
        else if (a == "--snapshot")
            o.snapshot = text(args, i);
        else if (a == "--look")
            o.dark = look(args, i);
        else if (a == "--width")
            o.width = (int)number(args, i, 960, 2240);
        else if (a == "--float")
            o.asFloat = true;
        else if (a == "--info")
            o.info = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw UsageError{"unknown option " + a + " (try --help)"};
    }
    return o;
}

juce::File fileArg(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

void loadState(TessarineProcessor& proc, const juce::String& path)
{
    juce::MemoryBlock data;
    const auto file = fileArg(path);
    if (!file.existsAsFile() || !file.loadFileAsData(data))
        throw UsageError{"cannot read " + path};
    if (tess::unwrapState(data.getData(), (int)data.getSize()) == nullptr)
        throw UsageError{path + " is not an Orlune Sequencer state file"};
    proc.setStateInformation(data.getData(), (int)data.getSize());
}

/** The bytes EXPORT MIDI writes for the loaded session, at its "tempo" parameter (or at --tempo, which
    sets that parameter as the render does). */
void exportMidi(TessarineProcessor& proc, const juce::String& path, double tempo)
{
    if (tempo > 0.0)
        proc.setValue("tempo", (float)tempo);
    if (!tess::writeMidiFile(tess::exportSession(proc, proc.value("tempo")), fileArg(path)))
        throw UsageError{"cannot write " + path};
}

int run(const Options& o)
{
    TessarineProcessor proc;
    if (o.state.isNotEmpty())
        loadState(proc, o.state);
    if (o.saveState.isNotEmpty())
    {
        juce::MemoryBlock blob;
        proc.getStateInformation(blob);
        if (!fileArg(o.saveState).replaceWithData(blob.getData(), blob.getSize()))
            throw UsageError{"cannot write " + o.saveState};
    }
    if (o.info)
        std::cout << render::describe(proc);
    if (o.exportMidi.isNotEmpty())
        exportMidi(proc, o.exportMidi, o.tempo);
    if (o.tempo > 0.0)
        proc.setValue("tempo", (float)o.tempo);
    if (o.midi.isEmpty() && o.wav.isEmpty() && o.snapshot.isEmpty())
        return 0;

    const auto result = render::play(proc, o.settings);
    if (o.midi.isNotEmpty() && !render::writeMidi(result, fileArg(o.midi)))
        throw UsageError{"cannot write " + o.midi};
    if (o.wav.isNotEmpty() && !render::writeWav(result, fileArg(o.wav), o.asFloat))
        throw UsageError{"cannot write " + o.wav};
    if (o.snapshot.isNotEmpty() && !render::writeSnapshot(proc, fileArg(o.snapshot), o.width, o.dark))
        throw UsageError{"cannot write " + o.snapshot};
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    try
    {
        const auto options = parse(args);
        if (options.help)
        {
            std::cout << kUsage;
            return 0;
        }
        return run(options);
    }
    catch (const UsageError& e)
    {
        std::cerr << "orlune-render: " << e.message << "\n";
        return 2;
    }
}
