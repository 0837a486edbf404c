// Live MIDI input: scene keys, the FILL key, live transpose, playing and recording tracks
// from the keyboard, and the editor's one-shot auditions.

#include "plugin/SeqProcessor.h"

#include <cmath>

namespace
{
using tess::kFillKey;
using tess::kSceneKeyHigh;
using tess::kSceneKeyLow;

/** A message that lets go of the FILL key: its note-off (or note-on at velocity 0), or all notes off. */
bool releasesFill(const juce::uint8* data, int size)
{
    if (size < 3)
        return false;
    const int status = data[0] & 0xF0, number = data[1] & 0x7F;
    if (status == 0xB0)
        return number == 120 || number == 123; // all sound off, all notes off
    return number == kFillKey && (status == 0x80 || (status == 0x90 && data[2] == 0));
}

// Half a step of the track in samples, used as the length of live notes. With a step of 0.25 beats
// at 120 BPM and 48 kHz, it is 0.125 / (2 / 48000) = 3000 samples.
double halfStepSamples(const tess::Track& t, double beatsPerSample)
{
    return tess::rateQ(tess::trackRate(t)) * 0.5 / beatsPerSample;
}
} // namespace

void TessarineProcessor::collectLiveNotes(juce::MidiBuffer& midi, int n)
{
    live.count = 0;
    for (const auto meta : midi)
    {
        // Read the raw bytes: building a MidiMessage could allocate for long sysex.
        const bool release = releasesFill(meta.data, meta.numBytes);
        if (!release && (meta.numBytes < 3 || (meta.data[0] & 0xF0) != 0x90 || meta.data[2] == 0))
            continue;
        if (live.count >= LiveNotes::kMax)
            break;
        // A release is the FILL key at velocity 0.
        live.notes[live.count++] = {juce::jlimit(0, n - 1, meta.samplePosition),
                                    release ? kFillKey : meta.data[1] & 0x7F,
                                    release ? 0 : meta.data[2] & 0x7F};
    }
    midi.clear(); // nothing that came in is passed on
}

void TessarineProcessor::handleLiveNote(const LiveNotes::Note& in, const tess::Globals& g, int midiMode,
                                        bool running, bool sounds)
{
    if (in.note == kFillKey)
        engine.fillKey = in.velocity > 0;
    else if (in.note >= kSceneKeyLow && in.note <= kSceneKeyHigh)
    {
        const int slot = in.note - kSceneKeyLow;
        if (project->stored[slot] == 1)
            engine.pendingScene = slot;
    }
    else if (midiMode == 1)
        engine.liveTranspose = in.note - 60;
    else if (midiMode == 2)
        playLiveNote(in, g, running, sounds);
}

void TessarineProcessor::playLiveNote(const LiveNotes::Note& in, const tess::Globals& g, bool running,
                                      bool sounds)
{
    auto& tracks = project->current.tracks;
    int target = -1;
    int pitch = 0;
    for (int i = 0; i < tess::kTracks && target < 0; ++i)
        if (tracks[i].key == 0 && tracks[i].note == in.note)
            target = i;

    if (target < 0)
    {
        target = juce::jlimit(0, tess::kTracks - 1, engine.selectedTrack.load());
        const auto& t = tracks[target];
        if (t.key)
        {
            // Nearest scale degree; ties keep the lower offset.
            const int base = t.note + g.transpose + engine.liveTranspose.load();
            int best = 1 << 30;
            for (int deg = -36; deg <= 36; ++deg)
            {
                const int dist = std::abs(tess::keyPitch(base, deg, g.root, g.scaleBits) - in.note);
                if (dist < best)
                {
                    best = dist;
                    pitch = deg;
                }
            }
        }
        else
            pitch = juce::jlimit(-48, 48, in.note - t.note);
    }

    auto& t = tracks[target];
    engine.noteOn(in.sample, target, in.note, in.velocity, tess::trackChan(t),
                  halfStepSamples(t, engine.beatsPerSample), sounds);

    if (running && engine.record.load())
    {
        const double d = tess::rateQ(tess::trackRate(t));
        const double at = engine.clock.beatAt(in.sample) / d + 0.5;
        const int c = (int)juce::jlimit(0.0, (double)std::numeric_limits<int>::max(), std::floor(at));
        auto& s = t.steps[tess::stepIndex(t, target, c)];
        s.on = 1;
        s.vel = (uint8_t)juce::jlimit(1, 127, in.velocity);
        s.pitch = (int8_t)pitch;
        s.shift = 0;
        engine.lastStep[target] = c; // it just sounded: don't play it again at this counter
    }
}

void TessarineProcessor::playAuditions(const tess::Globals& gb, bool sounds, int mask)
{
    if (mask == 0)
        return;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        if (((mask >> i) & 1) == 0)
            continue;
        const auto& t = project->current.tracks[i];
        const int note = tess::trackPitch(t, gb, 0);
        engine.noteOn(0, i, note, 100, tess::trackChan(t), halfStepSamples(t, engine.beatsPerSample), sounds);
    }
}
