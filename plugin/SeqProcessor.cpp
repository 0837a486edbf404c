#include "plugin/SeqProcessor.h"
#include "editor/SeqEditor.h"
#include "plugin/ParamIds.h"
#include "plugin/Parameters.h"
#include "plugin/Realtime.h"

#include <cmath>

namespace
{
constexpr int kOfflineTableWaitMs = 2000;
}

struct TessarineProcessor::BlockSettings
{
    tess::Globals g;
    float tempo = 124.0f;
    float volume = 0.7f;
    bool sync = true;
    bool sounds = true;
    int midiMode = 1;
};

juce::AudioProcessor::BusesProperties TessarineProcessor::buses()
{
    // The main output, then a stereo output per track that a host may enable. The standalone app has
    // one pair of speakers.
    auto b = BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true);
    if (juce::PluginHostType::getPluginLoadedAs() != wrapperType_Standalone)
        for (int i = 0; i < tess::kTracks; ++i)
            b = b.withOutput("Track " + juce::String(i + 1), juce::AudioChannelSet::stereo(), false);
    return b;
}

TessarineProcessor::TessarineProcessor()
    : juce::AudioProcessor(buses()), params(*this, nullptr, "TESSARINE", tess::createParameterLayout())
{
    // The parameter state's timer copies values into its tree on the message thread; LV2 hosts
    // destroy plug-ins on a thread of their own, so a late tick would read the state mid-teardown.
    // Nothing here listens to that tree, and copyState() brings it up to date before every save.
    // (A C-style cast is the language's way to reach the private Timer base.)
    ((juce::Timer&)params).stopTimer();

    namespace ids = tess::ids;
    const auto raw = [this](const juce::String& id) { return params.getRawParameterValue(id); };
    p.swing = raw(ids::swing);
    p.style = raw(ids::style);
    p.root = raw(ids::root);
    p.scale = raw(ids::scale);
    p.transpose = raw(ids::transpose);
    p.tempo = raw(ids::tempo);
    p.sync = raw(ids::sync);
    p.sounds = raw(ids::sounds);
    p.volume = raw(ids::volume);
    p.midi = raw(ids::midi);
    p.fill = raw(ids::fill);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        p.mute[i] = raw(ids::mute(i));
        p.level[i] = raw(ids::level(i));
        p.pan[i] = raw(ids::pan(i));
        for (int k = 0; k < 3; ++k)
            p.macro[i][k] = raw(ids::macro(i, k));
        p.tune[i] = raw(ids::tune(i));
        p.decay[i] = raw(ids::decay(i));
    }
    forEachWatched([this](Moved& group, const juce::String& id) { params.addParameterListener(id, &group); });

    // The standalone app has no host transport to follow: SYNC starts off there. Only the start value
    // changes; a loaded session (a host's, or the app's own saved state) brings its own.
    if (wrapperType == wrapperType_Standalone)
        if (auto* sync = params.getParameter(ids::sync))
            sync->setValueNotifyingHost(0.0f);

    project = std::make_unique<tess::Project>();
    starter(*project);
    engine.pattern = &project->current;
    engine.prepare(48000.0);
    provideDelayLines(true);

    // The session's own tables first, then the first table of every family, so the usual tables
    // are built before a voice asks.
    tess::requestPlayed(sessionTables());
    for (int family = 0; family < kv::WavetableBank::kFamilies; ++family)
        kv::WavetableBank::request(family * kv::WavetableBank::kVariants);
}

template <typename F> void TessarineProcessor::forEachWatched(F&& f)
{
    namespace ids = tess::ids;
    for (const char* id : {ids::swing, ids::style, ids::root, ids::scale, ids::transpose, ids::fill})
        f(notesMoved, id);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        f(notesMoved, ids::mute(i));
        f(notesMoved, ids::level(i));
        f(panMoved, ids::pan(i));
        for (int k = 0; k < 3; ++k)
            f(soundMoved, ids::macro(i, k));
        f(soundMoved, ids::tune(i));
        f(soundMoved, ids::decay(i));
    }
}

tess::TableSet TessarineProcessor::sessionTables() const
{
    auto copy = std::make_unique<tess::Project>();
    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        *copy = *project;
    }
    return tess::sessionTables(*copy);
}

void TessarineProcessor::provideDelayLines(bool mayFree)
{
    auto copy = std::make_unique<tess::Project>();
    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        *copy = *project;
    }
    engine.provideDelayLines(tess::tracksReadingDelayLines(*copy), mayFree);
}

bool TessarineProcessor::awaitSessionTables(int timeoutMs)
{
    return kv::WavetableBank::await(sessionTables(), timeoutMs);
}

TessarineProcessor::~TessarineProcessor()
{
    forEachWatched([this](Moved& group, const juce::String& id)
                   { params.removeParameterListener(id, &group); });
    project.reset();
}

void TessarineProcessor::starter(tess::Project& pr)
{
    pr = tess::Project{};
    tess::makeStarter(pr.current);
    tess::applyDefaultSounds(pr.current);
}

void TessarineProcessor::euclid(int track, int hits, int rotation)
{
    const juce::SpinLock::ScopedLockType sl(engine.lock);
    tess::euclidFill(project->current.tracks[track], hits, rotation);
}

tess::EditHistory& TessarineProcessor::edits()
{
    const int loads = stateLoads.load();
    if (loads != historyLoads)
    {
        history.clear(); // the steps describe a session that is gone
        historyLoads = loads;
    }
    return history;
}

bool TessarineProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // The main output is stereo; each track's own output is stereo or off. Inputs are not looked at.
    const auto& outs = layouts.outputBuses;
    for (int k = 1; k < outs.size(); ++k)
        if (!outs[k].isDisabled() && outs[k] != juce::AudioChannelSet::stereo())
            return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TessarineProcessor::prepareToPlay(double sampleRate, int)
{
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        engine.prepare(rate);
        soundMoved.moved = true; // the prepared glides take the next values at once
        panMoved.moved = true;
    }
    provideDelayLines(true); // no block runs meanwhile, so the lines no track reads go
    // The session's tables are built before its first block, so its first wavetable hit plays its own.
    awaitSessionTables(kLoadTableWaitMs);
}

void TessarineProcessor::releaseResources()
{
    // The notes still sounding end at the first sample the host plays next.
    const juce::SpinLock::ScopedLockType sl(engine.lock);
    engine.releaseNoteOffs();
}

juce::AudioProcessorEditor* TessarineProcessor::createEditor()
{
    return new TessarineEditor(*this);
}

void TessarineProcessor::processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    ORLUNE_REALTIME_SCOPE_IF(!isNonRealtime()); // offline blocks may wait for their tables
    blocksRun.fetch_add(1, std::memory_order_relaxed);
    const juce::ScopedNoDenormals noDenormals;
    audio.clear();
    const int n = audio.getNumSamples();

    const auto host = hostClock.read(getPlayHead(), engine.sampleRate, n);
    BlockSettings bs;
    bs.tempo = p.tempo->load();
    bs.volume = p.volume->load() * 0.01f;
    bs.sync = p.sync->load() > 0.5f;
    bs.sounds = p.sounds->load() > 0.5f;
    bs.midiMode = (int)std::lround(p.midi->load());

    if (n <= 0)
        return;

    engine.numSamples = n;
    engine.midiOut = &midi;
    collectLiveNotes(midi, n);
    runTransport(host, bs);
    // Aiming the tracks' sound controls at the values they already aim at changes nothing.
    if (soundMoved.take())
    {
        tess::TrackSound sound[tess::kTracks];
        soundControls(sound);
        engine.aimSound(sound);
    }
    // The settings of notes are read only for a block that may play one: while running, for a played
    // key or for an audition.
    auto& asked = engine.auditionMask;
    const int auditions = asked.load(std::memory_order_relaxed) != 0 ? asked.exchange(0) : 0;
    const bool notes = engine.wasPlaying || live.count > 0 || auditions != 0;
    if (notes)
        bs.g = blockGlobals();

    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        if (notes && noteScale == tess::kCustomScale)
            bs.g.scaleBits = tess::scaleMask(tess::kCustomScale, project->customScale);
        playBlock(n, bs.g, bs.midiMode, engine.wasPlaying, bs.sounds, auditions);
    }

    // Offline, a voice may wait (bounded) for its table rather than start on table 0; live never.
    if (isNonRealtime())
        kv::WavetableBank::await(tess::voiceTables(engine), kOfflineTableWaitMs);

    engine.handleDueNoteOffs(n);
    // A block of silence that would change nothing leaves the output as it is; with no pan moved since
    // the outputs were found rung out, that needs no look at the pans.
    if (panMoved.take() || !engine.holdsSilence(n, bs.volume))
    {
        auto sound = soundSettings(n, bs.volume);
        if (!engine.holdsSilence(sound))
        {
            soundOutputs(audio, sound);
            engine.renderSound(sound);
        }
    }
    engine.midiOut = nullptr;
}

tess::SoundBlock TessarineProcessor::soundSettings(int n, float volume) const
{
    tess::SoundBlock b;
    b.n = n;
    b.volume = volume;
    b.ownOutput = (uint16_t)ownOutputs.load();
    for (int i = 0; i < tess::kTracks; ++i)
        b.pan[i] = p.pan[i]->load() * 0.01f;
    return b;
}

void TessarineProcessor::soundOutputs(juce::AudioBuffer<float>& audio, tess::SoundBlock& b) const
{
    // Only the channels written are taken for writing: the others keep the buffer's note that they are
    // clear, so clearing them again costs nothing.
    const int channels = audio.getNumChannels();
    const auto channel = [&](int c) { return c >= 0 && c < channels ? audio.getWritePointer(c) : nullptr; };
    b.main = {channel(0), channel(1)};
    for (int i = 0; i < tess::kTracks; ++i)
    {
        if (((b.ownOutput >> i) & 1) == 0 && engine.ownOut[i].idle())
            continue; // a track on the main output whose own output has nothing to ring out
        // Where the host has enabled a track's output, its two channels follow the buses before it.
        const auto* bus = getBus(false, i + 1);
        if (bus != nullptr && bus->getNumberOfChannels() == 2)
        {
            const int first = getChannelIndexInProcessBlockBuffer(false, i + 1, 0);
            b.own[i] = {channel(first), channel(first + 1)};
        }
    }
}

void TessarineProcessor::runTransport(const tess::HostPosition& host, const BlockSettings& bs)
{
    auto& e = engine;
    const bool synced = host.hasPpq && bs.sync;
    const bool running = synced ? host.playing : e.playing.load();
    const double wanted = synced ? host.bpm : (double)bs.tempo;
    const double bpm = std::isfinite(wanted) ? juce::jlimit(20.0, 400.0, wanted) : 120.0;

    // Synced, the count follows the host's position and tempo every block. Only a move no tempo can
    // explain is a jump (a relocation, or a loop the host wrapped itself): the position is the integral
    // of a tempo that runs between the ones the host reports, so a ramp moves it by at most the last
    // block times their difference; 16 samples more take in a host's rounding and a ramp turning
    // inside a block. A jump back of a bar is 4 beats, far beyond that at every tempo and rate.
    constexpr double kHostSlackSamples = 16.0;
    const bool following = running && synced && e.wasPlaying;
    const bool jumped = following && !e.clock.explains(host.ppq, bpm, kHostSlackSamples);
    e.setTempo(bpm, following && !jumped ? host.ramp : 0.0);

    if (running && (!e.wasPlaying || jumped))
    {
        if (jumped)
            e.flushNoteOffs();
        // A step just recorded must sound when a jump back brings its counter round again.
        if (!jumped || host.ppq < e.clock.beatAt(0.0))
            for (auto& s : e.lastStep)
                s = -1;
        // FIRST counts from the transport's start, and from there again after landing before the bar
        // where the playing scene came in.
        if (!jumped || host.ppq < e.sceneStart)
            e.sceneStart = 0.0;
        if (!jumped)
            e.chainPlace = {}; // a start plays the chain's entry from its stored scene
        e.chainLanding = true;
        e.clock.jumpTo(synced ? host.ppq : 0.0);
    }
    else if (following && std::abs(host.ppq - e.clock.beatAt(0.0)) > 0.001 * e.beatsPerSample)
        e.clock.moveTo(host.ppq); // pending notes keep their lengths; no hit is skipped or replayed
    if (!running && e.wasPlaying)
        e.flushNoteOffs();

    loop = running && synced && host.loop.on && host.loop.end - host.loop.start >= e.beatsPerSample
               ? host.loop
               : tess::HostLoop{};
    e.wasPlaying = running;
    e.shownPlaying = running;
    e.shownBpm = e.bpm;
}

void TessarineProcessor::playBlock(int n, const tess::Globals& g, int midiMode, bool running, bool sounds,
                                   int auditions)
{
    // Live notes, auditions and pattern hits go out in one time order, so a retrigger cuts only a
    // note that has already started and every block size plays the same. At one sample the live
    // notes come first (a recorded step then doesn't play again), then the auditions, then the hits.
    if (!running && live.count == 0 && auditions == 0)
        return showStopped(); // the idle block: no note can play
    tess::Globals gb = g;     // the hits' settings: the live transpose and FILL key from each key on
    const auto follow = [&]
    {
        gb.transpose = g.transpose + engine.liveTranspose.load();
        gb.fill = g.fill || engine.fillKey.load();
    };
    follow();
    int from = 0;
    bool auditioned = false;
    for (int k = 0; k < live.count; ++k)
    {
        const auto& in = live.notes[k];
        if (!auditioned && in.sample > 0)
        {
            playAuditions(gb, sounds, auditions);
            auditioned = true;
        }
        if (running)
            emitUpTo(from, in.sample, gb, sounds);
        from = in.sample;
        handleLiveNote(in, g, midiMode, running, sounds);
        follow();
    }
    if (!auditioned)
        playAuditions(gb, sounds, auditions);

    if (!running)
        return showStopped();

    emitUpTo(from, n, gb, sounds);
    const double end = engine.clock.beatAt(n);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        // The step shown moves only with the counter, the length or the direction.
        const auto& t = project->current.tracks[i];
        const double d = tess::rateQ(tess::trackRate(t));
        const auto j = juce::jmax<int64_t>(0, (int64_t)std::floor(end / d));
        auto& s = shown[i];
        auto& step = engine.shownStep[(size_t)i];
        if (j == s.counter && t.len == s.len && t.dir == s.dir &&
            step.load(std::memory_order_relaxed) == s.step)
            continue;
        s = {j, t.len, t.dir, tess::stepIndex(t, i, j)};
        step = s.step;
    }
    engine.clock.advance(n);
}

void TessarineProcessor::showStopped()
{
    switchPendingScene(0.0); // a start counts from beat 0
    for (auto& s : engine.shownStep)
        if (s.load(std::memory_order_relaxed) != -1)
            s.store(-1);
    if (engine.shownEntry.load(std::memory_order_relaxed) != -1)
        engine.shownEntry = -1;
}

void TessarineProcessor::emitUpTo(int from, int to, const tess::Globals& gb, bool sounds)
{
    // Where the count reaches the end of the host's loop, it goes on from the loop's start, as the host
    // will, and as a host that splits its block there has the count jump at the split.
    for (int64_t wrap = loopEndIn(from, to); wrap >= 0; wrap = loopEndIn(from, to))
    {
        emitPiece(from, (int)wrap, gb, sounds);
        engine.flushNoteOffs((int)wrap);
        for (auto& s : engine.lastStep)
            s = -1; // a step just recorded sounds on the loop's next pass
        if (loop.start < engine.sceneStart)
            engine.sceneStart = 0.0; // as after a jump there
        engine.chainLanding = true;
        engine.clock.wrapAt((int)wrap, loop.start);
        from = (int)wrap;
    }
    emitPiece(from, to, gb, sounds);
}

int64_t TessarineProcessor::loopEndIn(int from, int to) const
{
    if (!loop.on)
        return -1;
    const int64_t end = tess::gridOf(loop.end);
    if (engine.clock.lineAt(from) > end)
        return -1; // playing past the loop's end: the host does not wrap there
    const int64_t at = juce::jmax<int64_t>(from, engine.clock.sampleOf(end));
    return at < to ? at : -1;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessarineProcessor();
}
