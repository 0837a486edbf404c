/*
 * Writes and reads the pattern's byte records: spreads hits evenly over a track, builds a new
 * session's pattern from a table, and turns step fields and conditions into numbers or names. The
 * starter pattern gets its rhythms from the same Euclid fill that edits use. Condition names are
 * built in the order of their stored values, so a list index is the condition itself. No function
 * here takes a lock; callers working on the live project hold it.
 */
#include "plugin/SeqModel.h"

namespace tess
{

void euclidFill(Track& t, int hits, int rotation)
{
    const int n = t.len; // the stored length, unclamped: a length of 0 clears the track
    hits = juce::jlimit(0, juce::jmax(0, n), hits);
    rotation = juce::jlimit(0, 63, rotation);
    t.hits = (uint8_t)hits;
    t.rot = (uint8_t)rotation;

    // Runs over all 64 steps, so steps past the length are switched off; the other lanes keep
    // their values.
    for (int i = 0; i < kSteps; ++i)
    {
        bool on = false;
        if (hits > 0 && i < n)
        {
            if (hits >= n)
                on = true;
            else
            {
                // C++ % keeps the sign, so adding n brings steps before the rotation back into
                // 0..n-1. With n 16, 5 hits and rotation 3, step 0 gives x = 13, and 65 % 16 = 1
                // is below 5, so it is on.
                const int x = ((i - rotation) % n + n) % n;
                on = (x * hits) % n < hits;
            }
        }
        t.steps[i].on = on ? 1 : 0;
    }
}

namespace
{
struct StarterRow
{
    uint8_t note, chan, key, len, hits, rot;
    int vel; // velocity of every step inside the length, 0 = keep the default
};

// Tracks 1 to 16 of a new session; rows with no steps keep hits 4 and rotation 0.
constexpr StarterRow kRows[kTracks] = {
    {36, 1, 0, 16, 4, 0, 118}, {38, 1, 0, 16, 0, 0, 0}, {39, 1, 0, 16, 2, 4, 105}, {42, 1, 0, 16, 8, 2, 64},
    {46, 1, 0, 16, 3, 2, 85},  {45, 1, 0, 16, 0, 0, 0}, {50, 1, 0, 12, 5, 0, 70},  {51, 1, 0, 16, 0, 0, 0},
    {36, 2, 1, 16, 5, 3, 0},   {48, 2, 1, 16, 0, 0, 0}, {60, 2, 1, 16, 0, 0, 0},   {60, 2, 1, 16, 0, 0, 0},
    {72, 2, 1, 16, 0, 0, 0},   {67, 2, 1, 16, 0, 0, 0}, {55, 2, 1, 16, 0, 0, 0},   {43, 2, 1, 16, 0, 0, 0},
};
} // namespace

void makeStarter(Pattern& p)
{
    p = Pattern{};
    for (int i = 0; i < kTracks; ++i)
    {
        const auto& row = kRows[i];
        auto& t = p.tracks[i];
        t.note = row.note;
        t.chan = row.chan;
        t.key = row.key;
        t.len = row.len;
        // The fill reads t.len, so the length must be stored first.
        if (row.hits > 0)
            euclidFill(t, row.hits, row.rot);
        if (row.vel > 0)
            for (int s = 0; s < row.len; ++s)
                t.steps[s].vel = (uint8_t)row.vel;
    }

    // Accents every second hat hit; this has to follow the loop, which sets the whole length to
    // 64.
    auto& hat = p.tracks[3];
    for (int s : {2, 6, 10, 14})
        hat.steps[s].vel = 92;

    p.tracks[4].steps[14].reps = 2;

    p.tracks[6].steps[4].reps = 3;
    p.tracks[6].repShape = 1;

    auto& bass = p.tracks[8];
    const int pitches[][2] = {{3, 2}, {6, 3}, {9, 2}, {13, 3}, {15, -1}};
    for (auto [step, pitch] : pitches)
        bass.steps[step].pitch = (int8_t)pitch;
}

juce::StringArray Names::conditionNames(bool shortForm)
{
    juce::StringArray names{shortForm ? "" : "always"};
    // B outside and A inside matches cond::ratio: 1:3 lands at index 3, 8:8 at 35.
    for (int b = 2; b <= cond::kMaxRatio; ++b)
        for (int a = 1; a <= b; ++a)
            names.add(juce::String(a) + ":" + juce::String(b));
    // These six must stay in the order of cond::fill to cond::notPre, 36 to 41.
    if (shortForm)
        names.addArray({"FILL", "!FILL", "1ST", "!1ST", "PRE", "!PRE"});
    else
        names.addArray({"FILL", "NOT FILL", "FIRST", "NOT FIRST", "PRE", "NOT PRE"});
    return names;
}

int stepField(const Step& s, StepField f)
{
    // The order must match StepField, whose value is the index.
    const int values[] = {s.on, s.vel, s.length, s.reps, s.chance, s.shift, s.pitch, s.cond};
    return values[(int)f];
}

void setStepField(Step& s, StepField f, int v)
{
    // The casts wrap rather than clamp: 300 stored as a velocity becomes 44.
    switch (f)
    {
        case StepField::on:
            s.on = (uint8_t)v;
            break;
        case StepField::vel:
            s.vel = (uint8_t)v;
            break;
        case StepField::length:
            s.length = (uint8_t)v;
            break;
        case StepField::reps:
            s.reps = (uint8_t)v;
            break;
        case StepField::chance:
            s.chance = (uint8_t)v;
            break;
        case StepField::shift:
            s.shift = (int8_t)v;
            break;
        case StepField::pitch:
            s.pitch = (int8_t)v;
            break;
        case StepField::cond:
            s.cond = (uint8_t)v;
            break;
    }
}

int conditionFromText(const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return -1;
    const auto& names = Names::get();
    for (int c = 0; c < cond::kCount; ++c)
        if (t.equalsIgnoreCase(names.conditions[c]) || t.equalsIgnoreCase(names.conditionShort[c]))
            return c;
    return -1;
}

} // namespace tess
