#include "plugin/StateSearch.h"
#include "plugin/SessionState.h"

#include <algorithm>
#include <map>

namespace tess
{

namespace
{
constexpr char kMagic[] = {'V', 'C', '2', '!'};
constexpr const char* kStateTag = "TESSARINE"; // the parameter tree's type

// JUCE's base-64 alphabet with the size's dot, and the standard one (without its padding).
constexpr const char* kJuceChars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr const char* kStandardChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool inSet(const char* set, char c)
{
    return c != 0 && std::strchr(set, c) != nullptr;
}

/** Found blobs by the position where their text or bytes begin. */
using Found = std::map<size_t, juce::MemoryBlock>;

/** Every blob that starts with the magic number in these bytes, cut to the length its header gives. */
void rawBlobs(const char* bytes, size_t size, size_t at, Found& found)
{
    for (const char* p = bytes; (p = std::search(p, bytes + size, kMagic, kMagic + 4)) != bytes + size; ++p)
    {
        const auto offset = (size_t)(p - bytes);
        if (size - offset <= 8)
            break;
        const size_t declared = juce::ByteOrder::littleEndianInt(p + 4);
        const size_t length = juce::jmin(size - offset, declared + 9, maxStateBlob());
        // A host's own state in the same wrapping (JUCE's hosts use it) holds ours inside, in base-64.
        if (const auto xml = unwrapState(p, (int)length); xml != nullptr && xml->hasTagName(kStateTag))
            found.emplace(at + offset, juce::MemoryBlock(p, length));
    }
}

/** Calls fn(begin, length) for every run of at least minimum characters of the set. */
template <typename Fn> void runsOf(const char* bytes, size_t size, const char* set, size_t minimum, Fn&& fn)
{
    for (size_t i = 0; i < size;)
    {
        size_t k = i;
        while (k < size && inSet(set, bytes[k]))
            ++k;
        if (k - i >= minimum)
            fn(i, k - i);
        i = k + 1;
    }
}
} // namespace

size_t maxStateBlob()
{
    return (size_t)kMaxStateText + 64;
}

std::vector<juce::MemoryBlock> findStates(const void* data, size_t size)
{
    Found found;
    const auto* bytes = static_cast<const char*>(data);
    if (bytes == nullptr)
        return {};
    rawBlobs(bytes, size, 0, found);

    // JUCE's base-64 text: a settings file's value, an LV2 state string, JUCE's hosts' own states.
    runsOf(bytes, size, kJuceChars, 16,
           [&](size_t from, size_t length)
           {
               juce::MemoryBlock blob;
               const auto text = juce::String(juce::CharPointer_ASCII(bytes + from), length);
               if (decodeSizedBase64(text, maxStateBlob(), blob))
                   rawBlobs(static_cast<const char*>(blob.getData()), blob.getSize(), from, found);
           });

    // Standard base-64 (with its padding): a host's copy of a VST3 preset or component state.
    runsOf(bytes, size, kStandardChars, 16,
           [&](size_t from, size_t length)
           {
               while (from + length < size && bytes[from + length] == '=' && length % 4 != 0)
                   ++length;
               if (length % 4 != 0 || length / 4 * 3 > 2 * maxStateBlob())
                   return;
               juce::MemoryOutputStream decoded;
               if (juce::Base64::convertFromBase64(
                       decoded, juce::String(juce::CharPointer_ASCII(bytes + from), length)))
                   rawBlobs(static_cast<const char*>(decoded.getData()), decoded.getDataSize(), from, found);
           });

    std::vector<juce::MemoryBlock> out;
    for (auto& entry : found)
    {
        const auto& blob = entry.second;
        if (std::none_of(out.begin(), out.end(), [&blob](const juce::MemoryBlock& b) { return b == blob; }))
            out.push_back(blob);
    }
    return out;
}

} // namespace tess
