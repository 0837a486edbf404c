// The hookup of the built-in voices: default sounds of a new session, voice
// start on every played note, and the soft-clipped mono mix of each block.

#include "plugin/SeqEngine.h"

#include <algorithm>
#include <cmath>

namespace tess
{

namespace
{
constexpr int kChunk = 32;            // controls are refreshed this often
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

void Engine::startVoice(int track, int note, int velocity, int offset, double lengthSamples)
{
    const Track& t = pattern->tracks[track];
    const int index = trackSound(t);
    const auto& inst = dk::instrument(index);
    auto& pair = voices[track];

    // The previous note chokes with a short fade under the new one.
    if (pair.voice[pair.cur].active)
        pair.voice[pair.cur].releasing = true;
    pair.cur ^= 1;
    const int k = pair.cur;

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

void Engine::prepareVoices(int maxBlock)
{
    mixOut.prepare(sampleRate);
    mix.assign((size_t)juce::jmax(maxBlock, 64), 0.0f);
    for (auto& pair : voices)
        for (auto& v : pair.voice)
            v.prepare(sampleRate);
}

void Engine::renderSound(float* left, float* right, int n, float volume)
{
    if (left == nullptr || n <= 0 || (size_t)n > mix.size())
        return;
    std::fill_n(mix.data(), n, 0.0f);

    bool any = false;
    for (auto& pair : voices)
    {
        for (int k = 0; k < 2; ++k)
        {
            auto& v = pair.voice[k];
            if (v.active)
            {
                any = true;
                for (int s = juce::jlimit(0, n, pair.start[k]); s < n && v.active; s += kChunk)
                {
                    v.setControls(pair.ctrl[k], pair.freq[k], pair.gate[k], bpm);
                    v.render(mix.data() + s, juce::jmin(kChunk, n - s));
                }
            }
            pair.start[k] = 0;
        }
    }
    mixOut.setVolume(volume);
    if (!any && mixOut.idle())
    {
        mixOut.volume.skip(n);
        return;
    }

    for (int s = 0; s < n; ++s)
    {
        const float y = mixOut.process(mix[(size_t)s]);
        left[s] += y;
        if (right != nullptr)
            right[s] += y;
    }
}

} // namespace tess
