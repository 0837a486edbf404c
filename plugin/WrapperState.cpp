#include "plugin/WrapperState.h"

#include <algorithm>
#include <cstring>

namespace tess
{

namespace
{
// The smallest blob the state reader looks at: the 8-byte header and one byte of text.
constexpr size_t kMinStateBlob = 9;

// JUCE's VST3 wrapper ends a component state with 8 zero bytes, its own tree, that tree's size as 8
// bytes and this tag (JuceVST3Component::getStateInformation).
constexpr char kPrivateTag[] = "JUCEPrivateData";
constexpr size_t kPrivateTagLength = sizeof(kPrivateTag) - 1;
constexpr juce::uint64 kMaxPrivateTree = 1024; // the wrapper writes about 30 bytes: its bypass switch

// The settings file holds a handful of values and the device setup.
constexpr int kMaxSettingsTags = 4096;

/** True when a var as ValueTree::readFromStream reads it holds a scalar and is exactly as long as its
    size field says, so JUCE's reader and this one stay at the same byte. */
bool scalarFits(juce::MemoryInputStream& in)
{
    const int numBytes = in.readCompressedInt();
    if (numBytes <= 0)
        return numBytes == 0; // an empty var
    if (numBytes > in.getNumBytesRemaining())
        return false;
    // var's stream markers: 1 int, 2 true, 3 false, 4 double, 5 string, 6 int64 (arrays and binary
    // data are the ones JUCE sizes from the stream).
    const int marker = in.readByte();
    const int payload = numBytes - 1;
    const int expected = marker == 1                    ? 4
                         : (marker == 4 || marker == 6) ? 8
                         : (marker == 2 || marker == 3) ? 0
                         : marker == 5                  ? payload
                                                        : -1;
    if (payload != expected)
        return false;
    in.skipNextBytes(payload);
    return true;
}

/** True when bytes are a tree ValueTree::readFromStream reads in bounded time and memory: a type, a few
    scalar properties and no children, nothing after. */
bool privateTreeFits(const char* data, size_t size)
{
    juce::MemoryInputStream in(data, size, false);
    if (in.readString().isEmpty())
        return false;
    const int properties = in.readCompressedInt();
    if (properties < 0 || properties > 16)
        return false;
    for (int i = 0; i < properties; ++i)
        if (in.readString().isEmpty() || !scalarFits(in))
            return false;
    return in.readCompressedInt() == 0 && in.isExhausted();
}
} // namespace

bool stateTextFits(const char* text, size_t size)
{
    if (text == nullptr)
        return false;
    // The text as the LV2 wrapper reads it: up to its first NUL, byte by byte.
    const size_t length = strnlen(text, size);
    if (std::any_of(text, text + length, [](char c) { return (unsigned char)c >= 0x80; }))
        return false;
    juce::MemoryBlock ignored;
    return decodeStateText(juce::String(text, length), ignored);
}

bool decodeStateText(const juce::String& text, juce::MemoryBlock& out)
{
    if (decodeSizedBase64(text, (size_t)kMaxStateBlob, out) && out.getSize() >= kMinStateBlob)
        return true;
    out.reset();
    return false;
}

bool componentStateFits(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t)kMaxComponentState)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    if (size < kPrivateTagLength + 8 ||
        std::memcmp(bytes + size - kPrivateTagLength, kPrivateTag, kPrivateTagLength) != 0)
        return true; // no tail: the state reader takes the bytes as they are
    const auto tree = (juce::uint64)juce::ByteOrder::littleEndianInt64(bytes + size - kPrivateTagLength - 8);
    // The wrapper subtracts the tree, the tag and both 8-byte fields from the size without a check.
    const size_t framing = kPrivateTagLength + 16;
    if (tree > kMaxPrivateTree || size < framing + tree)
        return false;
    const size_t own = size - framing - tree;
    return tree == 0 || privateTreeFits(bytes + own + 8, (size_t)tree);
}

bool settingsTextIsSafe(const char* text, size_t size)
{
    return text != nullptr && size <= (size_t)kMaxSettingsText &&
           xmlIsSafeToParse(text, (int)size, kMaxSettingsTags);
}

} // namespace tess
