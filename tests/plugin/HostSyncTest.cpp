// The processor synced to hosts modelled as DAWs drive it: tempo automation that ramps within the
// blocks, and loops that the host does or does not split its blocks at.

#include "support/Headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using testing_support::Event;
using testing_support::Headless;

namespace
{
/** A DAW's tempo map: the tempo runs in straight lines between points (seconds, bpm) and stays at the
    last one; the position in beats is its integral. */
struct TempoMap
{
    std::vector<std::pair<double, double>> points; // the first at 0 s

    double bpmAt(double t) const
    {
        for (size_t k = 1; k < points.size(); ++k)
            if (t < points[k].first)
                return points[k - 1].second + slope(k) * (t - points[k - 1].first);
        return points.back().second;
    }

    double beatAt(double t) const
    {
        double beats = 0.0;
        for (size_t k = 1; k <= points.size(); ++k)
        {
            const double t0 = points[k - 1].first;
            const double t1 = k < points.size() ? points[k].first : INFINITY;
            const double x = std::min(t, t1) - t0;
            if (x <= 0.0)
                break;
            beats += (points[k - 1].second * x + 0.5 * (k < points.size() ? slope(k) : 0.0) * x * x) / 60.0;
        }
        return beats;
    }

    /** The time a beat plays at: the inverse of beatAt. */
    double secondsOf(double beat) const
    {
        for (size_t k = 1; k <= points.size(); ++k)
        {
            const double t0 = points[k - 1].first, b0 = beatAt(t0);
            const bool lastOne = k == points.size();
            if (!lastOne && beat >= beatAt(points[k].first))
                continue;
            const double y = 60.0 * (beat - b0), v = points[k - 1].second, a = lastOne ? 0.0 : slope(k);
            return t0 + 2.0 * y / (v + std::sqrt(v * v + 2.0 * a * y));
        }
        return 0.0;
    }

    /** Where the slope changes, in seconds, with the size of the change (bpm a second). */
    std::vector<std::pair<double, double>> corners() const
    {
        std::vector<std::pair<double, double>> out;
        for (size_t k = 0; k < points.size(); ++k)
        {
            const double before = k > 0 ? slope(k) : 0.0, after = k + 1 < points.size() ? slope(k + 1) : 0.0;
            if (before != after)
                out.push_back({points[k].first, std::abs(after - before)});
        }
        return out;
    }

    double slope(size_t k) const
    {
        return (points[k].second - points[k - 1].second) / (points[k].first - points[k - 1].first);
    }
};

/** One track of the ramp pattern: every step of a row on its own note and channel, with the beats its
    hits lie on and each note's length in beats, by hand. */
struct Row
{
    int note, speed, reps, length, shift;
    double step; // beats
    double hitBeat(int j, int k) const { return std::max(0.0, (j + shift / 100.0) * step) + k * step / reps; }
    double lengthBeats() const { return (reps == 1 ? step : step / reps) * length / 100.0; }
};

const Row kRows[] = {
    {36, 3, 1, 50, 0, 0.25},       // 1/16
    {38, 2, 3, 80, 0, 1.0 / 3.0},  // 1/8T, three repeats
    {42, 5, 1, 50, 30, 0.125},     // 1/32 shifted 30 % late
    {46, 4, 2, 60, -20, 1.0 / 6.0} // 1/16T, two repeats, 20 % early
};

/** What a ramp run played and where the host had each block start. */
struct RampRun
{
    std::vector<Event> events;
    std::vector<juce::int64> blockStarts;
    std::vector<double> blockBpm;
};

RampRun rampRun(const TempoMap& map, double rate, int blockSize, double seconds)
{
    Headless h(rate, blockSize, false);
    h.proc->setValue("sounds", 0.0f);
    auto& p = h.proc->project->current;
    p = tess::Pattern{};
    for (size_t r = 0; r < std::size(kRows); ++r)
    {
        auto& t = p.tracks[r];
        const auto& row = kRows[r];
        t.note = (uint8_t)row.note;
        t.chan = (uint8_t)(r + 1);
        t.rate = (uint8_t)row.speed;
        t.len = 16;
        for (int s = 0; s < 16; ++s)
            t.steps[s] = {1, 100, (uint8_t)row.length, (uint8_t)row.reps, 100, (int8_t)row.shift, 0, 0};
    }
    RampRun run;
    const auto end = (juce::int64)(seconds * rate);
    while (h.position < end)
    {
        const double t = (double)h.position / rate;
        h.head.set(map.beatAt(t), map.bpmAt(t), true);
        run.blockStarts.push_back(h.position);
        run.blockBpm.push_back(map.bpmAt(t));
        h.block(blockSize);
    }
    run.events = h.events;
    return run;
}

/** Runs the ramp pattern against a host on the map and checks that every hit the map puts in the run
    (up to half a second before its end) plays once, within allowed(its time) samples of its place on the
    map, and that every note lasts its length at the tempo reported for its block. */
void expectHitsOnTheMap(const TempoMap& map, double rate, int blockSize, double seconds,
                        const std::function<double(double)>& allowed)
{
    const auto run = rampRun(map, rate, blockSize, seconds);
    const auto blockOf = [&](juce::int64 s)
    {
        return (size_t)(std::upper_bound(run.blockStarts.begin(), run.blockStarts.end(), s) -
                        run.blockStarts.begin() - 1);
    };
    const double lastBeat = map.beatAt(seconds - 0.5);
    for (const auto& row : kRows)
    {
        std::vector<const Event*> ons;
        std::map<juce::int64, juce::int64> offAfter; // note-on sample -> its note-off's
        juce::int64 open = -1;
        for (const auto& e : run.events)
        {
            if (e.bytes[1] != row.note)
                continue;
            if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
            {
                ASSERT_EQ(open, -1) << "a note-on of a sounding note at " << e;
                ons.push_back(&e);
                open = e.sample;
            }
            else
            {
                ASSERT_NE(open, -1) << "a note-off of no note at " << e;
                offAfter[open] = e.sample;
                open = -1;
            }
        }
        size_t next = 0;
        for (int j = 0; row.hitBeat(j, 0) < lastBeat; ++j)
            for (int k = 0; k < row.reps; ++k)
            {
                const double beat = row.hitBeat(j, k);
                if (beat >= lastBeat)
                    continue;
                const double place = map.secondsOf(beat) * rate;
                ASSERT_LT(next, ons.size()) << "note " << row.note << " lost the hit at beat " << beat;
                const auto played = ons[next++]->sample;
                EXPECT_LE(std::abs((double)played - place), allowed(place / rate))
                    << "note " << row.note << " at beat " << beat << " plays at " << played << ", its place "
                    << place;
                // Its length at the tempo the host reported for its block, or up to the note's next hit
                // where the pattern retriggers it sooner.
                const double bpm = std::round(run.blockBpm[blockOf(played)] * 1.0e4) / 1.0e4;
                auto length =
                    juce::jmax<juce::int64>(1, (juce::int64)(row.lengthBeats() * 60.0 * rate / bpm));
                if (next < ons.size())
                    length = std::min(length, ons[next]->sample - played);
                ASSERT_EQ(offAfter.count(played), 1u);
                EXPECT_NEAR((double)(offAfter[played] - played), (double)length, 1.0)
                    << "note " << row.note << " from " << played;
            }
        // No hit played twice: the note-ons left are those after the compared stretch.
        for (size_t k = next; k < ons.size(); ++k)
            EXPECT_GE((double)ons[k]->sample, map.secondsOf(lastBeat) * rate - 1.0)
                << "note " << row.note << " played an extra hit at " << *ons[k];
    }
}
} // namespace

// A host ramping its tempo smoothly (the position the integral of the tempo, the tempo reported at each
// block's start) is followed without a flush: every hit its tempo map puts in the run plays once, on
// the sample nearest its place on the host's grid give or take one, and every note lasts its length.
// The processor learns of a change of slope a block late, so in the blocks at a corner of the map a hit
// may be off by up to half the change of slope times the block's duration squared (22.8 samples at
// 200 bpm, 4096-sample blocks and 44.1 kHz; under one sample for 512-sample blocks).
TEST(HostSync, TempoRampsAreFollowedWithoutAFlush)
{
    const TempoMap ramps[] = {{{{0.0, 80.0}, {10.0, 200.0}, {20.0, 80.0}}},
                              {{{0.0, 120.0}, {10.0, 140.0}, {20.0, 120.0}}}};
    for (const auto& map : ramps)
        for (const double rate : {44100.0, 48000.0})
            for (const int blockSize : {64, 512, 4096})
            {
                SCOPED_TRACE(juce::String::formatted("%.0f-%.0f bpm, %.0f Hz, blocks of %d",
                                                     map.points[0].second, map.points[1].second, rate,
                                                     blockSize)
                                 .toStdString());
                const double blockSeconds = blockSize / rate;
                expectHitsOnTheMap(
                    map, rate, blockSize, 21.0,
                    [&](double hitSeconds)
                    {
                        // A corner's error, in its block and the next two, in samples.
                        double tolerance = 1.0;
                        for (const auto& [at, change] : map.corners())
                            if (hitSeconds >= at - blockSeconds && hitSeconds < at + 3.0 * blockSeconds)
                            {
                                const double beats = 0.5 * change / 60.0 * blockSeconds * blockSeconds;
                                tolerance = std::max(tolerance, 1.0 + beats * 60.0 * rate / map.bpmAt(at));
                            }
                        return tolerance;
                    });
            }
}

// A tempo that steps at a block's start (120 to 90 bpm) is no ramp: the hits after it are on their
// samples at the new tempo, in blocks of 4096 at 44.1 kHz.
TEST(HostSync, TempoStepsAreNotTakenForRamps)
{
    const double step = 20 * 4096 / 44100.0;
    const TempoMap map{{{0.0, 120.0}, {step - 1.0e-9, 120.0}, {step, 90.0}}};
    expectHitsOnTheMap(map, 44100.0, 4096, 4.0, [](double) { return 1.0; });
}

namespace
{
/** A host looping beats [start, end) at a steady tempo from beat 0. Its loop is a whole number of
    samples, to the loop end's nearest sample, as a host counts it. A splitting host ends a block at the
    loop's end and starts the next at its start; the other runs its blocks on and reports where it is. */
struct LoopingHost
{
    double rate, bpm, start, end;
    bool splits;

    double perSample() const { return bpm / (60.0 * rate); }
    juce::int64 firstWrap() const { return (juce::int64)std::floor(end / perSample() + 0.5); }
    juce::int64 loopSamples() const { return (juce::int64)std::floor((end - start) / perSample() + 0.5); }

    double beatAt(juce::int64 t) const
    {
        const auto w = firstWrap();
        return t < w ? (double)t * perSample() : start + (double)((t - w) % loopSamples()) * perSample();
    }

    /** The samples to the next wrap, from t. */
    juce::int64 toWrap(juce::int64 t) const
    {
        const auto w = firstWrap();
        return t < w ? w - t : loopSamples() - (t - w) % loopSamples();
    }
};

std::vector<Event> loopRun(const LoopingHost& host, int blockSize, int cycles)
{
    Headless h(host.rate, blockSize, false);
    h.proc->setValue("sounds", 0.0f);
    const auto end = host.firstWrap() + cycles * host.loopSamples();
    while (h.position < end)
    {
        juce::AudioPlayHead::PositionInfo p;
        p.setPpqPosition(host.beatAt(h.position));
        p.setBpm(host.bpm);
        p.setIsPlaying(true);
        p.setIsLooping(true);
        p.setLoopPoints(juce::AudioPlayHead::LoopPoints{host.start, host.end});
        h.head.info = p;
        const auto n = host.splits ? std::min<juce::int64>(blockSize, host.toWrap(h.position)) : blockSize;
        h.block((int)std::min(n, end - h.position));
    }
    return h.events;
}

/** The events of one pass of the loop after the first wrap, with samples counted from the pass's start. */
std::vector<Event> pass(const std::vector<Event>& events, const LoopingHost& host, int k)
{
    const auto from = host.firstWrap() + k * host.loopSamples();
    std::vector<Event> out;
    for (const auto& e : events)
        if (e.sample >= from && e.sample < from + host.loopSamples())
            out.push_back({e.sample - from, e.bytes});
    return out;
}
} // namespace

// A host looping a bar (beats 4 to 8) of the starter pattern: a host that does not split its blocks at
// the loop's end has the wrap played inside the block, so every pass plays the same events as every
// other and as under a host that splits its blocks there; the notes sounding at the wrap end on it.
// At 137 bpm and 48 kHz the bar is 84087.6 samples, which the host counts as 84088.
TEST(HostSync, LoopWrapsInsideABlockAsAtASplit)
{
    for (const double bpm : {120.0, 137.0})
    {
        const double rate = bpm == 120.0 ? 44100.0 : 48000.0;
        SCOPED_TRACE(std::to_string(bpm) + " bpm");
        const LoopingHost split{rate, bpm, 4.0, 8.0, true};
        const auto reference = loopRun(split, 512, 4);
        const auto first = pass(reference, split, 0);
        ASSERT_GT(first.size(), 40u);
        // The loop's start plays at the pass's first sample, after the note-offs of the notes sounding.
        const auto kick = std::find_if(first.begin(), first.end(),
                                       [](const Event& e) { return e.bytes[0] == 0x90 && e.bytes[1] == 36; });
        ASSERT_NE(kick, first.end());
        EXPECT_EQ(kick->sample, 0);
        EXPECT_TRUE(
            std::all_of(first.begin(), kick, [](const Event& e) { return (e.bytes[0] & 0xF0) == 0x80; }));
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(pass(reference, split, k), first) << "pass " << k;

        for (const int blockSize : {64, 512, 4096, 3000})
        {
            const LoopingHost unsplit{rate, bpm, 4.0, 8.0, false};
            EXPECT_EQ(loopRun(unsplit, blockSize, 4), reference) << "blocks of " << blockSize;
        }
    }
}
