/*
 * Builds the instrument names and the menu sections once, on first use, and applies a chosen
 * instrument to a track. The sections hold instrument numbers and leave out those whose name is
 * empty, so the name list decides what can be picked. A choice goes in order: table ready, sound
 * written, macros reset, audition requested.
 */
#include "editor/Instruments.h"
#include "plugin/ParamIds.h"
#include "sound/DrumVoice.h"
#include "sound/WavetableModel.h"

namespace tessui
{

const juce::StringArray& instrumentNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray all;
        for (int n = 0; n < dk::kNumInstruments; ++n)
        {
            const auto& inst = dk::instrument(n);
            const bool playable = inst.model != dk::models::Sample && inst.model != dk::models::Input;
            // An instrument that is not playable still takes a slot, so an index into the list
            // stays equal to the instrument number.
            all.add(playable ? juce::String(inst.name) : juce::String());
        }
        return all;
    }();
    return names;
}

const std::vector<Pick::Section>& instrumentSections()
{
    static const std::vector<Pick::Section> sections = []
    {
        using namespace dk::cats;
        struct Kind
        {
            const char* heading;
            int a, b; // the categories it holds (b = a for one)
            bool newColumn;
        };
        static constexpr Kind kinds[] = {{"KICKS", Kick, Kick, false},
                                         {"SNARES", Snare, Snare, false},
                                         {"CLAPS", Clap, Clap, false},
                                         {"HATS + CYMBALS", Hat, Cymbal, true},
                                         {"TOMS + PERCUSSION", Tom, Perc, false},
                                         {"BASS", Bass, Bass, true},
                                         {"SYNTH", Synth, Synth, false}};
        std::vector<Pick::Section> all;
        for (const auto& k : kinds)
        {
            Pick::Section s{k.heading, {}, k.newColumn};
            // The category is compared with a and b alone, not with a range between them, so a
            // kind can hold two categories at most.
            for (int n = 0; n < dk::kNumInstruments; ++n)
                if (const int c = dk::instrument(n).category;
                    (c == k.a || c == k.b) && instrumentNames()[n].isNotEmpty())
                    s.items.push_back(n);
            all.push_back(s);
        }
        return all;
    }();
    return sections;
}

void chooseInstrument(Ctx& ctx, int track, int instrument)
{
    const int t = juce::jlimit(0, tess::kTracks - 1, track);
    const auto sound = (uint8_t)juce::jlimit(0, dk::kNumInstruments - 1, instrument);
    // A wavetable instrument's table is built first (milliseconds), so the audition plays it, not table 0.
    if (const int table = dk::wavetable::tableOf(dk::instrument(sound)); table >= 0)
    {
        std::bitset<kv::WavetableBank::kTables> wanted;
        wanted.set((size_t)table);
        kv::WavetableBank::await(wanted, TessarineProcessor::kLoadTableWaitMs);
    }
    ctx.write([t, sound](tess::Pattern& p) { p.tracks[t].sound = sound; }, "sound");
    for (int k = 0; k < 3; ++k)
        ctx.proc->setValue(tess::ids::macro(t, k), 50.0f);
    // Setting the bit with fetch_or keeps requests already pending for other tracks; track 3 adds
    // the value 8.
    ctx.proc->engine.auditionMask.fetch_or(1 << t); // plays the new sound once
}

} // namespace tessui
