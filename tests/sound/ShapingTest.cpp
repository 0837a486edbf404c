// A track's shaping of its instrument: macro controls by the catalogue's macro rule, and the factor on
// the decay and release times.

#include "sound/ParamSlots.h"
#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

using dk::instrument;

namespace
{
dk::Shaping macrosAt(float a, float b, float c, float decay = 1.0f)
{
    dk::Shaping s;
    s.macro[0] = a;
    s.macro[1] = b;
    s.macro[2] = c;
    s.decay = decay;
    return s;
}

bool playable(int i)
{
    const auto model = instrument(i).model;
    return model != dk::models::Sample && model != dk::models::Input;
}
} // namespace

TEST(Shaping, AtItsDefaultsEveryInstrumentKeepsItsCatalogueControls)
{
    // The catalogue's rule by hand: each macro adds amount x (value - 0.5), or amount x value when absolute.
    for (int i = 0; i < dk::kNumInstruments; ++i)
    {
        const auto& inst = instrument(i);
        float want[dk::kParams];
        std::copy(std::begin(inst.p), std::end(inst.p), want);
        for (const auto& m : inst.macros)
        {
            const float v = m.absolute ? m.value : m.value - 0.5f;
            if (m.targetA >= 0)
                want[m.targetA] += m.amountA * v;
            if (m.targetB >= 0)
                want[m.targetB] += m.amountB * v;
        }
        float got[dk::kParams];
        dk::applyShaping(inst, dk::Shaping{}, got);
        EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << inst.name << ": bit for bit";
    }
}

TEST(Shaping, MovedMacrosFollowTheCatalogueRule)
{
    // A control at u puts its macro at 2u x value below the middle and at value + (1 - value)(2u - 1) above,
    // so 0 and 1 reach the macro's ends and the middle is the catalogue value; the rule then applies.
    const struct
    {
        int instrument;
        dk::Shaping shaping;
        int slot;
        float want;
    } cases[] = {
        {0, macrosAt(1, 0.5f, 0.5f), 18, 30 + 36 * 0.5f},           // "Kick Analog" PUNCH at the top
        {0, macrosAt(0, 0.5f, 0.5f), 18, 30 - 36 * 0.5f},           // and at the bottom
        {0, macrosAt(0.5f, 0.25f, 0.5f), 20, 0.45f - 0.9f * 0.25f}, // TONE moves two slots
        {0, macrosAt(0.5f, 0.25f, 0.5f), 25, 0.2f - 0.4f * 0.25f},
        {21, macrosAt(0, 0.5f, 0.5f), 27, 2 + 7.98f * (0 - 0.5f)}, // "Chords" CHORD, catalogue value 0.26
        {21, macrosAt(0.25f, 0.5f, 0.5f), 27, 2 + 7.98f * (0.13f - 0.5f)},
        {21, macrosAt(0.75f, 0.5f, 0.5f), 27, 2 + 7.98f * (0.63f - 0.5f)},
        {21, macrosAt(1, 0.5f, 0.5f), 27, 2 + 7.98f * (1 - 0.5f)},
        {46, macrosAt(1, 0.25f, 0.5f), 1, 1.0f}, // "Sampler" START, absolute from 0
        {46, macrosAt(1, 0.25f, 0.5f), 2, 0.5f}, // LENGTH, absolute, catalogue value 1
        {47, macrosAt(0.5f, 0.5f, 0.75f), 5, 6 * (0.67f + 0.33f * 0.5f)}, // "Slicer" SLICES above 0.67
        {1, macrosAt(0.5f, 1, 0.5f, 0.5f), 21, (1.3f + 2 * 0.5f) * 0.5f}, // BOOM, then half the decay
        {35, macrosAt(0.5f, 0.5f, 0.5f, 2), 9, 1.2f * 2},                 // "FM Bell": every operator
        {35, macrosAt(0.5f, 0.5f, 0.5f, 2), 12, 0.3f * 2},
        {43, macrosAt(0.5f, 0.5f, 0.5f, 0.25f), 7, 1.2f * 0.25f}, // "Pluck": its loop
        {3, macrosAt(0.5f, 0.5f, 0.5f, 4), 22, 0.2f * 4},         // "Snare Analog": its noise too
        {26, macrosAt(0.5f, 0.5f, 0.5f, 4), 6, 0.06f * 4},        // "HH Glitch"
    };
    for (const auto& c : cases)
    {
        const auto& inst = instrument(c.instrument);
        SCOPED_TRACE(testing::Message() << inst.name << " slot " << c.slot);
        float got[dk::kParams];
        dk::applyShaping(inst, c.shaping, got);
        EXPECT_NEAR(got[c.slot], c.want, 1e-5f * std::max(1.0f, std::abs(c.want)));
    }

    // Controls out of range or not numbers are the ends or the middle.
    float low[dk::kParams], clamped[dk::kParams], middle[dk::kParams], nan[dk::kParams];
    dk::applyShaping(instrument(0), macrosAt(0, 0, 0), low);
    dk::applyShaping(instrument(0), macrosAt(-3, -1, -0.1f), clamped);
    dk::applyShaping(instrument(0), dk::Shaping{}, middle);
    dk::applyShaping(instrument(0), macrosAt(NAN, NAN, NAN, NAN), nan);
    EXPECT_EQ(std::memcmp(low, clamped, sizeof low), 0);
    EXPECT_EQ(std::memcmp(middle, nan, sizeof low), 0);
}

TEST(Shaping, DecayHalvesAndDoublesTheFallBy60dB)
{
    const kv::WavetableBank::Handle bank;
    for (int i = 0; i < dk::kNumInstruments; ++i)
        if (const int table = dk::wavetable::tableOf(instrument(i)); table >= 0)
        {
            kv::WavetableBank::request(table);
            ASSERT_TRUE(testing_support::waitForTable(table));
        }
    for (int i = 0; i < dk::kNumInstruments; ++i)
    {
        if (!playable(i))
            continue;
        const auto& inst = instrument(i);
        SCOPED_TRACE(inst.name);
        const bool held = inst.category == dk::cats::Bass || inst.category == dk::cats::Synth;
        // Chords' detuned voices beat about once a second, slower than it falls: its fall is measured on
        // one voice.
        const auto shaping = [&](float factor)
        { return i == 21 ? macrosAt(0.5f, 0, 0.5f, factor) : macrosAt(0.5f, 0.5f, 0.5f, factor); };
        // The power of eight notes, so grains and noise average out.
        const auto fall = [&](float factor)
        {
            std::vector<double> power;
            for (int serial = 1; serial <= 8; ++serial)
            {
                testing_support::VoiceRig rig(i, 48000.0, held ? 0.05f : 0.0f, serial, 1.0f, shaping(factor));
                const auto x = rig.take(48000 * 12);
                power.resize(std::max(power.size(), x.size()), 0.0);
                for (size_t k = 0; k < x.size(); ++k)
                    power[k] += (double)x[k] * x[k];
            }
            return testing_support::decay60(power, 48000.0);
        };
        const double t = fall(1.0f);
        ASSERT_GT(t, 0.0);
        EXPECT_NEAR(fall(0.5f) / t, 0.5, 0.05) << t << " s at x1";
        EXPECT_NEAR(fall(2.0f) / t, 2.0, 0.2) << t << " s at x1";
    }
}
