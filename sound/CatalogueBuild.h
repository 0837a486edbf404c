#pragma once

// The catalogue's rows and the builders shared by the files that hold them.

#include "sound/DrumVoice.h"
#include "sound/ParamSlots.h"

#include <cstddef>
#include <vector>

namespace dk::catalogue
{

/** One slot an instrument sets; slots it does not list stay 0. */
struct Set
{
    int32_t slot = -1; // -1: an unused entry of the row
    float value = 0.0f;
};

/** One instrument as its catalogue file writes it. */
struct Row
{
    const char* name;
    int32_t model;
    int32_t category;
    float baseHz;
    float level;
    Set set[kParams];
    MacroDef macros[3];
};

/** A centred macro on one slot (catalogue value 0.5 unless given). */
constexpr MacroDef c(const char* name, int32_t a, float amountA, float value = 0.5f)
{
    return {name, a, amountA, -1, 0.0f, false, value};
}

/** A centred macro on two slots. */
constexpr MacroDef c2(const char* name, int32_t a, float amountA, int32_t b, float amountB)
{
    return {name, a, amountA, b, amountB, false, 0.5f};
}

/** An absolute macro on one slot. */
constexpr MacroDef abs1(const char* name, int32_t a, float amountA, float value)
{
    return {name, a, amountA, -1, 0.0f, true, value};
}

/** A macro that moves nothing. */
constexpr MacroDef none()
{
    return {"-", -1, 0.0f, -1, 0.0f, false, 0.5f};
}

/** Appends the instruments of rows in their order. */
template <size_t N> void append(std::vector<InstDef>& v, const Row (&rows)[N])
{
    for (const auto& r : rows)
    {
        InstDef d{
            r.name, r.model, r.category, r.baseHz, r.level, {}, {r.macros[0], r.macros[1], r.macros[2]}};
        for (const auto& s : r.set)
            if (s.slot >= 0 && s.slot < kParams)
                d.p[s.slot] = s.value;
        v.push_back(d);
    }
}

/** Appends instruments 0 to 23: analog, analog with FM extras and virtual analog. */
void addAnalog(std::vector<InstDef>& v);

/** Appends instruments 24 to 29: wavetable. */
void addWavetable(std::vector<InstDef>& v);

/** Appends instruments 30 to 37: four-operator FM. */
void addFm(std::vector<InstDef>& v);

/** Appends instruments 38 to 45: modal and physical. */
void addPhys(std::vector<InstDef>& v);

} // namespace dk::catalogue
