// The clipboard readers of a copied track and of a copied block of steps on arbitrary text: they
// never crash, a refused text leaves the target as it was, and an accepted one holds only in-range
// values and copies back to itself.

#include "FuzzSupport.h"
#include "plugin/StepClip.h"
#include "plugin/TrackClip.h"

namespace
{
void steps(const juce::String& text)
{
    tess::StepBlock block;
    block.rows = 99;
    if (!tess::stepsFromText(text, block))
    {
        if (block.rows != 99)
            std::abort(); // a refused paste changed the block
        return;
    }
    if ((int)block.cells.size() != block.rows * block.steps || block.rows > tess::kTracks ||
        block.steps > tess::kSteps)
        std::abort();
    for (const auto& s : block.cells)
        if (const auto c = tess::clampedStep(s); std::memcmp(&c, &s, sizeof s) != 0)
            std::abort(); // an accepted value lies outside its range
    tess::StepBlock again;
    if (!tess::stepsFromText(tess::stepsToText(block), again) ||
        std::memcmp(again.cells.data(), block.cells.data(), block.cells.size() * sizeof(tess::Step)) != 0)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t)(1 << 20))
        return 0;
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
    steps(text);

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
