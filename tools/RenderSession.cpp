#include "tools/RenderSession.h"
#include "plugin/MidiExport.h"

#include <cmath>
#include <map>

namespace render
{

Result play(TessarineProcessor& proc, const Settings& s)
{
    proc.setValue("sync", 0.0f);
    proc.prepareToPlay(s.rate, s.block);
    proc.engine.playing = true;

    Result r;
    r.rate = s.rate;
    r.bpm = juce::jlimit(20.0, 400.0, (double)proc.value("tempo"));
    const auto total = (int)std::ceil(s.bars * 4.0 * 60.0 / r.bpm * s.rate);
    r.audio.setSize(2, total);
    r.audio.clear();

    juce::AudioBuffer<float> block(2, s.block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += s.block)
    {
        const int n = juce::jmin(s.block, total - pos);
        block.setSize(2, n, false, false, true);
        midi.clear();
        proc.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            r.audio.copyFrom(ch, pos, block, ch, 0, n);
        for (const auto m : midi)
            r.midi.addEvent(juce::MidiMessage(m.data, m.numBytes, (double)(pos + m.samplePosition)));
    }
    proc.engine.playing = false;
    return r;
}

juce::MidiFile toMidiFile(const Result& r)
{
    constexpr int kTicks = 960;
    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicks);

    juce::MidiMessageSequence tempo;
    tempo.addEvent(tess::timeSignature44(), 0.0);
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent((int)std::lround(60.0e6 / r.bpm)), 0.0);
    tempo.addEvent(juce::MidiMessage::endOfTrack(), 0.0);
    file.addTrack(tempo);

    const double ticksPerSample = r.bpm / 60.0 / r.rate * kTicks;
    std::map<int, juce::MidiMessageSequence> byChannel;
    for (const auto* e : r.midi)
    {
        const auto& m = e->message;
        auto& track = byChannel[m.getChannel()];
        if (track.getNumEvents() == 0)
            track.addEvent(juce::MidiMessage::textMetaEvent(3, "Channel " + juce::String(m.getChannel())),
                           0.0);
        track.addEvent(juce::MidiMessage(m, std::round(m.getTimeStamp() * ticksPerSample)));
    }
    for (auto& [channel, track] : byChannel)
    {
        track.addEvent(juce::MidiMessage::endOfTrack(), track.getEndTime());
        file.addTrack(track);
    }
    return file;
}

bool writeMidi(const Result& r, const juce::File& f)
{
    f.deleteFile();
    juce::FileOutputStream out(f);
    if (!out.openedOk() || !toMidiFile(r).writeTo(out, 1))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

bool writeWav(const Result& r, const juce::File& f, bool asFloat)
{
    f.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream>(f);
    if (!out->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), r.rate, 2, asFloat ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(r.audio, 0, r.audio.getNumSamples());
}

juce::String describe(TessarineProcessor& proc)
{
    juce::String s;
    for (auto* p : proc.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            s << ranged->getParameterID() << " = " << ranged->getCurrentValueAsText() << "\n";

    tess::Project pr;
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        pr = *proc.project;
    }
    s << "solo mask = " << juce::String::toHexString(proc.solo.load()) << "\n";
    s << "current scene = " << proc.engine.currentScene.load() + 1 << " (0 = none)\n";
    s << "stored scenes =";
    for (int k = 0; k < tess::kScenes; ++k)
        if (pr.stored[k] == 1)
            s << " " << k + 1;
    s << "\ncustom scale = 0x" << juce::String::toHexString((int)(pr.customScale & 0xFFF)) << "\n";

    const auto& names = tess::Names::get();
    for (int i = 0; i < tess::kTracks; ++i)
    {
        const auto& t = pr.current.tracks[i];
        int on = 0;
        for (int k = 0; k < tess::trackLen(t); ++k)
            on += t.steps[k].on ? 1 : 0;
        s << "track " << i + 1 << ": note " << (int)t.note << " channel " << tess::trackChan(t) << " length "
          << tess::trackLen(t) << " speed " << names.rates[tess::trackRate(t)] << " direction "
          << names.dirs[t.dir <= 3 ? t.dir : 0] << (t.key ? " KEY" : "") << " sound " << tess::trackSound(t)
          << " steps on " << on << "\n";
    }
    return s;
}

} // namespace render
