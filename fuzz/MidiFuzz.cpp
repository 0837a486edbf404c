// The MIDI file import on arbitrary bytes, in both of its modes: it never crashes, a refusal says why
// and makes nothing, and an import holds only values every reader of the model keeps, the same on every
// reading.

#include "FuzzSupport.h"
#include "plugin/MidiImport.h"
#include "plugin/TrackClip.h"

static void check(const uint8_t* data, size_t size, bool melodicAsKey)
{
    const auto im = tess::importMidi(data, size, {melodicAsKey});
    if (im.message.isEmpty())
        std::abort(); // every outcome says what happened
    if (!im.ok)
    {
        if (im.tracks != 0)
            std::abort();
        return;
    }
    if (im.tracks < 1 || im.tracks > tess::kTracks || im.bars < 1 || im.bars > tess::kMaxImportBars ||
        !(im.bpm >= 40.0 && im.bpm <= 240.0) || im.root < 0 || im.root > 11 || im.scale < 0 || im.scale > 13)
        std::abort();
    for (const auto& t : im.pattern.tracks)
    {
        const auto clamped = tess::clampedTrack(t);
        if (std::memcmp(&clamped, &t, sizeof t) != 0)
            std::abort(); // a value outside the editor's ranges
    }
    const auto again = tess::importMidi(data, size, {melodicAsKey});
    if (std::memcmp(&again.pattern, &im.pattern, sizeof im.pattern) != 0 || again.message != im.message)
        std::abort(); // the same file imports the same way every time
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t)(1 << 20))
        return 0;
    check(data, size, false);
    check(data, size, true);
    return 0;
}
