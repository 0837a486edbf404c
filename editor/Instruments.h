#pragma once

// The built-in instruments as the editor offers them: by name, by kind in a menu of headed sections,
// and the one edit that gives a track another instrument. Message thread only.

#include "editor/Widgets.h"

namespace tessui
{

/** Every instrument's name by number; empty for those that need a sample or an input, which no menu offers.
 */
const juce::StringArray& instrumentNames();

/** The instruments by kind, each kind in catalogue order: kicks, snares and claps; hats and cymbals,
    toms and percussion; bass and synth, a column each. */
const std::vector<Pick::Section>& instrumentSections();

/** Gives a track another instrument, as one undo step, and plays it once: the new one starts with its
    own macros (the middle of each control), and the track keeps its TUNE and DECAY. */
void chooseInstrument(Ctx& ctx, int track, int instrument);

} // namespace tessui
