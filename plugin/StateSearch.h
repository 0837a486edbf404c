#pragma once

// Finds the plug-in's saved state inside whatever keeps it: a session file or a state the standalone
// app saved (the blob itself), the standalone app's settings file (the blob in JUCE's base-64), an LV2
// state or preset (the same text in Turtle), a VST3 preset or component state (the blob inside binary
// chunks), and host projects that carry one of those in standard base-64 (an Ardour session's VST3
// chunk). Everything found is still only a candidate for the state reader, which clamps what it reads.

#include <juce_core/juce_core.h>

#include <vector>

namespace tess
{

/** The largest blob taken: the state text's limit plus its binary wrapping. */
size_t maxStateBlob();

/** Every state blob the bytes hold that the state reader can unwrap, in the order they appear, each
    once. */
std::vector<juce::MemoryBlock> findStates(const void* data, size_t size);

} // namespace tess
