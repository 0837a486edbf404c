// The hookup of the built-in voices: default sounds of a new session, voice
// start on every played note, and the soft-clipped mono mix of each block.

#include "plugin/SeqEngine.h"

namespace tess
{

// Until the instrument catalogue exists every track keeps instrument 0.
void applyDefaultSounds(Pattern&) {}

// Seam: the track's built-in voice is started here (choking the other of its pair).
void Engine::startVoice(int, int, int, int, double) {}

void Engine::prepareVoices(int maxBlock)
{
    mix.assign((size_t)juce::jmax(maxBlock, 64), 0.0f);
}

void Engine::renderSound(float*, float*, int, float) {}

} // namespace tess
