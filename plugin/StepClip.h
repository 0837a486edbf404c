#pragma once

// A block of steps (up to 16 rows of up to 64 steps) as clipboard text, for copying a selection of the
// grid to another place, another track or another instance:
//
//   Orlune Sequencer steps 1
//   size 2 4              (rows, steps)
//   0164320164000000 ...  (one line per row: each step's eight bytes in hex)
//   check 5f3a09c2        (FNV-1a of the steps' bytes)
//
// The clipboard is outside input: the reader takes only a whole, unedited copy whose every value lies
// in its range, and changes nothing otherwise.

#include "plugin/SeqModel.h"

#include <vector>

namespace tess
{

struct StepBlock
{
    int rows = 0, steps = 0;
    std::vector<Step> cells; // row by row

    const Step& at(int row, int step) const { return cells[(size_t)(row * steps + step)]; }
};

/** The clipboard text of a block (of its clamped values). */
juce::String stepsToText(const StepBlock& block);

/** Reads a clipboard text into out; false (out untouched) on a text that is not a whole copy. */
bool stepsFromText(const juce::String& text, StepBlock& out);

} // namespace tess
