#pragma once

// One processor worked by several threads at once, as a host, its editor and its
// state calls work it, while other processors come and go:
//   audio thread:  blocks of any size up to the prepared one, with played keys, scene
//                  keys and other MIDI, and host positions that run, jump, stop or are
//                  missing; every output sample is checked
//   editor thread: single field writes under the model lock, scene stores and switch
//                  requests, scene chain edits, audition bits, solo toggles, the play and record switches,
//                  parameters through setValue, Euclid fills and new sessions
//   state thread:  getStateInformation and setStateInformation, of saved, older and
//                  damaged blobs
//   calling thread (the message thread): processors created, played a few blocks and
//                  destroyed, each with its wavetable bank handle, and the message loop
//                  pumped as a host's message loop runs between instances
//   host thread:   the same off the message thread, as LV2 hosts create and destroy
//                  plug-ins while JUCE's own message thread runs
//
//   testing_support::Streams streams;
//   const auto figures = streams.run<AllocationCounter>(1.0); // counts the audio thread's allocations
//
// The counter type is constructed around each processBlock call and asked for count().

#include "plugin/SeqProcessor.h"
#include "support/Headless.h"
#include "support/SafeSample.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step, as JUCE's own plug-in message thread uses it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{

/** Counts nothing: for builds whose sanitizer watches the audio thread itself. */
struct NoCount
{
    std::size_t count() const { return 0; }
};

struct StreamFigures
{
    long blocks = 0, samples = 0, badSamples = 0, notesOut = 0, misplacedEvents = 0;
    long edits = 0, parameterChanges = 0, saves = 0, loads = 0, processorsMade = 0, banksMade = 0;
    std::size_t allocations = 0;
    float peak = 0.0f;

    /** Adds the figures of another thread's stream. */
    void add(const StreamFigures& o)
    {
        blocks += o.blocks, samples += o.samples, badSamples += o.badSamples, notesOut += o.notesOut;
        misplacedEvents += o.misplacedEvents, edits += o.edits, parameterChanges += o.parameterChanges;
        saves += o.saves, loads += o.loads, processorsMade += o.processorsMade, banksMade += o.banksMade;
        allocations += o.allocations;
        peak = juce::jmax(peak, o.peak);
    }
};

class Streams
{
public:
    static constexpr int kMaxBlock = 1024;
    /** Gives every track a steady beat on one of the built-in instruments, so every model plays. */
    static void busySession(tess::Project& pr, juce::Random& r)
    {
        for (int i = 0; i < tess::kTracks; ++i)
        {
            auto& t = pr.current.tracks[i];
            t.sound = (uint8_t)r.nextInt(50);
            for (int s = 0; s < tess::kSteps; s += 1 + r.nextInt(4))
                t.steps[s].on = 1;
        }
    }

    template <typename Counter = NoCount> StreamFigures run(double seconds)
    {
        StreamFigures f;
        // Banks born and dying: no other processor holds a handle here.
        for (int k = 0; k < 3; ++k)
            playAndDrop(f, 44100.0 + 4000.0 * k);
        f.banksMade = 3;

        proc = std::make_unique<TessarineProcessor>();
        proc->prepareToPlay(48000.0, kMaxBlock);
        proc->setPlayHead(&head);
        {
            juce::Random r(11);
            const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
            busySession(*proc->project, r);
        }
        proc->setValue("sync", 0.0f);
        proc->engine.playing = true;

        // Each stream counts into its own figures, added up once the threads are joined.
        StreamFigures fa, fe, fs, fh;
        done = false;
        std::thread audio([&] { audioStream<Counter>(fa); });
        std::thread editor([&] { editorStream(fe); });
        std::thread state([&] { stateStream(fs); });
        std::thread host(
            [&]
            {
                while (!done)
                    playAndDrop(fh, 44100.0, true); // offline, so its blocks wait for their tables
            });

        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int k = 0; std::chrono::steady_clock::now() < end; ++k)
        {
            playAndDrop(f, k % 2 == 0 ? 48000.0 : 96000.0);
            for (int m = 0; m < 8 && juce::dispatchNextMessageOnSystemQueue(true); ++m)
            {
            }
        }
        done = true;
        audio.join();
        editor.join();
        state.join();
        host.join();
        proc->setPlayHead(nullptr);
        proc.reset();
        for (const auto* o : {&fa, &fe, &fs, &fh})
            f.add(*o);
        return f;
    }

private:
    std::unique_ptr<TessarineProcessor> proc;
    ScriptedPlayHead head; // set and read on the audio thread only
    std::atomic<bool> done{false};

    /** A processor made, loaded with a busy session, played and destroyed on the thread that calls this. */
    void playAndDrop(StreamFigures& f, double rate, bool offline = false)
    {
        juce::Random r(f.processorsMade);
        TessarineProcessor q;
        q.setNonRealtime(offline);
        q.prepareToPlay(rate, 512);
        {
            const juce::SpinLock::ScopedLockType sl(q.engine.lock);
            busySession(*q.project, r);
        }
        q.setValue("sync", 0.0f);
        q.engine.playing = true;
        juce::AudioBuffer<float> audio(2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 14);
        for (int b = 0; b < 6; ++b)
        {
            midi.clear();
            q.processBlock(audio, midi);
            check(f, audio, midi, 512);
        }
        ++f.processorsMade;
    }

    static void check(StreamFigures& f, const juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi,
                      int n)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float* x = audio.getReadPointer(c);
            for (int i = 0; i < n; ++i)
            {
                f.badSamples += safeSample(x[i]) ? 0 : 1;
                f.peak = juce::jmax(f.peak, std::abs(x[i]));
            }
        }
        for (const auto m : midi)
        {
            f.misplacedEvents += m.samplePosition >= 0 && m.samplePosition < juce::jmax(1, n) ? 0 : 1;
            f.notesOut += (m.data[0] & 0xF0) == 0x90 ? 1 : 0;
        }
    }

    /** The incoming MIDI a block may carry; built before the streams start. */
    static std::vector<juce::MidiBuffer> incoming()
    {
        std::vector<juce::MidiBuffer> in(5);
        juce::Random r(3);
        for (int k = 0; k < 12; ++k) // keys that play, transpose and record
            in[1].addEvent(juce::MidiMessage::noteOn(1 + r.nextInt(16), 32 + r.nextInt(60),
                                                     (juce::uint8)(1 + r.nextInt(127))),
                           r.nextInt(kMaxBlock));
        for (int k = 0; k < 8; ++k) // scene keys C0 to G0
            in[2].addEvent(juce::MidiMessage::noteOn(1, 24 + k, (juce::uint8)100), k * 100);
        for (int k = 0; k < 80; ++k) // more than one block collects
            in[3].addEvent(juce::MidiMessage::noteOn(1, r.nextInt(128), (juce::uint8)90),
                           r.nextInt(kMaxBlock));
        in[4].addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), 3);
        in[4].addEvent(juce::MidiMessage::noteOff(1, 40), 5);
        in[4].addEvent(juce::MidiMessage::pitchWheel(2, 9000), 9);
        in[4].addEvent(juce::MidiMessage::noteOn(3, 60, (juce::uint8)0), 11);
        return in;
    }

    void setHost(int mode, double beat, bool playing)
    {
        juce::AudioPlayHead::PositionInfo p;
        switch (mode)
        {
            case 0: // no position at all
                head.info = juce::nullopt;
                return;
            case 1: // a PPQ position every block
                p.setPpqPosition(beat);
                break;
            case 2: // frames and bars only, as LV2 hosts send them
                p.setTimeInSamples((juce::int64)(beat * 60.0 / 128.0 * 48000.0));
                p.setBarCount((juce::int64)(beat / 4.0));
                p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
                break;
            default: // a host reporting nonsense
                p.setPpqPosition(std::nan(""));
                p.setBpm(std::numeric_limits<double>::infinity());
                break;
        }
        if (mode != 3)
            p.setBpm(128.0);
        p.setIsPlaying(playing);
        head.info = p;
    }

    template <typename Counter> void audioStream(StreamFigures& f)
    {
        const auto in = incoming();
        juce::AudioBuffer<float> buffer(2, kMaxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(1 << 16);
        juce::Random r(5);
        static constexpr int kSizes[] = {1, 7, 64, 127, 512, 1024};
        double beat = 0.0;
        int mode = 1;
        while (!done)
        {
            const int pick = r.nextInt(20);
            const int n = pick == 0 ? 0 : pick < 4 ? kSizes[r.nextInt(6)] : 1 + r.nextInt(kMaxBlock);
            if (f.blocks % 200 == 0)
                mode = r.nextInt(4);
            if (r.nextInt(60) == 0)
                beat = r.nextInt(3) == 0 ? 0.0 : beat + r.nextInt(64) - 32.0; // loops and jumps
            setHost(mode, juce::jmax(0.0, beat), f.blocks % 500 < 450);
            midi.clear();
            const auto& keys = in[(size_t)(r.nextInt(4) == 0 ? 1 + r.nextInt(4) : 0)];
            midi.addEvents(keys, 0, juce::jmax(1, n), 0);

            juce::AudioBuffer<float> audio(buffer.getArrayOfWritePointers(), 2, n);
            {
                const Counter counter;
                proc->processBlock(audio, midi);
                f.allocations += counter.count();
            }
            check(f, audio, midi, n);
            beat += n * 128.0 / (60.0 * 48000.0);
            ++f.blocks;
            f.samples += n;
        }
    }

    void editorStream(StreamFigures& f)
    {
        auto& p = *proc;
        auto& e = p.engine;
        juce::Random r(7);
        const auto& params = p.getParameters();
        while (!done)
        {
            const int track = r.nextInt(tess::kTracks);
            const int slot = r.nextInt(tess::kScenes);
            switch (r.nextInt(17))
            {
                case 0:
                case 1:
                case 2: // one field of the playing pattern, any byte value
                {
                    const juce::SpinLock::ScopedLockType sl(e.lock);
                    auto* bytes = reinterpret_cast<uint8_t*>(&p.project->current);
                    bytes[r.nextInt((int)sizeof(tess::Pattern))] = (uint8_t)r.nextInt(256);
                    break;
                }
                case 3: // one step switched, the grid's most common edit, kept for undo as the editor does
                {
                    tess::Pattern before, after;
                    {
                        const juce::SpinLock::ScopedLockType sl(e.lock);
                        before = p.project->current;
                        auto& s = p.project->current.tracks[track].steps[r.nextInt(tess::kSteps)];
                        s.on = s.on ? 0 : 1;
                        after = p.project->current;
                    }
                    p.edits().record("paint steps", 0, &before, &after, (int)sizeof before, 0);
                    break;
                }
                case 15: // UNDO or REDO
                {
                    auto& h = p.edits();
                    juce::ignoreUnused(r.nextBool() ? h.undo(*p.project, e.lock, p.solo)
                                                    : h.redo(*p.project, e.lock, p.solo));
                    break;
                }
                case 4: // a track's instrument
                {
                    const juce::SpinLock::ScopedLockType sl(e.lock);
                    p.project->current.tracks[track].sound = (uint8_t)r.nextInt(50);
                    break;
                }
                case 5: // scene store
                {
                    {
                        const juce::SpinLock::ScopedLockType sl(e.lock);
                        p.project->scenes[slot] = p.project->current;
                        p.project->stored[slot] = 1;
                    }
                    e.currentScene = slot;
                    break;
                }
                case 6: // scene switch request
                    e.pendingScene = slot;
                    break;
                case 7:
                    e.auditionMask.fetch_or(1 << track);
                    break;
                case 8:
                    p.solo.fetch_xor(1 << track);
                    break;
                case 9:
                case 10: // a parameter to any legal value, as a knob or automation would
                {
                    auto* param = dynamic_cast<juce::RangedAudioParameter*>(params[r.nextInt(params.size())]);
                    if (param != nullptr)
                        p.setValue(param->paramID, param->convertFrom0to1(r.nextFloat()));
                    ++f.parameterChanges;
                    break;
                }
                case 11:
                    e.playing = r.nextInt(5) != 0;
                    e.record = r.nextBool();
                    e.selectedTrack = track;
                    e.liveTranspose = 0;
                    break;
                case 12:
                    p.euclid(track, r.nextInt(17), r.nextInt(16));
                    break;
                case 13: // the custom scale, a stored flag, or the scene chain, kept for undo
                {
                    tess::Chain before, after;
                    {
                        const juce::SpinLock::ScopedLockType sl(e.lock);
                        before = p.chain;
                        const int pick = r.nextInt(3);
                        if (pick == 0)
                            p.project->customScale = (uint16_t)r.nextInt(0x10000);
                        else if (pick == 1)
                            p.project->stored[slot] = (uint8_t)r.nextInt(2);
                        else
                        {
                            auto* bytes = reinterpret_cast<uint8_t*>(&p.chain);
                            bytes[r.nextInt((int)sizeof p.chain)] = (uint8_t)r.nextInt(256);
                        }
                        after = p.chain;
                    }
                    p.edits().recordChain("chain", before, after, 0);
                    break;
                }
                case 14: // a new session: built aside, copied in at once
                {
                    if (r.nextInt(20) != 0)
                        break;
                    auto fresh = std::make_unique<tess::Project>();
                    TessarineProcessor::starter(*fresh);
                    busySession(*fresh, r);
                    {
                        const juce::SpinLock::ScopedLockType sl(e.lock);
                        *p.project = *fresh;
                    }
                    p.solo = 0;
                    e.currentScene = -1;
                    e.liveTranspose = 0;
                    ++p.sessionCount;
                    break;
                }
                default: // the editor's timer reads what the audio thread shows
                {
                    long shown = e.shownPlaying.load() ? 1 : 0;
                    for (int i = 0; i < tess::kTracks; ++i)
                        shown += e.shownStep[(size_t)i].load() + e.triggerCount[(size_t)i].load();
                    shown += (long)e.shownBpm.load() + p.sessionCount.load();
                    juce::ignoreUnused(shown);
                    break;
                }
            }
            ++f.edits;
            std::this_thread::yield();
        }
    }

    void stateStream(StreamFigures& f)
    {
        juce::Random r(9);
        std::vector<juce::MemoryBlock> saved;
        while (!done)
        {
            juce::MemoryBlock blob;
            proc->getStateInformation(blob);
            ++f.saves;
            if (saved.size() < 4)
                saved.push_back(blob);
            else
                saved[(size_t)r.nextInt(4)] = blob;

            juce::MemoryBlock load = saved[(size_t)r.nextInt((int)saved.size())];
            switch (r.nextInt(4))
            {
                case 0: // cut short
                    load.setSize((size_t)r.nextInt((int)load.getSize()));
                    break;
                case 1: // a byte changed
                    if (load.getSize() > 0)
                        static_cast<char*>(load.getData())[r.nextInt((int)load.getSize())] ^=
                            (char)(1 + r.nextInt(255));
                    break;
                default:
                    break;
            }
            proc->setStateInformation(load.getData(), (int)load.getSize());
            ++f.loads;
            std::this_thread::yield();
        }
    }
};

} // namespace testing_support
