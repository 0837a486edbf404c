// orlune-stress: one processor's audio, editor and state threads at once while other
// processors come and go (tests/support/Streams.h), for a sanitizer to watch. Under
// ThreadSanitizer a data race, under RealtimeSanitizer an allocation, free, lock or wait
// inside processBlock, is reported and ends the program with an error; this program checks
// every output sample and MIDI event and prints the figures of the run.
//
//   orlune-stress [--seconds 5]
//   orlune-stress --probe        (real-time build: allocates in a real-time scope and must fail)
//   orlune-stress --probe-block  (real-time build: a block whose MIDI buffer has no room must fail)

#include "plugin/Realtime.h"
#include "support/Streams.h"

#include <cstdlib>
#include <iostream>

namespace
{
[[maybe_unused]] void* volatile probeSink = nullptr; // keeps the probe's allocation from being optimised away

int probe()
{
#if ORLUNE_RTSAN
    ORLUNE_REALTIME_SCOPE;
    probeSink = std::malloc(64); // must be reported: proves the runtime is linked and watching
    std::cout << "probe: the allocation went unreported" << std::endl;
    return 1;
#else
    std::cout << "probe: this build has no real-time sanitizer" << std::endl;
    return 1;
#endif
}
/** The scope must cover processBlock: its first note-on into a MIDI buffer with no room allocates. */
int probeBlock()
{
    TessarineProcessor p;
    p.prepareToPlay(48000.0, 512);
    p.setValue("sync", 0.0f);
    p.engine.playing = true;
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer unprepared;
    p.processBlock(audio, unprepared);
    std::cout << "probe: " << unprepared.getNumEvents() << " events added without a report" << std::endl;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    double seconds = 5.0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--probe")
            return probe();
        if (arg == "--probe-block")
            return probeBlock();
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String(argv[++i]).getDoubleValue();
        else
        {
            std::cerr << "usage: orlune-stress [--seconds S] | --probe | --probe-block\n";
            return 2;
        }
    }

    testing_support::Streams streams;
    const auto f = streams.run(seconds);
    std::cout << "audio thread: " << f.blocks << " blocks, " << f.samples << " samples, " << f.notesOut
              << " note-ons out, peak " << f.peak << "\n"
              << "editor thread: " << f.edits << " edits, " << f.parameterChanges << " of them parameters\n"
              << "state thread: " << f.saves << " saves, " << f.loads << " loads\n"
              << "message and host threads: " << f.processorsMade
              << " processors made, played and destroyed (" << f.banksMade << " with a bank of their own)\n"
              << "bad samples (NaN, infinite, subnormal or beyond the clip): " << f.badSamples << "\n"
              << "MIDI events outside their block: " << f.misplacedEvents << std::endl;
    const bool ok = f.badSamples == 0 && f.misplacedEvents == 0 && f.blocks > 0 && f.notesOut > 0 &&
                    f.edits > 0 && f.saves > 0 && f.processorsMade > 0;
    std::cout << (ok ? "stress run passed" : "stress run FAILED") << std::endl;
    return ok ? 0 : 1;
}
