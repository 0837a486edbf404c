// The clipboard reader of a copied track on arbitrary text: it never crashes, a refused text leaves
// the target as it was, and an accepted one holds only in-range values and copies back to itself.

#include "FuzzSupport.h"
#include "plugin/TrackClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t)(1 << 20))
        return 0;
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);

    tess::Track target;
    target.note = 99;
    const auto kept = target;
    juce::String why;
    if (!tess::trackFromText(text, target, why))
    {
        if (std::memcmp(&target, &kept, sizeof target) != 0 || why.isEmpty())
            std::abort(); // a refused paste changed the track, or gave no reason
        return 0;
    }
    const auto clamped = tess::clampedTrack(target);
    if (std::memcmp(&clamped, &target, sizeof target) != 0)
        std::abort(); // an accepted value lies outside its range
    tess::Track again;
    if (!tess::trackFromText(tess::trackToText(target), again, why) ||
        std::memcmp(&again, &target, sizeof target) != 0)
        std::abort();
    return 0;
}
