#pragma once

// Builders for the catalogue's records, shared by the files that hold its entries.

#include "sound/DrumVoice.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace dk::catalogue
{
using Slots = std::initializer_list<std::pair<int, float>>;

/** A centred macro on one slot (catalogue value 0.5 unless given). */
inline MacroDef c(const char* name, int a, float amountA, float value = 0.5f)
{
    return {name, a, amountA, -1, 0.0f, false, value};
}

/** A centred macro on two slots. */
inline MacroDef c2(const char* name, int a, float amountA, int b, float amountB)
{
    return {name, a, amountA, b, amountB, false, 0.5f};
}

/** An absolute macro on one slot. */
inline MacroDef abs1(const char* name, int a, float amountA, float value)
{
    return {name, a, amountA, -1, 0.0f, true, value};
}

inline InstDef def(const char* name, int32_t model, int32_t category, float baseHz, float level, Slots slots,
                   MacroDef m1, MacroDef m2, MacroDef m3)
{
    InstDef d{name, model, category, baseHz, level, {}, {m1, m2, m3}};
    for (const auto& [slot, value] : slots)
        d.p[slot] = value;
    return d;
}

/** Appends instruments 0 to 23: analog, analog with FM extras and virtual analog. */
void addAnalog(std::vector<InstDef>& v);

/** Appends instruments 24 to 45: wavetable, four-operator FM, modal and physical. */
void addWavetableFmPhys(std::vector<InstDef>& v);

} // namespace dk::catalogue
