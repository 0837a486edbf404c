/*
 * Turns the instruments a project or the running engine plays into a bit set of table numbers,
 * which callers use to wait for the bank or, through requestPlayed, to have those tables built
 * early.
 */
#include "plugin/SessionTables.h"
#include "sound/WavetableModel.h"

namespace tess
{

namespace
{
void addTracks(const Pattern& p, TableSet& set)
{
    for (const auto& t : p.tracks)
        if (const int n = dk::wavetable::tableOf(dk::instrument(trackSound(t))); n >= 0)
            set.set((size_t)n);
}
} // namespace

TableSet sessionTables(const Project& pr)
{
    TableSet set;
    addTracks(pr.current, set);
    // A scene counts only when its flag is exactly 1, the same test switchPendingScene makes
    // before copying one.
    for (int k = 0; k < kScenes; ++k)
        if (pr.stored[k] == 1)
            addTracks(pr.scenes[k], set);
    return set;
}

TableSet voiceTables(const Engine& e)
{
    TableSet set;
    for (const auto& pair : e.voices)
        for (const auto& v : pair.voice)
            if (v.active && v.inst != nullptr)
                if (const int n = dk::wavetable::tableOf(*v.inst); n >= 0)
                    set.set((size_t)n);
    return set;
}

void requestPlayed(const TableSet& set)
{
    for (int n = 0; n < kv::WavetableBank::kTables; ++n)
        if (set[(size_t)n])
            kv::WavetableBank::request(n, true);
}

} // namespace tess
