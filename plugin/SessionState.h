#pragma once

// Readers of the saved-state blob, kept apart so they can be tested on their own.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tess
{

/** The largest state text accepted: a real session is about 100 KB. */
constexpr int kMaxStateText = 1 << 20;

/** The deepest element nesting accepted; the format needs two levels. */
constexpr int kMaxXmlDepth = 64;

/** The most '<' a state text may hold; a real session has one per parameter and two more (header, root). */
constexpr int kMaxXmlTags = 256;

/** The most '&' a state text may hold; this plug-in writes none. */
constexpr int kMaxXmlEntities = 256;

/** The deepest element nesting of an XML text, without recursion. */
int xmlNestingDepth(const char* text, int size);

/** JUCE's base-64 text ("size.chars", as MemoryBlock::toBase64Encoding writes it) decoded only when its
    size is at most maxBytes and its characters carry exactly that many bytes: the framework's own
    decoder sizes its buffer from the number alone. */
bool decodeSizedBase64(const juce::String& text, size_t maxBytes, juce::MemoryBlock& out);

/** Decodes the project text only when it carries exactly the project's bytes in the base-64 alphabet. */
bool decodeProject(const juce::String& text, juce::MemoryBlock& out);

/** The project bytes a state tree carries: true only when its size field and its text both hold exactly
    one project. */
bool projectFromState(const juce::ValueTree& tree, juce::MemoryBlock& out);

/** The tree to install as the parameter state: of the given type, with non-numeric values dropped. */
juce::ValueTree asParameterState(juce::ValueTree tree, const juce::Identifier& type);

/** A parameter that sets up the instance rather than the session (host sync, built-in sounds, MIDI keys,
    fill): a session loaded from the library leaves it as the user set it. */
bool isSetupParameter(const juce::String& id);

/** True when JUCE's XML parser can read text safely: bounded nesting and element count (maxTags '<'), no
    DTD, a processing instruction only at the start, few entities and valid UTF-8. */
bool xmlIsSafeToParse(const char* text, int size, int maxTags);

/** The XML of a state blob, or null when the wrapping, the size, the nesting or the text is bad. */
std::unique_ptr<juce::XmlElement> unwrapState(const void* data, int sizeInBytes);

/** True when a state blob loads whole: its XML, its tree and exactly one project. */
bool loadsWhole(const void* data, int sizeInBytes);

} // namespace tess
