#pragma once

// The step grid: 16 rows of 16, 32 or 64 step cells, painted by this one component.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class Grid : public juce::Component
{
public:
    explicit Grid(Ctx* context) : ctx(context) {}

    int pos[tess::kTracks] = {};
    Ctx* ctx;
    int dragRow = -1;
    int paintOn = 1;
};

} // namespace tessui
