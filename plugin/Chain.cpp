/*
 * Finds the chain entry that plays at a given bar, and turns a chain into text and back. In the
 * text each entry is a word such as 2x4, its scene counted from 1 though stored from 0, and a
 * closing "!" marks a chain that does not loop. No state is kept between calls.
 */
#include "plugin/Chain.h"

namespace tess
{

int chainBars(const Chain& c)
{
    int bars = 0;
    for (int k = 0; k < chainCount(c); ++k)
        bars += entryBars(c.entries[k]);
    return bars;
}

// The start returned is an absolute bar, not one within the pass. With entries of 4 and 8 bars,
// bar 17 of a looping chain has its pass start at 12 and gives {1, 16}; without the loop it gives
// {1, 4}.
ChainPlace chainPlace(const Chain& c, int64_t bar)
{
    const int n = chainCount(c);
    if (n == 0)
        return {};
    const int64_t total = chainBars(c);
    bar = juce::jmax<int64_t>(0, bar);
    int64_t passStart = 0;
    if (c.loop != 0)
        passStart = bar - bar % total;
    else if (bar >= total)
        return {n - 1, total - entryBars(c.entries[n - 1])}; // the song ended: its last entry stays
    int64_t start = passStart;
    for (int k = 0; k < n; ++k)
    {
        const int64_t end = start + entryBars(c.entries[k]);
        if (bar < end)
            return {k, start};
        start = end;
    }
    return {n - 1, start - entryBars(c.entries[n - 1])}; // not reached: the bar lies in the pass
}

juce::String chainToText(const Chain& c)
{
    juce::StringArray words;
    for (int k = 0; k < chainCount(c); ++k)
        words.add(juce::String(entryScene(c.entries[k]) + 1) + "x" + juce::String(entryBars(c.entries[k])));
    auto text = words.joinIntoString(" ");
    return c.loop != 0 ? text : text + "!";
}

namespace
{
/** A whole number of one or two digits in lo..hi. */
bool smallNumber(const juce::String& s, int lo, int hi, int& out)
{
    if (s.isEmpty() || s.length() > 2 || !s.containsOnly("0123456789"))
        return false;
    out = s.getIntValue();
    return out >= lo && out <= hi;
}
} // namespace

bool chainFromText(const juce::String& text, Chain& out, juce::String& why)
{
    auto body = text.trim();
    const bool stops = body.endsWithChar('!');
    if (stops)
        body = body.dropLastCharacters(1).trimEnd();
    juce::StringArray words;
    words.addTokens(body, " \t", {});
    words.removeEmptyStrings();
    if (words.size() > Chain::kMaxEntries)
    {
        why = "a chain holds at most 64 entries";
        return false;
    }
    // Filling a copy leaves out as it was when a later word is refused.
    Chain c = out;
    c.count = (uint8_t)words.size();
    c.loop = stops ? 0 : 1;
    for (int k = 0; k < words.size(); ++k)
    {
        const auto& w = words[k];
        int scene = 0, bars = 0;
        if (!smallNumber(w.upToFirstOccurrenceOf("x", false, false), 1, kScenes, scene) ||
            !w.containsChar('x') ||
            !smallNumber(w.fromFirstOccurrenceOf("x", false, false), 1, Chain::kMaxBars, bars))
        {
            why = "\"" + w + "\" is not a scene (1 to 8) x bars (1 to 64), such as 2x4";
            return false;
        }
        c.entries[k] = {(uint8_t)(scene - 1), (uint8_t)bars};
    }
    // The copy still holds the old chain's entries past the new count, so they are reset.
    for (int k = words.size(); k < Chain::kMaxEntries; ++k)
        c.entries[k] = ChainEntry{};
    out = c;
    return true;
}

} // namespace tess
