#pragma once

// A step engine with its own pattern and its tracks' sound controls, driven block by block as the
// processor drives it (every track plays instrument 0 on note 36 until a test says otherwise).
//   EngineRig rig;
//   rig.controls[0].tune = 12.0f;  // the track's controls, as a block's parameters give them
//   rig.note(0, 0, 48);            // a note at sample 0 of the block, on track 1
//   auto left = rig.block();       // the block's mix, left channel

#include "plugin/SeqEngine.h"

#include <vector>

namespace testing_support
{

struct EngineRig
{
    static constexpr int kBlock = 512;

    tess::Pattern pattern;
    tess::Engine engine;
    tess::TrackSound controls[tess::kTracks];

    explicit EngineRig(double rate = 48000.0)
    {
        engine.prepare(rate);
        engine.pattern = &pattern;
        engine.numSamples = kBlock;
    }

    /** A note at a sample of the current block, with the controls as they stand. */
    void note(int offset, int track, int note, int velocity = 127, double lengthSamples = 4800.0,
              bool sound = true)
    {
        engine.aimSound(controls);
        engine.noteOn(offset, track, note, velocity, 1, lengthSamples, sound);
    }

    /** The block's mix: its left channel, and the right one where asked. */
    std::vector<float> block(float volume = 1.0f, std::vector<float>* rightOut = nullptr)
    {
        engine.aimSound(controls);
        std::vector<float> left((size_t)kBlock, 0.0f), right((size_t)kBlock, 0.0f);
        engine.renderSound(left.data(), right.data(), kBlock, volume);
        if (rightOut != nullptr)
            *rightOut = right;
        return left;
    }

    /** The left channel of that many blocks, one after another. */
    std::vector<float> blocks(int count)
    {
        std::vector<float> out;
        for (int b = 0; b < count; ++b)
        {
            const auto x = block();
            out.insert(out.end(), x.begin(), x.end());
        }
        return out;
    }

    dk::GenVoice& current(int track) { return engine.voices[track].voice[engine.voices[track].cur]; }
};

} // namespace testing_support
