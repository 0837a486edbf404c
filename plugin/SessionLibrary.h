#pragma once

// The user's session library: session files (".orlune", the saved state itself) in the Music folder's
// "Orlune Sequencer/Sessions", at its top and one folder down (the folder names a category), and the
// reading and writing of such files. Message thread (the editor) or a tool's thread.

#include <juce_core/juce_core.h>

#include <vector>

namespace tess
{

constexpr const char* kSessionExtension = ".orlune";

/** The most user sessions listed. */
constexpr int kMaxUserSessions = 500;

/** ~/Music/Orlune Sequencer/Sessions (the platform's Music folder). */
juce::File userLibraryFolder();

struct UserSession
{
    juce::String name, category; // the file's name without ".orlune"; its folder's name, or empty at the top
    juce::File file;
};

/** The session files of a library folder, by category (the top's first) and then name. */
std::vector<UserSession> userSessions(const juce::File& folder = userLibraryFolder());

/** The first saved state in a file (a session file, or anything else that keeps one). On failure it
    returns false with the reason, worded to follow "Couldn't load NAME: ". */
bool readSessionFile(const juce::File& file, juce::MemoryBlock& state, juce::String& why);

/** Writes bytes to a file: into a temporary file beside it, renamed over it once complete, so a failed
    write leaves whatever was there. On failure it returns false with the reason, worded to follow
    "Couldn't save NAME: ". */
bool writeSessionFile(const juce::File& file, const juce::MemoryBlock& bytes, juce::String& why);

} // namespace tess
