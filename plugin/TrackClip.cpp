/*
 * Writes a track as lines of named numbers and reads them back, and supplies the clamping, hashing
 * and plain-text test that step clips use too. Two tables, kSettings and kLanes, give the order,
 * names and ranges of the values, and both directions walk them by index. The writer clamps first,
 * so that its values fit those ranges. The reader tests the raw text, then the header, line count,
 * values and check, filling a local track so that a failure leaves the caller's as it was.
 */
#include "plugin/TrackClip.h"

#include <cstring>

namespace tess
{

namespace
{
// Version 2 adds the condition lane; a version 1 copy (without it) still pastes, its steps playing always.
constexpr const char* kHeader = "Orlune Sequencer track 2";
constexpr const char* kHeaderV1 = "Orlune Sequencer track 1";
// Tells a track copy with an unknown version number, such as 3, from text that is no track copy,
// so each gets its own reason.
constexpr const char* kFamily = "Orlune Sequencer track ";

struct Field
{
    const char* name;
    int lo, hi;
};

// The settings line, in order.
constexpr Field kSettings[] = {{"len", 1, 64},  {"speed", 0, 5}, {"dir", 0, 3},   {"note", 0, 127},
                               {"chan", 1, 16}, {"key", 0, 1},   {"shape", 0, 2}, {"sound", 0, 49},
                               {"hits", 0, 64}, {"rot", 0, 63}};

// The lane lines, in order.
constexpr Field kLanes[] = {{"on", 0, 1},       {"vel", 1, 127},    {"length", 5, 200}, {"reps", 1, 8},
                            {"chance", 0, 100}, {"shift", -50, 50}, {"pitch", -48, 48}, {"cond", 0, 41}};

constexpr int kSettingCount = (int)(sizeof(kSettings) / sizeof(kSettings[0]));
// A row's index in kLanes is cast to StepField, so the table must keep that enum's order.
constexpr int kLaneCount = (int)(sizeof(kLanes) / sizeof(kLanes[0]));

// Entry i is the field that row i of kSettings names, so a change to one list needs the same
// change in the other. The index isn't checked.
uint8_t* settingField(Track& t, int i)
{
    uint8_t* const fields[] = {&t.len, &t.rate,     &t.dir,   &t.note, &t.chan,
                               &t.key, &t.repShape, &t.sound, &t.hits, &t.rot};
    return fields[i];
}

/** A plain decimal integer of at most four digits, with an optional minus sign. */
bool parseInt(const juce::String& token, int& out)
{
    const auto* p = token.toRawUTF8();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int digits = 0, v = 0;
    for (; *p != 0; ++p, ++digits)
    {
        // The fifth digit is refused before it is added, so v stays at or below 9999 and can't
        // overflow.
        if (*p < '0' || *p > '9' || digits == 4)
            return false;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0)
        return false;
    out = negative ? -v : v;
    return true;
}

juce::StringArray tokens(const juce::String& line)
{
    juce::StringArray t;
    t.addTokens(line, " \t", {});
    t.removeEmptyStrings();
    return t;
}

/** One lane line into the steps of t; false when any value is missing, extra or out of range. */
bool readLane(const juce::String& line, int lane, Track& t)
{
    const auto tok = tokens(line);
    if (tok.size() != kSteps + 1 || tok[0] != kLanes[lane].name)
        return false;
    for (int i = 0; i < kSteps; ++i)
    {
        int v = 0;
        if (!parseInt(tok[i + 1], v) || v < kLanes[lane].lo || v > kLanes[lane].hi)
            return false;
        setStepField(t.steps[i], (StepField)lane, v);
    }
    return true;
}

// Names and values alternate: at i = 3, tok[6] must be note and tok[7] its value.
bool readSettings(const juce::String& line, Track& t)
{
    const auto tok = tokens(line);
    if (tok.size() != 2 * kSettingCount)
        return false;
    for (int i = 0; i < kSettingCount; ++i)
    {
        int v = 0;
        if (tok[2 * i] != kSettings[i].name || !parseInt(tok[2 * i + 1], v) || v < kSettings[i].lo ||
            v > kSettings[i].hi)
            return false;
        *settingField(t, i) = (uint8_t)v;
    }
    // A rule across two fields: hits 20 with len 16 fails though each lies in its own range.
    // clampedTrack never leaves such a pair.
    return t.hits <= t.len;
}
} // namespace

Step clampedStep(Step s)
{
    s.on = s.on != 0 ? 1 : 0;
    s.vel = (uint8_t)juce::jlimit(1, 127, (int)s.vel);
    s.length = (uint8_t)juce::jlimit(5, 200, (int)s.length);
    s.reps = (uint8_t)stepReps(s);
    s.chance = (uint8_t)juce::jmin(100, (int)s.chance);
    s.shift = (int8_t)juce::jlimit(-50, 50, (int)s.shift);
    s.pitch = (int8_t)juce::jlimit(-48, 48, (int)s.pitch);
    s.cond = (uint8_t)stepCondition(s);
    return s;
}

// The xor comes before the multiply, and unsigned arithmetic wraps at 32 bits as the hash expects.
// No bytes at all give the starting value.
juce::uint32 clipCheck(const void* data, size_t size)
{
    juce::uint32 h = 2166136261u;
    const auto* b = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

Track clampedTrack(Track t)
{
    for (auto& s : t.steps)
        s = clampedStep(s);
    t.len = (uint8_t)trackLen(t);
    t.rate = (uint8_t)trackRate(t);
    t.dir = t.dir <= 3 ? t.dir : 0;
    t.note = (uint8_t)juce::jmin(127, (int)t.note);
    t.chan = (uint8_t)trackChan(t);
    t.key = t.key != 0 ? 1 : 0;
    t.repShape = t.repShape <= 2 ? t.repShape : 0;
    t.sound = (uint8_t)trackSound(t);
    // Uses the len clamped above, so the order matters: len 16 with hits 40 gives 16.
    t.hits = (uint8_t)juce::jmin((int)t.len, (int)t.hits);
    t.rot = (uint8_t)juce::jmin(63, (int)t.rot);
    return t;
}

// Hashes the struct as it lies in memory, so adding, resizing or moving a field of Track changes
// the value and makes earlier copies fail the check.
juce::uint32 trackCheck(const Track& t)
{
    return clipCheck(&t, sizeof(Track));
}

juce::String trackToText(const Track& track)
{
    const auto t = clampedTrack(track);
    auto c = t; // settingField needs a mutable track
    juce::String out = juce::String(kHeader) + "\n";
    for (int i = 0; i < kSettingCount; ++i)
        out << (i > 0 ? " " : "") << kSettings[i].name << " " << (int)*settingField(c, i);
    out << "\n";
    for (int lane = 0; lane < kLaneCount; ++lane)
    {
        out << kLanes[lane].name;
        for (const auto& s : t.steps)
            out << " " << stepField(s, (StepField)lane);
        out << "\n";
    }
    out << "check " << juce::String::toHexString((juce::int64)trackCheck(t)).paddedLeft('0', 8) << "\n";
    return out;
}

bool isPlainClipText(const juce::String& text, size_t maxBytes)
{
    const char* raw = text.toRawUTF8();
    // Looks one byte past the limit, which tells a text of exactly maxBytes from a longer one
    // without walking all of it.
    const size_t n = strnlen(raw, maxBytes + 1);
    if (n > maxBytes)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        const auto c = (unsigned char)raw[i];
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == ' ' || c == '-' || c == '\t' || c == '\r' || c == '\n';
        if (!ok)
            return false;
    }
    return true;
}

bool trackFromText(const juce::String& text, Track& out, juce::String& why)
{
    const char* raw = text.toRawUTF8();
    const size_t n = strnlen(raw, (size_t)kMaxClipText + 1);
    if (n > (size_t)kMaxClipText)
    {
        why = "the clipboard text is far too long for a track";
        return false;
    }
    // n is the length just measured, so a false here can only mean a character that isn't allowed.
    if (!isPlainClipText(text, n))
    {
        why = "the clipboard holds no copied track";
        return false;
    }
    auto lines = juce::StringArray::fromLines(text);
    lines.trim();
    lines.removeEmptyStrings();
    if (lines.isEmpty() || !lines[0].startsWith(kFamily))
    {
        why = "the clipboard holds no copied track";
        return false;
    }
    if (lines[0] != kHeader && lines[0] != kHeaderV1)
    {
        why = "the track was copied by another version";
        return false;
    }
    const int lanes = lines[0] == kHeader ? kLaneCount : kLaneCount - 1;
    // Header, settings and check make the 3: 11 lines for version 2, 10 for version 1.
    if (lines.size() != 3 + lanes)
    {
        why = "the copied track is incomplete";
        return false;
    }

    Track t;
    bool ok = readSettings(lines[1], t);
    for (int lane = 0; ok && lane < lanes; ++lane)
        ok = readLane(lines[2 + lane], lane, t);
    if (!ok)
    {
        why = "the copied track has a missing or out-of-range value";
        return false;
    }
    const auto check = tokens(lines[2 + lanes]);
    // Exactly eight hex digits fit 32 bits, so the cast drops nothing. The sum is taken over the
    // values read, not the text, so extra spacing doesn't affect it.
    if (check.size() != 2 || check[0] != "check" || check[1].length() != 8 ||
        !check[1].containsOnly("0123456789abcdef") || (juce::uint32)check[1].getHexValue64() != trackCheck(t))
    {
        why = "the copied track was changed after copying";
        return false;
    }
    out = clampedTrack(t); // already within range: clamping as a loaded session's readers do
    return true;
}

} // namespace tess
