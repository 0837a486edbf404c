// The hookup of the built-in voices: default sounds of a new session, voice
// start on every played note, and the soft-clipped mono mix of each block.

#include "plugin/SeqEngine.h"

#include <algorithm>
#include <cmath>

namespace tess
{

namespace
{
constexpr double kVolumeGlide = 0.05; // seconds a volume change takes

int instrumentOf(int category, int nth)
{
    int first = -1, seen = 0;
    for (int i = 0; i < dk::kNumInstruments; ++i)
    {
        if (dk::instrument(i).category != category)
            continue;
        if (seen++ == nth)
            return i;
        if (first < 0)
            first = i;
    }
    return first < 0 ? 0 : first;
}
} // namespace

void applyDefaultSounds(Pattern& p)
{
    using namespace dk::cats;
    static constexpr int cats[kTracks] = {Kick, Snare, Clap,  Hat,   Hat,   Tom,   Perc, Cymbal,
                                          Bass, Bass,  Synth, Synth, Synth, Synth, Perc, Tom};
    static constexpr int nth[kTracks] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1, 1};
    for (int i = 0; i < kTracks; ++i)
        p.tracks[i].sound = (uint8_t)instrumentOf(cats[i], nth[i]);
}

void VoicePair::mixUpTo(int to, double bpm)
{
    to = juce::jmin(to, (int)sum.size());
    float* mix = sum.data();
    for (int k = 0; k < 2; ++k)
    {
        auto& v = voice[k];
        for (int s = juce::jmax(mixedTo, start[k]); s < to;)
        {
            if (aheadPos[k] == aheadLen[k])
            {
                if (!v.active)
                    break;
                if (chokeDue[k])
                    v.releasing = true;
                chokeDue[k] = false;
                std::fill(std::begin(ahead[k]), std::end(ahead[k]), 0.0f);
                if (!controlsSet[k] || controlsBpm[k] != bpm)
                    v.setControls(ctrl[k], freq[k], gate[k], bpm);
                controlsSet[k] = true;
                controlsBpm[k] = bpm;
                v.render(ahead[k], kChunk);
                aheadPos[k] = 0;
                aheadLen[k] = kChunk;
            }
            const int take = juce::jmin(to - s, aheadLen[k] - aheadPos[k]);
            for (int i = 0; i < take; ++i)
                mix[s + i] += ahead[k][aheadPos[k] + i];
            aheadPos[k] += take;
            s += take;
            heard = true;
        }
    }
    mixedTo = juce::jmax(mixedTo, to);
}

void VoicePair::endBlock()
{
    mixedTo = 0;
    start[0] = start[1] = 0;
    heard = false;
}

void Engine::startVoice(int track, int note, int velocity, int offset, double lengthSamples)
{
    const Track& t = pattern->tracks[track];
    const int index = trackSound(t);
    const auto& inst = dk::instrument(index);
    auto& pair = voices[track];

    // The pair is mixed up to the note first, so the voice it replaces keeps its samples before it.
    if (numSamples > 0 && (size_t)numSamples <= mix.size())
        pair.mixUpTo(juce::jlimit(0, numSamples, offset), bpm);

    // The previous note chokes with a short fade under the new one, from its next chunk on.
    if (pair.voice[pair.cur].active)
        pair.chokeDue[pair.cur] = true;
    pair.cur ^= 1;
    const int k = pair.cur;
    pair.aheadPos[k] = pair.aheadLen[k] = 0; // what is left of the old note on this voice is cut
    pair.chokeDue[k] = false;
    pair.controlsSet[k] = false;

    dk::applyMacros(inst, pair.ctrl[k]);
    // A plain track sounds at the instrument's own pitch when it plays its own note.
    const int ref = t.key ? 48 : juce::jmin(127, (int)t.note);
    pair.freq[k] = inst.baseHz * std::exp2((float)(juce::jlimit(0, 127, note) - ref) / 12.0f);
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    const double seconds = std::isfinite(lengthSamples) ? lengthSamples / sampleRate : 0.0;
    pair.gate[k] = held ? (float)juce::jlimit(0.02, 2.0, seconds) : 0.0f;
    pair.start[k] = offset;

    const float gain = (float)juce::jlimit(1, 127, velocity) / 127.0f * dk::kVarGain[index];
    const int serial = triggerSerial;
    triggerSerial = (int)((uint32_t)triggerSerial + 1u); // wraps instead of overflowing
    pair.voice[k].trigger(inst, gain, serial);
}

void MixOut::prepare(double sampleRate)
{
    dcPole = (float)std::exp(-juce::MathConstants<double>::twoPi * 5.0 / sampleRate);
    dcIn = dcOut = 0.0f;
    volume.reset(sampleRate, kVolumeGlide);
    primed = false;
}

void MixOut::setVolume(float v)
{
    const float target = std::isfinite(v) ? juce::jlimit(0.0f, 1.0f, v) : 0.0f;
    if (primed)
        volume.setTargetValue(target);
    else
        volume.setCurrentAndTargetValue(target);
    primed = true;
}

void MixOut::run(const float* x, float* left, float* right, int n)
{
    // The volume and the blocker carry state from sample to sample; the clip between them does not, so
    // it runs as a loop of its own, a stretch at a time.
    constexpr int kStretch = 64;
    float y[kStretch];
    for (int from = 0; from < n; from += kStretch)
    {
        const int m = std::min(kStretch, n - from);
        for (int s = 0; s < m; ++s)
            y[s] = x[from + s] * volume.getNextValue() * 0.7f;
        for (int s = 0; s < m; ++s)
            y[s] = softClip(y[s]);
        for (int s = 0; s < m; ++s)
            y[s] = block(y[s]);
        for (int s = 0; s < m; ++s)
            left[from + s] += y[s];
        if (right != nullptr)
            for (int s = 0; s < m; ++s)
                right[from + s] += y[s];
    }
}

void Engine::prepareVoices(int maxBlock)
{
    mixOut.prepare(sampleRate);
    mix.assign((size_t)juce::jmax(maxBlock, 64), 0.0f);
    for (auto& pair : voices)
    {
        pair.sum.assign(mix.size(), 0.0f);
        for (auto& v : pair.voice)
            v.prepare(sampleRate);
        pair.aheadPos[0] = pair.aheadPos[1] = pair.aheadLen[0] = pair.aheadLen[1] = 0;
        pair.chokeDue[0] = pair.chokeDue[1] = false;
        pair.controlsSet[0] = pair.controlsSet[1] = false;
        pair.endBlock();
    }
}

void Engine::renderSound(float* left, float* right, int n, float volume)
{
    if (left == nullptr || n <= 0 || (size_t)n > mix.size())
    {
        // No sound this block; anything the note starts mixed is dropped with it.
        for (auto& pair : voices)
        {
            std::fill(pair.sum.begin(), pair.sum.end(), 0.0f);
            pair.endBlock();
        }
        return;
    }

    // Pairs join the mix in track order, every block alike, so the float sums never depend on it.
    std::fill_n(mix.data(), n, 0.0f);
    bool any = false;
    for (auto& pair : voices)
    {
        any = any || pair.sounding(0) || pair.sounding(1) || pair.heard;
        pair.mixUpTo(n, bpm);
        if (pair.heard)
            for (int s = 0; s < n; ++s)
            {
                mix[(size_t)s] += pair.sum[(size_t)s];
                pair.sum[(size_t)s] = 0.0f;
            }
        pair.endBlock();
    }
    mixOut.setVolume(volume);
    if (!any && mixOut.idle())
    {
        mixOut.volume.skip(n);
        return;
    }

    mixOut.run(mix.data(), left, right, n);
}

} // namespace tess
