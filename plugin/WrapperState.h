#pragma once

// What a format wrapper is given before the plug-in's own state reader runs: the framework decodes or
// sizes it first (the standalone app's settings, the LV2 state string, the VST3 component stream), and
// these checks refuse what cannot be a state of this plug-in before the framework's code sees it.

#include "plugin/SessionState.h"

namespace tess
{

/** The largest state blob: the text and its binary wrapping (8 bytes before, a NUL after). */
constexpr int kMaxStateBlob = kMaxStateText + 9;

/** The largest VST3 component state: a blob with the wrapper's own tail (a small tree of its settings). */
constexpr int kMaxComponentState = kMaxStateBlob + 4096;

/** The largest standalone settings file: a state's base-64 text and the audio device setup. */
constexpr int kMaxSettingsText = 4 << 20;

/** Decodes a state blob's base-64 text when it can be one as the framework writes it: decodeSizedBase64's
    check (the size without sign or leading zero, then exactly the characters it needs), for a blob of at
    least the 8-byte header and one byte, at most the largest state. False, with out empty, otherwise. */
bool decodeStateText(const juce::String& text, juce::MemoryBlock& out);

/** The same check on raw bytes as the LV2 wrapper hands them on (up to the first NUL or size bytes). The
    framework's decoder sizes its buffer from the text's number, so "-1.xyz" must never reach it. */
bool stateTextFits(const char* text, size_t size);

/** True when a VST3 component state is safe for JUCE's wrapper: bounded in size, and, when it ends with
    the wrapper's own tail, a tail whose sizes fit inside it and whose tree is the small one the wrapper
    writes (the wrapper trusts the size it finds there and reads the tree with no bound). */
bool componentStateFits(const void* data, size_t size);

/** True when the framework's XML parser can read a standalone settings file safely (the bounds of the
    state reader's own XML checks, for a larger file). */
bool settingsTextIsSafe(const char* text, size_t size);

} // namespace tess
