#pragma once

// Where everything sits on the 1280 x 760 canvas, by name, so each group of controls and every test
// places and finds its widgets from one table.
//
//   y   8  header row 1: logo | PLAY REC TEMPO SYNC (FILL) SWING FEEL | MIDI KEYS SOUNDS VOL |
//           LIBRARY SAVE SAVE AS IMPORT MIDI
//   y  52  header row 2: scenes (left column) | ROOT SCALE scale notes TRANSPOSE | EXPORT ... LOOK
//   y  80  scenes 5-8
//   y 106  chain strip (left column) | PAGE and VIEW buttons, FOLLOW (over the grid)
//   y 130  column titles | step ruler
//   y 152  track list | step grid (16 rows of 28)
//   y 602  selected track, SOUND and EUCLID + TOOLS tabs | lane tabs
//   y 628  the tab's page for the selected track (its sound, or its tools), undo and the clipboard |
//          lane editor
//   y 740  help line

#include <juce_graphics/juce_graphics.h>

namespace tessui::layout
{

using R = juce::Rectangle<int>;

constexpr int kLeft = 10, kLeftWidth = 320;     // the track list's column
constexpr int kGridX = 334, kGridWidth = 936;   // the grid's column
constexpr int kRowHeight = 28, kRows = 16;      // one track row, in the list and the grid
constexpr int kHeaderY = 8, kHeaderHeight = 38; // header row 1
constexpr int kHeader2Y = 52;                   // header row 2 (same height)
constexpr int kSceneY = 52, kSceneRowGap = 28;  // two rows of four scene buttons
constexpr int kSceneHeight = 24;
constexpr int kStripY = 106, kStripHeight = 22; // the chain strip and the page buttons
constexpr int kRulerY = 130, kRulerHeight = 20; // the column titles and the step ruler
constexpr int kViewsY = 152;                    // the track list and the grid
constexpr int kTabsY = 602, kTabsHeight = 22;   // the section caption and the lane tabs
constexpr int kLaneY = 628, kLaneHeight = 110;  // the lane editor and the track tools
constexpr int kHelpY = 740, kHelpHeight = 18;

// Header row 1.
inline const R play{214, kHeaderY, 56, kHeaderHeight};
inline const R rec{274, kHeaderY, 48, kHeaderHeight};
inline const R tempo{326, kHeaderY, 62, kHeaderHeight};
inline const R sync{392, kHeaderY, 50, kHeaderHeight};
/** Kept free for a FILL button beside the transport. */
inline const R fillSlot{446, kHeaderY, 50, kHeaderHeight};
inline const R swing{504, kHeaderY, 58, kHeaderHeight};
inline const R feel{566, kHeaderY, 72, kHeaderHeight};
inline const R midiKeys{646, kHeaderY, 108, kHeaderHeight};
inline const R sounds{758, kHeaderY, 62, kHeaderHeight};
inline const R volume{824, kHeaderY, 52, kHeaderHeight};
// The session library and its file buttons.
inline const R library{884, kHeaderY, 160, kHeaderHeight};
inline const R save{1048, kHeaderY, 52, kHeaderHeight};
inline const R saveAs{1104, kHeaderY, 68, kHeaderHeight};
inline const R importMidi{1176, kHeaderY, 94, kHeaderHeight};

// Header row 2, over the grid's column.
inline const R root{334, kHeader2Y, 48, kHeaderHeight};
inline const R scale{386, kHeader2Y, 120, kHeaderHeight};
/** Twelve notes of 24 pixels. */
inline const R scaleNotes{510, kHeader2Y, 288, kHeaderHeight};
inline const R transpose{802, kHeader2Y, 74, kHeaderHeight};
inline const R exportMidi{884, kHeader2Y, 92, kHeaderHeight};
inline const R drag{980, kHeader2Y, 44, kHeaderHeight};
inline const R clearAll{1032, kHeader2Y, 84, kHeaderHeight};
inline const R newSession{1120, kHeader2Y, 94, kHeaderHeight};
inline const R look{1218, kHeader2Y, 52, kHeaderHeight};

// The scenes, in the left column: away from the grid's columns, so no one reads them as steps.
inline const R scenesCaption{kLeft, kSceneY, 58, kSceneHeight};
inline R scene(int slot)
{
    return {70 + 65 * (slot % 4), kSceneY + kSceneRowGap * (slot / 4), 61, kSceneHeight};
}
/** Kept free for a chain of scenes under the scene buttons. */
inline const R chainSlot{kLeft, kStripY, kLeftWidth, kStripHeight};

// The page strip over the grid.
inline const R pageCaption{690, kStripY, 50, kStripHeight};
inline R page(int i)
{
    return {744 + 60 * i, kStripY, 56, kStripHeight};
}
inline const R viewCaption{988, kStripY, 44, kStripHeight};
inline R view(int i)
{
    return {1036 + 44 * i, kStripY, 40, kStripHeight};
}
inline const R follow{1172, kStripY, 98, kStripHeight};

// The views.
inline const R ruler{kGridX, kRulerY, kGridWidth, kRulerHeight};
inline const R trackList{kLeft, kViewsY, kLeftWidth, kRowHeight* kRows};
inline const R grid{kGridX, kViewsY, kGridWidth, kRowHeight* kRows};
inline const R sectionCaption{kLeft, kTabsY, 62, kTabsHeight};
/** The tabs beside it, which choose the page of the tools area. */
inline const R soundTab{74, kTabsY, 84, kTabsHeight};
inline const R toolsTab{162, kTabsY, 168, kTabsHeight};
inline R laneTab(int i)
{
    return {kGridX + 92 * i, kTabsY, 88, kTabsHeight};
}
inline const R laneView{kGridX, kLaneY, kGridWidth, kLaneHeight};
inline const R help{kLeft, kHelpY, 1260, kHelpHeight};

// The SOUND page: the selected track's instrument, level, pan and output, then its three macros, tune and
// decay.
constexpr int kSoundRow = 33, kSoundRow2Y = kLaneY + 37;
inline const R sound{10, kLaneY, 142, kSoundRow};
inline const R level{156, kLaneY, 52, kSoundRow};
inline const R pan{212, kLaneY, 52, kSoundRow};
inline const R output{268, kLaneY, 62, kSoundRow};
inline R macro(int k)
{
    return {10 + 64 * k, kSoundRow2Y, 60, kSoundRow};
}
inline const R tune{202, kSoundRow2Y, 60, kSoundRow};
inline const R decay{266, kSoundRow2Y, 60, kSoundRow};

// The EUCLID + TOOLS page.
inline const R pulses{10, kLaneY, 52, 40};
inline const R rotate{66, kLaneY, 52, 40};
inline const R repeats{122, kLaneY, 72, 40};
inline const R newNotes{10, kLaneY + 44, 100, 26};
inline const R humanize{114, kLaneY + 44, 100, 26};
inline const R clearTrack{218, kLaneY + 44, 112, 26};
// Under either page.
inline const R undo{10, kLaneY + 74, 48, 26};
inline const R redo{62, kLaneY + 74, 48, 26};
inline const R copyTrack{114, kLaneY + 74, 100, 26};
inline const R pasteTrack{218, kLaneY + 74, 112, 26};

} // namespace tessui::layout
