// orlune-render: plays a session offline through the plug-in's processor and
// writes what it emitted, as a MIDI file and a WAV file, block by block.

#include "plugin/MidiExport.h"
#include "plugin/MidiImport.h"
#include "plugin/SessionState.h"
#include "plugin/StateSearch.h"
#include "tools/EditorSnapshot.h"
#include "tools/RenderSession.h"

#include <algorithm>
#include <iostream>

namespace
{
const char* kUsage = R"(usage: orlune-render [options]
  --state FILE       load this session instead of the starter session: a session file, a state a host
                     or the standalone app saved (its settings file too), an LV2 state folder or
                     preset, a VST3 preset, or a host's project with the plug-in in it
  --bars N           bars to render, a whole number from 1 to 1000 (default 8)
  --tempo BPM        tempo, 40 to 240 (default: the session's tempo)
  --rate HZ          sample rate (default 48000)
  --block N          block size in samples, 1 to 8192 (default 512)
  --midi OUT.mid     write the emitted MIDI as a Standard MIDI File
  --export-midi OUT.mid
                     write the session as the editor's EXPORT MIDI does (8 bars at its tempo)
  --wav OUT.wav      write the stereo audio output (24-bit; add --float for 32-bit float)
  --float            write the WAV as 32-bit float
  --import-midi FILE make the first 1 to 4 bars of a MIDI file the session's pattern (a track per
                     drum note; the tempo from the file), then render or save it
  --melodic-as-key   with --import-midi: melodic parts (off channel 10) become KEY tracks
  --save-state OUT   write the loaded session as a state file
  --info             print what the loaded session holds
  --snapshot OUT.png paint the editor as it stands after the rendered bars, as a PNG
  --look light|dark  the snapshot's look (default: the remembered one)
  --width W          the snapshot's width, 960 to 2240 (default 1280, so 1280 x 760)
  --help             show this text
)";

struct Options
{
    juce::String state, midi, wav, saveState, snapshot, importMidi;
    std::optional<bool> dark;
    int width = 1280;
    render::Settings settings;
    double tempo = 0.0;
    bool info = false, asFloat = false, help = false, melodicAsKey = false;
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

int whole(const juce::StringArray& args, int& i, int lo, int hi)
{
    const auto name = args[i];
    const auto text = ++i < args.size() ? args[i].trim() : juce::String();
    const auto v = text.getLargeIntValue();
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9 || v < lo || v > hi)
        throw UsageError{name + " must be a whole number from " + juce::String(lo) + " to " +
                         juce::String(hi)};
    return (int)v;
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
            o.settings.bars = whole(args, i, 1, 1000);
        else if (a == "--tempo")
            o.tempo = number(args, i, 40, 240);
        else if (a == "--rate")
            o.settings.rate = number(args, i, 8000, 384000);
        else if (a == "--block")
            o.settings.block = whole(args, i, 1, 8192);
        else if (a == "--midi")
            o.midi = text(args, i);
        else if (a == "--export-midi")
            o.exportMidi = text(args, i);
        else if (a == "--wav")
            o.wav = text(args, i);
        else if (a == "--import-midi")
            o.importMidi = text(args, i);
        else if (a == "--melodic-as-key")
            o.melodicAsKey = true;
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

/** Reads at most a little more than the largest input a reader accepts, so a device or a huge file is
    refused after a bounded read. */
juce::MemoryBlock readBounded(const juce::String& path, int limit, const char* what)
{
    const auto file = fileArg(path);
    juce::FileInputStream in(file);
    if (file.isDirectory() || !in.openedOk())
        throw UsageError{"cannot read " + path};
    juce::MemoryBlock data((size_t)limit + 1);
    int got = 0;
    while (got <= limit)
    {
        const int n = in.read(static_cast<char*>(data.getData()) + got, limit + 1 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got > limit)
        throw UsageError{path + " is larger than any " + what + " (" + juce::String(limit) +
                         " bytes at most)"};
    data.setSize((size_t)got);
    return data;
}

/** What a session can be read from: the file, or the Turtle files of a state folder (a jalv or Ardour
    LV2 state, state.ttl first). */
juce::MemoryBlock readState(const juce::String& path)
{
    constexpr int kLimit = 16 << 20; // a host's project with the state among others
    const auto dir = fileArg(path);
    if (!dir.isDirectory())
        return readBounded(path, kLimit, "state file");
    auto ttls = dir.findChildFiles(juce::File::findFiles, false, "*.ttl");
    std::stable_partition(ttls.begin(), ttls.end(),
                          [](const juce::File& f) { return f.getFileName() == "state.ttl"; });
    if (ttls.isEmpty())
        throw UsageError{"cannot read " + path + ": a folder without an LV2 state (state.ttl)"};
    juce::MemoryBlock all;
    for (const auto& f : ttls)
    {
        const auto part = readBounded(f.getFullPathName(), kLimit, "state file");
        all.append(part.getData(), part.getSize());
    }
    return all;
}

/** Makes a MIDI file's first bars the session's pattern and says what it made. */
void importMidi(TessarineProcessor& proc, const juce::String& path, bool melodicAsKey)
{
    const auto data = readBounded(path, (int)tess::kMaxMidiFileBytes, "MIDI file");
    const auto im = tess::importMidi(data.getData(), data.getSize(), {melodicAsKey});
    if (!im.ok)
        throw UsageError{"cannot import " + path + ": " + im.message};
    tess::applyImport(proc, im);
    std::cout << "Imported " << path << ": " << im.message << "\n";
}

/** Loads the session a file holds: a session or state file, a settings file, an LV2 state or preset, a
    VST3 preset, or a host's project with the plug-in in it (its first instance). */
void loadState(TessarineProcessor& proc, const juce::String& path)
{
    const auto data = readState(path);
    const auto states = tess::findStates(data.getData(), data.getSize());
    if (states.empty())
        throw UsageError{path + " is not an Orlune Sequencer state file"};
    proc.setStateInformation(states.front().getData(), (int)states.front().getSize());
    if (states.size() > 1)
        std::cout << "Loaded the first of the " << states.size() << " sessions in " << path << "\n";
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

/** An output path must name a file in a folder that exists, never a folder. */
void checkOutput(const juce::String& path)
{
    if (path.isEmpty())
        return;
    const auto file = fileArg(path);
    if (file.isDirectory())
        throw UsageError{path + " is a folder: give a file name"};
    if (!file.getParentDirectory().isDirectory())
        throw UsageError{"cannot write " + path + ": its folder does not exist"};
}

/** A writer for an output option, or null when the option is not given. */
template <typename Stream, typename... Args>
std::unique_ptr<Stream> openOutput(const juce::String& path, Args... args)
{
    if (path.isEmpty())
        return nullptr;
    auto stream = std::make_unique<Stream>(fileArg(path), args...);
    if (!stream->openedOk())
        throw UsageError{"cannot write " + path};
    return stream;
}

/** Renders into the MIDI and WAV files as the blocks come, then says what it wrote. */
void renderToFiles(TessarineProcessor& proc, const Options& o)
{
    const auto& s = o.settings;
    const auto midi = openOutput<render::MidiStream>(o.midi, render::renderBpm(proc), s.rate);
    const auto wav = openOutput<render::WavStream>(o.wav, s.rate, o.asFloat);

    const auto summary = render::play(proc, s,
                                      [&](const auto& audio, const auto& events, juce::int64 start) {
                                          return (midi == nullptr || midi->add(events, start)) &&
                                                 (wav == nullptr || wav->add(audio));
                                      });
    // Each writer remembers its own failure, so the error names the file that could not be written.
    const bool midiWritten = midi == nullptr || midi->finish();
    const bool wavWritten = wav == nullptr || wav->finish();
    if (!midiWritten)
        throw UsageError{"cannot write " + o.midi};
    if (!wavWritten)
        throw UsageError{"cannot write " + o.wav};

    std::cout << "Rendered " << s.bars << (s.bars == 1 ? " bar" : " bars") << " at " << summary.bpm
              << " bpm and " << summary.rate << " Hz ("
              << juce::String((double)summary.samples / summary.rate, 2) << " s, " << summary.notes
              << " notes)";
    if (midi != nullptr)
        std::cout << ": MIDI " << fileArg(o.midi).getFullPathName();
    if (wav != nullptr)
        std::cout << (midi != nullptr ? ", WAV " : ": WAV ") << fileArg(o.wav).getFullPathName();
    std::cout << "\n";
}

int run(const Options& o)
{
    for (const auto& out : {o.midi, o.wav, o.saveState, o.exportMidi, o.snapshot})
        checkOutput(out);
    if (o.midi.isEmpty() && o.wav.isEmpty() && o.saveState.isEmpty() && o.exportMidi.isEmpty() &&
        o.snapshot.isEmpty() && !o.info)
        throw UsageError{"nothing to write: give --midi OUT.mid and/or --wav OUT.wav (or --export-midi, "
                         "--snapshot, --info, --save-state)"};

    if (o.melodicAsKey && o.importMidi.isEmpty())
        throw UsageError{"--melodic-as-key goes with --import-midi FILE"};

    TessarineProcessor proc;
    if (o.state.isNotEmpty())
        loadState(proc, o.state);
    if (o.importMidi.isNotEmpty())
        importMidi(proc, o.importMidi, o.melodicAsKey);
    if (o.saveState.isNotEmpty())
    {
        juce::MemoryBlock blob;
        proc.getStateInformation(blob);
        const auto out = render::openForWriting(fileArg(o.saveState));
        if (out == nullptr || !out->write(blob.getData(), blob.getSize()))
            throw UsageError{"cannot write " + o.saveState};
        out->flush();
        if (!out->getStatus().wasOk())
            throw UsageError{"cannot write " + o.saveState};
    }
    if (o.info)
        std::cout << render::describe(proc);
    if (o.exportMidi.isNotEmpty())
        exportMidi(proc, o.exportMidi, o.tempo);
    if (o.tempo > 0.0)
        proc.setValue("tempo", (float)o.tempo);
    if (o.midi.isNotEmpty() || o.wav.isNotEmpty() || o.snapshot.isNotEmpty())
        renderToFiles(proc, o);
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
