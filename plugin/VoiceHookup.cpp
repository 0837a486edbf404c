// The hookup of the built-in voices: default sounds of a new session, voice
// start on every played note, and each block's mix: every track panned onto its output.

#include "plugin/SeqEngine.h"

#include <algorithm>
#include <cmath>

namespace tess
{

namespace
{
constexpr double kSoundGlide = 0.05; // seconds a change of a track's sound controls takes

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

void SoundGlide::prepare(double sampleRate)
{
    glideSamples = juce::jmax(1, (int)std::lround(kSoundGlide * sampleRate));
    from = to = TrackSound{};
    left = 0;
    primed = false;
}

void SoundGlide::aim(const TrackSound& target)
{
    if (!primed)
    {
        from = to = target;
        left = 0;
        primed = true;
        return;
    }
    if (target == to)
        return;
    from = at(0);
    to = target;
    left = glideSamples;
}

TrackSound SoundGlide::at(int offset) const
{
    if (offset >= left)
        return to;
    const float t = (float)juce::jmax(0, offset) / (float)left;
    const auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    TrackSound c;
    for (int k = 0; k < 3; ++k)
        c.shaping.macro[k] = lerp(from.shaping.macro[k], to.shaping.macro[k]);
    c.shaping.decay = lerp(from.shaping.decay, to.shaping.decay);
    c.tune = lerp(from.tune, to.tune);
    return c;
}

void SoundGlide::settle()
{
    from = to;
    left = 0;
}

void SoundGlide::advance(int n)
{
    if (left <= 0)
        return;
    from = at(n);
    left = juce::jmax(0, left - n);
}

void VoicePair::shape(int k, const dk::InstDef& inst, const TrackSound& c)
{
    dk::applyShaping(inst, c.shaping, ctrl[k]);
    freq[k] = c.tune == 0.0f ? noteHz[k] : noteHz[k] * std::exp2(c.tune / 12.0f);
    given[k] = c;
}

void VoicePair::renderChunk(int k, int s, double bpm)
{
    auto& v = voice[k];
    if (chokeDue[k])
        v.releasing = true;
    chokeDue[k] = false;
    std::fill(std::begin(ahead[k]), std::end(ahead[k]), 0.0f);
    // While its track's controls move, a sounding note takes them every few samples, so it changes as
    // smoothly as the volume does; otherwise it keeps the ones it has, and its chunk is one piece.
    // A note of an instrument the track has since left keeps the controls it had.
    const bool moving = (!sound.still() || given[k] != sound.to) && voice[k].inst == playing;
    const int piece = moving ? kMovingPiece : kChunk;
    for (int i = 0; i < kChunk; i += piece)
    {
        if (moving)
            if (const auto now = sound.at(base + s + i); now != given[k] && v.inst != nullptr)
            {
                shape(k, *v.inst, now);
                controlsSet[k] = false;
            }
        if (!controlsSet[k] || controlsBpm[k] != bpm)
            v.setControls(ctrl[k], freq[k], gate[k], bpm);
        controlsSet[k] = true;
        controlsBpm[k] = bpm;
        v.render(ahead[k] + i, piece);
    }
    aheadPos[k] = 0;
    aheadLen[k] = kChunk;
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
                renderChunk(k, s, bpm);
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

void VoicePair::endStretch(int m)
{
    base += m;
    mixedTo = 0;
    start[0] = start[1] = 0;
    heard = false;
}

void VoicePair::endBlock(int n)
{
    sound.advance(n);
    endStretch(0);
    base = 0;
}

void Engine::startVoice(int track, int note, int velocity, int offset, double lengthSamples)
{
    const Track& t = pattern->tracks[track];
    // A plain track sounds at the instrument's own pitch when it plays its own note.
    const VoiceStart v{offset,
                       (uint8_t)track,
                       (uint8_t)trackSound(t),
                       (uint8_t)(t.key ? 48 : juce::jmin(127, (int)t.note)),
                       (uint8_t)juce::jlimit(0, 127, note),
                       (uint8_t)juce::jlimit(1, 127, velocity),
                       lengthSamples};
    quiet = false;
    // A note in the block's first stretch starts now; later ones wait for their stretch, in time order.
    if (offset < VoicePair::kStretch && startCount == 0)
        startVoice(v, offset);
    else if (startCount < kMaxStarts)
        starts[startCount++] = v;
    // (A block with more than kMaxStarts notes past its first stretch plays the rest
    // as MIDI only.)
}

void Engine::startVoice(const VoiceStart& v, int at)
{
    const auto& inst = dk::instrument(v.instrument);
    auto& pair = voices[v.track];

    // The pair is mixed up to the note first, so the voice it replaces keeps its samples before it.
    pair.mixUpTo(at, bpm);

    // The previous note chokes with a short fade under the new one, from its next chunk on.
    if (pair.voice[pair.cur].active)
        pair.chokeDue[pair.cur] = true;
    pair.cur ^= 1;
    const int k = pair.cur;
    pair.aheadPos[k] = pair.aheadLen[k] = 0; // what is left of the old note on this voice is cut
    pair.chokeDue[k] = false;
    pair.controlsSet[k] = false;

    pair.noteHz[k] = inst.baseHz * std::exp2((float)(v.note - v.ref) / 12.0f);
    // A new instrument on the track takes its controls as they now stand, without a glide from the last
    // one's (its macros start again where it was designed).
    if (&inst != pair.playing)
        pair.sound.settle();
    pair.playing = &inst;
    pair.shape(k, inst, pair.sound.at(v.offset));
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    const double seconds = std::isfinite(v.lengthSamples) ? v.lengthSamples / sampleRate : 0.0;
    pair.gate[k] = held ? (float)juce::jlimit(0.02, 2.0, seconds) : 0.0f;
    pair.start[k] = at;

    pair.voice[k].setDelayLine(pair.line[k].get(), delaySize);
    const float gain = (float)v.velocity / 127.0f * dk::kVarGain[v.instrument];
    const int serial = triggerSerial;
    triggerSerial = (int)((uint32_t)triggerSerial + 1u); // wraps instead of overflowing
    pair.voice[k].trigger(inst, gain, serial);
}

void Engine::provideDelayLines(const std::array<bool, kTracks>& wanted, bool mayFree)
{
    bool has[kTracks];
    int size = 0;
    {
        const juce::SpinLock::ScopedLockType sl(lock);
        size = delaySize;
        for (int t = 0; t < kTracks; ++t)
            has[t] = voices[t].line[0] != nullptr;
    }
    std::unique_ptr<float[]> lines[kTracks][2]; // new ones in, and those taken out freed, outside the lock
    bool change = false;
    for (int t = 0; t < kTracks; ++t)
        if (wanted[(size_t)t] && !has[t] && size > 0)
        {
            for (auto& line : lines[t])
                line = std::make_unique<float[]>((size_t)size);
            change = true;
        }
        else if (!wanted[(size_t)t] && has[t] && mayFree)
            change = true;
    if (!change)
        return;
    const juce::SpinLock::ScopedLockType sl(lock);
    for (int t = 0; t < kTracks; ++t)
    {
        auto& pair = voices[t];
        if (lines[t][0] != nullptr && pair.line[0] == nullptr && delaySize == size)
            std::swap(pair.line, lines[t]);
        else if (!wanted[(size_t)t] && pair.line[0] != nullptr && mayFree)
        {
            std::swap(pair.line, lines[t]);
            for (auto& v : pair.voice)
                v.setDelayLine(nullptr, 0);
        }
    }
}

std::array<bool, kTracks> tracksReadingDelayLines(const Project& pr)
{
    // A stored scene can be switched in on the audio thread at any bar line, so its instruments count.
    std::array<bool, kTracks> wanted{};
    for (int t = 0; t < kTracks; ++t)
    {
        wanted[(size_t)t] = dk::readsDelayLine(dk::instrument(trackSound(pr.current.tracks[t])));
        for (int s = 0; s < kScenes; ++s)
            if (pr.stored[s] == 1 && dk::readsDelayLine(dk::instrument(trackSound(pr.scenes[s].tracks[t]))))
                wanted[(size_t)t] = true;
    }
    return wanted;
}

void Engine::prepareVoices()
{
    mixOut.prepare(sampleRate);
    for (auto& stage : ownOut)
        stage.prepare(sampleRate);
    for (auto& pan : pans)
        pan.prepare(sampleRate);
    mix.assign((size_t)VoicePair::kStretch, 0.0f);
    startCount = 0;
    quiet = mixSilent = true; // every voice is silenced below
    settled = false;          // and every stage starts again
    mixRight.assign(mix.size(), 0.0f);
    mainStereo = false;
    for (auto& pair : panned)
        for (auto& buffer : pair)
            buffer.assign(mix.size(), 0.0f);
    silentMix.assign(mix.size(), 0.0f);
    const int size = dk::GenVoice::delayLineSize(sampleRate);
    const bool resized = size != delaySize;
    delaySize = size;
    for (auto& pair : voices)
    {
        pair.sum.assign(mix.size(), 0.0f);
        for (auto& line : pair.line)
            if (line != nullptr && resized)
                line = std::make_unique<float[]>((size_t)size); // no voice reads it while preparing
        for (auto& v : pair.voice)
        {
            v.prepare(sampleRate);
            v.setDelayLine(nullptr, 0);
        }
        pair.aheadPos[0] = pair.aheadPos[1] = pair.aheadLen[0] = pair.aheadLen[1] = 0;
        pair.chokeDue[0] = pair.chokeDue[1] = false;
        pair.controlsSet[0] = pair.controlsSet[1] = false;
        pair.sound.prepare(sampleRate);
        pair.playing = nullptr;
        pair.endBlock(0);
    }
    glides = false;
}

void Engine::aimSound(const TrackSound (&controls)[kTracks])
{
    for (int i = 0; i < kTracks; ++i)
        voices[i].sound.aim(controls[i]);
    noteGlides();
}

void Engine::noteGlides()
{
    glides = std::any_of(std::begin(voices), std::end(voices),
                         [](const VoicePair& p) { return !p.sound.still(); });
}

void Engine::renderSound(float* left, float* right, int n, float volume)
{
    SoundBlock b;
    b.n = n;
    b.volume = volume;
    b.main = {left, right};
    renderSound(b);
}

namespace
{
/** The lanes of a stage on a track's pair, or on its one mix while both channels are alike and the
    stage's two channels hold the same state (a stage that rang out a panned sound finishes it as a pair).
    Returns how many it wrote. */
int stageLanes(MixOut& stage, const float* x, const float* xRight, const OutPair& out, MixOut::Lane* lanes)
{
    if (out.right == nullptr || (x == xRight && stage.channel[0] == stage.channel[1]))
    {
        lanes[0] = {&stage, &stage.channel[0], x, out.left, out.right, &stage.channel[1]};
        return 1;
    }
    lanes[0] = {&stage, &stage.channel[0], x, out.left, nullptr, nullptr};
    lanes[1] = {&stage, &stage.channel[1], xRight, out.right, nullptr, nullptr};
    return 2;
}

void add(const float* x, float* to, int n)
{
    for (int s = 0; s < n; ++s)
        to[s] += x[s];
}
} // namespace

bool Engine::routeTracks(const SoundBlock& b, bool (&own)[kTracks])
{
    // A track plays on its own output only where the host gave that output both channels; elsewhere on
    // the main one, so nothing routed is ever lost. The main mix is a pair only while a track on it is
    // off centre (or its stage still rings out a pair).
    bool stereo = !(mixOut.channel[0] == mixOut.channel[1]);
    for (int i = 0; i < kTracks; ++i)
    {
        pans[i].setPosition(b.pan[i]);
        own[i] = ((b.ownOutput >> i) & 1) != 0 && b.own[i].left != nullptr && b.own[i].right != nullptr;
        stereo = stereo || (!own[i] && !pans[i].centred());
    }
    return stereo && b.main.right != nullptr;
}

bool Engine::mixTrack(int i, const SoundBlock& b, int from, bool own, bool stereo, MixOut::Lane* lanes,
                      int& count)
{
    const int n = b.n;
    auto& pair = voices[i];
    auto& stage = ownOut[i];
    stage.setVolume(b.volume);
    const bool sounding = pair.sounding(0) || pair.sounding(1) || pair.heard;
    pair.mixUpTo(n, bpm);

    // The pair's one sum serves both channels while it is centred (a one-channel main output takes
    // every track so).
    const float* sum = pair.sum.data();
    const float *x = sum, *xRight = sum;
    const bool offCentre = pair.heard && (own || b.main.right != nullptr) && !pans[i].centred();
    if (offCentre && !own && stems == nullptr)
        pans[i].addTo(sum, mix.data(), mixRight.data(), n); // straight into the main mix's pair
    else if (offCentre)
    {
        pans[i].apply(sum, panned[i][0].data(), panned[i][1].data(), n);
        x = panned[i][0].data();
        xRight = panned[i][1].data();
    }
    else
        pans[i].skip(n);
    if (stems != nullptr)
        for (int c = 0; c < 2; ++c)
        {
            if (pair.heard)
                std::copy_n(c == 0 ? x : xRight, n, stems->track[i][c] + from);
            else
                std::fill_n(stems->track[i][c] + from, n, 0.0f);
        }

    if (!own && pair.heard && !(offCentre && stems == nullptr))
    {
        add(x, mix.data(), n);
        if (stereo)
            add(xRight, mixRight.data(), n);
    }
    if (!own)
    {
        // The track's output, left for the main one, rings out what it still holds where the host has it.
        if (b.own[i].left == nullptr || b.own[i].right == nullptr)
            stage.silence();
        x = xRight = silentMix.data();
    }
    else if (!pair.heard)
        x = xRight = silentMix.data(); // a silent block rings out the stage's tail
    if ((own && pair.heard) || !stage.idle())
        count += stageLanes(stage, x, xRight, b.own[i], lanes + count);
    else
        stage.volume.skip(n);
    return sounding && !own;
}

bool Engine::holdsSilence(const SoundBlock& b)
{
    if (!quiet || stems != nullptr || b.n <= 0)
        return false;
    if (glides)
        return false; // a track's sound controls still gliding move on with the block
    // Settled at the same volume and pans as the last block, nothing has moved since.
    if (holdsSilence(b.n, b.volume) && std::equal(b.pan, b.pan + kTracks, settledPans))
        return true;
    if (!mixOut.holds(b.volume))
        return false;
    for (int i = 0; i < kTracks; ++i)
        if (!pans[i].holds(b.pan[i]) || !ownOut[i].holds(b.volume))
            return false;
    settled = true;
    settledVolume = b.volume;
    std::copy(b.pan, b.pan + kTracks, settledPans);
    if (!mixSilent)
    {
        std::fill(mix.begin(), mix.end(), 0.0f);
        std::fill(mixRight.begin(), mixRight.end(), 0.0f);
        mixSilent = true;
    }
    return true;
}

bool Engine::holdsSilence(int n, float volume) const
{
    return quiet && !glides && settled && volume == settledVolume && stems == nullptr && n > 0;
}

void Engine::renderSound(const SoundBlock& b)
{
    mixSilent = settled = false;
    const int n = b.n;
    int next = 0; // the first note waiting for its stretch
    if (b.main.left == nullptr || n <= 0)
    {
        // No sound this block: its notes start, and what they mix is dropped with it.
        for (; next < startCount; ++next)
            startVoice(starts[next], 0);
        startCount = 0;
        for (auto& pair : voices)
        {
            std::fill(pair.sum.begin(), pair.sum.end(), 0.0f);
            pair.endBlock(n);
        }
        noteQuiet();
        noteGlides();
        return;
    }

    bool own[kTracks];
    mainStereo = routeTracks(b, own);
    // The block is mixed a stretch at a time, each as a block of its own, so the buffers hold a stretch
    // and any block size plays; every sample sees the same operations in the same order either way.
    for (int from = 0; from < n; from += VoicePair::kStretch)
    {
        const int m = juce::jmin(VoicePair::kStretch, n - from);
        for (; next < startCount && starts[next].offset < from + m; ++next)
            startVoice(starts[next], juce::jlimit(0, m, starts[next].offset - from));
        renderStretch(stretchOf(b, from, m), from, own);
    }
    startCount = 0;
    for (auto& pair : voices)
        pair.endBlock(n);
    noteQuiet();
    noteGlides();
}

SoundBlock Engine::stretchOf(const SoundBlock& b, int from, int m)
{
    SoundBlock s = b;
    s.n = m;
    const auto at = [from](OutPair o)
    {
        return OutPair{o.left != nullptr ? o.left + from : nullptr,
                       o.right != nullptr ? o.right + from : nullptr};
    };
    s.main = at(b.main);
    for (int i = 0; i < kTracks; ++i)
        s.own[i] = at(b.own[i]);
    return s;
}

void Engine::renderStretch(const SoundBlock& b, int from, const bool (&own)[kTracks])
{
    const int n = b.n;
    // Pairs join the mix in track order, every block alike, so the float sums never depend on it. Every
    // output's stage then runs at once, side by side.
    std::fill_n(mix.data(), n, 0.0f);
    if (mainStereo)
        std::fill_n(mixRight.data(), n, 0.0f);
    MixOut::Lane lanes[MixOut::kMaxLanes];
    int count = 0;
    bool mainAny = false;
    for (int i = 0; i < kTracks; ++i)
        mainAny = mixTrack(i, b, from, own[i], mainStereo, lanes, count) || mainAny;

    mixOut.setVolume(b.volume);
    if (!mainAny && mixOut.idle())
        mixOut.volume.skip(n);
    else if (mainStereo)
        count += stageLanes(mixOut, mix.data(), mixRight.data(), b.main, lanes + count);
    else
        count += stageLanes(mixOut, mix.data(), mix.data(), b.main, lanes + count);
    MixOut::runLanes(lanes, count, n);

    for (auto& pair : voices)
    {
        if (pair.heard)
            std::fill_n(pair.sum.data(), n, 0.0f);
        pair.endStretch(n);
    }
}

void Engine::noteQuiet()
{
    quiet = std::none_of(std::begin(voices), std::end(voices),
                         [](const VoicePair& p) { return p.sounding(0) || p.sounding(1); });
}

} // namespace tess
