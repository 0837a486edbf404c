// The eight FM instruments sound the same at 44.1, 88.2, 96, 176.4 and 192 kHz as at 48 kHz, as a
// listener hears them: the same level in the audible band and the same spectral centre.

#include "sound/ParamSlots.h"
#include "support/AudioProbe.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testing_support::VoiceRig;

namespace
{
/** A few notes of instrument i at its own pitch, until each ends or 1.5 s; held sounds held 0.3 s. The
    noise varies by some tenths of a dB from one seed to the next, so noisy patches take sixteen. */
testing_support::AudibleBand audibleBand(int i, double rate)
{
    const auto& inst = dk::instrument(i);
    float p[dk::kParams];
    dk::applyMacros(inst, p);
    const int notes = p[dk::fm::NoiseLevel] > 0.0f ? 16 : 1;
    const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
    testing_support::AudibleBand b;
    for (int serial = 1; serial <= notes; ++serial)
    {
        VoiceRig rig(i, rate, held ? 0.3f : 0.0f, serial);
        std::vector<float> out;
        while (rig.v.active && out.size() < (size_t)(1.5 * rate))
            rig.render(out, 4096);
        b.add(out, rate);
    }
    return b;
}
} // namespace

TEST(SampleRateFm, EveryFmInstrumentSoundsTheSameAtEveryRate)
{
    // 0.5 dB of band level and 5 % of spectral centre. The hat's and cymbal's operators throw sidebands
    // past their own Nyquist limit, and what folds there depends on their rate: run at 176.4 kHz for a
    // 44.1 kHz host, the hat was 0.3 dB louder and 6 % brighter than at 48 kHz.
    for (int i = 30; i <= 37; ++i)
    {
        const auto& inst = dk::instrument(i);
        const auto ref = audibleBand(i, 48000.0);
        for (double rate : {44100.0, 88200.0, 96000.0, 176400.0, 192000.0})
        {
            SCOPED_TRACE(testing::Message() << inst.name << " at " << rate);
            const auto b = audibleBand(i, rate);
            const double level = 10.0 * std::log10(b.energy / ref.energy),
                         centre = b.centreHz() / ref.centreHz() - 1.0;
            EXPECT_LT(std::abs(level), 0.5) << "band level " << level << " dB";
            EXPECT_LT(std::abs(centre), 0.05)
                << "centre " << 100.0 * centre << " % of " << ref.centreHz() << " Hz";
        }
    }
}
