// setStateInformation on arbitrary bytes: it never crashes, a blob whose project
// text does not carry exactly the project leaves the project bytes as they were,
// and the processor still renders afterwards. The search for a state inside a
// host's file never crashes and finds only blobs the reader unwraps.

#include "FuzzSupport.h"
#include "plugin/SessionState.h"
#include "plugin/StateSearch.h"

static bool carriesProject(const uint8_t* data, size_t size)
{
    const auto xml = tess::unwrapState(data, (int)size);
    if (xml == nullptr)
        return false;
    const auto tree = juce::ValueTree::fromXml(*xml);
    juce::MemoryBlock bytes;
    return tree.isValid() && tess::projectFromState(tree, bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto& proc = *new TessarineProcessor(); // one session across inputs, as a host keeps one
    if (size > (size_t)(4 << 20))
        return 0;

    std::vector<uint8_t> before(sizeof(tess::Project));
    std::memcpy(before.data(), proc.project.get(), before.size());
    proc.setStateInformation(data, (int)size);
    if (!carriesProject(data, size) && std::memcmp(before.data(), proc.project.get(), before.size()) != 0)
        std::abort(); // a rejected blob changed the pattern

    for (const auto& found : tess::findStates(data, size))
        if (tess::unwrapState(found.getData(), (int)found.getSize()) == nullptr)
            std::abort();

    proc.engine.playing = true;
    fuzz::renderBlock(proc, 512);
    return 0;
}
