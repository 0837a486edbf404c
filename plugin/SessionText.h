#pragma once

// A session written as text, as the factory sessions are kept in the repository: a pattern sheet a
// musician reads and edits, which the plug-in turns into a saved state. One statement a line; a "#" at
// the start of a line or after a space starts a comment (a sharp follows its note: F#).
//
//   name      Deep Four                 what the library shows
//   category  House                     the library's folder for it
//   tempo     122
//   swing     14 Classic                percent, then the feel (Classic, Tight, Lazy, Push)
//   key       A Minor                   root and scale, as the ROOT and SCALE pickers name them
//   custom    C D D# G A#               a custom scale by its notes (with key ... Custom)
//   transpose 0   volume 72 on its own line each; param ID VALUE sets any host parameter by its ID
//
//   track Kick Analog  note 36  chan 10      a row: its instrument by name, then any of: note (a number
//   steps X... x... X... x...                or C1, D#2, Bb3), chan, len, speed (1/16, 1/8T, ...), dir
//                                            (Forward, Reverse, Ping-pong, Random), key (a KEY row),
//                                            shape (even, fade, build), level, pan, mute, tune
//                                            (semitones), decay (percent), and its macros by their
//                                            names (PUNCH 60) or as macro1..macro3 (50 is the
//                                            instrument's own setting)
//   steps: a character a step ("." off, "x" on, "X" accented at 120, "o" a ghost at 64; spaces and "|"
//   only group them); the row's length is their count unless len says otherwise.
//   vel / length / shift / pitch / reps / chance / cond: a value a step, "." keeps the step's own
//   (cond takes 1:2, 3:4, FILL, !FILL, 1ST, !1ST, PRE, !PRE).
//
//   scene 2                                  a scene slot: a copy of the rows above, changed by the
//   row 1                                    "row N" lines that follow it (each followed by lane lines)
//   steps ................
//   start scene 1                            the scene the session starts on (its rows play)
//   chain 1x8 2x4 3x4                        a song of the scenes (scene x bars, "!" at the end for no
//                                            loop), switched on

#include "plugin/SeqModel.h"

#include <memory>
#include <utility>
#include <vector>

namespace tess
{

/** What a session text says: the project, and the host parameters by ID with their plain values. */
struct SessionSpec
{
    juce::String name, category;
    std::unique_ptr<Project> project = std::make_unique<Project>();
    std::vector<std::pair<juce::String, float>> params;
    int startScene = -1;
    juce::String chain; // the chain's entries as chainFromText reads them; empty for none
};

/** Reads a session text. On a statement it cannot read it returns false with "line N: " and the reason
    in why. */
bool readSessionText(const juce::String& text, SessionSpec& out, juce::String& why);

/** A MIDI note from a number (0..127) or a name with middle C as C3 ("C1" is 36, "F#2" 54, "Bb-1" 10);
    -1 when it is neither. */
int noteFromText(const juce::String& text);

} // namespace tess
