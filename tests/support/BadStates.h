#pragma once

// Saved states that cannot be states of this plug-in, in each form a wrapper is handed one: the state
// blob, its base-64 text (the standalone settings, the LV2 state string) and the VST3 component stream.
// Every one must be refused whole: nothing aborts, and the session stays as it was.

#include "plugin/SeqProcessor.h"

#include <optional>
#include <string>
#include <vector>

namespace testing_support
{

struct BadState
{
    std::string name;
    juce::MemoryBlock bytes; // a blob, a text (without its NUL) or a component stream
};

/** A state that loads, and differs from the starter session (tempo 97, a step and a scene stored), so a
    test can tell it loaded. */
inline juce::MemoryBlock changedState()
{
    TessarineProcessor p;
    p.setValue("tempo", 97.0f);
    p.project->current.tracks[3].steps[5].on = 1;
    p.project->scenes[2] = p.project->current;
    p.project->stored[2] = 1;
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

/** A blob around text, as the plug-in writes one (magic, length, text, NUL). */
inline juce::MemoryBlock blobOf(const std::string& text)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(0x21324356);
    out.writeInt((int)text.size());
    out.write(text.data(), text.size());
    out.writeByte(0);
    return b;
}

inline std::string repeated(const std::string& s, int times)
{
    std::string out;
    out.reserve(s.size() * (size_t)times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

/** Blobs the state reader refuses whole: bad wrapping, and XML its parser must never see. */
inline std::vector<BadState> badBlobs(const juce::MemoryBlock& good)
{
    const auto xml = std::string(static_cast<const char*>(good.getData()) + 8, good.getSize() - 9);
    juce::MemoryBlock wrongMagic(good), garbage(good.getSize());
    wrongMagic[0] = 'X';
    juce::Random r(22);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char)r.nextInt(256);
    return {
        {"wrong magic", wrongMagic},
        {"random bytes", garbage},
        {"XML cut in half", blobOf(xml.substr(0, xml.size() / 2))},
        {"not XML", blobOf("hello, host")},
        {"nested 30000 deep", blobOf(repeated("<a>", 30000) + repeated("</a>", 30000))},
        {"entities multiplying elements", blobOf("<!DOCTYPE r [<!ENTITY a \"" + repeated("<b/>", 200) +
                                                 "\">]><r>" + repeated("&a;", 30000) + "</r>")},
        {"a processing instruction after the start", blobOf("<TESSARINE><?x y?><a/></TESSARINE>")},
        {"invalid UTF-8 in a quoted value",
         blobOf("<TESSARINE sessionBytes=\"75184\" session=\"75184" + std::string(40, '\xff'))},
        {"a megabyte of ampersands", blobOf("<TESSARINE a=\"" + std::string(1000000, '&') + "\"/>")},
    };
}

inline juce::MemoryBlock textBlock(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

/** Base-64 texts no state of ours can have been saved as: corrupt size prefixes (the framework sizes
    its buffer from them), bad characters and lengths, then each bad blob properly encoded. */
inline std::vector<BadState> badTexts(const juce::MemoryBlock& good)
{
    const auto text = good.toBase64Encoding().toStdString();
    const auto dot = text.find('.');
    const auto body = text.substr(dot + 1), size = text.substr(0, dot);
    std::vector<BadState> out{
        {"size -1", textBlock("-1." + body)},
        {"size 4294967295", textBlock("4294967295." + body)},
        {"size 3000000000", textBlock("3000000000." + body)},
        {"size 2147483647", textBlock("2147483647." + body)},
        {"size 99999999999999999999", textBlock("99999999999999999999." + body)},
        {"size with a plus sign", textBlock("+" + size + "." + body)},
        {"size with a leading zero", textBlock("0" + size + "." + body)},
        {"size 0", textBlock("0.")},
        {"empty", textBlock("")},
        {"a dot alone", textBlock(".")},
        {"no dot", textBlock(body)},
        {"body cut in half", textBlock(size + "." + body.substr(0, body.size() / 2))},
        {"body one short", textBlock(size + "." + body.substr(0, body.size() - 1))},
        {"body one long", textBlock(text + "A")},
        {"a character outside the alphabet",
         textBlock(size + "." + body.substr(0, 100) + "!" + body.substr(101))},
    };
    for (const auto& blob : badBlobs(good))
        out.push_back({"encoded: " + blob.name, textBlock(blob.bytes.toBase64Encoding().toStdString())});
    return out;
}

/** JUCE's VST3 wrapper's tail after a blob: 8 zero bytes, its tree, the tree's size (or a claimed one),
    "JUCEPrivateData". */
inline juce::MemoryBlock withTail(const juce::MemoryBlock& blob, const juce::MemoryBlock& tree,
                                  std::optional<juce::int64> claimedSize = {})
{
    juce::MemoryOutputStream out;
    out.write(blob.getData(), blob.getSize());
    out.writeInt64(0);
    out.write(tree.getData(), tree.getSize());
    out.writeInt64(claimedSize.value_or((juce::int64)tree.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** VST3 component streams whose wrapper tail cannot be JUCE's, then the bad blobs as streams. */
inline std::vector<BadState> badComponentStates(const juce::MemoryBlock& good)
{
    const auto tree = [](auto&& write)
    {
        juce::MemoryOutputStream out;
        write(out);
        return out.getMemoryBlock();
    };
    const auto bypass =
        tree([](juce::OutputStream& o)
             { juce::ValueTree("JUCEPrivateData").setProperty("Bypass", false, nullptr).writeToStream(o); });
    const auto alone = withTail({}, {});
    const juce::MemoryBlock sizeAndTag(static_cast<const char*>(alone.getData()) + 8, alone.getSize() - 8);
    std::vector<BadState> out{
        {"tail size beyond the stream", withTail(good, bypass, (juce::int64)good.getSize() + 1000)},
        {"tail size 2^63", withTail(good, bypass, std::numeric_limits<juce::int64>::max())},
        {"tail size -1", withTail(good, bypass, -1)},
        {"tail without room for its padding", sizeAndTag},
        {"tail tree with 2^31 children", withTail(good, tree(
                                                            [](juce::OutputStream& o)
                                                            {
                                                                o.writeString("JUCEPrivateData");
                                                                o.writeCompressedInt(0);
                                                                o.writeCompressedInt(0x7fffffff);
                                                            }))},
        {"tail tree with 2^31 properties", withTail(good, tree(
                                                              [](juce::OutputStream& o)
                                                              {
                                                                  o.writeString("JUCEPrivateData");
                                                                  o.writeCompressedInt(0x7fffffff);
                                                              }))},
        {"tail tree with a 2 GB value", withTail(good, tree(
                                                           [](juce::OutputStream& o)
                                                           {
                                                               o.writeString("JUCEPrivateData");
                                                               o.writeCompressedInt(1);
                                                               o.writeString("Bypass");
                                                               o.writeCompressedInt(0x7fffffff);
                                                               o.writeByte(8); // binary data
                                                           }))},
    };
    for (const auto& blob : badBlobs(good))
        out.push_back({"raw: " + blob.name, blob.bytes});
    return out;
}

} // namespace testing_support
