// Every FM and physical instrument, low, middle and high, at the common rates:
// finite, bounded, audible, and over in reasonable time.

#include "support/AudioProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testing_support::VoiceRig;

TEST(FmPhysInstruments, RenderFiniteBoundedAudibleNotesThatEnd)
{
    for (int i = 30; i <= 45; ++i)
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int note : {24, 60, 96})
            {
                const auto& inst = dk::instrument(i);
                SCOPED_TRACE(testing::Message() << inst.name << ", note " << note << ", " << rate << " Hz");
                // As a KEY track plays them (reference note 48); pitched sounds held 0.25 s.
                const float hz = inst.baseHz * std::pow(2.0f, (float)(note - 48) / 12.0f);
                const bool pitched = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
                // At full velocity, as the engine would play them.
                VoiceRig r(i, rate, pitched ? 0.25f : 0.0f, note * 7 + i, dk::kVarGain[i]);
                r.hz = hz;
                const auto out = r.take((int)(8.0 * rate));
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
                const float peak = testing_support::peakAbs(out, 0, (int)out.size());
                EXPECT_LT(peak, 2.0f);
                EXPECT_GT(peak, 0.001f);
                EXPECT_FALSE(r.v.active) << "still sounding after 8 s";
            }
}
