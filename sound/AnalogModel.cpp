// The analog drum and synth model shared by the analog, analog-FM and
// virtual-analog instruments.

#include "sound/DrumVoice.h"

namespace dk
{

void GenVoice::startAnalog()
{
    analog.burstsLeft = juce::jlimit(1, 8, roundEven(p[23])) - 1;
    analog.burstTimer = sampleRate * juce::jmax(p[24], 0.001f);
}

void GenVoice::renderAnalog(float*, int)
{
    active = false;
}

} // namespace dk
