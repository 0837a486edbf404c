#pragma once

// The plug-in processor: owns the host parameters, the step engine and the
// project, and plays the pattern once per audio block.
//
// Threads: processBlock runs on the audio thread; prepareToPlay and the state
// calls on a host thread; the editor on the message thread. The project and the
// engine's non-atomic state are guarded by engine.lock; everything else shared
// is atomic.

#include "plugin/Chain.h"
#include "plugin/EditHistory.h"
#include "plugin/HostClock.h"
#include "plugin/SeqEngine.h"
#include "plugin/SeqModel.h"
#include "plugin/SessionTables.h"
#include "wavetables/Wavetables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tess
{
/** MIDI keys that act in every mode: C0 to G0 pick scene slots 1 to 8, G#0 holds FILL. */
constexpr int kSceneKeyLow = 24, kSceneKeyHigh = 31, kFillKey = 32;
} // namespace tess

/** One block's collected note-ons: a fixed list, so collecting never allocates. */
struct LiveNotes
{
    static constexpr int kMax = 64;
    struct Note
    {
        int sample, note, velocity;
    };
    Note notes[kMax];
    int count = 0;
};

class TessarineProcessor : public juce::AudioProcessor
{
public:
    TessarineProcessor();
    ~TessarineProcessor() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Orlune Sequencer"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 2.0; }

    /** The programs: 0 the new session, then the factory sessions ("House - Deep Four"). LV2 lists none, as
        its bundle carries the factory sessions as presets of their own, each with its whole state. */
    int getNumPrograms() override;
    int getCurrentProgram() override { return program.load(); }
    /** Loads a program's session as a host's state load does, keeping the instance's setup. */
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& dest) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    /** Loads a saved session as setStateInformation does but keeps the editor's undo history (the
        editor records the load as one step), and with keepSetup the instance's setup parameters (sync,
        sounds, MIDI keys, fill); false, with nothing changed, when the bytes hold no state. Any thread
        but the audio thread. */
    bool applyState(const void* data, int sizeInBytes, bool keepSetup = false);

    /** What the library shows of the session: its name, and the user session file it was loaded from or
        saved to (none for a new, factory or imported session). Both travel with the saved state. */
    struct SessionLabel
    {
        juce::String name;
        juce::File file;
    };
    /** Any thread but the audio thread. */
    SessionLabel sessionLabel() const;
    void setSessionLabel(const SessionLabel& l);

    /** The engine's per-block settings from the parameters, the solo mask and the custom scale (read
        under the model lock, so never call it while holding that lock). */
    tess::Globals globals() const;

    /** Each track's sound controls from its parameters, clamped into their ranges. */
    void soundControls(tess::TrackSound (&out)[tess::kTracks]) const;

    /** Sets a parameter from its plain value inside one host gesture; unknown IDs and unchanged values do
     * nothing. */
    void setValue(const juce::String& id, float plainValue);

    /** A drag that sets many values as one host gesture: begin, any number of sets, end. */
    void beginGesture(const juce::String& id);
    void setValueInGesture(const juce::String& id, float plainValue);
    void endGesture(const juce::String& id);

    /** Rewrites one track's on flags of the current pattern by the Euclid rule, under the model lock. */
    void euclid(int track, int hits, int rotation);

    /** The plain value of a parameter by ID (0 for an unknown ID). */
    float value(const juce::String& id) const;

    juce::AudioProcessorValueTreeState params;
    tess::Engine engine;
    std::atomic<int> solo{0};
    std::atomic<int> ownOutputs{0}; // bit i: track i plays on its own output (saved with the session)
    std::atomic<int> sessionCount{0};
    std::atomic<int> stateLoads{0};         // sessions loaded by the host
    std::atomic<int> program{0};            // the factory session a host chose last (saved with the session)
    std::atomic<juce::uint32> blocksRun{0}; // counts audio blocks, so the editor sees when none come
    std::unique_ptr<tess::Project> project;
    tess::Chain chain; // the song, guarded by the model lock like the project
    int seedCounter = 1;

    /** The editor's undo history, kept here so it outlives the editor. Message thread only; a session
        loaded since the last call (on whatever thread) empties it first. */
    tess::EditHistory& edits();

    /** Resets a project to a new session: default project, starter pattern, default sounds. */
    static void starter(tess::Project& pr);

    /** Gives the voices of every track whose instruments read a delay line (in the pattern or a stored
        scene) one; with mayFree, takes them from the other tracks. Allocates: call it off the audio
        thread, without the model lock, after anything that may change a track's instrument (mayFree only
        while no block is processed). */
    void provideDelayLines(bool mayFree = false);

    /** Waits until every table the session's instruments play is published, at most timeoutMs; true
        when they all are. For offline renders before their first block, a loaded session and prepareToPlay;
        never on the audio thread. */
    bool awaitSessionTables(int timeoutMs);

    /** How long a loaded or prepared session waits for its tables at most (a table takes milliseconds). */
    static constexpr int kLoadTableWaitMs = 1000;

private:
    struct BlockSettings;

    static BusesProperties buses();
    /** A block's sound settings (volume, pans, routing), then the output channels it writes to. */
    tess::SoundBlock soundSettings(int n, float volume) const;
    void soundOutputs(juce::AudioBuffer<float>& audio, tess::SoundBlock& b) const;

    void runTransport(const tess::HostPosition& host, const BlockSettings& bs);
    void playBlock(int n, const tess::Globals& g, int midiMode, bool running, bool sounds, int auditions);
    void showStopped();
    void emitUpTo(int from, int to, const tess::Globals& gb, bool sounds);
    int64_t loopEndIn(int from, int to) const;
    void emitPiece(int from, int to, const tess::Globals& gb, bool sounds);
    void switchPendingScene(double atBeat);
    void atBarLine(int64_t bar);
    void landInChain(int at);
    void enterChainPlace(int64_t bar);
    void collectLiveNotes(juce::MidiBuffer& midi, int n);
    void handleLiveNote(const LiveNotes::Note& in, const tess::Globals& g, int midiMode, bool running,
                        bool sounds);
    void playLiveNote(const LiveNotes::Note& in, const tess::Globals& g, bool running, bool sounds);
    void playAuditions(const tess::Globals& gb, bool sounds, int mask);
    tess::TableSet sessionTables() const;

    struct ParamPointers
    {
        std::atomic<float>*swing, *style, *root, *scale, *transpose, *tempo, *sync, *sounds, *volume, *midi,
            *fill;
        std::atomic<float>* mute[tess::kTracks];
        std::atomic<float>* level[tess::kTracks];
        std::atomic<float>* pan[tess::kTracks];
        std::atomic<float>* macro[tess::kTracks][3];
        std::atomic<float>* tune[tess::kTracks];
        std::atomic<float>* decay[tess::kTracks];
    };
    ParamPointers p{};
    /** Notes that a parameter of a group was set, on whatever thread set it. The parameter state calls it
        after storing the value, so a block that takes the note reads the new value; a block that takes
        none reads nothing of the group. */
    struct Moved : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<bool> moved{true};
        void parameterChanged(const juce::String&, float) override { moved.store(true); }
        /** True once after the group's values moved (and the first time). */
        bool take() { return moved.load(std::memory_order_relaxed) && moved.exchange(false); }
    };
    Moved soundMoved; // the tracks' macros, tune and decay
    Moved panMoved;   // the tracks' pans
    Moved notesMoved; // what the hits read: swing, feel, root, scale, transpose, FILL, mutes and levels
    /** Calls f(group, id) for every watched parameter. */
    template <typename F> void forEachWatched(F&& f);
    tess::Globals noteSettings; // the hits' settings as the last block that read them found them
    int noteSolo = 0;           // and the solo mask then
    int noteScale = 0;          // the scale index then
    /** The settings of notes from the parameters and a solo mask, with a custom scale's mask left out. */
    tess::Globals paramGlobals(int soloMask) const;
    /** This block's settings of notes (the custom scale's mask left out, as the model lock gives it): read
        again only when one of their parameters or the solo has moved. */
    tess::Globals blockGlobals();
    LiveNotes live;
    struct
    {
        int64_t counter = -1;
        uint8_t len = 0, dir = 0;
        int step = -1;
    } shown[tess::kTracks]; // each track's step shown last, and the counter, length and direction it is of
    tess::HostClock hostClock;
    tess::HostLoop loop;            // the host's loop in this block, while synced and playing
    kv::WavetableBank::Handle bank; // the first processor's handle creates the shared bank
    tess::EditHistory history{&chain, &ownOutputs};
    int historyLoads = 0;
    mutable juce::CriticalSection labelLock; // never taken on the audio thread
    SessionLabel label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessarineProcessor)
};
