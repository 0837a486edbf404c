#pragma once

// The pattern model: fixed-size byte records with no padding, copied as whole
// blocks and saved byte for byte. Values are never validated when written;
// every reader clamps what it reads.
//
// Threads: the audio thread reads and writes the live project only while it
// holds the engine's model lock; every other thread takes the same lock for
// one copy or one field write.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tess
{

#pragma pack(push, 1)

/** One step of a track: the six lanes plus the on flag. */
struct Step
{
    uint8_t on = 0;
    uint8_t vel = 100;
    uint8_t length = 50; // percent of the step (of one repeat when repeating)
    uint8_t reps = 1;
    uint8_t chance = 100;
    int8_t shift = 0; // hundredths of a step, negative = early
    int8_t pitch = 0; // semitones, or scale degrees on a KEY track
    uint8_t cond = 0; // condition (cond:: below); 0 plays always, as every session before conditions
};

/** One row of the pattern. */
struct Track
{
    Step steps[64];
    uint8_t len = 16;
    uint8_t rate = 3;
    uint8_t dir = 0;
    uint8_t note = 36;
    uint8_t chan = 1;
    uint8_t key = 0;
    uint8_t repShape = 0;
    uint8_t sound = 0;
    uint8_t hits = 4;
    uint8_t rot = 0;
};

struct Pattern
{
    Track tracks[16];
};

/** The whole session's model: the playing pattern, eight scenes and the custom scale. */
struct Project
{
    Pattern current;
    Pattern scenes[8];
    uint8_t stored[8] = {};
    uint16_t customScale = 0x0AB5; // little-endian on every supported platform
    uint8_t reserved[6] = {};
};

#pragma pack(pop)

static_assert(sizeof(Step) == 8);
static_assert(sizeof(Track) == 522);
static_assert(sizeof(Pattern) == 8352);
static_assert(sizeof(Project) == 75184);

constexpr int kTracks = 16;
constexpr int kSteps = 64;
constexpr int kScenes = 8;
constexpr int kProjectBytes = (int)sizeof(Project);

/** Clamped readers of the fields whose stored value may be anything. */
inline int trackLen(const Track& t)
{
    return juce::jlimit(1, 64, (int)t.len);
}
inline int trackRate(const Track& t)
{
    return juce::jmin(5, (int)t.rate);
}
inline int trackChan(const Track& t)
{
    return juce::jlimit(1, 16, (int)t.chan);
}
inline int trackSound(const Track& t)
{
    return juce::jmin(49, (int)t.sound);
}
inline int stepReps(const Step& s)
{
    return juce::jlimit(1, 8, (int)s.reps);
}

/** A step's fields by number, in the order the track clipboard writes them. */
enum class StepField
{
    on,
    vel,
    length,
    reps,
    chance,
    shift,
    pitch,
    cond
};

/** A step's field as a number, and a number stored into it (as the field's type takes it). */
int stepField(const Step& s, StepField f);
void setStepField(Step& s, StepField f, int v);

/** Step conditions, the values of Step::cond. 1..35 are "A:B", playing on the A-th of every B passes of
    the track's loop, coded B(B-1)/2 - 1 + A (1:2 = 1, 2:2 = 2, 1:3 = 3 ... 8:8 = 35); any value above 41
    counts as always. */
namespace cond
{
constexpr int always = 0, fill = 36, notFill = 37, first = 38, notFirst = 39, pre = 40, notPre = 41;
constexpr int kCount = 42;
constexpr int kMaxRatio = 8; // B of "A:B" runs 2..8

/** The value of "A:B" (1 <= A <= B, 2 <= B <= 8). */
constexpr int ratio(int a, int b)
{
    return b * (b - 1) / 2 - 1 + a;
}
} // namespace cond

/** A step's condition as playback counts it: 0..41, anything else always. */
inline int stepCondition(const Step& s)
{
    return s.cond < cond::kCount ? s.cond : cond::always;
}

/** A and B of an "A:B" condition (1..35). */
struct Ratio
{
    int a, b;
};
inline Ratio conditionRatio(int condition)
{
    int b = 2;
    while (condition > cond::ratio(b, b))
        ++b;
    return {condition - cond::ratio(0, b), b};
}

/** The fixed name lists whose indices are stored in the model and the parameters. */
struct Names
{
    juce::StringArray rates{"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
    juce::StringArray dirs{"Forward", "Reverse", "Ping-pong", "Random"};
    juce::StringArray dirShort{">", "<", "<>", "?"};
    juce::StringArray repShapes{"Even", "Fade out", "Build up"};
    juce::StringArray lanes{"VELOCITY", "LENGTH", "SHIFT", "PITCH", "REPEATS", "CHANCE", "CONDITION"};
    juce::StringArray swingStyles{"Classic", "Tight", "Lazy", "Push"};
    juce::StringArray roots{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    juce::StringArray scales{
        "Chromatic",        "Major",      "Minor",      "Dorian",         "Phrygian",
        "Lydian",           "Mixolydian", "Locrian",    "Harmonic minor", "Major pentatonic",
        "Minor pentatonic", "Blues",      "Whole tone", "Custom"};
    juce::StringArray midiModes{"Off", "Keys transpose", "Keys play tracks"};
    /** Conditions by value: "always", "1:2" ... "8:8", "FILL", "NOT FILL", "FIRST", "NOT FIRST", "PRE",
        "NOT PRE"; and as short as a step cell shows them ("" for always, "!FILL", "1ST", "!1ST", "!PRE"). */
    juce::StringArray conditions = conditionNames(false);
    juce::StringArray conditionShort = conditionNames(true);

    static juce::StringArray conditionNames(bool shortForm);

    /** The lists, built once on first use. */
    static const Names& get()
    {
        static const Names names;
        return names;
    }
};

/** Overwrites p with the starter pattern (sounds excepted). */
void makeStarter(Pattern& p);

/** Rewrites the on flags of one track by the Euclid rule; stores the clamped hits and rotation. */
void euclidFill(Track& t, int hits, int rotation);

/** The condition a text names, as the names list or the short list spells it (any case, spaces
    around it ignored), or -1. */
int conditionFromText(const juce::String& text);

} // namespace tess
