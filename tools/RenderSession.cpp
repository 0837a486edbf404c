#include "tools/RenderSession.h"
#include "plugin/MidiExport.h"
#include "plugin/ParamIds.h"
#include "plugin/Parameters.h"

#include "sound/DrumVoice.h"

#include <cmath>

namespace render
{

double renderBpm(TessarineProcessor& proc)
{
    return juce::jlimit(20.0, 400.0, (double)proc.value("tempo"));
}

Summary play(TessarineProcessor& proc, const Settings& s, const BlockSink& sink)
{
    proc.setValue("sync", 0.0f);
    proc.prepareToPlay(s.rate, s.block);
    // Offline, and every table the session plays is there before the first block, so no note starts
    // on table 0 (all 128 take well under a second; the bound only keeps a broken build from hanging).
    proc.setNonRealtime(true);
    proc.awaitSessionTables(10000);
    proc.engine.playing = true;

    Summary r;
    r.rate = s.rate;
    r.bpm = renderBpm(proc);
    // Up to the sample where bar N + 1's downbeat plays (the nearest one, as every hit), so the
    // render holds the hits of N bars and not that downbeat.
    tess::BeatClock count;
    count.prepare(s.rate);
    count.setTempo(r.bpm);
    r.samples = count.sampleOf(tess::gridOf(s.bars * 4.0));

    // Every output the session's processor has enabled (the main one alone unless asked).
    const int channels = juce::jmax(2, proc.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block(channels, s.block);
    juce::MidiBuffer midi;
    // FILL is held as its MIDI key holds it, from the sample the first bar's downbeat plays on to the one
    // after the last bar's.
    const auto barSample = [&](int bar)
    { return (juce::int64)std::floor(bar * 4.0 * (s.rate * 60.0 / r.bpm) + 0.5); };
    const juce::int64 fillOn = s.fillLast >= s.fillFirst ? barSample(s.fillFirst) : -1;
    const juce::int64 fillOff = s.fillLast >= s.fillFirst ? barSample(s.fillLast + 1) : -1;
    for (juce::int64 pos = 0; pos < r.samples && r.written; pos += s.block)
    {
        const int n = (int)juce::jmin((juce::int64)s.block, r.samples - pos);
        block.setSize(channels, n, false, false, true);
        midi.clear();
        if (fillOn >= pos && fillOn < pos + n)
            midi.addEvent(juce::MidiMessage::noteOn(1, tess::kFillKey, (juce::uint8)100),
                          (int)(fillOn - pos));
        if (fillOff >= pos && fillOff < pos + n)
            midi.addEvent(juce::MidiMessage::noteOff(1, tess::kFillKey), (int)(fillOff - pos));
        proc.processBlock(block, midi);
        for (const auto m : midi)
            r.notes += m.getMessage().isNoteOn() ? 1 : 0;
        r.written = sink(block, midi, pos);
    }
    // What still sounds when the render ends is closed there: a last block of no samples carries the
    // note-offs, so a DAW importing the file holds no note on to the end of its session.
    if (r.written)
    {
        block.setSize(channels, 0, false, false, true);
        midi.clear();
        proc.engine.endNotes(midi);
        r.written = sink(block, midi, r.samples);
    }
    proc.engine.playing = false;
    return r;
}

namespace
{
constexpr int kTicks = 960;

void writeVarLen(juce::OutputStream& out, juce::int64 value)
{
    juce::uint8 bytes[10];
    int n = 0;
    auto v = (juce::uint64)juce::jmax((juce::int64)0, value);
    bytes[n++] = (juce::uint8)(v & 0x7F);
    while ((v >>= 7) != 0)
        bytes[n++] = (juce::uint8)(0x80 | (v & 0x7F));
    while (n > 0)
        out.writeByte((char)bytes[--n]);
}

void writeChunkHeader(juce::OutputStream& out, const char* type, juce::int64 size)
{
    out.write(type, 4);
    out.writeIntBigEndian((int)size);
}

/** The tempo track: tempo, then 4/4 with 24 MIDI clocks per metronome click and 8 thirty-second notes
    per quarter (JUCE's timeSignatureMetaEvent writes 1 and 96 there), then its end. */
void writeTempoTrack(juce::OutputStream& out, int microsPerQuarter)
{
    // The same meta events as the MIDI file export, each at delta time 0.
    juce::MemoryOutputStream track;
    for (const auto& m : {juce::MidiMessage::tempoMetaEvent(microsPerQuarter), tess::timeSignature44(),
                          juce::MidiMessage::endOfTrack()})
    {
        track.writeByte(0);
        track.write(m.getRawData(), (size_t)m.getRawDataSize());
    }
    writeChunkHeader(out, "MTrk", (juce::int64)track.getDataSize());
    out.write(track.getData(), track.getDataSize());
}
} // namespace

MidiStream::MidiStream(std::unique_ptr<juce::FileOutputStream> out, double bpm, double rate)
    : target(std::move(out)), ticksPerSample(bpm / 60.0 / rate * kTicks),
      tempo((int)std::lround(60.0e6 / bpm))
{
}

MidiStream::~MidiStream() = default;

bool MidiStream::append(int channel, juce::int64 tick, const juce::uint8* data, int size)
{
    auto& t = tracks[(size_t)(channel - 1)];
    if (t.out == nullptr)
    {
        t.spill = std::make_unique<kv::ScratchFile>(".mid");
        t.out = std::make_unique<juce::FileOutputStream>(t.spill->getFile());
        if (!t.out->openedOk())
            return false;
        const juce::String name = "Channel " + juce::String(channel);
        const juce::uint8 meta[] = {0x00, 0xFF, 0x03, (juce::uint8)name.length()};
        t.out->write(meta, sizeof(meta));
        t.out->write(name.toRawUTF8(), (size_t)name.length());
    }
    writeVarLen(*t.out, tick - t.lastTick);
    t.lastTick = tick;
    const bool running = data[0] == t.status;
    t.status = data[0];
    return t.out->write(data + (running ? 1 : 0), (size_t)(size - (running ? 1 : 0)));
}

bool MidiStream::add(const juce::MidiBuffer& midi, juce::int64 start)
{
    for (const auto m : midi)
    {
        // Channel messages only: the processor emits nothing else.
        if (m.numBytes < 2 || m.data[0] < 0x80 || m.data[0] >= 0xF0)
            continue;
        const auto tick = (juce::int64)std::llround((double)(start + m.samplePosition) * ticksPerSample);
        failed = failed || !append((m.data[0] & 0x0F) + 1, tick, m.data, m.numBytes);
    }
    return !failed;
}

bool MidiStream::finish()
{
    int used = 0;
    for (auto& t : tracks)
        if (t.out != nullptr)
        {
            const juce::uint8 end[] = {0x00, 0xFF, 0x2F, 0x00};
            t.out->write(end, sizeof(end));
            t.out->flush();
            failed = failed || !t.out->getStatus().wasOk();
            t.out.reset();
            ++used;
        }
    if (failed || target == nullptr)
        return false;
    auto& out = *target;

    writeChunkHeader(out, "MThd", 6);
    out.writeShortBigEndian(1);
    out.writeShortBigEndian((short)(1 + used));
    out.writeShortBigEndian(kTicks);
    writeTempoTrack(out, tempo);
    for (auto& t : tracks)
        if (t.spill != nullptr)
        {
            juce::FileInputStream in(t.spill->getFile());
            writeChunkHeader(out, "MTrk", in.getTotalLength());
            if (!in.openedOk() || out.writeFromInputStream(in, -1) != in.getTotalLength())
                return false;
        }
    out.flush();
    return out.getStatus().wasOk();
}

juce::String MidiStream::error() const
{
    return target != nullptr ? target->getStatus().getErrorMessage() : juce::String();
}

WavStream::WavStream(std::unique_ptr<juce::FileOutputStream> out, double rate, bool asFloat)
{
    if (out == nullptr)
        return;
    juce::WavAudioFormat wav;
    // Past 4 GB of samples the writer switches the header to RF64 on its own.
    writer.reset(wav.createWriterFor(out.get(), rate, 2, asFloat ? 32 : 24, {}, 0));
    if (writer != nullptr)
        stream = out.release(); // the writer owns the stream now
}

bool WavStream::add(const juce::AudioBuffer<float>& audio)
{
    failed =
        failed || writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return !failed;
}

bool WavStream::finish()
{
    if (writer == nullptr)
        return false;
    const bool flushed = writer->flush();
    problem = stream->getStatus().getErrorMessage();
    writer.reset(); // writes the final header
    stream = nullptr;
    return flushed && !failed;
}

std::array<bool, tess::kTracks> playingTracks(TessarineProcessor& proc, int bars)
{
    // The current pattern, and with a song on every stored scene it plays.
    const auto g = proc.globals();
    std::vector<tess::Pattern> patterns;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        patterns.push_back(proc.project->current);
        if (tess::chainPlays(proc.chain))
            for (int k = 0; k < tess::chainCount(proc.chain); ++k)
            {
                const int scene = tess::entryScene(proc.chain.entries[k]);
                if (proc.project->stored[scene] == 1)
                    patterns.push_back(proc.project->scenes[scene]);
            }
    }
    std::array<bool, tess::kTracks> playing{};
    for (const auto& p : patterns)
        tess::forEachHit(p, g, 0, tess::gridOf(bars * 4.0), nullptr,
                         [&](int track, const tess::StepHit&) { playing[(size_t)track] = true; });
    return playing;
}

juce::String stemName(TessarineProcessor& proc, int track)
{
    int sound = 0;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        sound = tess::trackSound(proc.project->current.tracks[track]);
    }
    const auto name = juce::String(track + 1).paddedLeft('0', 2) + " " + dk::instrument(sound).name;
    return juce::File::createLegalFileName(name) + ".wav";
}

StemStreams::StemStreams(TessarineProcessor& processor, const Settings& s,
                         const std::function<std::unique_ptr<juce::FileOutputStream>(int track)>& open)
    : proc(processor)
{
    const auto playing = playingTracks(proc, s.bars);
    const int most = juce::jmax(s.block, 64);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            buffers[i][c].assign((size_t)most, 0.0f);
            tap.track[i][c] = buffers[i][c].data();
        }
        if (!playing[(size_t)i])
            continue;
        streams[i] = std::make_unique<WavStream>(open(i), s.rate, true);
        opened = opened && streams[i]->openedOk();
    }
    proc.engine.stems = &tap;
}

StemStreams::~StemStreams()
{
    proc.engine.stems = nullptr;
}

bool StemStreams::add(int n)
{
    for (int i = 0; i < tess::kTracks; ++i)
        if (streams[i] != nullptr)
        {
            float* channels[2] = {tap.track[i][0], tap.track[i][1]};
            const juce::AudioBuffer<float> pair(channels, 2, n);
            failed = failed || !streams[i]->add(pair);
        }
    return !failed;
}

bool StemStreams::finish()
{
    proc.engine.stems = nullptr;
    bool ok = !failed;
    for (auto& stream : streams)
        if (stream != nullptr)
            ok = stream->finish() && ok;
    return ok;
}

namespace
{
constexpr int kCustomScale = 13; // "Custom" in the scale list

/** The notes of a 12-bit scale mask from the root up: "C D E F G A B" for the major scale on C. */
juce::String scaleNotes(int mask, int root)
{
    const auto& roots = tess::Names::get().roots;
    const int r = juce::jlimit(0, 11, root);
    juce::StringArray notes;
    for (int k = 0; k < 12; ++k)
        if ((mask >> k) & 1)
            notes.add(roots[(r + k) % 12]);
    return notes.joinIntoString(" ");
}
} // namespace

/** The conditions that the playing steps of a pattern carry, each with its count ("1:4 x3, FILL x2"), in
    the order of their values; "none" without any. */
static juce::String conditionsInUse(const tess::Pattern& p)
{
    int count[tess::cond::kCount] = {};
    for (const auto& t : p.tracks)
        for (int k = 0; k < tess::trackLen(t); ++k)
            if (t.steps[k].on)
                ++count[tess::stepCondition(t.steps[k])];
    juce::StringArray used;
    for (int c = 1; c < tess::cond::kCount; ++c)
        if (count[c] > 0)
            used.add(tess::Names::get().conditions[c] + " x" + juce::String(count[c]));
    return used.isEmpty() ? juce::String("none") : used.joinIntoString(", ");
}

juce::String describe(TessarineProcessor& proc)
{
    juce::String s;
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            s << ranged->getParameterID() << " = " << ranged->getCurrentValueAsText() << "\n";

    tess::Project pr;
    tess::Chain chain;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        pr = *proc.project;
        chain = proc.chain;
    }
    s << "solo mask = " << juce::String::toHexString(proc.solo.load()) << "\n";
    s << "current scene = " << proc.engine.currentScene.load() + 1 << " (0 = none)\n";
    s << "stored scenes =";
    for (int k = 0; k < tess::kScenes; ++k)
        if (pr.stored[k] == 1)
            s << " " << k + 1;
    const auto& names = tess::Names::get();
    s << "\ncustom scale (from the root up) = "
      << scaleNotes(tess::scaleMask(kCustomScale, pr.customScale), (int)proc.value("root")) << "\n";

    for (int i = 0; i < tess::kTracks; ++i)
    {
        const auto& t = pr.current.tracks[i];
        int on = 0;
        for (int k = 0; k < tess::trackLen(t); ++k)
            on += t.steps[k].on ? 1 : 0;
        s << "track " << i + 1 << ": note " << (int)t.note << " channel " << tess::trackChan(t) << " length "
          << tess::trackLen(t) << " speed " << names.rates[tess::trackRate(t)] << " direction "
          << names.dirs[t.dir <= 3 ? t.dir : 0] << (t.key ? " KEY" : "") << " sound "
          << dk::instrument(tess::trackSound(t)).name << " steps on " << on << "\n";
    }
    // Each track's sound as its controls shape it: the macros by the instrument's own names.
    const auto text = [&proc](const juce::String& id)
    { return proc.params.getParameter(id)->getCurrentValueAsText(); };
    for (int i = 0; i < tess::kTracks; ++i)
    {
        const auto& inst = dk::instrument(tess::trackSound(pr.current.tracks[i]));
        s << "track " << i + 1 << " sound: " << inst.name;
        for (int k = 0; k < 3; ++k)
            s << (k == 0 ? ", " : " ") << inst.macros[k].name << " " << text(tess::ids::macro(i, k));
        s << ", tune " << text(tess::ids::tune(i)) << ", decay " << text(tess::ids::decay(i)) << ", level "
          << text(tess::ids::level(i)) << "\n";
    }
    for (int i = 0; i < tess::kTracks; ++i)
        s << "track " << i + 1 << " mix: pan " << text(tess::ids::pan(i)) << ", output "
          << (((proc.ownOutputs.load() >> i) & 1) != 0 ? "Own output" : "Main") << "\n";

    s << "chain = ";
    if (tess::chainCount(chain) == 0)
        s << "none";
    else
        s << (chain.on != 0 ? "on: " : "off: ") << tess::chainToText(chain) << " (" << tess::chainBars(chain)
          << " bars, " << (chain.loop != 0 ? "looping" : "staying on the last") << ")";
    s << "\nconditions in the current pattern = " << conditionsInUse(pr.current) << "\n";
    for (int k = 0; k < tess::kScenes; ++k)
        if (pr.stored[k] == 1)
            s << "conditions in scene " << k + 1 << " = " << conditionsInUse(pr.scenes[k]) << "\n";
    return s;
}

} // namespace render
