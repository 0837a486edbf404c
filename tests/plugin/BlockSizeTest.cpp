#include "support/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testing_support::Event;
using testing_support::Headless;
using testing_support::noteOns;

namespace
{
/** Every feature that moves a hit in time at once: speeds, directions, chance, shifts, repeats, overlaps. */
tess::Pattern busyPattern()
{
    tess::Pattern p;
    const auto setup = [&p](int i, int rate, int len, int dir, int note, int chan) -> tess::Track&
    {
        auto& t = p.tracks[i];
        t.rate = (uint8_t)rate;
        t.len = (uint8_t)len;
        t.dir = (uint8_t)dir;
        t.note = (uint8_t)note;
        t.chan = (uint8_t)chan;
        return t;
    };

    auto& a = setup(0, 3, 16, 0, 36, 1); // 1/16, repeats 1..4 with short notes: retriggers inside a block
    a.repShape = 1;
    for (int s = 0; s < 16; ++s)
        a.steps[s] = {1,   (uint8_t)(60 + 4 * s),      40, (uint8_t)(s % 4 + 1),
                      100, (int8_t)(s % 2 ? 20 : -15), 0,  0};

    auto& b = setup(1, 5, 13, 2, 38, 1); // 1/32 ping-pong, three repeats each a full repeat long
    b.repShape = 2;
    for (int s = 0; s < 13; s += 2)
        b.steps[s] = {1, 110, 200, 3, 100, (int8_t)(s == 0 ? -50 : 7), 0, 0};

    auto& c = setup(2, 2, 7, 3, 42, 3); // 1/8T random with chance
    for (int s = 0; s < 7; ++s)
        c.steps[s] = {1, 90, 70, 1, 60, 30, (int8_t)s, 0};

    auto& d = setup(3, 4, 11, 1, 46, 3); // 1/16T reverse, eight repeats
    for (int s = 0; s < 11; s += 3)
        d.steps[s] = {1, 127, 80, 8, 100, -33, 0, 0};

    auto& e = setup(4, 0, 5, 0, 36, 1); // quarters lasting two steps, on the same note and channel as track 1
    for (int s = 0; s < 5; ++s)
        e.steps[s] = {1, 70, 200, 1, 100, 0, 0, 0};

    auto& f = setup(5, 1, 9, 3, 48, 2); // 1/8 KEY bass, random, chance and repeats
    f.key = 1;
    for (int s = 0; s < 9; ++s)
        f.steps[s] = {1, 100, 150, (uint8_t)(s % 3 == 0 ? 2 : 1), 75, (int8_t)(s * 5 - 20), (int8_t)(s - 4),
                      0};

    auto& g = setup(6, 5, 64, 0, 50, 4); // a long 1/32 row with every fifth step on and early shifts
    for (int s = 0; s < 64; s += 5)
        g.steps[s] = {1, 80, 100, 1, 100, -41, 0, 0};

    auto& h = setup(7, 5, 8, 0, 62, 5); // shifts beyond the editor's range, as a saved state may hold
    for (int s = 0; s < 8; ++s)
        h.steps[s] = {1, 100, 30, 3, 100, (int8_t)(s % 2 ? 127 : -128), 0, 0};
    return p;
}

std::vector<Event> renderBusy(double rate, float tempo, int blockSize)
{
    Headless h(rate, blockSize);
    h.proc->setValue("tempo", tempo);
    h.proc->setValue("swing", 37);
    h.proc->setValue("style", 2);
    h.proc->setValue("scale", 5);
    h.proc->project->current = busyPattern();
    return h.render(8 * 4.0, blockSize);
}

constexpr int kBlockSizes[] = {3, 7, 64, 511, 4096, 8192};

std::vector<juce::int64> kicks(const std::vector<Event>& events)
{
    std::vector<juce::int64> out;
    for (const auto& e : noteOns(events))
        if (e.bytes[0] == 0x90 && e.bytes[1] == 36)
            out.push_back(e.sample);
    return out;
}
} // namespace

// Time counts in whole samples from where the transport started, so the same pattern gives the
// same bytes at the same samples in the same order at every block size, at rates and tempos
// where a beat is a whole number of samples and where it is not.
TEST(BlockSize, IdenticalMidiAtEveryBlockSize)
{
    const struct
    {
        double rate;
        float tempo;
    } cases[] = {{48000.0, 124.0f}, {44100.0, 137.0f}, {32768.0, 60.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.tempo) + " bpm");
        const auto ref = renderBusy(c.rate, c.tempo, 1);
        ASSERT_GT(noteOns(ref).size(), 1000u);
        for (int blockSize : kBlockSizes)
        {
            SCOPED_TRACE("block size " + std::to_string(blockSize));
            const auto got = renderBusy(c.rate, c.tempo, blockSize);
            ASSERT_EQ(got.size(), ref.size());
            for (size_t k = 0; k < ref.size(); ++k)
                ASSERT_EQ(got[k], ref[k]) << "event " << k;
        }
    }
}

// A hit whose exact position is a whole sample plays on that sample, and a render of N bars
// holds exactly the hits before the end of bar N (the next downbeat is not on its last sample).
TEST(BlockSize, HitsOnWholeSamplesPlayOnThem)
{
    for (int blockSize : {1, 480, 512, 8192})
    {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        Headless slow(48000.0, blockSize);
        slow.proc->setValue("tempo", 90.0f); // a beat is 32000 samples
        EXPECT_EQ(kicks(slow.render(4.0, blockSize)), (std::vector<juce::int64>{0, 32000, 64000, 96000}));

        Headless two(48000.0, blockSize);
        two.proc->setValue("tempo", 120.0f); // two bars are 192000 samples
        const auto bars = two.render(8.0, blockSize);
        EXPECT_EQ(kicks(bars),
                  (std::vector<juce::int64>{0, 24000, 48000, 72000, 96000, 120000, 144000, 168000}));
        // The starter's steps and repeats at 120 bpm all lie on whole thousands of samples.
        for (const auto& e : noteOns(bars))
            ASSERT_EQ(e.sample % 1000, 0) << e;
        EXPECT_EQ(noteOns(bars).back().sample, 180000); // the hat on step 15 of bar 2, beat 7.5
        const auto third = two.render(8.0 + 0.25, blockSize);
        EXPECT_EQ(kicks(third).back(), 192000); // bar 3's downbeat
    }
}

namespace
{
/** Where a row with every step on plays, by hand: step j's repeat k lies at
    ((j + swing + shift / 100) + k / r) / q beats for a speed of q steps a beat, and at that times
    60 x rate / tempo samples, rounded half way up. Exact: a tempo of tempoTenths / 10 bpm, the swing
    in ten-thousandths of a step (odd steps), everything in whole numbers. */
struct Expected
{
    std::vector<juce::int64> samples;
    int halves = 0; // hits exactly half way between two samples
};

Expected byHand(int rate, int tempoTenths, int q, int r, int shift, int oddSwing, int steps)
{
    Expected e;
    for (int j = 0; j < steps; ++j)
        for (int k = 0; k < r; ++k)
        {
            // The beat is u / (10000 q r); the sample u x 60 x rate x 10 / (10000 q r x tempoTenths).
            const juce::int64 u =
                (juce::int64)(j * 10000 + (j % 2 ? oddSwing : 0) + shift * 100) * r + k * 10000;
            const juce::int64 num = juce::jmax<juce::int64>(0, u) * 600 * rate;
            const juce::int64 den = (juce::int64)10000 * q * r * tempoTenths;
            e.samples.push_back((2 * num + den) / (2 * den));
            e.halves += (2 * num) % den == 0 && ((2 * num) / den) % 2 == 1 ? 1 : 0;
        }
    return e;
}
} // namespace

// Half way between two samples a hit plays on the later one, at every rate and tempo (the tempo as
// typed, to a tenth of a bpm, or as the host reports it) and for every speed, repeat and shift. In
// these rows double arithmetic put from a seventh to all of the halves one sample early.
TEST(BlockSize, HitsHalfWayPlayOnTheLaterSample)
{
    const struct
    {
        int rate, tempoTenths, speed, q, reps, shift, swingPercent;
        bool host; // the tempo comes from a synced host's play head
    } cases[] = {
        {44100, 720, 2, 3, 8, 0, 0, false},   // 1/8T, REPEATS 8 at 72 bpm: the third repeat at 64312.5
        {44100, 720, 2, 3, 1, 25, 0, false},  // SHIFT +25
        {44100, 1323, 5, 8, 8, 0, 0, false},  // 132.3 bpm, which a float holds a little high
        {48000, 768, 2, 3, 8, 0, 0, false},   // 76.8 bpm
        {96000, 1536, 0, 1, 8, 0, 0, false},  // quarters at 153.6 bpm
        {22050, 2016, 1, 2, 7, 0, 0, false},  // REPEATS 7 at 201.6 bpm
        {48000, 1280, 1, 2, 1, 0, 50, false}, // "Classic" swing 50 % on 1/8: odd steps a quarter late
        {44100, 1470, 5, 8, 4, 0, 0, true},   // a host at 147 bpm
        {44100, 720, 2, 3, 8, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String::formatted(
                         "%d Hz, %.1f bpm, speed %d, repeats %d, shift %d, swing %d, host %d", c.rate,
                         c.tempoTenths / 10.0, c.speed, c.reps, c.shift, c.swingPercent, (int)c.host)
                         .toStdString());
        const int steps = 16;
        const auto expected = byHand(c.rate, c.tempoTenths, c.q, c.reps, c.shift, c.swingPercent * 50, steps);
        ASSERT_GT(expected.halves, 0) << "the row has no half-way hits to test";

        Headless h(c.rate, 512, !c.host);
        h.proc->setValue("tempo", (float)c.tempoTenths / 10.0f);
        h.proc->setValue("swing", (float)c.swingPercent);
        auto& p = h.proc->project->current;
        p = tess::Pattern{};
        auto& t = p.tracks[0];
        t.rate = (uint8_t)c.speed;
        t.len = (uint8_t)steps;
        for (int s = 0; s < steps; ++s)
            t.steps[s] = {1, 100, 10, (uint8_t)c.reps, 100, (int8_t)c.shift, 0, 0};
        const double bpm = c.tempoTenths / 10.0;
        while (h.position < expected.samples.back() + 1)
        {
            if (c.host)
                h.head.set((double)h.position * bpm / (60.0 * c.rate), bpm, true);
            h.block(512);
        }
        std::vector<juce::int64> got;
        for (const auto& e : h.noteOns())
            if (got.size() < expected.samples.size())
                got.push_back(e.sample);
        EXPECT_EQ(got, expected.samples);
    }
}

// A tempo change counts on from the beat the old tempo reached: no hit is lost or played twice
// at the change, and the hits after it are exact at the new tempo.
TEST(BlockSize, TempoChangeKeepsEveryHitOnce)
{
    const struct
    {
        float before, after;
        int changeAt;
        std::vector<juce::int64> kicks;
    } cases[] = {
        {120.0f, 90.0f, 24000, {0, 24000, 56000, 88000}}, // on beat 1, then 32000 samples a beat
        {120.0f, 90.0f, 23999, {0, 24000, 56000, 88000}}, // beat 1 a third of a sample later at 90
        {120.0f, 90.0f, 12000, {0, 28000, 60000, 92000}}, // half a beat at each tempo to beat 1
        // Beat 1 at 23225.8 plays on 23226; at 40 bpm it would lie 0.6 of a sample before the new
        // count's first sample, and still plays there, once. Beat 2 is 71999.4 samples on.
        {124.0f, 40.0f, 23226, {0, 23226, 95225, 167225}},
        // Beat 1 at 70243.9 played on 70244 before the change at 70245; at 124 bpm it would round
        // onto the new count's first sample, and is not played again.
        {41.0f, 124.0f, 70245, {0, 70244, 93470, 116696}},
    };
    for (const auto& c : cases)
        for (int blockSize : {1, 7, 64, 512, 4096})
        {
            SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.after) + " bpm at " +
                         std::to_string(c.changeAt) + ", block size " + std::to_string(blockSize));
            Headless h(48000.0, blockSize);
            h.proc->setValue("tempo", c.before);
            h.renderTo(c.changeAt, 1); // one-sample blocks up to the change, so it falls exactly there
            h.proc->setValue("tempo", c.after);
            const auto end = c.kicks.back() + 1;
            h.renderTo(end, blockSize);
            auto got = kicks(h.events);
            got.erase(std::remove_if(got.begin(), got.end(), [end](juce::int64 s) { return s >= end; }),
                      got.end());
            EXPECT_EQ(got, c.kicks);
        }
}

namespace
{
/** The busy pattern's output at 60 bpm and 32768 Hz with the built-in sounds on: left channel. */
std::vector<float> renderBusyAudio(int blockSize)
{
    Headless h(32768.0, blockSize);
    h.proc->setValue("tempo", 60.0f);
    h.proc->setValue("sounds", 1.0f);
    h.proc->setValue("volume", 90.0f);
    auto pattern = busyPattern();
    // Drums, held synths, FM and both waveguides, so every model's chunks meet block edges.
    const int sounds[8] = {0, 13, 19, 21, 11, 43, 35, 44};
    for (int t = 0; t < 8; ++t)
        pattern.tracks[t].sound = (uint8_t)sounds[t];
    h.proc->project->current = pattern;
    std::vector<float> out;
    const juce::int64 total = 4 * 32768; // four beats
    while (h.position < total)
    {
        h.block((int)std::min<juce::int64>(blockSize, total - h.position));
        const float* l = h.audio.getReadPointer(0);
        out.insert(out.end(), l, l + h.audio.getNumSamples());
    }
    return out;
}
} // namespace

// Where the notes are identical the audio is too: voices run their 32-sample control chunks on
// their own clock, whatever the block edges.
TEST(BlockSize, SameAudioAtEveryBlockSize)
{
    const auto ref = renderBusyAudio(1);
    ASSERT_GT(*std::max_element(ref.begin(), ref.end()), 0.05f);
    for (int blockSize : {37, 512, 8192})
    {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        const auto got = renderBusyAudio(blockSize);
        ASSERT_EQ(got.size(), ref.size());
        float worst = 0.0f;
        size_t at = 0;
        for (size_t s = 0; s < ref.size(); ++s)
            if (std::abs(got[s] - ref[s]) > worst)
            {
                worst = std::abs(got[s] - ref[s]);
                at = s;
            }
        EXPECT_EQ(worst, 0.0f) << "at sample " << at;
    }
}
