#pragma once

// The factory sessions: written as text in the repository's factory/ folder (see SessionText.h), in
// the order of the plug-in's programs, and turned into saved states when the library, a host's program
// list or an LV2 preset asks for one. New sessions are added at the end, so a program number keeps
// its session.

#include "plugin/SessionText.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tess
{

struct FactorySession
{
    juce::String name, category;
};

/** The factory sessions in program order, read once on first use. */
const std::vector<FactorySession>& factorySessions();

/** The saved state of factory session `index`: its parameters, project and name, marked to leave the
    instance's own setup (sync, built-in sounds, MIDI keys, fill) as it was when it loads. Empty for an
    index out of range. */
juce::MemoryBlock factoryState(int index);

/** The saved state of a session text, built as factoryState builds it; false with the reason when a
    parameter it names does not exist. */
bool sessionState(const SessionSpec& spec, juce::MemoryBlock& state, juce::String& why);

/** The text of factory session `index`, as the repository holds it. */
juce::String factoryText(int index);

} // namespace tess
