/*
 * Pins the instrument table to literal values, so a change to a checked entry has to be made here
 * as well. Records are fetched by number through a clamped lookup and compared field by field,
 * some of them over their whole parameter vector. The last test follows a record through
 * applyMacros, which writes the instrument's parameters, shifted by its macros, into a buffer of
 * the caller's and has to leave the record alone. Numbers are the only link between the tables, so
 * the order of the entries matters as much as their content.
 */
#include "sound/DrumVoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using dk::instrument;

TEST(Catalogue, LookupsAreClampedIntoTheFiftyEntries)
{
    EXPECT_STREQ(instrument(-5).name, "Kick Analog");
    EXPECT_STREQ(instrument(0).name, "Kick Analog");
    EXPECT_STREQ(instrument(49).name, "Audio Input");
    EXPECT_STREQ(instrument(50).name, "Audio Input");
    EXPECT_STREQ(instrument(255).name, "Audio Input");
    // Comparing addresses shows that a clamped lookup returns the last record itself, not an equal
    // copy.
    EXPECT_EQ(&instrument(50), &instrument(49));

    // Fifty distinct records with distinct names.
    std::set<std::string> names;
    for (int i = 0; i < dk::kNumInstruments; ++i)
        names.insert(instrument(i).name);
    // The set drops duplicates, so this count fails both on a repeated name and on a changed
    // number of instruments.
    EXPECT_EQ(names.size(), 50u);
}

// Samples entries from each of the eight models, among them the first of each model's block.
// kVarGain is a separate array read with the same number, so an instrument inserted in one table
// but not in the other shows up here as a wrong gain.
TEST(Catalogue, ModelCategoryPitchAndLoudnessOfSampledEntries)
{
    struct Row
    {
        int index;
        const char* name;
        int model, category;
        float baseHz, level, varGain;
    };
    const Row rows[] = {
        {0, "Kick Analog", 0, 0, 48, 0.95f, 0.847f},   {5, "Clap Analog", 0, 5, 1000, 1, 1.161f},
        {11, "Bass Analog", 0, 7, 55, 0.7f, 0.59f},    {12, "Kick FM", 1, 0, 50, 0.9f, 0.837f},
        {16, "Perc Hybrid", 1, 6, 240, 0.8f, 0.549f},  {17, "VA Kick", 2, 0, 55, 0.7f, 0.85f},
        {20, "VA Hat", 2, 2, 6000, 0.7f, 0.409f},      {21, "Chords", 2, 8, 220, 0.5f, 0.534f},
        {23, "Noise Sweep", 2, 6, 1000, 0.8f, 1.114f}, {24, "WT Kick", 3, 0, 50, 0.8f, 0.537f},
        {29, "WT Drone", 3, 8, 110, 0.55f, 0.822f},    {30, "FM Kick", 4, 0, 50, 0.9f, 0.703f},
        {37, "FM Clave", 4, 6, 1100, 0.8f, 0.346f},    {38, "Drum Modal", 5, 4, 110, 0.8f, 0.135f},
        {44, "Tube", 5, 6, 130, 0.8f, 1.302f},         {45, "Shaker", 5, 2, 5200, 0.9f, 0.184f},
        {46, "Sampler", 6, 9, 261.63f, 1, 1},          {49, "Audio Input", 7, 10, 261.63f, 1, 1},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        const auto& d = instrument(r.index);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.model, r.model);
        EXPECT_EQ(d.category, r.category);
        EXPECT_FLOAT_EQ(d.baseHz, r.baseHz);
        EXPECT_FLOAT_EQ(d.level, r.level);
        EXPECT_FLOAT_EQ(dk::kVarGain[r.index], r.varGain);
    }

    // The model ranges are contiguous blocks of instrument numbers.
    const int firstOfModel[] = {0, 12, 17, 24, 30, 38, 46, 49, 50};
    // Nine bounds enclose eight models: each block runs up to the start of the next, and the final
    // 50 closes the last one, which holds instrument 49 alone.
    for (int m = 0; m < 8; ++m)
        for (int i = firstOfModel[m]; i < firstOfModel[m + 1]; ++i)
            EXPECT_EQ(instrument(i).model, m) << instrument(i).name;
}

// Each row lists slot and value pairs, and the slot numbers mean different things in different
// models. The pairs are spread over a zeroed vector and all kParams slots are compared, so a stray
// value in an unlisted slot fails as well as a wrong one.
TEST(Catalogue, ParameterVectorsOfSampledEntries)
{
    // Full vectors of a few instruments of different models; unlisted slots are 0.
    struct Row
    {
        int index;
        std::vector<std::pair<int, float>> set;
    };
    const Row rows[] = {
        {3,
         {{1, 0.7f},
          {3, 0.4f},
          {4, 7},
          {5, 0.5f},
          {9, 6000},
          {10, 0.65f},
          {11, 2},
          {12, 2600},
          {13, 0.2f},
          {16, 1},
          {18, 8},
          {19, 0.02f},
          {21, 0.14f},
          {22, 0.2f},
          {23, 1},
          {24, 0.01f}}},
        {15,
         {{0, 3},
          {1, 0.6f},
          {2, 3},
          {3, 0.4f},
          {4, 6.37f},
          {5, 0.5f},
          {7, 4},
          {8, 0.3f},
          {9, 6000},
          {12, 5000},
          {13, 0.2f},
          {14, 0.3f},
          {16, 3.71f},
          {19, 0.05f},
          {21, 0.5f},
          {22, 0.5f},
          {23, 1},
          {24, 0.01f},
          {28, 200}}},
        {23,
         {{5, 0.5f},
          {9, 6000},
          {10, 1},
          {11, 1},
          {12, 1000},
          {13, 0.6f},
          {16, 1},
          {18, -30},
          {19, 1.2f},
          {21, 0.4f},
          {22, 1.5f},
          {23, 1},
          {24, 0.01f},
          {29, 1}}},
        {28,
         {{0, 40},
          {1, 0.6f},
          {2, -0.5f},
          {3, 0.2f},
          {5, 0.05f},
          {6, 0.45f},
          {9, 0.1f},
          {10, 4000},
          {12, 0.35f}}},
        {31,
         {{0, 3},
          {1, 1},
          {2, 1.48f},
          {3, 2.3f},
          {4, 7.1f},
          {5, 1},
          {6, 3},
          {7, 0.5f},
          {8, 4},
          {9, 0.12f},
          {10, 0.1f},
          {11, 0.08f},
          {12, 0.15f},
          {13, 0.6f},
          {14, 8},
          {15, 0.02f},
          {16, 0.5f},
          {17, 0.15f},
          {18, 3000}}},
        {41,
         {{0, 2},
          {1, 0.25f},
          {2, 0.3f},
          {3, 0.5f},
          {4, 0.6f},
          {5, 0.01f},
          {6, 0.3f},
          {7, 1.6f},
          {9, 0.05f},
          {11, 0.15f},
          {12, 4000},
          {13, 12},
          {14, 0.8f},
          {15, 0.5f}}},
        {48, {{0, 2}, {2, 1}, {5, 4}, {8, 1}, {10, 0.05f}, {12, 30}}},
    };
    for (const auto& r : rows)
    {
        const auto& d = instrument(r.index);
        SCOPED_TRACE(d.name);
        float want[dk::kParams] = {};
        for (const auto& [slot, value] : r.set)
            want[slot] = value;
        for (int s = 0; s < dk::kParams; ++s)
            EXPECT_FLOAT_EQ(d.p[s], want[s]) << "slot " << s;
    }
}

TEST(Catalogue, MacrosMoveOnlyTheControlCopy)
{
    // Starts uninitialised and is reused for each instrument below, so applyMacros has to write
    // every slot and leave nothing of the previous instrument behind.
    float ctrl[dk::kParams];

    // Centred macros at 0.5 leave the vector as it is.
    dk::applyMacros(instrument(0), ctrl);
    for (int s = 0; s < dk::kParams; ++s)
        EXPECT_FLOAT_EQ(ctrl[s], instrument(0).p[s]);

    // "CHORD" of "Chords" sits at 0.26: slot 27 moves by 7.98 x (0.26 - 0.5).
    dk::applyMacros(instrument(21), ctrl);
    // The record holds 2 in slot 27, and 2 + 7.98 x (-0.24) = 0.0848. The next check shows that
    // the record still holds 2.
    EXPECT_NEAR(ctrl[27], 0.0848f, 1.0e-5f);
    EXPECT_FLOAT_EQ(instrument(21).p[27], 2.0f);
    EXPECT_STREQ(instrument(21).macros[0].name, "CHORD");

    // "Sampler": absolute "LENGTH" at 1 raises slot 2 from 0 to 1; "START" and "LO-FI" at 0 change nothing.
    dk::applyMacros(instrument(46), ctrl);
    // An absolute macro adds its value times the amount, not its distance from 0.5, so 0 is its
    // neutral position.
    EXPECT_FLOAT_EQ(ctrl[2], 1.0f);
    EXPECT_FLOAT_EQ(ctrl[1], 0.0f);
    EXPECT_FLOAT_EQ(ctrl[11], 0.0f);
    EXPECT_FLOAT_EQ(instrument(46).p[2], 0.0f);
    EXPECT_TRUE(instrument(46).macros[1].absolute);

    // "Slicer": absolute "SLICES" at 0.67 adds 6 x 0.67 to slot 5.
    dk::applyMacros(instrument(47), ctrl);
    // Measured from the centre, the same macro would add only 6 x 0.17 = 1.02.
    EXPECT_NEAR(ctrl[5], 4.02f, 1.0e-5f);

    // The third macro of "Audio Input" is "-" with no target.
    const auto& m = instrument(49).macros[2];
    EXPECT_STREQ(m.name, "-");
    // -1 stands for no target, and applyMacros has to skip it instead of using it as a slot index.
    EXPECT_EQ(m.targetA, -1);
    EXPECT_EQ(m.targetB, -1);
    dk::applyMacros(instrument(49), ctrl);
    for (int s = 0; s < dk::kParams; ++s)
        EXPECT_FLOAT_EQ(ctrl[s], instrument(49).p[s]);
}
