#pragma once

// The lane editor: the selected track's shown lane as one bar per step, drawn with the mouse.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class LaneView : public juce::Component
{
public:
    explicit LaneView(Ctx* context) : ctx(context) {}

    Ctx* ctx;
};

} // namespace tessui
