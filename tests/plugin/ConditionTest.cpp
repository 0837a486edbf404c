// Conditional steps: which passes of a track's loop a step plays on, counted independently of the
// engine's own decoding, and PRE's look back along the playing order.

#include "plugin/SeqEngine.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace
{
constexpr int kPasses = 16;

/** Track 0 of a pattern, 1/16, forward, with nothing on. */
struct OneTrack
{
    tess::Pattern p;
    tess::Globals g;
    tess::Track& t = p.tracks[0];

    explicit OneTrack(int len)
    {
        t.len = (uint8_t)len;
        t.rate = 3;
    }

    /** The counters at which track 0 has a hit in [0, passes * len) steps, each counted once. */
    std::set<int64_t> counters(int passes = kPasses) const
    {
        std::set<int64_t> out;
        const int64_t step = tess::kGridPerBeat / tess::stepsPerBeat(3);
        tess::forEachHit(p, g, 0, passes * tess::trackLen(t) * step, nullptr,
                         [&](int track, const tess::StepHit& h)
                         {
                             if (track == 0)
                                 out.insert((h.at + step / 2) / step);
                         });
        return out;
    }

    /** The passes in which step s (on, alone in its pass) plays. */
    std::vector<int> passes(int s) const
    {
        std::vector<int> out;
        for (const auto j : counters())
            if (j % tess::trackLen(t) == s)
                out.push_back((int)(j / tess::trackLen(t)));
        return out;
    }
};

std::vector<int> passesWhere(const std::function<bool(int)>& plays)
{
    std::vector<int> out;
    for (int p = 0; p < kPasses; ++p)
        if (plays(p))
            out.push_back(p);
    return out;
}
} // namespace

// Every condition that decides by itself, at lengths 1, 3, 16 and 64: the passes its step plays on over
// 16 passes. "A:B" values are enumerated in their documented order (1:2, 2:2, 1:3 ...), not decoded.
TEST(Conditions, PassesOfEveryConditionAtEveryLength)
{
    struct Case
    {
        int value;
        std::string name;
        std::function<bool(int)> plays; // by pass
        bool fill = false;
    };
    std::vector<Case> cases;
    int value = 1;
    for (int b = 2; b <= 8; ++b)
        for (int a = 1; a <= b; ++a, ++value)
            cases.push_back({value, std::to_string(a) + ":" + std::to_string(b),
                             [a, b](int p) { return p % b == a - 1; }});
    ASSERT_EQ(value, 36);
    cases.push_back({0, "always", [](int) { return true; }});
    cases.push_back({36, "FILL held", [](int) { return true; }, true});
    cases.push_back({36, "FILL", [](int) { return false; }});
    cases.push_back({37, "NOT FILL held", [](int) { return false; }, true});
    cases.push_back({37, "NOT FILL", [](int) { return true; }});
    cases.push_back({38, "FIRST", [](int p) { return p == 0; }});
    cases.push_back({39, "NOT FIRST", [](int p) { return p > 0; }});
    cases.push_back({42, "42 counts as always", [](int) { return true; }});
    cases.push_back({255, "255 counts as always", [](int) { return true; }});

    for (const int len : {1, 3, 16, 64})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name + " at length " + std::to_string(len));
            OneTrack rig(len);
            const int s = len - 1; // the last step, so a pass's hit is its own
            rig.t.steps[s].on = 1;
            rig.t.steps[s].cond = (uint8_t)c.value;
            rig.g.fill = c.fill;
            EXPECT_EQ(rig.passes(s), passesWhere(c.plays));
        }
}

// FIRST counts the track's first loop from the bar where the playing scene came in; NOT FIRST is the rest.
TEST(Conditions, FirstCountsFromTheSceneStart)
{
    for (const int len : {3, 16})
    {
        OneTrack rig(len);
        rig.t.steps[0].on = 1;
        rig.t.steps[0].cond = tess::cond::first;
        rig.g.sceneStart = 8.0; // counter 32 at 1/16
        std::set<int64_t> expected;
        for (int64_t j = 32; j < 32 + len; ++j)
            if (j % len == 0)
                expected.insert(j);
        const auto got = rig.counters(64);
        EXPECT_EQ(got, expected) << "length " << len;

        rig.t.steps[0].cond = tess::cond::notFirst;
        for (const auto j : rig.counters(64))
            EXPECT_TRUE(j % len == 0 && (j < 32 || j >= 32 + len)) << j;
    }
}

// PRE and NOT PRE follow the most recent step in playing order whose condition decides by itself, past
// other PRE steps, off steps and "always" steps, and across the loop's end; with nothing before, the
// answer is "did not play".
TEST(Conditions, PreChainsAcrossSteps)
{
    OneTrack rig(5);
    auto& st = rig.t.steps;
    for (int s = 0; s < 5; ++s)
        st[s].on = 1;
    st[0].cond = tess::cond::pre; // looks back into the previous pass, to step 3
    st[1].cond = (uint8_t)tess::cond::ratio(1, 2);
    st[2].cond = tess::cond::pre; // follows step 1
    st[3].cond = (uint8_t)tess::cond::ratio(1, 3);
    st[4].cond = tess::cond::notPre; // follows step 3, past nothing
    const auto plays = [&](int64_t j) { return rig.counters().count(j) == 1; };
    for (int pass = 0; pass < kPasses; ++pass)
    {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const int64_t j = 5 * pass;
        const bool one = pass % 2 == 0, three = pass % 3 == 0, threeBefore = pass > 0 && (pass - 1) % 3 == 0;
        EXPECT_EQ(plays(j), threeBefore) << "step 0 follows the previous pass's step 3";
        EXPECT_EQ(plays(j + 1), one);
        EXPECT_EQ(plays(j + 2), one);
        EXPECT_EQ(plays(j + 3), three);
        EXPECT_EQ(plays(j + 4), !three);
    }

    // A deciding step that is off does not count: step 2 then looks past it to step 0's PRE (skipped)
    // and into the previous pass.
    st[1].on = 0;
    for (int pass = 0; pass < kPasses; ++pass)
        EXPECT_EQ(rig.counters().count(5 * pass + 2) == 1, pass > 0 && (pass - 1) % 3 == 0) << pass;

    // Only PRE steps: nothing to follow, so PRE never plays and NOT PRE always does.
    OneTrack lone(4);
    for (int s = 0; s < 4; ++s)
    {
        lone.t.steps[s].on = 1;
        lone.t.steps[s].cond = s % 2 == 0 ? tess::cond::pre : tess::cond::notPre;
    }
    for (const auto j : lone.counters())
        EXPECT_EQ(j % 2, 1) << j;
    EXPECT_EQ(lone.counters().size(), 2u * kPasses);
}

// A step plays when its condition holds and its chance allows; PRE asks whether the step before played,
// chance included. Repeats share their step's decision.
TEST(Conditions, ChanceCombinesWithAConditionAndRepeatsShareTheDecision)
{
    OneTrack rig(2);
    auto& st = rig.t.steps;
    st[0] = {1, 100, 50, 1, 50, 0, 0, (uint8_t)tess::cond::ratio(1, 2)};
    st[1] = {1, 100, 50, 4, 100, 0, 0, tess::cond::pre};
    const auto drew = [](int64_t j) { return tess::hash((uint32_t)j, 0x7F4A7C7Au) % 100 < 50; };

    std::map<int64_t, int> hitsPerCounter;
    const int64_t step = tess::kGridPerBeat / tess::stepsPerBeat(3);
    tess::forEachHit(rig.p, rig.g, 0, 2 * kPasses * step * 2, nullptr,
                     [&](int, const tess::StepHit& h) { ++hitsPerCounter[h.at / step]; });
    int played = 0;
    for (int64_t j = 0; j < 4 * kPasses; j += 2)
    {
        const bool first = (j / 2) % 2 == 0 && drew(j);
        played += first;
        EXPECT_EQ(hitsPerCounter.count(j) == 1, first) << j;
        EXPECT_EQ(hitsPerCounter[j + 1], first ? 4 : 0) << "the repeats of counter " << j + 1;
    }
    EXPECT_GT(played, 2);
    EXPECT_LT(played, 2 * kPasses - 2);
}

TEST(Conditions, NamesAndValues)
{
    const auto& names = tess::Names::get();
    ASSERT_EQ(names.conditions.size(), tess::cond::kCount);
    ASSERT_EQ(names.conditionShort.size(), tess::cond::kCount);
    const struct
    {
        int value;
        const char *name, *shortName;
    } cases[] = {{0, "always", ""},         {1, "1:2", "1:2"},         {2, "2:2", "2:2"},
                 {3, "1:3", "1:3"},         {9, "4:4", "4:4"},         {35, "8:8", "8:8"},
                 {36, "FILL", "FILL"},      {37, "NOT FILL", "!FILL"}, {38, "FIRST", "1ST"},
                 {39, "NOT FIRST", "!1ST"}, {40, "PRE", "PRE"},        {41, "NOT PRE", "!PRE"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(names.conditions[c.value], c.name);
        EXPECT_EQ(names.conditionShort[c.value], c.shortName);
        EXPECT_EQ(tess::conditionFromText(c.name), c.value);
        if (c.value > 0)
        {
            EXPECT_EQ(tess::conditionFromText(juce::String(" ") + c.shortName), c.value);
        }
    }
    EXPECT_EQ(tess::cond::ratio(3, 5), 12);
    EXPECT_EQ(tess::conditionFromText("not fill"), 37);
    EXPECT_EQ(tess::conditionFromText("9:9"), -1);
    EXPECT_EQ(tess::conditionFromText(""), -1);
    for (int c = 1; c <= 35; ++c)
    {
        const auto r = tess::conditionRatio(c);
        EXPECT_EQ(tess::cond::ratio(r.a, r.b), c);
        EXPECT_TRUE(r.a >= 1 && r.a <= r.b && r.b <= 8) << c;
    }
}

// In the processor: FIRST plays the first pass of a scene from the bar it came in on; a host jump to
// before that bar counts from the transport's start again.
TEST(Conditions, FirstAfterASceneSwitchAndAJumpBack)
{
    using testing_support::Headless;
    constexpr double kRate = 32768.0; // at 60 bpm a beat is 32768 samples
    Headless h(kRate, 512, false);
    h.proc->setValue("tempo", 60.0f);
    {
        const juce::SpinLock::ScopedLockType sl(h.proc->engine.lock);
        auto& pr = *h.proc->project;
        pr.current = tess::Pattern{};
        pr.scenes[0] = tess::Pattern{};
        auto& s = pr.scenes[0].tracks[0].steps[0]; // 16 steps of 1/16: a pass is a bar
        s.on = 1;
        s.cond = tess::cond::first;
        pr.stored[0] = 1;
    }
    const auto hostBlocks = [&](double fromBeat, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            h.head.set(fromBeat + b * 512 / kRate, 60.0, true);
            h.block(512);
        }
    };
    const auto onsAfter = [&](size_t from)
    {
        std::vector<juce::int64> out;
        for (const auto& e : testing_support::noteOns(h.events))
            out.push_back(e.sample);
        return std::vector<juce::int64>(out.begin() + (std::ptrdiff_t)juce::jmin(from, out.size()),
                                        out.end());
    };

    hostBlocks(0.0, 64); // to beat 1
    h.proc->engine.pendingScene = 0;
    hostBlocks(1.0, 64 * 11); // to beat 12: the scene comes in at beat 4
    EXPECT_EQ(onsAfter(0), std::vector<juce::int64>{64 * 512 + 3 * 32768}) << "only the scene's first pass";

    const auto before = testing_support::noteOns(h.events).size();
    hostBlocks(2.0, 64 * 8); // the host jumps back to beat 2 and plays to beat 10
    EXPECT_TRUE(onsAfter(before).empty()) << "from the start, the first pass ended at beat 4";
}

// A recorded note and a Euclid fill rewrite what they own and leave the step's condition in place.
TEST(Conditions, RecordingAndEuclidKeepTheCondition)
{
    testing_support::Headless h(32768.0, 512, true);
    h.proc->setValue("tempo", 60.0f);
    h.proc->setValue("midi", 2.0f); // keys play tracks
    h.proc->engine.record = true;
    auto& t = h.proc->project->current.tracks[0]; // plain, note 36
    for (auto& s : t.steps)
        s.cond = (uint8_t)tess::cond::ratio(2, 4);
    h.block(512, testing_support::keys({{0, 36, 90}}));
    EXPECT_EQ(t.steps[0].on, 1);
    EXPECT_EQ(t.steps[0].vel, 90);
    EXPECT_EQ(t.steps[0].cond, tess::cond::ratio(2, 4));

    tess::euclidFill(t, 5, 1);
    for (const auto& s : t.steps)
        EXPECT_EQ(s.cond, tess::cond::ratio(2, 4));
}

// PRE in every direction, on random rows of conditions: each PRE or NOT PRE step follows the most recent
// earlier counter, in playing order, whose step is on with a condition that decides by itself, as a
// walk back from the counter all the way to counter 0 finds it ("Random" looks back two loops at most).
TEST(Conditions, PreFollowsThePlayingOrderInEveryDirection)
{
    juce::Random rng(29);
    for (int dir = 0; dir < 4; ++dir)
        for (const int len : {1, 2, 5, 16, 64})
        {
            SCOPED_TRACE("direction " + std::to_string(dir) + ", length " + std::to_string(len));
            OneTrack rig(len);
            rig.t.dir = (uint8_t)dir;
            const int pick[] = {0, 1, 5, 14, 36, 37, 38, 39, 40, 40, 41, 41};
            for (auto& s : rig.t.steps)
            {
                s.on = (uint8_t)(rng.nextInt(5) > 0);
                s.cond = (uint8_t)pick[rng.nextInt(12)];
                s.chance = (uint8_t)(rng.nextBool() ? 100 : 60);
            }
            const auto decides = [&](int64_t k)
            {
                const auto& s = rig.t.steps[tess::stepIndex(rig.t, 0, k)];
                return s.on && s.cond != 0 && s.cond != 40 && s.cond != 41;
            };
            const auto played = rig.counters(8);
            for (int64_t j = 0; j < 8 * len; ++j)
            {
                const auto& s = rig.t.steps[tess::stepIndex(rig.t, 0, j)];
                if (!s.on || (s.cond != 40 && s.cond != 41))
                    continue;
                const int64_t oldest = dir == 3 ? juce::jmax<int64_t>(0, j - 2 * len) : 0;
                int64_t k = j - 1;
                while (k >= oldest && !decides(k))
                    --k;
                const bool before = k >= oldest && played.count(k) == 1;
                const bool chance = s.chance > 99 || tess::hash((uint32_t)j, 0x7F4A7C7Au) % 100 < s.chance;
                EXPECT_EQ(played.count(j) == 1, chance && before == (s.cond == 40)) << "counter " << j;
            }
        }
}

namespace
{
/** A random pattern in which most steps carry a condition. */
tess::Pattern conditionalPattern(int seed)
{
    juce::Random rng(seed);
    tess::Pattern p;
    for (auto& t : p.tracks)
    {
        t.len = (uint8_t)(1 + rng.nextInt(64));
        t.rate = (uint8_t)rng.nextInt(6);
        t.dir = (uint8_t)rng.nextInt(4);
        t.note = (uint8_t)(30 + rng.nextInt(60));
        for (auto& s : t.steps)
        {
            s.on = (uint8_t)(rng.nextInt(3) == 0);
            s.cond = (uint8_t)rng.nextInt(tess::cond::kCount + 4);
            s.chance = (uint8_t)(rng.nextBool() ? 100 : rng.nextInt(100));
            s.reps = (uint8_t)(1 + rng.nextInt(3));
            s.shift = (int8_t)(rng.nextInt(101) - 50);
            s.length = (uint8_t)(5 + rng.nextInt(150));
        }
    }
    return p;
}

using Timed = std::vector<std::pair<juce::int64, juce::MidiMessage>>;

/** Plays blocks of n until the position reaches end, each with the messages of `in` that fall in it. */
void feed(testing_support::Headless& h, int n, juce::int64 end, const Timed& in)
{
    while (h.position < end)
    {
        juce::MidiBuffer b;
        for (const auto& [at, m] : in)
            if (at >= h.position && at < h.position + n)
                b.addEvent(m, (int)(at - h.position));
        h.block(n, b);
    }
}
} // namespace

// Conditions and the chain are functions of the position: the same MIDI at every block size, on random
// sessions whose scenes are full of conditions, played by a chain, with FILL held from the MIDI key.
TEST(Conditions, IdenticalMidiAtEveryBlockSize)
{
    for (int seed = 1; seed <= 3; ++seed)
    {
        const auto render = [seed](int blockSize)
        {
            testing_support::Headless h(44100.0, blockSize);
            h.proc->setValue("tempo", 133.0f);
            auto& pr = *h.proc->project;
            pr.current = conditionalPattern(seed);
            for (int k = 0; k < 4; ++k)
            {
                pr.scenes[k] = conditionalPattern(10 * seed + k);
                pr.stored[k] = 1;
            }
            juce::String why;
            EXPECT_TRUE(tess::chainFromText("1x2 3x1 2x3 4x2", h.proc->chain, why));
            h.proc->chain.on = 1;
            const double bar = 4 * 60.0 / 133.0 * 44100.0; // samples
            const auto end = (juce::int64)(12 * bar);
            feed(h, blockSize, end,
                 {{(juce::int64)(3.3 * bar), juce::MidiMessage::noteOn(1, 32, (juce::uint8)100)},
                  {(juce::int64)(5.7 * bar), juce::MidiMessage::noteOff(1, 32)}});
            // What a longer last block played past the end does not count.
            std::vector<testing_support::Event> played;
            for (const auto& e : h.events)
                if (e.sample < end)
                    played.push_back(e);
            return played;
        };
        const auto ref = render(1);
        ASSERT_GT(testing_support::noteOns(ref).size(), 100u);
        for (const int blockSize : {64, 512, 4096})
            EXPECT_TRUE(render(blockSize) == ref) << "seed " << seed << ", block size " << blockSize;
    }
}

namespace
{
/** Track 1 with all 16 steps FILL and track 2 with all 16 NOT FILL, at 60 bpm and 32768 Hz (a step is
    8192 samples), in a processor driven with the given blocks and incoming MIDI. */
struct FillRig : testing_support::Headless
{
    static constexpr int kStep = 8192;

    explicit FillRig(int mode = 1) : Headless(32768.0, 4096)
    {
        proc->setValue("tempo", 60.0f);
        proc->setValue("midi", (float)mode);
        auto& p = proc->project->current;
        p = tess::Pattern{};
        for (int s = 0; s < 16; ++s)
        {
            p.tracks[0].steps[s] = {1, 100, 50, 1, 100, 0, 0, tess::cond::fill};
            p.tracks[1].steps[s] = {1, 100, 50, 1, 100, 0, 0, tess::cond::notFill};
        }
        p.tracks[1].note = 38;
    }

    /** The steps (counters) at which each of tracks 1 and 2 played. */
    std::array<std::vector<int>, 2> steps() const
    {
        std::array<std::vector<int>, 2> out;
        for (const auto& e : noteOns())
            if (e.sample < 16 * kStep)
                out[e.bytes[1] == 36 ? 0 : 1].push_back((int)(e.sample / kStep));
        return out;
    }

    /** Renders 16 steps in blocks of n with the given MIDI at absolute samples. */
    void play(int n, const Timed& in) { feed(*this, n, 16 * kStep, in); }
};

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int s = from; s < to; ++s)
        v.push_back(s);
    return v;
}
} // namespace

// The "Fill" parameter holds FILL for the blocks it is on.
TEST(Conditions, FillFromTheParameter)
{
    for (const bool on : {false, true})
    {
        FillRig rig;
        rig.proc->setValue("fill", on ? 1.0f : 0.0f);
        rig.play(512, {});
        EXPECT_EQ(rig.steps()[0], on ? range(0, 16) : std::vector<int>{});
        EXPECT_EQ(rig.steps()[1], on ? std::vector<int>{} : range(0, 16));
    }
}

// The MIDI key G#0 holds FILL from its note-on's sample to its note-off's, in every MIDI key mode and at
// every block size, and does nothing else; all-notes-off lets go of it too.
TEST(Conditions, FillFromTheMidiKey)
{
    const int step = FillRig::kStep;
    for (const int mode : {0, 1, 2})
        for (const int n : {1, 500, 4096})
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", blocks of " + std::to_string(n));
            FillRig rig(mode);
            rig.play(n, {{3 * step - 5, juce::MidiMessage::noteOn(1, 32, (juce::uint8)90)},
                         {6 * step + 100, juce::MidiMessage::noteOff(1, 32)},
                         {9 * step, juce::MidiMessage::noteOn(3, 32, (juce::uint8)1)},
                         {11 * step, juce::MidiMessage::noteOn(3, 32, (juce::uint8)0)},
                         {13 * step - 1, juce::MidiMessage::noteOn(1, 32, (juce::uint8)100)},
                         {14 * step + 1, juce::MidiMessage::allNotesOff(5)}});
            EXPECT_EQ(rig.steps()[0], (std::vector<int>{3, 4, 5, 6, 9, 10, 13, 14}));
            EXPECT_EQ(rig.steps()[1], (std::vector<int>{0, 1, 2, 7, 8, 11, 12, 15}));
            EXPECT_EQ(rig.proc->engine.liveTranspose.load(), 0) << "the key is not a transpose";
            EXPECT_FALSE(rig.proc->engine.fillKey.load());
        }
}

namespace
{
/** A track whose steps mostly look back: PRE and NOT PRE chains with a few steps that decide by
    themselves (or none at all), some off, some by chance. */
void lookingBack(tess::Track& t, juce::Random& rng, int len, int dir)
{
    t.len = (uint8_t)len;
    t.dir = (uint8_t)dir;
    const int deciders = rng.nextInt(4); // 0: nothing to follow anywhere
    for (auto& s : t.steps)
    {
        s.on = (uint8_t)(rng.nextInt(6) > 0);
        s.cond = (uint8_t)(rng.nextBool() ? tess::cond::pre : tess::cond::notPre);
        if (deciders > 0 && rng.nextInt(16) < deciders)
            s.cond =
                (uint8_t)(rng.nextBool() ? tess::cond::ratio(1 + rng.nextInt(3), 3) : tess::cond::notFill);
        s.chance = (uint8_t)(rng.nextInt(4) == 0 ? 70 : 100);
    }
}
} // namespace

// A look back that remembers its answers answers as a fresh one, whatever order counters are asked in:
// runs forward, small steps back (the hit search looks ahead, then the next piece comes back), and jumps
// far ahead or back (a host jump or loop), with the steps edited now and then.
TEST(Conditions, RememberedLookBackAnswersAsAFreshOne)
{
    juce::Random rng(2929);
    for (int dir = 0; dir < 4; ++dir)
        for (const int len : {1, 2, 5, 16, 64})
            for (int round = 0; round < 4; ++round)
            {
                SCOPED_TRACE("direction " + std::to_string(dir) + ", length " + std::to_string(len));
                tess::Track t;
                lookingBack(t, rng, len, dir);
                tess::Globals g;
                tess::LookBack look;
                int64_t j = rng.nextInt(3 * len);
                for (int ask = 0; ask < 600; ++ask)
                {
                    ASSERT_EQ(tess::stepPlays(t, 3, g, j, look), tess::stepPlays(t, 3, g, j))
                        << "counter " << j << ", ask " << ask;
                    const int move = rng.nextInt(20);
                    if (move < 12)
                        ++j;
                    else if (move < 16)
                        j = juce::jmax<int64_t>(0, j - 1 - rng.nextInt(5));
                    else if (move < 18)
                        j = rng.nextInt(40 * len + 10);
                    else if (move == 18)
                        j += rng.nextInt(3 * len);
                    else
                    {
                        auto& s = t.steps[rng.nextInt(len)];
                        s.on = (uint8_t)rng.nextBool();
                        s.cond = (uint8_t)(rng.nextBool() ? tess::cond::notPre : tess::cond::ratio(1, 2));
                        g.fill = rng.nextBool();
                        look.forget();
                    }
                }
            }
}

// Playback looks back through what it remembered between pieces; its MIDI is what a fresh look at each
// counter gives, at every block size, from a host start in the middle of a loop, after a host jump back
// and after the steps are edited while it plays.
TEST(Conditions, PlaybackLooksBackAsAFreshLookAtEveryBlockSize)
{
    constexpr double kRate = 32768.0; // at 60 bpm a beat is 32768 samples, so every step starts on a sample
    const int rates[] = {0, 1, 3, 5};
    struct Stretch
    {
        double from, beats; // host beats, starting between steps
        bool editBefore;
    };
    const Stretch stretches[] = {
        {0.0625, 20, false}, {4.5625, 6, false}, {41.0625, 8, false}, {43.0625, 8, true}, {9.1875, 10, true}};
    for (int seed = 1; seed <= 3; ++seed)
        for (const int blockSize : {37, 512, 4096})
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", blocks of " + std::to_string(blockSize));
            juce::Random rng(seed);
            testing_support::Headless h(kRate, blockSize, false);
            h.proc->setValue("sounds", 0.0f);
            auto& p = h.proc->project->current;
            p = tess::Pattern{};
            for (int i = 0; i < tess::kTracks; ++i)
            {
                lookingBack(p.tracks[i], rng, 1 + rng.nextInt(64), rng.nextInt(4));
                p.tracks[i].rate = (uint8_t)rates[rng.nextInt(4)];
                p.tracks[i].note = (uint8_t)(40 + i);
            }
            std::multiset<std::pair<juce::int64, int>> expected, played; // (sample, note)
            juce::int64 out = 0;                                         // samples played so far
            for (const auto& s : stretches)
            {
                if (s.editBefore)
                {
                    const juce::SpinLock::ScopedLockType sl(h.proc->engine.lock);
                    for (int e = 0; e < 40; ++e)
                    {
                        auto& t = p.tracks[rng.nextInt(tess::kTracks)];
                        t.steps[rng.nextInt(tess::trackLen(t))].cond =
                            (uint8_t)(rng.nextBool() ? tess::cond::notPre : tess::cond::ratio(2, 2));
                    }
                }
                const auto length = (juce::int64)(s.beats * kRate);
                juce::int64 covered = 0;
                const auto startEvents = h.events.size();
                while (covered < length)
                {
                    h.head.set(s.from + (double)covered / kRate, 60.0, true);
                    h.block(blockSize);
                    covered += blockSize;
                }
                for (size_t e = startEvents; e < h.events.size(); ++e)
                    if (const auto& ev = h.events[e]; (ev.bytes[0] & 0xF0) == 0x90 && ev.bytes[2] > 0)
                        played.insert({ev.sample, ev.bytes[1]});
                // Every counter that starts in the stretch, judged by a fresh look at the steps as they are.
                const tess::Globals g;
                for (int i = 0; i < tess::kTracks; ++i)
                {
                    const auto& t = p.tracks[i];
                    const double d = tess::rateQ(t.rate);
                    for (auto j = (int64_t)std::ceil(s.from / d);
                         (double)j * d < s.from + (double)covered / kRate; ++j)
                        if (tess::stepPlays(t, i, g, j))
                            expected.insert({out + std::llround(((double)j * d - s.from) * kRate), t.note});
                }
                out += covered;
            }
            EXPECT_GT(expected.size(), 200u);
            EXPECT_TRUE(played == expected) << played.size() << " played, " << expected.size() << " expected";
        }
}
