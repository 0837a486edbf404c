// Session state: the parameter tree as XML in the framework's binary wrapping,
// with the whole project as base-64 text, the solo mask, the current scene and
// the tracks that play on their own outputs.

#include "plugin/SessionState.h"
#include "plugin/ParamIds.h"
#include "plugin/SeqProcessor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tess
{

namespace
{
constexpr juce::uint32 kMagic = 0x21324356;

constexpr char kInstruction[] = "<?";

// JUCE's base-64 alphabet; its decoder skips anything else, which would shift the bytes.
constexpr const char* kBase64Chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

bool hasDoctype(const char* text, int size)
{
    static constexpr char marker[] = "<!DOCTYPE";
    const auto same = [](char a, char b) { return std::toupper((unsigned char)a) == (unsigned char)b; };
    return std::search(text, text + size, marker, marker + sizeof(marker) - 1, same) != text + size;
}

int skipPast(const char* text, int size, int from, const char* marker)
{
    const int len = (int)std::strlen(marker);
    for (int i = from; i + len <= size; ++i)
        if (std::memcmp(text + i, marker, (size_t)len) == 0)
            return i + len;
    return size;
}
} // namespace

int xmlNestingDepth(const char* text, int size)
{
    int depth = 0, deepest = 0;
    for (int i = 0; i < size; ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = i + 1 < size ? text[i + 1] : 0;
        if (next == '!')
        {
            const bool comment = i + 3 < size && text[i + 2] == '-' && text[i + 3] == '-';
            const bool cdata = i + 8 < size && std::memcmp(text + i, "<![CDATA[", 9) == 0;
            i = skipPast(text, size, i + 2, comment ? "-->" : cdata ? "]]>" : ">") - 1;
        }
        else if (next == '?')
            i = skipPast(text, size, i + 2, "?>") - 1;
        else if (next == '/')
        {
            depth = juce::jmax(0, depth - 1);
            i = skipPast(text, size, i + 2, ">") - 1;
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            char quote = 0;
            int k = i + 1;
            for (; k < size; ++k)
            {
                const char c = text[k];
                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            const bool selfClosing = k < size && text[k - 1] == '/';
            if (!selfClosing)
                deepest = juce::jmax(deepest, ++depth);
            i = k;
        }
    }
    return deepest;
}

bool decodeSizedBase64(const juce::String& text, size_t maxBytes, juce::MemoryBlock& out)
{
    // "size." with no leading zero, then exactly the characters that size needs.
    const int dot = text.indexOfChar('.');
    if (dot < 1 || dot > 9 || (dot > 1 && text[0] == '0') ||
        !text.substring(0, dot).containsOnly("0123456789"))
        return false;
    const auto bytes = (size_t)text.substring(0, dot).getLargeIntValue();
    const auto chars = text.substring(dot + 1);
    if (bytes > maxBytes || (size_t)chars.length() != (bytes * 8 + 5) / 6 ||
        !chars.containsOnly(kBase64Chars))
        return false;
    return out.fromBase64Encoding(text) && out.getSize() == bytes;
}

bool decodeProject(const juce::String& text, juce::MemoryBlock& out)
{
    // The text must carry every byte of a project.
    return text.startsWith(juce::String(kProjectBytes) + ".") &&
           decodeSizedBase64(text, (size_t)kProjectBytes, out) && (int)out.getSize() == kProjectBytes;
}

bool projectFromState(const juce::ValueTree& tree, juce::MemoryBlock& out)
{
    return (int)tree.getProperty("sessionBytes", 0) == kProjectBytes &&
           decodeProject(tree.getProperty("session").toString(), out);
}

juce::ValueTree asParameterState(juce::ValueTree tree, const juce::Identifier& type)
{
    // A value that is not a number would reach the parameter as NaN, which no range clamps.
    for (auto child : tree)
        if (child.hasProperty("value") && !std::isfinite((double)child.getProperty("value")))
            child.removeProperty("value", nullptr);
    if (tree.hasType(type))
        return tree;
    // Another plug-in's tree loads as any replaced state does, under this plug-in's type,
    // so the next save is still this plug-in's.
    juce::ValueTree retyped(type);
    retyped.copyPropertiesAndChildrenFrom(tree, nullptr);
    return retyped;
}

bool isSetupParameter(const juce::String& id)
{
    return id == ids::sync || id == ids::sounds || id == ids::midi || id == ids::fill;
}

bool xmlIsSafeToParse(const char* text, int length, int maxTags)
{
    if (xmlNestingDepth(text, length) > kMaxXmlDepth)
        return false;
    // The parser recurses once per element it opens. Without a DTD each of those begins at a
    // '<' of the text, so their count bounds its depth even where stray quotes or entity
    // names hide the nesting from the scan above; a DTD's entities could expand into any
    // number of elements, and the format has none.
    if (std::count(text, text + length, '<') > maxTags || hasDoctype(text, length))
        return false;
    // A processing instruction anywhere but the opening declaration can loop JUCE's parser for
    // good (found by fuzzing); the writer puts one only at the start.
    if (std::search(text + 1, text + length, kInstruction, kInstruction + 2) != text + length)
        return false;
    // The parser looks for each entity's ';' through the rest of the text, so many '&' cost
    // time quadratic in the text's length: a megabyte of them would stall the host for hours.
    if (std::count(text, text + length, '&') > kMaxXmlEntities)
        return false;
    // JUCE's parser reads past the end of the text on some invalid UTF-8; the writer never makes any.
    return juce::CharPointer_UTF8::isValidString(text, length);
}

std::unique_ptr<juce::XmlElement> unwrapState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kMagic)
        return nullptr;
    const auto declared = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (declared == 0)
        return nullptr;
    const int length = (int)juce::jmin((juce::int64)declared, (juce::int64)sizeInBytes - 8);
    const char* text = bytes + 8;
    if (length > kMaxStateText || !xmlIsSafeToParse(text, length, kMaxXmlTags))
        return nullptr;
    return juce::XmlDocument::parse(juce::String::fromUTF8(text, length));
}

bool loadsWhole(const void* data, int sizeInBytes)
{
    const auto xml = unwrapState(data, sizeInBytes);
    if (xml == nullptr)
        return false;
    const auto tree = juce::ValueTree::fromXml(*xml);
    juce::MemoryBlock bytes;
    return tree.isValid() && projectFromState(tree, bytes);
}

} // namespace tess

void TessarineProcessor::getStateInformation(juce::MemoryBlock& dest)
{
    auto tree = params.copyState();
    // A loaded state leaves its session attributes in the parameter tree; dropping them first
    // writes them in one order, so the same session always saves to the same bytes.
    for (const auto* id : {"session", "sessionBytes", "solo", "scene", "outputs", "chain", "chainOn",
                           "sessionName", "sessionFile", "keepSetup", "program"})
        tree.removeProperty(id, nullptr);
    juce::MemoryBlock bytes((size_t)tess::kProjectBytes);
    tess::Chain song;
    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        std::memcpy(bytes.getData(), project.get(), (size_t)tess::kProjectBytes);
        song = chain;
    }
    tree.setProperty("session", bytes.toBase64Encoding(), nullptr);
    tree.setProperty("sessionBytes", tess::kProjectBytes, nullptr);
    tree.setProperty("solo", solo.load(), nullptr);
    tree.setProperty("scene", engine.currentScene.load(), nullptr);
    tree.setProperty("outputs", ownOutputs.load(), nullptr);
    // The chain as its own attributes: a reader from before chains reads none of them.
    tree.setProperty("chain", tess::chainToText(song), nullptr);
    tree.setProperty("chainOn", song.on != 0 ? 1 : 0, nullptr);
    // The program a host chose last, so a host that sets it again after a load finds it unchanged; and the
    // library's name for the session. An older reader looks at neither.
    tree.setProperty("program", program.load(), nullptr);
    const auto l = sessionLabel();
    if (l.name.isNotEmpty())
        tree.setProperty("sessionName", l.name, nullptr);
    if (l.file != juce::File())
        tree.setProperty("sessionFile", l.file.getFullPathName(), nullptr);
    dest.reset();
    if (const auto xml = tree.createXml())
        copyXmlToBinary(*xml, dest);
}

void TessarineProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (applyState(data, sizeInBytes))
        ++stateLoads; // the editor's undo steps describe a session that is gone
}

bool TessarineProcessor::applyState(const void* data, int sizeInBytes, bool keepSetup)
{
    const auto xml = tess::unwrapState(data, sizeInBytes);
    if (xml == nullptr)
        return false;
    auto tree = juce::ValueTree::fromXml(*xml);
    if (!tree.isValid())
        return false;
    // A library session (and every factory session, which says so) leaves the instance's setup as it is.
    if (keepSetup || (bool)tree.getProperty("keepSetup", false))
        for (auto* param : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
                ranged != nullptr && tess::isSetupParameter(ranged->paramID))
            {
                auto record = tree.getChildWithProperty("id", ranged->paramID);
                if (!record.isValid())
                    tree.appendChild(record =
                                         juce::ValueTree("PARAM").setProperty("id", ranged->paramID, nullptr),
                                     nullptr);
                record.setProperty("value", value(ranged->paramID), nullptr);
            }

    juce::MemoryBlock bytes;
    if (tess::projectFromState(tree, bytes))
    {
        {
            const juce::SpinLock::ScopedLockType sl(engine.lock);
            std::memcpy(project.get(), bytes.getData(), (size_t)tess::kProjectBytes);
        }
        // The loaded session's tables are built now, off the audio thread, before its first block: a live
        // host then plays its first wavetable hit on its own table, not on table 0.
        awaitSessionTables(kLoadTableWaitMs);
        provideDelayLines();
    }

    // A session without a chain (saved before chains) loads with none; a chain text that does not read
    // is left out the same way.
    tess::Chain song;
    juce::String why;
    if (tess::chainFromText(tree.getProperty("chain").toString(), song, why))
        song.on = (int)tree.getProperty("chainOn", 0) == 1 ? 1 : 0;
    else
        song = tess::Chain{};
    {
        const juce::SpinLock::ScopedLockType sl(engine.lock);
        chain = song;
    }

    solo = (int)tree.getProperty("solo", 0) & 0xFFFF;          // one bit per track
    ownOutputs = (int)tree.getProperty("outputs", 0) & 0xFFFF; // a session from before outputs: all on Main
    const int scene = tree.getProperty("scene", -1);
    engine.currentScene = scene >= 0 && scene < tess::kScenes ? scene : -1;
    engine.pendingScene = -1;
    program = juce::jmax(0, (int)tree.getProperty("program", 0));
    const auto file = tree.getProperty("sessionFile").toString();
    setSessionLabel({tree.getProperty("sessionName").toString().substring(0, 200),
                     juce::File::isAbsolutePath(file) ? juce::File(file) : juce::File()});
    for (const auto* id : {"session", "chain", "chainOn"})
        tree.removeProperty(id, nullptr);
    params.replaceState(tess::asParameterState(tree, params.state.getType()));
    // JUCE's tree skips a parameter whose value already rounds to the loaded one, leaving a host's
    // in-between value (0.31 on an on/off switch) in view. Writing every one makes the host, its
    // automation lanes and a later save agree on exactly the loaded values.
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
            ranged->setValueNotifyingHost(ranged->convertTo0to1(value(ranged->paramID)));
    ++sessionCount;
    return true;
}

TessarineProcessor::SessionLabel TessarineProcessor::sessionLabel() const
{
    const juce::ScopedLock sl(labelLock);
    return label;
}

void TessarineProcessor::setSessionLabel(const SessionLabel& l)
{
    const juce::ScopedLock sl(labelLock);
    label = l;
}
