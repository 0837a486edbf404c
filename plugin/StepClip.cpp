/*
 * Converts a StepBlock to text and back. Both directions rest on clampedStep and clipCheck: the
 * writer clamps the steps before it prints and sums them, and the reader refuses a step that
 * clamping would alter. Reading goes from cheap tests of length and characters to the header, the
 * dimensions, the rows and last the check, all into a local block that replaces the output once
 * everything has passed.
 */
#include "plugin/StepClip.h"
#include "plugin/TrackClip.h"

#include <cstring>

namespace tess
{

namespace
{
constexpr const char* kHeader = "Orlune Sequencer steps 1";

// Takes lowercase only, which is what the writer prints; -1 marks any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/** A decimal number of one or two digits within lo..hi. */
bool smallNumber(const juce::String& s, int lo, int hi, int& out)
{
    if (s.isEmpty() || s.length() > 2 || !s.containsOnly("0123456789"))
        return false;
    out = s.getIntValue();
    return out >= lo && out <= hi;
}

/** One row of hex into n steps; false on any character or value out of place. */
bool readRow(const juce::String& line, Step* steps, int n)
{
    const char* p = line.toRawUTF8();
    // Eight bytes a step make 16 digits, so 4 steps need exactly 64 characters. The count looks
    // one past that to notice a longer line, and the loop below relies on it to stay inside the
    // text.
    if ((int)strnlen(p, (size_t)(16 * n + 1)) != 16 * n)
        return false;
    for (int i = 0; i < n; ++i)
    {
        uint8_t bytes[sizeof(Step)];
        for (auto& b : bytes)
        {
            const int hi = hexDigit(*p++), lo = hexDigit(*p++);
            if (hi < 0 || lo < 0)
                return false;
            b = (uint8_t)(hi * 16 + lo);
        }
        std::memcpy(&steps[i], bytes, sizeof(Step));
        const auto clamped = clampedStep(steps[i]);
        if (std::memcmp(&steps[i], &clamped, sizeof(Step)) != 0)
            return false; // a value out of its range: not what a copy writes
    }
    return true;
}
} // namespace

juce::String stepsToText(const StepBlock& block)
{
    juce::String out =
        juce::String(kHeader) + "\nsize " + juce::String(block.rows) + " " + juce::String(block.steps) + "\n";
    std::vector<Step> clamped;
    for (const auto& s : block.cells)
        clamped.push_back(clampedStep(s));
    for (int r = 0; r < block.rows; ++r)
    {
        out << juce::String::toHexString(&clamped[(size_t)(r * block.steps)], block.steps * (int)sizeof(Step),
                                         0);
        out << "\n";
    }
    // The sum is unsigned 32-bit, so widening it keeps it positive and at most eight digits;
    // padding turns 1a2b into 00001a2b.
    out << "check "
        << juce::String::toHexString((juce::int64)clipCheck(clamped.data(), clamped.size() * sizeof(Step)))
               .paddedLeft('0', 8)
        << "\n";
    return out;
}

bool stepsFromText(const juce::String& text, StepBlock& out)
{
    // Sixteen rows of 64 steps are about 16 KB; anything longer is not a copy.
    if (!isPlainClipText(text, 20000))
        return false;
    auto lines = juce::StringArray::fromLines(text);
    lines.trim();
    lines.removeEmptyStrings();
    if (lines.size() < 4 || lines[0] != kHeader)
        return false;
    juce::StringArray size;
    size.addTokens(lines[1], " ", {});
    StepBlock b;
    // The line count is compared last, once b.rows has been read: size 2 4 needs 5 lines, with the
    // rows at index 2 and 3 and the check at 4.
    if (size.size() != 3 || size[0] != "size" || !smallNumber(size[1], 1, kTracks, b.rows) ||
        !smallNumber(size[2], 1, kSteps, b.steps) || lines.size() != 3 + b.rows)
        return false;
    b.cells.resize((size_t)(b.rows * b.steps));
    for (int r = 0; r < b.rows; ++r)
        if (!readRow(lines[2 + r], &b.cells[(size_t)(r * b.steps)], b.steps))
            return false;
    const auto check = lines[2 + b.rows];
    const auto sum = clipCheck(b.cells.data(), b.cells.size() * sizeof(Step));
    if (check != "check " + juce::String::toHexString((juce::int64)sum).paddedLeft('0', 8))
        return false;
    out = std::move(b);
    return true;
}

} // namespace tess
