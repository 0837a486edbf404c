// The scene chain: which scene plays in each bar, as a function of the bar since the transport's start,
// through starts, host jumps and host loops, and saved with the session.

#include "plugin/MidiExport.h"
#include "support/Headless.h"
#include "support/Mido.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testing_support::Headless;

namespace
{
// At 60 bpm and 32768 Hz a beat is 32768 samples and a bar 131072.
constexpr double kRate = 32768.0;
constexpr juce::int64 kBar = 4 * 32768;

tess::Chain chainOf(const char* text)
{
    tess::Chain c;
    juce::String why;
    EXPECT_TRUE(tess::chainFromText(text, c, why)) << why;
    c.on = 1;
    return c;
}

/** Scene k plays note 60 + k on every bar's downbeat (track 1), note 80 + k on the downbeat of its
    first bar only (track 2, FIRST) and note 100 + k on every bar's third beat (track 3); the current
    pattern plays nothing. Slots 1 to 3 hold scenes. */
void setUp(TessarineProcessor& proc, const tess::Chain& chain, int storedScenes = 3)
{
    const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
    auto& pr = *proc.project;
    pr.current = tess::Pattern{};
    for (int k = 0; k < storedScenes; ++k)
    {
        auto& p = pr.scenes[k];
        p = tess::Pattern{};
        p.tracks[0].note = (uint8_t)(60 + k);
        p.tracks[0].steps[0].on = 1;
        p.tracks[1].note = (uint8_t)(80 + k);
        p.tracks[1].steps[0].on = 1;
        p.tracks[1].steps[0].cond = tess::cond::first;
        p.tracks[2].note = (uint8_t)(100 + k);
        p.tracks[2].steps[8].on = 1;
        pr.stored[k] = 1;
    }
    proc.chain = chain;
}

/** What each bar played: its scene (from track 1's note) and whether its FIRST step played. */
struct Bar
{
    int scene = -1;
    bool first = false;
    bool operator==(const Bar& o) const { return scene == o.scene && first == o.first; }
};

std::ostream& operator<<(std::ostream& os, const Bar& b)
{
    return os << "{" << b.scene << (b.first ? " first" : "") << "}";
}

std::vector<Bar> bars(const std::vector<testing_support::Event>& events, int count, juce::int64 origin = 0)
{
    std::vector<Bar> out((size_t)count);
    for (const auto& e : testing_support::noteOns(events))
    {
        const auto bar = (e.sample - origin) / kBar;
        if (bar < 0 || bar >= count || (e.sample - origin) % kBar != 0)
            continue;
        if (e.bytes[1] >= 100)
            continue;
        if (e.bytes[1] >= 80)
            out[(size_t)bar].first = true;
        else
            out[(size_t)bar].scene = e.bytes[1] - 60;
    }
    return out;
}

/** Bars written as "0* 0 2* 1*": each bar's scene, with * where its FIRST step played. */
std::vector<Bar> expect(const char* text)
{
    std::vector<Bar> out;
    for (const auto& word : juce::StringArray::fromTokens(text, " ", ""))
        out.push_back({word.getIntValue(), word.endsWithChar('*')});
    return out;
}

struct Exact : Headless
{
    explicit Exact(bool internal = true) : Headless(kRate, 512, internal) { proc->setValue("tempo", 60.0f); }

    /** Host-synced blocks of 512 from the given beat on, playing. */
    void hostFrom(double beat, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            head.set(beat + b * 512 / kRate, 60.0, true);
            block(512);
        }
    }
};
} // namespace

TEST(Chain, PlaceOfEveryBar)
{
    const auto c = chainOf("1x4 2x2 3x8");
    const struct
    {
        int64_t bar;
        int entry;
        int64_t start;
    } looping[] = {{-3, 0, 0}, {0, 0, 0},  {3, 0, 0},   {4, 1, 4},   {5, 1, 4},
                   {6, 2, 6},  {13, 2, 6}, {14, 0, 14}, {37, 2, 34}, {1000000, 2, 999998}};
    for (const auto& x : looping)
        EXPECT_TRUE(tess::chainPlace(c, x.bar) == (tess::ChainPlace{x.entry, x.start})) << x.bar;

    const auto once = chainOf("1x4 2x2 3x8!");
    EXPECT_TRUE(tess::chainPlace(once, 13) == (tess::ChainPlace{2, 6}));
    EXPECT_TRUE(tess::chainPlace(once, 14) == (tess::ChainPlace{2, 6})) << "the last entry stays";
    EXPECT_TRUE(tess::chainPlace(once, 500) == (tess::ChainPlace{2, 6}));
    EXPECT_EQ(tess::chainPlace(tess::Chain{}, 3).entry, -1);

    // Readers clamp: bars 0 count 1, bars above 64 count 64, slots above 8 count 8, counts above 64 as 64.
    tess::Chain raw;
    raw.count = 200;
    for (auto& e : raw.entries)
        e = {9, 0};
    raw.entries[1].bars = 250;
    EXPECT_EQ(tess::chainBars(raw), 63 + 64);
    EXPECT_TRUE(tess::chainPlace(raw, 1) == (tess::ChainPlace{1, 1}));
    EXPECT_TRUE(tess::chainPlace(raw, 65) == (tess::ChainPlace{2, 65}));
    EXPECT_EQ(tess::entryScene(raw.entries[0]), 7);
}

TEST(Chain, Text)
{
    const struct
    {
        const char* text;
        const char* written; // null: refused
    } cases[] = {
        {"1x4 2x2 3x8", "1x4 2x2 3x8"},
        {"  1x4   2x2\t3x8!", "1x4 2x2 3x8!"},
        {"8x64 !", "8x64!"},
        {"", ""},
        {"!", "!"},
        {"9x4", nullptr},
        {"0x4", nullptr},
        {"1x0", nullptr},
        {"1x65", nullptr},
        {"1x", nullptr},
        {"x4", nullptr},
        {"1x4x2", nullptr},
        {"1X4", nullptr},
        {"1x4,2x2", nullptr},
        {"-1x4", nullptr},
        {"1x004", nullptr},
        {"1x4 ! 2x2", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        tess::Chain out = chainOf("5x5");
        const auto kept = out;
        juce::String why;
        const bool read = tess::chainFromText(c.text, out, why);
        EXPECT_EQ(read, c.written != nullptr) << why;
        if (c.written != nullptr)
        {
            EXPECT_EQ(tess::chainToText(out), c.written);
            EXPECT_EQ(out.on, 1) << "the on switch is not part of the text";
        }
        else
        {
            EXPECT_TRUE(out == kept);
            EXPECT_TRUE(why.isNotEmpty());
        }
    }
    juce::String many;
    for (int k = 0; k < 65; ++k)
        many << "1x1 ";
    tess::Chain out;
    juce::String why;
    EXPECT_TRUE(tess::chainFromText(many.dropLastCharacters(5), out, why));
    EXPECT_EQ(out.count, 64);
    EXPECT_FALSE(tess::chainFromText(many, out, why));
    EXPECT_TRUE(why.contains("64"));
}

// From the start, each bar plays its entry's scene; FIRST plays in the first bar of each turn of an entry.
// An entry whose slot holds nothing keeps what played before it.
TEST(Chain, EachBarPlaysItsEntry)
{
    {
        Exact h;
        setUp(*h.proc, chainOf("1x2 3x1 2x3"));
        h.renderTo(13 * kBar);
        EXPECT_EQ(bars(h.events, 13), expect("0* 0 2* 1* 1 1 0* 0 2* 1* 1 1 0*"));
        EXPECT_EQ(h.proc->engine.currentScene.load(), 0);
        EXPECT_EQ(h.proc->engine.shownEntry.load(), 0);
    }
    {
        Exact h;
        setUp(*h.proc, chainOf("1x2 3x1 2x3!"));
        h.renderTo(9 * kBar);
        EXPECT_EQ(bars(h.events, 9), expect("0* 0 2* 1* 1 1 1 1 1"));
        EXPECT_EQ(h.proc->engine.shownEntry.load(), 2);
    }
    {
        Exact h;
        setUp(*h.proc, chainOf("2x1 5x2 1x1"), 3); // slot 5 is empty
        h.renderTo(4 * kBar);
        EXPECT_EQ(bars(h.events, 4), expect("1* 1 1 0*"));
    }
}

// A start or a jump lands in the entry of its bar at once, FIRST counted from that entry's turn: a render
// from any bar plays what the render from the start plays there.
TEST(Chain, AJumpToAnyBarPlaysWhatTheSongPlaysThere)
{
    const auto chain = chainOf("1x2 3x1 2x3");
    Exact ref(false);
    setUp(*ref.proc, chain);
    ref.hostFrom(0.0, 14 * 256);
    const auto song = bars(ref.events, 14);

    for (int bar = 0; bar < 12; ++bar)
        for (const double into : {0.0, 1.5})
        {
            SCOPED_TRACE("bar " + std::to_string(bar) + " + " + std::to_string(into) + " beats");
            Exact h(false);
            setUp(*h.proc, chain);
            h.hostFrom(1.0, 100); // somewhere else first
            h.events.clear();
            const auto origin = h.position;
            h.hostFrom(4.0 * bar + into, 2 * 256);
            const auto barStart = origin - (juce::int64)(into * kRate);
            const auto got = bars(h.events, 2, barStart);
            EXPECT_EQ(got[1], song[(size_t)bar + 1]);
            if (into == 0.0)
            {
                EXPECT_EQ(got[0], song[(size_t)bar]);
            }
            // The third beat of the bar landed in plays that bar's scene.
            const auto ons = testing_support::noteOns(h.events);
            const auto third = std::find_if(ons.begin(), ons.end(),
                                            [&](const auto& e) { return e.sample == barStart + 2 * 32768; });
            ASSERT_NE(third, ons.end());
            EXPECT_EQ(third->bytes[1], 100 + song[(size_t)bar].scene);
        }
}

// A host loop over bars 9 and 10 of a song whose entry changes between them plays the same notes on
// every cycle, the notes the song plays there; so does a loop of two bars that starts mid-bar.
TEST(Chain, AHostLoopPlaysTheSameBarsEveryCycle)
{
    const auto chain = chainOf("1x9 2x1 3x4");
    Exact ref(false);
    setUp(*ref.proc, chain);
    ref.hostFrom(0.0, 11 * 256);
    ASSERT_EQ(bars(ref.events, 11)[8], (Bar{0, false}));
    ASSERT_EQ(bars(ref.events, 11)[9], (Bar{1, true}));
    const auto window =
        [](const std::vector<testing_support::Event>& events, juce::int64 from, juce::int64 to)
    {
        std::vector<testing_support::Event> out;
        for (const auto& e : testing_support::noteOns(events))
            if (e.sample >= from && e.sample < to)
                out.push_back({e.sample - from, e.bytes});
        return out;
    };

    for (const double loopStart : {32.0, 34.0})
    {
        SCOPED_TRACE("loop from beat " + std::to_string(loopStart));
        const auto expected =
            window(ref.events, (juce::int64)(loopStart * 32768), (juce::int64)(loopStart + 8) * 32768);
        ASSERT_GE(expected.size(), 4u);
        Exact h(false);
        setUp(*h.proc, chain);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            const auto origin = h.position;
            h.hostFrom(loopStart, 2 * 256);
            EXPECT_EQ(window(h.events, origin, h.position), expected) << "cycle " << cycle;
        }
    }
}

// CHAIN switched on while playing takes over at the next bar line; while it plays, a scene key or click
// asks for nothing; switched off, the scene that plays stays.
TEST(Chain, SwitchedOnTakesOverAtTheNextBar)
{
    Exact h;
    auto chain = chainOf("2x2 3x2");
    chain.on = 0;
    setUp(*h.proc, chain);
    {
        const juce::SpinLock::ScopedLockType sl(h.proc->engine.lock);
        h.proc->project->current = h.proc->project->scenes[0];
    }
    h.renderTo(kBar + kBar / 2);
    h.proc->chain.on = 1;
    h.proc->engine.pendingScene = 0;
    h.renderTo(4 * kBar);
    h.proc->chain.on = 0;
    h.renderTo(5 * kBar);
    // Bar 2 is in entry 2's turn (bars 2 and 3), which began there: its FIRST plays.
    EXPECT_EQ(bars(h.events, 5), expect("0* 0 2* 2 2"));
}

// The chain is part of the session: it saves and loads with it; a session from before chains, or with a
// chain text that does not read, loads with none.
TEST(Chain, SavedWithTheSession)
{
    TessarineProcessor a;
    a.chain = chainOf("1x4 2x2 8x64!");
    juce::MemoryBlock blob;
    a.getStateInformation(blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("chain"), "1x4 2x2 8x64!");
    EXPECT_EQ(xml->getIntAttribute("chainOn"), 1);

    TessarineProcessor b;
    b.chain = chainOf("3x3");
    b.setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_TRUE(b.chain == a.chain);
    juce::MemoryBlock again;
    b.getStateInformation(again);
    EXPECT_EQ(again, blob) << "the same session saves to the same bytes";

    const auto load = [](const std::function<void(juce::XmlElement&)>& edit)
    {
        TessarineProcessor p;
        p.chain = chainOf("3x3");
        juce::MemoryBlock source;
        TessarineProcessor().getStateInformation(source);
        auto x = juce::AudioProcessor::getXmlFromBinary(source.getData(), (int)source.getSize());
        edit(*x);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary(*x, edited);
        p.setStateInformation(edited.getData(), (int)edited.getSize());
        return p.chain;
    };
    EXPECT_TRUE(load(
                    [](juce::XmlElement& x)
                    {
                        x.removeAttribute("chain");
                        x.removeAttribute("chainOn");
                    }) == tess::Chain{});
    EXPECT_TRUE(load([](juce::XmlElement& x) { x.setAttribute("chain", "1x4 banana"); }) == tess::Chain{});
    const auto off = load(
        [](juce::XmlElement& x)
        {
            x.setAttribute("chain", "2x3");
            x.setAttribute("chainOn", "7");
        });
    EXPECT_EQ(tess::chainToText(off), "2x3");
    EXPECT_EQ(off.on, 0) << "only 1 is on";
}

// With CHAIN on, EXPORT MIDI writes the whole song, read back by an independent parser: every entry's
// notes at its bars, FIRST on each turn's first pass, FILL left off whatever holds it, exactly the notes
// playback plays from the start, every note closed by the song's end.
TEST(Chain, ExportHoldsTheSong)
{
    const auto chain = chainOf("1x2 3x1 2x3");
    Exact h;
    setUp(*h.proc, chain);
    for (int k = 0; k < 3; ++k) // a FILL step on the second beat, and long notes that reach the end
    {
        auto& t = h.proc->project->scenes[k].tracks[3];
        t.note = (uint8_t)(120 + k);
        t.steps[4] = {1, 100, 50, 1, 100, 0, 0, tess::cond::fill};
        h.proc->project->scenes[k].tracks[0].steps[0].length = 200;
    }
    h.proc->setValue("fill", 1.0f);
    const auto out = tess::exportOf(*h.proc, 60.0);
    EXPECT_TRUE(out.song && out.whole);
    EXPECT_EQ(out.bars, 6);

    juce::TemporaryFile tmp(".mid");
    ASSERT_TRUE(tess::writeMidiFile(out.bytes, tmp.getFile()));
    const auto file = testing_support::readWithMido(tmp.getFile());
    ASSERT_TRUE(file.ok);
    std::vector<std::array<int, 2>> exported; // tick, note
    for (size_t k = 1; k < file.tracks.size(); ++k)
    {
        const auto n = testing_support::notes(file.tracks[k]);
        EXPECT_EQ(n.open + n.stray + n.overlaps, 0);
        for (const auto& note : n.notes)
        {
            exported.push_back({note.on, note.note});
            EXPECT_LE(note.off, 6 * 4 * 960);
        }
    }
    std::sort(exported.begin(), exported.end());

    h.proc->setValue("fill", 0.0f);
    h.renderTo(6 * kBar);
    std::vector<std::array<int, 2>> played;
    for (const auto& e : testing_support::noteOns(h.events))
        if (e.sample < 6 * kBar)
            played.push_back({(int)(e.sample * 960 / 32768), e.bytes[1]});
    std::sort(played.begin(), played.end());
    EXPECT_EQ(exported, played);

    // Bar by bar: the scene of each entry, FIRST at each turn's start.
    std::vector<std::array<int, 2>> downbeats;
    for (const auto& n : exported)
        if (n[0] % (4 * 960) == 0)
            downbeats.push_back({n[0] / (4 * 960), n[1]});
    EXPECT_EQ(downbeats,
              (std::vector<std::array<int, 2>>{
                  {0, 60}, {0, 80}, {1, 60}, {2, 62}, {2, 82}, {3, 61}, {3, 81}, {4, 61}, {5, 61}}));
}

// A song too long for one file is cut at the last bar that fits kMaxExportNotes.
TEST(Chain, ASongExportIsBounded)
{
    auto pr = std::make_unique<tess::Project>();
    for (auto& t : pr->scenes[0].tracks) // 16 tracks x 32 steps x 8 repeats: 4096 notes a bar
    {
        t.rate = 5;
        t.len = 64;
        for (auto& s : t.steps)
            s = {1, 100, 50, 8, 100, 0, 0, 0};
    }
    pr->stored[0] = 1;
    tess::Chain c;
    c.on = 1;
    c.count = 64;
    for (auto& e : c.entries)
        e = {0, 64};
    const auto song = tess::songPieces(*pr, c, {});
    EXPECT_EQ(song.songBars, 4096);
    EXPECT_EQ(song.bars, tess::kMaxExportNotes / 4096);
}
