#pragma once

// The step ruler over the grid: the numbers of the shown steps, with the beats and bars of the
// selected track's speed marked. Message thread only.

#include "editor/Snapshot.h"

namespace tessui
{

class Ruler : public juce::Component
{
public:
    explicit Ruler(Ctx* context) : ctx(context) {}

    /** Whether step s (from 0) of a track at this speed starts a beat, and a bar (four beats). */
    static bool startsBeat(int step, int rate);
    static bool startsBar(int step, int rate);

    void paint(juce::Graphics& g) override;

    Ctx* ctx;
};

} // namespace tessui
