// Each input as every wrapper is handed a state: as the state blob (the plug-in's own reader), as the
// base-64 text of the standalone settings and the LV2 state string (the wrappers' check, then the
// framework's decoder), and as a VST3 component stream (the check, then the wrapper's reading of its
// own tail). Nothing crashes; a blob that does not carry exactly the project leaves the project bytes
// as they were; the processor still renders afterwards. The search for a state inside a host's file
// never crashes and finds only blobs the reader unwraps.

#include "FuzzSupport.h"
#include "plugin/SessionState.h"
#include "plugin/StateSearch.h"
#include "plugin/WrapperState.h"

#include <cstring>

namespace
{
void load(TessarineProcessor& proc, const void* data, size_t size)
{
    std::vector<uint8_t> before(sizeof(tess::Project));
    std::memcpy(before.data(), proc.project.get(), before.size());
    proc.setStateInformation(data, (int)size);
    if (!tess::loadsWhole(data, (int)size) &&
        std::memcmp(before.data(), proc.project.get(), before.size()) != 0)
        std::abort(); // a rejected blob changed the pattern
}

/** The framework's decoder on a text the check let through, as the LV2 wrapper and the standalone holder
    call it: its buffer is sized from the prefix, which must then be the decoded size. */
void loadText(TessarineProcessor& proc, const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    if (!tess::stateTextFits(text, size))
        return;
    juce::MemoryBlock blob;
    blob.fromBase64Encoding(juce::String(text, strnlen(text, size)));
    const auto claimed = juce::String(text, strnlen(text, size)).getLargeIntValue();
    if ((juce::int64)blob.getSize() != claimed || claimed > tess::kMaxStateBlob)
        std::abort();
    load(proc, blob.getData(), blob.getSize());
}

/** JUCE's VST3 wrapper on a stream the check let through (JuceVST3Component::setStateInformation): the
    tail's tree is read with the framework's reader, and the rest goes to the plug-in, both inside the
    stream. */
void loadComponent(TessarineProcessor& proc, const uint8_t* data, size_t size)
{
    constexpr char tag[] = "JUCEPrivateData";
    constexpr size_t tagLength = sizeof(tag) - 1;
    // Without the wrapper's tail the plug-in is handed the bytes as they are: the blob path above.
    if (size < tagLength + 8 || std::memcmp(data + size - tagLength, tag, tagLength) != 0 ||
        !tess::componentStateFits(data, size))
        return;
    const auto tree = (juce::uint64)juce::ByteOrder::littleEndianInt64(data + size - tagLength - 8);
    auto own = (juce::uint64)size - (tree + tagLength + 8);
    if (own > size || own + tree > size)
        std::abort(); // the wrapper would read outside the stream
    if (tree > 0)
        juce::ValueTree::readFromData(data + own, (size_t)tree);
    own -= 8;
    if (own > size)
        std::abort();
    if (own > 0)
        load(proc, data, (size_t)own);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto& proc = *new TessarineProcessor(); // one session across inputs, as a host keeps one
    if (size > (size_t)(4 << 20))
        return 0;

    load(proc, data, size);
    loadText(proc, data, size);
    loadComponent(proc, data, size);

    for (const auto& found : tess::findStates(data, size))
        if (tess::unwrapState(found.getData(), (int)found.getSize()) == nullptr)
            std::abort();

    proc.engine.playing = true;
    fuzz::renderBlock(proc, 512);
    return 0;
}
