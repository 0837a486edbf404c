// The fifty built-in instruments. Their order is the instrument number stored
// in every saved pattern, so entries are only ever appended, never moved.

#include "sound/CatalogueBuild.h"

#include <algorithm>

namespace dk
{

// Builds the instrument table once, then turns one entry and a track's controls into the parameter
// array a voice plays. The builders append in a fixed sequence, so an instrument's place in it is
// both its number and its index into the gains below. Shaping works on a copy in the caller's
// array: macro offsets are added first, then the model's time slots are scaled, and the shared
// table stays unchanged.
const float kVarGain[kNumInstruments] = {
    0.847f, 1.101f, 0.841f, 0.622f, 0.6f,   1.161f, 0.911f, 0.67f,  0.727f, 0.529f, // 0-9
    0.283f, 0.59f,  0.837f, 0.693f, 0.646f, 0.337f, 0.549f, 0.85f,  0.573f, 0.619f, // 10-19
    0.409f, 0.534f, 0.599f, 1.114f, 0.537f, 0.504f, 0.403f, 0.432f, 0.76f,  0.822f, // 20-29
    0.703f, 0.329f, 0.605f, 0.373f, 0.34f,  0.337f, 0.6f,   0.346f, 0.135f, 0.326f, // 30-39
    0.158f, 0.119f, 0.125f, 0.685f, 1.302f, 0.184f, 1.0f,   1.0f,   1.0f,   1.0f,   // 40-49
};

namespace
{
// Sample player and audio input: silent, their notes still go out as MIDI.
void addSampleAndInput(std::vector<InstDef>& v)
{
    using namespace catalogue;
    using namespace sample;
    // clang-format off
    static constexpr Row rows[] = {
        {"Sampler", models::Sample, cats::Sample, 261.63f, 1,
         {{Slices, 4}, {Speed, 2}, {Grain, 0.5f}, {Slot10, 0.05f}, {Slot12, 4}},
         {abs1("START", Start, 1, 0), abs1("LENGTH", Length, 1, 1), abs1("LO-FI", LoFi, 1, 0)}},
        {"Slicer", models::Sample, cats::Sample, 261.63f, 1,
         {{Mode, 1}, {Speed, 2}, {Grain, 0.5f}, {Slot10, 0.05f}, {Slot12, 4}},
         {abs1("SLICE", Slice, 1, 0), abs1("LENGTH", Length, 1, 1), abs1("SLICES", Slices, 6, 0.67f)}},
        {"Stretch", models::Sample, cats::Sample, 261.63f, 1,
         {{Mode, 2}, {Length, 1}, {Slices, 4}, {Slot8, 1}, {Slot10, 0.05f}, {Slot12, 30}},
         {abs1("POSITION", Start, 1, 0), abs1("SPEED", Speed, 4, 0.5f), abs1("GRAIN", Grain, 1, 0.5f)}},
        {"Audio Input", models::Input, cats::Input, 261.63f, 1,
         {{input::Release, 0.2f}, {input::Gain, 1}},
         {c("GAIN", input::Gain, 2), c("RELEASE", input::Release, 0.3f), none()}},
    };
    // clang-format on
    append(v, rows);
}

std::vector<InstDef> build()
{
    using namespace catalogue;
    std::vector<InstDef> v;
    v.reserve(kNumInstruments);
    // The order of these five calls fixes the numbering: the last one supplies 46 to 49, after the
    // 46 entries of the other four.
    addAnalog(v);
    addWavetable(v);
    addFm(v);
    addPhys(v);
    addSampleAndInput(v);
    return v;
}
} // namespace

const InstDef& instrument(int index)
{
    // Built on the first call, which the processor's constructor makes, never the audio thread.
    static const std::vector<InstDef> all = build();
    // The vector is never changed after it is built, so the returned reference stays valid. An
    // index of -1 gives entry 0, and 50 gives entry 49.
    return all[(size_t)juce::jlimit(0, (int)all.size() - 1, index)];
}

void applyMacros(const InstDef& inst, float* out)
{
    // Default controls of 0.5 put each macro at its catalogue value, and a decay of 1 skips the
    // scaling.
    applyShaping(inst, Shaping{}, out);
}

float macroPosition(const MacroDef& m, float u)
{
    // NaN or an infinity falls back to the middle, which is the instrument as designed.
    const float c = std::isfinite(u) ? juce::jlimit(0.0f, 1.0f, u) : 0.5f;
    // With a catalogue value of 0.67, u = 0.25 gives 0.335 and u = 0.75 gives 0.835. With a value
    // of 0 the whole lower half of the control stays at 0.
    return c <= 0.5f ? m.value * (2.0f * c) : m.value + (1.0f - m.value) * (2.0f * c - 1.0f);
}

const int32_t* decaySlots(int32_t model)
{
    // The lists are static because the caller gets a bare pointer to them, and -1 is its only sign
    // of the end.
    static constexpr int32_t analogSlots[] = {analog::AmpDecay, analog::NoiseDecay, -1};
    static constexpr int32_t wavetableSlots[] = {wavetable::AmpDecay, wavetable::NoiseDecay, -1};
    static constexpr int32_t fmSlots[] = {fm::Decay1, fm::Decay2, fm::Decay3, fm::Decay4, fm::NoiseDecay, -1};
    static constexpr int32_t physSlots[] = {phys::Decay, phys::NoiseDecay, -1};
    static constexpr int32_t inputSlots[] = {input::Release, -1};
    static constexpr int32_t noSlots[] = {-1};
    switch (model)
    {
        case models::Analog:
        case models::AnalogFm:
        case models::Va:
            return analogSlots;
        case models::Wt:
            return wavetableSlots;
        case models::Fm:
            return fmSlots; // every operator, so a note's timbre unfolds as it did, only slower or faster
        case models::Phys:
            return physSlots;
        case models::Input:
            return inputSlots;
        default:
            return noSlots;
    }
}

void applyShaping(const InstDef& inst, const Shaping& shaping, float* out)
{
    std::copy(std::begin(inst.p), std::end(inst.p), out);
    for (int k = 0; k < 3; ++k)
    {
        const auto& m = inst.macros[k];
        const float position = macroPosition(m, shaping.macro[k]);
        // A centred macro adds nothing at position 0.5: "GAIN" with amount 2 moves its slot from 1
        // to 2 at the top and to 0 at the bottom. An absolute one adds its whole position times
        // the amount.
        const float v = m.absolute ? position : position - 0.5f;
        // A target of -1 is unused. Offsets add up, so macros sharing a slot combine.
        if (m.targetA >= 0 && m.targetA < kParams)
            out[m.targetA] += m.amountA * v;
        if (m.targetB >= 0 && m.targetB < kParams)
            out[m.targetB] += m.amountB * v;
    }
    const float factor = std::isfinite(shaping.decay) ? shaping.decay : 1.0f;
    // Scaling comes after the macros, so their offsets stretch too: a release of 0.2 raised to
    // 0.35 by its macro becomes 0.7 at factor 2.
    if (factor != 1.0f)
        for (const int32_t* s = decaySlots(inst.model); *s >= 0; ++s)
            out[*s] *= factor;
}

} // namespace dk
