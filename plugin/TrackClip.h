#pragma once

// One track as clipboard text, for copying a row to another row or another instance:
//
//   Orlune Sequencer track 2
//   len 16 speed 3 dir 0 note 36 chan 1 key 0 shape 0 sound 0 hits 4 rot 0
//   on 1 0 0 0 ...        (64 values on each lane line)
//   vel / length / reps / chance / shift / pitch / cond ...
//                         (a version 1 copy, without the cond line, reads with every condition 0)
//   check 5f3a09c2        (FNV-1a of the track's 522 bytes)
//
// The clipboard is outside input: the reader takes only a whole, unedited copy whose every value lies
// in its range, and changes nothing otherwise.

#include "plugin/SeqModel.h"

namespace tess
{

/** The longest clipboard text read; a copy is about 2 KB. */
constexpr int kMaxClipText = 16384;

/** True when the text is at most maxBytes of plain ASCII: letters, digits, minus signs and white
    space, as every copy is. Checked on the raw bytes before any text function walks them: JUCE's
    string functions read past the end of invalid UTF-8 (found by fuzzing). */
bool isPlainClipText(const juce::String& text, size_t maxBytes);

/** The step with every lane made what playback counts it as, within the editor's ranges. */
Step clampedStep(Step s);

/** FNV-1a of bytes: the check value a copy carries. */
juce::uint32 clipCheck(const void* data, size_t size);

/** The track with every field made what playback counts it as, within the editor's ranges (pitch
    within the +-48 that recording can reach), so that a copy always reads back. */
Track clampedTrack(Track t);

/** The clipboard text of a track (of its clamped values). */
juce::String trackToText(const Track& t);

/** Reads a clipboard text into out. On a text that is not a whole copy it returns false with a short
    reason in why and leaves out untouched. */
bool trackFromText(const juce::String& text, Track& out, juce::String& why);

/** The check value of a track's bytes. */
juce::uint32 trackCheck(const Track& t);

} // namespace tess
