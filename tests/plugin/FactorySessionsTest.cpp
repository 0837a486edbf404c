// The factory sessions: every text reads, each one loads as a whole session with its name, plays
// through the built-in sounds at a healthy level without driving the output stage, and sends the same
// MIDI at any block size.

#include "plugin/FactorySessions.h"
#include "plugin/ParamIds.h"
#include "support/AudioProbe.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::Headless;

namespace
{
std::unique_ptr<Headless> loaded(int index, int maxBlock = 512)
{
    auto h = std::make_unique<Headless>(48000.0, maxBlock);
    const auto state = tess::factoryState(index);
    h->proc->setStateInformation(state.getData(), (int)state.getSize());
    return h;
}
} // namespace

TEST(FactorySessions, EveryTextReadsAndNamesItsSession)
{
    const auto& all = tess::factorySessions();
    ASSERT_GE(all.size(), 24u);
    std::set<juce::String> names, categories;
    for (const auto& s : all)
        categories.insert(s.category);
    for (const auto* style : {"House", "Techno", "Electro", "Breakbeat", "Drum and Bass", "Hip-Hop", "Trap",
                              "Reggaeton", "Afrobeat", "Funk", "Rock", "Melodic"})
        EXPECT_EQ(categories.count(style), 1u) << style;
    for (int i = 0; i < (int)all.size(); ++i)
    {
        tess::SessionSpec spec;
        juce::String why;
        ASSERT_TRUE(tess::readSessionText(tess::factoryText(i), spec, why))
            << "session " << i + 1 << ": " << why;
        juce::MemoryBlock state;
        ASSERT_TRUE(tess::sessionState(spec, state, why)) << spec.name << ": " << why;
        EXPECT_TRUE(names.insert(spec.name).second) << "two sessions are named " << spec.name;
        EXPECT_TRUE(spec.category.isNotEmpty()) << spec.name;

        TessarineProcessor proc;
        proc.setValue(tess::ids::sounds, 0.0f); // the instance's own setup stays
        proc.setStateInformation(state.getData(), (int)state.getSize());
        EXPECT_EQ(proc.sessionLabel().name, spec.name);
        EXPECT_EQ(proc.value(tess::ids::sounds), 0.0f) << spec.name;
        for (const auto& [id, value] : spec.params)
            EXPECT_NEAR(proc.value(id), value, 1.0e-4) << spec.name << " " << id;
        EXPECT_EQ(std::memcmp(&proc.project->current, &spec.project->current, sizeof(tess::Pattern)), 0);
        EXPECT_EQ(proc.engine.currentScene.load(), spec.startScene);
    }
}

// Eight bars through the built-in sounds: loud enough to hear, and below the output's soft ceiling.
TEST(FactorySessions, EachPlaysAtAHealthyLevel)
{
    for (int i = 0; i < (int)tess::factorySessions().size(); ++i)
    {
        auto h = loaded(i);
        h->proc->awaitSessionTables(10000);
        float peak = 0.0f;
        double energy = 0.0;
        juce::int64 samples = 0;
        const double bpm = h->proc->value(tess::ids::tempo);
        const auto end = (juce::int64)(32.0 * 60.0 / bpm * 48000.0);
        while (h->position < end)
        {
            h->block(512);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 512; ++k)
                {
                    const float x = h->audio.getSample(ch, k);
                    peak = juce::jmax(peak, std::abs(x));
                    energy += (double)x * x;
                }
            samples += 1024;
        }
        const double rms = std::sqrt(energy / (double)samples);
        const auto& name = tess::factorySessions()[(size_t)i].name;
        EXPECT_LT(peak, 0.85f) << name;
        EXPECT_GT(rms, 0.03) << name;
        std::cout << name << ": peak " << peak << ", rms " << rms << "\n";
    }
}

// MIDI only (the sounds off, as a user driving other instruments plays them), at four block sizes.
TEST(FactorySessions, MidiIsTheSameAtEveryBlockSize)
{
    for (int i = 0; i < (int)tess::factorySessions().size(); ++i)
    {
        std::vector<testing_support::Event> first;
        for (const int block : {1, 61, 512, 4096})
        {
            auto h = loaded(i, 4096);
            h->proc->setValue(tess::ids::sounds, 0.0f);
            const auto events = h->render(16.0, block);
            if (block == 1)
                first = events;
            else
                EXPECT_EQ(events, first)
                    << tess::factorySessions()[(size_t)i].name << " at blocks of " << block;
        }
        EXPECT_GT(testing_support::noteOns(first).size(), 20u);
    }
}

// The programs a host lists: the new session, then every factory session; choosing one loads it whole,
// keeps the instance's setup, and the choice is saved so a host that sets it again changes nothing.
TEST(FactorySessions, AreTheProgramsAfterTheNewSession)
{
    TessarineProcessor proc;
    const auto& all = tess::factorySessions();
    ASSERT_EQ(proc.getNumPrograms(), (int)all.size() + 1);
    EXPECT_EQ(proc.getProgramName(0), "New session");
    EXPECT_EQ(proc.getProgramName(1), all[0].category + " - " + all[0].name);
    EXPECT_EQ(proc.getProgramName((int)all.size() + 1), "");

    proc.setValue(tess::ids::sync, 0.0f);
    proc.setCurrentProgram(2);
    EXPECT_EQ(proc.getCurrentProgram(), 2);
    EXPECT_EQ(proc.sessionLabel().name, all[1].name);
    EXPECT_EQ(proc.value(tess::ids::sync), 0.0f);
    juce::MemoryBlock saved;
    proc.getStateInformation(saved);

    TessarineProcessor again;
    again.setStateInformation(saved.getData(), (int)saved.getSize());
    EXPECT_EQ(again.getCurrentProgram(), 2);
    again.setCurrentProgram(0);
    TessarineProcessor fresh;
    EXPECT_EQ(std::memcmp(again.project.get(), fresh.project.get(), sizeof(tess::Project)), 0);
    EXPECT_EQ(again.sessionLabel().name, "");

    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    TessarineProcessor lv2; // its bundle lists the factory sessions as presets with their states
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ(lv2.getNumPrograms(), 0);
}
