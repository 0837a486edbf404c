// orlune-render: plays a session offline through the plug-in's processor and
// writes what it emitted, as a MIDI file and a WAV file, block by block.

#include "plugin/FactorySessions.h"
#include "plugin/MidiExport.h"
#include "plugin/MidiImport.h"
#include "plugin/SafeFile.h"
#include "plugin/SessionState.h"
#include "plugin/StateSearch.h"
#include "tools/EditorSnapshot.h"
#include "tools/RenderSession.h"

#include <algorithm>
#include <iostream>

namespace
{
// The ranges and defaults in this text are written by hand. The values that count are in parse()
// and in the members of Options and render::Settings, so a change there needs the same change
// here.
const char* kUsage = R"(usage: orlune-render [options]
  --state FILE       load this session instead of the starter session: a session file, a state a host
                     or the standalone app saved (its settings file too), an LV2 state folder or
                     preset, a VST3 preset, or a host's project with the plug-in in it
  --bars N           bars to render, a whole number from 1 to 1000 (default 8, or with a chain on
                     the whole song, up to 1000 bars)
  --tempo BPM        tempo, 40 to 240 (default: the session's tempo)
  --rate HZ          sample rate (default 48000)
  --block N          block size in samples, 1 to 8192 (default 512)
  --midi OUT.mid     write the emitted MIDI as a Standard MIDI File
  --export-midi OUT.mid
                     write the session as the editor's EXPORT MIDI does (8 bars at its tempo, or the
                     whole song with a chain on)
  --chain "1x4 2x2 3x8"
                     play stored scenes as a song: scene x bars, in order, looping (end with ! to stay
                     on the last), for this render and for --save-state and --export-midi
  --fill BAR-BAR     hold FILL over these bars (counted from 1, both included), as its key does
  --wav OUT.wav      write the stereo audio output (24-bit; add --float for 32-bit float)
  --float            write the WAV as 32-bit float
  --session-text FILE
                     load a session written as text (the form of the factory sessions in factory/)
  --factory N        load factory session N (1 to the number of them; --info lists its name)
  --stems DIR        write a stem per playing track into DIR (made if missing): "01 Kick Analog.wav" and
                     so on, 32-bit float stereo, each track after its level and pan, before the output's
                     volume and clip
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

// What parse() reads from the command line. An empty string means the option was not given, and
// run() decides by that what to load and write. Paths stay as typed, for use in messages, until
// fileArg() resolves them.
struct Options
{
    juce::String state, midi, wav, saveState, snapshot, importMidi, sessionText, stems;
    // 0 means not given. A given number counts from 1, and run() takes one off for the index.
    int factory = 0;
    std::optional<bool> dark;
    // Optional rather than empty when missing, because an empty --chain "" is still a given chain
    // and goes on to setChain() to be judged there.
    std::optional<juce::String> chain;
    // settings.bars already holds 8, so the number alone cannot tell --bars 8 from no --bars. With
    // a chain on, the first renders 8 bars and the second the whole song.
    bool barsGiven = false;
    int width = 1280;
    render::Settings settings;
    // 0 keeps the session's tempo. It cannot clash with a given one, since --tempo accepts nothing
    // below 40.
    double tempo = 0.0;
    bool info = false, asFloat = false, help = false, melodicAsKey = false;
    juce::String exportMidi;
};

// Thrown for whatever ends a run early: a bad option, but also an input that cannot be read or an
// output that cannot be written. main() prints the message and returns 2.
struct UsageError
{
    juce::String message;
};

// Like the other argument readers, this is called with i on the option's name and leaves it on the
// value, so that parse()'s loop goes on with the next option.
double number(const juce::StringArray& args, int& i, double lo, double hi)
{
    // Copied before i moves on, because the error messages name the option and not its value.
    const auto name = args[i];
    if (++i >= args.size())
        throw UsageError{name + " needs a value"};
    const auto text = args[i].trim();
    const double v = text.getDoubleValue();
    // getDoubleValue() reads a leading number and ignores the rest, so without the character test
    // "120bpm" would pass as 120. The test also refuses signs and exponents such as "1e3".
    if (!text.containsOnly("0123456789.") || text.isEmpty() || v < lo || v > hi)
        throw UsageError{name + " must be a number from " + juce::String(lo) + " to " + juce::String(hi)};
    return v;
}

int whole(const juce::StringArray& args, int& i, int lo, int hi)
{
    const auto name = args[i];
    // A missing value becomes an empty text, so it gets the same message as a malformed one.
    const auto text = ++i < args.size() ? args[i].trim() : juce::String();
    const auto v = text.getLargeIntValue();
    // Nine digits at most, so the largest text, 999999999, fits both the 64-bit value and the int
    // returned. Leading zeros count towards the nine.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 9 || v < lo || v > hi)
        throw UsageError{name + " must be a whole number from " + juce::String(lo) + " to " +
                         juce::String(hi)};
    return (int)v;
}

juce::String text(const juce::StringArray& args, int& i)
{
    const auto name = args[i];
    // The name is not trimmed as numbers are, since spaces can be part of a file name.
    if (++i >= args.size() || args[i].isEmpty())
        throw UsageError{name + " needs a file name"};
    return args[i];
}

/** --fill A-B: bars A to B, counted from 1, into the settings' 0-based first and last. */
void fillBars(const juce::StringArray& args, int& i, render::Settings& s)
{
    const auto name = args[i];
    const auto text = ++i < args.size() ? args[i].trim() : juce::String();
    const auto first = text.upToFirstOccurrenceOf("-", false, false);
    const auto last = text.fromFirstOccurrenceOf("-", false, false);
    // Gives 0 for text that is no plain number or is longer than six digits. Bars count from 1, so
    // 0 fails the range test below. In "5-8-9" the last bar reads as "8-9", gives 0 and is
    // refused.
    const auto bar = [](const juce::String& t)
    { return t.containsOnly("0123456789") && t.length() <= 6 ? t.getIntValue() : 0; };
    if (!text.containsChar('-') || first.isEmpty() || last.isEmpty() || bar(first) < 1 ||
        bar(last) < bar(first))
        throw UsageError{name + " needs bars FIRST-LAST, counted from 1, such as 5-8"};
    // "5-8" becomes 4 and 7, which holds FILL over four bars because both ends are included.
    s.fillFirst = bar(first) - 1;
    s.fillLast = bar(last) - 1;
}

bool look(const juce::StringArray& args, int& i)
{
    const auto name = args[i];
    if (++i >= args.size() || (args[i] != "light" && args[i] != "dark"))
        throw UsageError{name + " must be light or dark"};
    return args[i] == "dark";
}

// Reads the arguments from left to right, so a repeated option keeps its last value. Each option
// is checked by itself here; rules between options are left to run(). --help is only noted, so a
// bad option after it is still an error.
Options parse(const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (a == "--state")
            o.state = text(args, i);
        else if (a == "--bars")
        {
            o.settings.bars = whole(args, i, 1, 1000);
            o.barsGiven = true;
        }
        else if (a == "--chain")
        {
            // Does not use text(), which refuses an empty value and speaks of a file name. The
            // entries themselves are checked in setChain(), once a session is loaded.
            if (++i >= args.size())
                throw UsageError{"--chain needs entries, such as \"1x4 2x2 3x8\""};
            o.chain = args[i];
        }
        else if (a == "--fill")
            fillBars(args, i, o.settings);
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
        else if (a == "--session-text")
            o.sessionText = text(args, i);
        else if (a == "--factory")
            o.factory = whole(args, i, 1, juce::jmax(1, (int)tess::factorySessions().size()));
        else if (a == "--stems")
            o.stems = text(args, i);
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

// An absolute path stays as it is, and a relative one counts from the folder the tool was started
// in.
juce::File fileArg(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

/** Reads at most a little more than the largest input a reader accepts, so a device or a huge file is
    refused after a bounded read. */
juce::MemoryBlock readBounded(const juce::String& path, int limit, const char* what)
{
    const auto file = fileArg(path);
    // Opening the file first separates one that cannot be read from one that is too large, which
    // is how a failure of readFile() is reported below.
    if (file.isDirectory() || !juce::FileInputStream(file).openedOk())
        throw UsageError{"cannot read " + path};
    juce::MemoryBlock data;
    if (!kv::readFile(file, (size_t)limit, data))
        throw UsageError{path + " is larger than any " + what + " (" + juce::String(limit) +
                         " bytes at most)"};
    return data;
}

/** What a session can be read from: the file, or the Turtle files of a state folder (a jalv or Ardour
    LV2 state, state.ttl first). */
juce::MemoryBlock readState(const juce::String& path)
{
    // 16 MiB, or 16777216 bytes. For a folder the limit holds for each file, not for their sum.
    constexpr int kLimit = 16 << 20; // a host's project with the state among others
    const auto dir = fileArg(path);
    if (!dir.isDirectory())
        return readBounded(path, kLimit, "state file");
    auto ttls = dir.findChildFiles(juce::File::findFiles, false, "*.ttl");
    // loadState() takes the first session found in the joined bytes, so the order of the files
    // decides which one is loaded. The partition moves state.ttl to the front and leaves the
    // others in the order they were found.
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

/** Loads a session written as text, or says which line it cannot read. */
void loadSessionText(TessarineProcessor& proc, const juce::String& path)
{
    const auto data = readBounded(path, 1 << 20, "session text");
    tess::SessionSpec spec;
    juce::String why;
    juce::MemoryBlock state;
    // The text becomes a spec and the spec a state block, with either step leaving its reason in
    // why. The processor is not touched until both have succeeded.
    if (!tess::readSessionText(data.toString(), spec, why) || !tess::sessionState(spec, state, why))
        throw UsageError{path + ", " + why};
    proc.setStateInformation(state.getData(), (int)state.getSize());
}

/** Makes a MIDI file's first bars the session's pattern and says what it made. */
void importMidi(TessarineProcessor& proc, const juce::String& path, bool melodicAsKey)
{
    const auto data = readBounded(path, (int)tess::kMaxMidiFileBytes, "MIDI file");
    const auto im = tess::importMidi(data.getData(), data.getSize(), {melodicAsKey});
    // The message holds the reason when the import failed and the account of what was made when it
    // worked, so it is printed in both cases.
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
    // Checked before front() is used, which needs at least one entry.
    if (states.empty())
        throw UsageError{path + " is not an Orlune Sequencer state file"};
    proc.setStateInformation(states.front().getData(), (int)states.front().getSize());
    if (states.size() > 1)
        std::cout << "Loaded the first of the " << states.size() << " sessions in " << path << "\n";
}

/** Every output a run writes. Each is written beside its target and all of them are put in place only
    once every one is complete, so a failure (or a signal) leaves each target as it was. */
class Outputs
{
public:
    /** The output for an option, or null when it is not given. Refuses, before anything is rendered, an
        output that cannot be written and two outputs on one file (devices excepted). */
    kv::OutputFile* add(const juce::String& option, const juce::String& path)
    {
        // The null travels on as "not asked for": write() and check() ignore it, and
        // renderToFiles() makes no writer for it.
        if (path.isEmpty())
            return nullptr;
        auto out = std::make_unique<kv::OutputFile>(fileArg(path));
        if (out->error().isNotEmpty())
            throw UsageError{"cannot write " + path + ": " + out->error()};
        // The file objects are compared, not the typed paths. Stems come through here too, so a
        // --wav that names one of the stem files is refused. Only the new output is tested for
        // being a device.
        for (const auto& e : entries)
            if (!out->isDevice() && out->sameFileAs(*e.file))
                throw UsageError{e.option + " and " + option + " both name " + path +
                                 ": give each its own file"};
        entries.push_back({option, path, std::move(out)});
        // The pointer stays valid while entries grows, because growing moves the unique_ptr and
        // not the OutputFile it owns.
        return entries.back().file.get();
    }

    /** Writes a whole output at once: fill writes it to the stream, false when it could not. */
    template <typename Fill> void write(kv::OutputFile* out, Fill&& fill)
    {
        if (out == nullptr)
            return;
        // The flush comes before the status is read, since a full disk may show only when the
        // buffered bytes are written out. The stream lives only as long as this if, so it is
        // closed before check() runs.
        if (const auto stream = out->openStream())
            if (!fill(*stream) || (stream->flush(), stream->getStatus().failed()))
                out->fail(stream->getStatus().getErrorMessage());
        check(out);
    }

    /** Stops the run when an output has failed: nothing is put in place. */
    void check(kv::OutputFile* out, const juce::String& reason = {})
    {
        // The reason is stored in the output first, so new and earlier failures take the same way
        // out below. With no reason and no earlier error the call does nothing, which lets callers
        // use it without a test.
        if (out != nullptr && reason.isNotEmpty())
            out->fail(reason);
        if (out != nullptr && out->error().isNotEmpty())
            throw UsageError{"cannot write " + pathOf(out) + ": " + out->error() + "; nothing was written"};
    }

    /** Puts every output in place, with the stop signals held so the group is never cut in two. */
    void commit()
    {
        // Declared first so that it is destroyed last: the signals stay held until the loop ends,
        // also when a failed commit throws.
        const kv::SignalsHeld held;
        juce::StringArray written;
        for (auto& e : entries)
        {
            // Outputs go into place in the order they were added. If the third fails, the first
            // two are already there, so the message lists them.
            if (!e.file->commit())
                throw UsageError{"cannot write " + e.path + ": " + e.file->error() + "; " +
                                 (written.isEmpty() ? juce::String("nothing was written")
                                                    : written.joinIntoString(", ") + " written")};
            written.add(e.path);
        }
    }

private:
    // The option and path serve the error messages; the entry owns the file, and the pointers
    // add() hands out are valid as long as the entry is.
    struct Entry
    {
        juce::String option, path;
        std::unique_ptr<kv::OutputFile> file;
    };
    std::vector<Entry> entries;

    juce::String pathOf(const kv::OutputFile* out) const
    {
        for (const auto& e : entries)
            if (e.file.get() == out)
                return e.path;
        return {};
    }
};

/** Puts a --chain on the loaded session: its entries, switched on. Every scene it names must be stored. */
void setChain(TessarineProcessor& proc, const juce::String& text)
{
    tess::Chain c;
    juce::String why;
    if (!tess::chainFromText(text, c, why))
        throw UsageError{"--chain: " + why};
    // A chain given on the command line is switched on here, whatever chainFromText() left in the
    // field.
    c.on = 1;
    // The same lock guards the stored scenes and the chain, so it is held from the check to the
    // assignment. A throw releases it.
    const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
    // Each entry is checked before proc.chain is set, so a refused chain leaves the session's own
    // in place. Scenes count from 0 inside and from 1 in the message.
    for (int k = 0; k < tess::chainCount(c); ++k)
        if (proc.project->stored[tess::entryScene(c.entries[k])] != 1)
            throw UsageError{"--chain plays scene " + juce::String(tess::entryScene(c.entries[k]) + 1) +
                             ", which this session has not stored"};
    proc.chain = c;
}

/** The bars a render plays: as given, else eight, or with a chain on its whole song (at most 1000). */
int barsToPlay(TessarineProcessor& proc, const Options& o)
{
    if (o.barsGiven)
        return o.settings.bars;
    tess::Chain c;
    {
        // The chain is copied in a scope of its own, so the lock is free again before anything is
        // counted or printed.
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        c = proc.chain;
    }
    if (!tess::chainPlays(c))
        return o.settings.bars;
    // The usage text's "1x4 2x2 3x8" makes a song of 4 + 2 + 8 = 14 bars, which is rendered whole.
    const int song = tess::chainBars(c);
    if (song > 1000)
        std::cout << "The song is " << song << " bars: rendering the first 1000 (give --bars for fewer)\n";
    return juce::jmin(song, 1000);
}

/** The stems' outputs in their folder, made when missing (in a folder that exists): one per track that
    plays in the render's bars, null for the others; all null when --stems is not given. */
std::array<kv::OutputFile*, tess::kTracks> addStems(TessarineProcessor& proc, const Options& o,
                                                    Outputs& outputs)
{
    // The braces set every entry to null, which the callers read as a track without a stem.
    std::array<kv::OutputFile*, tess::kTracks> stems{};
    if (o.stems.isEmpty())
        return stems;
    const auto folder = fileArg(o.stems);
    if (folder.existsAsFile())
        throw UsageError{o.stems + " is a file: give a folder for the stems"};
    // createDirectory() would make missing parents as well, so this test limits it to one new
    // level. Unlike the files, the folder is made at once and stays if the run fails later.
    if (!folder.isDirectory() && !folder.getParentDirectory().isDirectory())
        throw UsageError{"cannot write stems into " + o.stems + ": its parent folder does not exist"};
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
        throw UsageError{"cannot make the folder " + o.stems};
    // Must use the same bar count as renderToFiles(). StemStreams opens a stream for each track
    // that plays in its bars, and the callback there uses this array's pointer without a null
    // test.
    const auto playing = render::playingTracks(proc, barsToPlay(proc, o));
    for (int i = 0; i < tess::kTracks; ++i)
        if (playing[(size_t)i])
            stems[(size_t)i] =
                outputs.add("--stems", folder.getChildFile(render::stemName(proc, i)).getFullPathName());
    return stems;
}

/** Renders into the MIDI, WAV and stem files as the blocks come, then says what it rendered. */
juce::String renderToFiles(TessarineProcessor& proc, const Options& o, Outputs& outputs,
                           kv::OutputFile* midiOut, kv::OutputFile* wavOut,
                           const std::array<kv::OutputFile*, tess::kTracks>& stemOut)
{
    auto s = o.settings;
    // Set in the copy before the writers are made, because StemStreams and play() must work with
    // the same bars.
    s.bars = barsToPlay(proc, o);
    // The file's tempo is fixed here, so --tempo must already be set on the processor. The writers
    // are locals, which closes their streams on return, before run() puts the files in place.
    const auto midi =
        midiOut == nullptr
            ? nullptr
            : std::make_unique<render::MidiStream>(midiOut->openStream(), render::renderBpm(proc), s.rate);
    const auto wav = wavOut == nullptr
                         ? nullptr
                         : std::make_unique<render::WavStream>(wavOut->openStream(), s.rate, o.asFloat);
    outputs.check(midiOut, midi != nullptr && !midi->openedOk() ? "it cannot be opened" : "");
    outputs.check(wavOut, wav != nullptr && !wav->openedOk() ? "it cannot be opened" : "");
    const bool anyStem =
        std::any_of(stemOut.begin(), stemOut.end(), [](auto* out) { return out != nullptr; });
    const auto stems = !anyStem
                           ? nullptr
                           : std::make_unique<render::StemStreams>(
                                 proc, s, [&](int track) { return stemOut[(size_t)track]->openStream(); });
    // check() passes over the null entries of tracks that do not play.
    if (stems != nullptr && !stems->openedOk())
        for (auto* out : stemOut)
            outputs.check(out, "it cannot be opened");

    const auto summary = render::play(proc, s,
                                      [&](const auto& audio, const auto& events, juce::int64 start)
                                      {
                                          // A false from any writer stops the render. The last
                                          // call carries the final note-offs and no samples, so
                                          // the audio writers must accept a block of length 0.
                                          return (midi == nullptr || midi->add(events, start)) &&
                                                 (wav == nullptr || wav->add(audio)) &&
                                                 (stems == nullptr || stems->add(audio.getNumSamples()));
                                      });
    // Each writer remembers its own failure, so the error names the file that could not be written.
    const auto reason = [](const auto& stream)
    { return stream->error().isNotEmpty() ? stream->error() : juce::String("a write failed"); };
    // finish() is called even when the render stopped early, since this is where a writer's
    // failure turns into the error that ends the run.
    if (midi != nullptr && !midi->finish())
        outputs.check(midiOut, reason(midi));
    if (wav != nullptr && !wav->finish())
        outputs.check(wavOut, reason(wav));
    if (stems != nullptr && !stems->finish())
        for (auto* out : stemOut)
            outputs.check(out, "a write failed");

    // Returned rather than printed, so run() can hold it back until the files are in place.
    juce::String text;
    // The length comes from the samples played, not from the bars: 768000 samples at 48000 Hz
    // print as 16.00 s.
    text << "Rendered " << s.bars << (s.bars == 1 ? " bar" : " bars") << " at " << summary.bpm << " bpm and "
         << summary.rate << " Hz (" << juce::String((double)summary.samples / summary.rate, 2) << " s, "
         << summary.notes << " notes)";
    if (midi != nullptr)
        text << ": MIDI " << midiOut->target().getFullPathName();
    if (wav != nullptr)
        text << (midi != nullptr ? ", WAV " : ": WAV ") << wavOut->target().getFullPathName();
    text << "\n";
    if (anyStem)
    {
        const auto count =
            (int)std::count_if(stemOut.begin(), stemOut.end(), [](auto* out) { return out != nullptr; });
        text << "Stems: " << count << (count == 1 ? " file in " : " files in ")
             << fileArg(o.stems).getFullPathName() << "\n";
    }
    return text;
}

// The order of the steps matters: outputs are claimed before anything is loaded, the session is
// completed before it is saved or played, and the files are put in place last. A throw on the way
// leaves the targets as they were.
int run(const Options& o)
{
    if (o.midi.isEmpty() && o.wav.isEmpty() && o.stems.isEmpty() && o.saveState.isEmpty() &&
        o.exportMidi.isEmpty() && o.snapshot.isEmpty() && !o.info)
        throw UsageError{
            "nothing to write: give --midi OUT.mid and/or --wav OUT.wav (or --stems, --export-midi, "
            "--snapshot, --info, --save-state)"};
    Outputs outputs;
    auto* midiOut = outputs.add("--midi", o.midi);
    auto* wavOut = outputs.add("--wav", o.wav);
    auto* stateOut = outputs.add("--save-state", o.saveState);
    auto* exportOut = outputs.add("--export-midi", o.exportMidi);
    auto* snapshotOut = outputs.add("--snapshot", o.snapshot);

    if (o.melodicAsKey && o.importMidi.isEmpty())
        throw UsageError{"--melodic-as-key goes with --import-midi FILE"};

    // Counts the sources given. With none, the session is the one a new processor starts with.
    // --import-midi is not counted, because it works on top of any of them.
    if ((int)o.state.isNotEmpty() + (int)o.sessionText.isNotEmpty() + (int)(o.factory > 0) > 1)
        throw UsageError{"give one of --state, --session-text and --factory"};

    TessarineProcessor proc;
    if (o.state.isNotEmpty())
        loadState(proc, o.state);
    if (o.sessionText.isNotEmpty())
        loadSessionText(proc, o.sessionText);
    if (o.factory > 0)
    {
        const auto state = tess::factoryState(o.factory - 1);
        proc.setStateInformation(state.getData(), (int)state.getSize());
    }
    // Comes after the session is loaded, since loading would replace the imported pattern.
    if (o.importMidi.isNotEmpty())
        importMidi(proc, o.importMidi, o.melodicAsKey);
    // Comes after loading, because the scenes it names are looked up in the loaded session.
    if (o.chain)
        setChain(proc, *o.chain);
    // The returned function holds its own copy of the block, so it does not depend on the one
    // passed in.
    const auto bytes = [](const juce::MemoryBlock& b)
    { return [b](juce::OutputStream& out) { return out.write(b.getData(), b.getSize()); }; };
    if (stateOut != nullptr)
    {
        juce::MemoryBlock blob;
        // Taken after the chain is set and before --tempo is applied, so the saved session has the
        // chain but keeps its own tempo.
        proc.getStateInformation(blob);
        outputs.write(stateOut, bytes(blob));
    }
    if (o.info)
        std::cout << render::describe(proc);
    // EXPORT MIDI's bytes for the session, at its "tempo" parameter (or at --tempo, which sets that
    // parameter as the render does).
    if (o.tempo > 0.0)
        proc.setValue("tempo", (float)o.tempo);
    if (exportOut != nullptr)
        outputs.write(exportOut, bytes(tess::exportSession(proc, proc.value("tempo"))));
    // Stems are the one output added this late: which files there are, and their names, depend on
    // the finished session.
    const auto stemOut = addStems(proc, o, outputs);
    juce::String rendered;
    // A snapshot alone needs the render too, since it shows the editor after the bars have played.
    // The blocks then go to no writer.
    if (midiOut != nullptr || wavOut != nullptr || o.stems.isNotEmpty() || snapshotOut != nullptr)
        rendered = renderToFiles(proc, o, outputs, midiOut, wavOut, stemOut);
    outputs.write(snapshotOut,
                  [&](juce::OutputStream& out) { return render::writeSnapshot(proc, out, o.width, o.dark); });
    outputs.commit();
    // Printed only after commit() has succeeded, so it never reports files that were not put in
    // place.
    std::cout << rendered;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Lives to the end of main(), so JUCE stays initialised while run() has a processor or paints
    // the editor.
    juce::ScopedJuceInitialiser_GUI juce;
    // Set up before run() creates any output, so a signal finds the handler ready.
    kv::removeTemporariesOnSignal("orlune-render");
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
        // 2 stands for every reported error, also a failed write; success and --help return 0.
        return 2;
    }
}
