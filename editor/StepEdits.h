#pragma once

// Edits of the steps under the grid's cursor, or of the block selected from it: what the keys do.
// Every write goes through the snapshot's seam, as one undo step. Message thread only.

#include "editor/Snapshot.h"
#include "plugin/StepClip.h"

namespace tessui
{

/** Switches the selected steps: all on, unless every one of them is on already. */
void toggleSteps(Ctx& ctx);

/** Resets the selected steps: off, with every lane at its default. */
void clearSteps(Ctx& ctx);

/** Moves the shown lane's value of the selected steps by delta, within the lane's range. */
void nudgeSteps(Ctx& ctx, int delta);

/** The selected block, as stored. */
tess::StepBlock copySteps(const Ctx& ctx);

/** Writes a block with its top left at the cursor, as far as rows and each row's length reach. */
void pasteSteps(Ctx& ctx, const tess::StepBlock& block);

/** Turns the first len steps of a track round by n (positive: later), every lane with its step. */
void rotateSteps(tess::Track& t, int n);

} // namespace tessui
