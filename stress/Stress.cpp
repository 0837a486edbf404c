// orlune-stress: one processor's audio, editor and state threads at once while other
// processors come and go (tests/support/Streams.h), for a sanitizer to watch. Under
// ThreadSanitizer a data race, under RealtimeSanitizer an allocation, free, lock or wait
// inside processBlock, is reported and ends the program with an error; this program checks
// every output sample and MIDI event and prints the figures of the run.
//
//   orlune-stress [--seconds 5]
//   orlune-stress --probe    (real-time build: allocates inside a real-time scope and must fail)

#include "plugin/Realtime.h"
#include "support/Streams.h"

#include <cstdlib>
#include <iostream>

namespace
{
int probe()
{
#if ORLUNE_RTSAN
    ORLUNE_REALTIME_SCOPE;
    static void* volatile sink = nullptr;
    sink = std::malloc(64); // must be reported: proves the runtime is linked and watching
    std::cout << "probe: the allocation went unreported" << std::endl;
    return 1;
#else
    std::cout << "probe: this build has no real-time sanitizer" << std::endl;
    return 1;
#endif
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
        if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String(argv[++i]).getDoubleValue();
        else
        {
            std::cerr << "usage: orlune-stress [--seconds S] | --probe\n";
            return 2;
        }
    }

    testing_support::Streams streams;
    const auto f = streams.run(seconds);
    std::cout << "audio thread: " << f.blocks << " blocks, " << f.samples << " samples, " << f.notesOut
              << " note-ons out, peak " << f.peak << "\n"
              << "editor thread: " << f.edits << " edits, " << f.parameterChanges << " of them parameters\n"
              << "state thread: " << f.saves << " saves, " << f.loads << " loads\n"
              << "message thread: " << f.processorsMade << " processors made, played and destroyed ("
              << f.banksMade << " with a bank of their own)\n"
              << "bad samples (NaN, infinite, subnormal or beyond the clip): " << f.badSamples << "\n"
              << "MIDI events outside their block: " << f.misplacedEvents << std::endl;
    const bool ok = f.badSamples == 0 && f.misplacedEvents == 0 && f.blocks > 0 && f.notesOut > 0 &&
                    f.edits > 0 && f.saves > 0 && f.processorsMade > 0;
    std::cout << (ok ? "stress run passed" : "stress run FAILED") << std::endl;
    return ok ? 0 : 1;
}
