#pragma once

// The standalone app's settings file (the framework's properties file: the audio setup and the saved
// session as base-64 text), checked before the framework reads it. The framework reads the file with
// no bound and sizes the session's buffer from its text, so one corrupt file would end the app at every
// start; instead the app starts with the starter session and keeps the file for the user.

#include <juce_core/juce_core.h>

namespace tess
{

/** What the check found, and what the app must do before the framework reads the file. */
struct SettingsCheck
{
    juce::File kept;          // where a file that could not be read was kept, or none
    juce::String notice;      // what to tell the user in the help line, or empty
    bool dropSession = false; // remove the saved session from the settings once they are loaded
    bool avoidFile = false;   // the file could not be moved aside: use settings that are not read from it
};

/** Checks the settings file. One the framework could not read safely, or that is not a settings file, is
    moved aside (the app then starts afresh); one whose saved session does not load whole is copied aside,
    and the app drops the session (it keeps its audio setup and starts with the starter session). */
SettingsCheck checkSettingsFile(const juce::File& settings);

/** Where a settings file that could not be read is kept: beside it, "NAME (unreadable).settings", or
    "NAME (unreadable 2).settings" and so on when that is taken. */
juce::File unreadableCopyOf(const juce::File& settings);

/** Removes the temporary files an interrupted save of the settings left beside them ("NAME_temp*" with its
    extension, as the framework names them), once they are older than any save in progress could be. */
void removeStaleTemporaries(const juce::File& settings,
                            juce::RelativeTime olderThan = juce::RelativeTime::seconds(30.0));

} // namespace tess
