#pragma once

// The track list: one row of nine cells per track, painted by this one component.
// Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class TrackList : public juce::Component
{
public:
    explicit TrackList(Ctx* context) : ctx(context) {}

    float flash[tess::kTracks] = {};
    Ctx* ctx;
    int dragRow = 0;
    int dragCol = -1;
    int dragStart = 0;
};

} // namespace tessui
