#include "plugin/ParamIds.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using testing_support::Event;
using testing_support::Headless;

namespace
{
// At 60 bpm and 32768 Hz a beat is 32768 samples and every position is exact.
constexpr double kRate = 32768.0;
constexpr int kBeat = 32768;

Event on(juce::int64 sample, int status, int note, int velocity)
{
    return {sample, {(juce::uint8)status, (juce::uint8)note, (juce::uint8)velocity}};
}

Event off(juce::int64 sample, int status, int note)
{
    return {sample, {(juce::uint8)status, (juce::uint8)note, 0}};
}

std::vector<Event> from(const std::vector<Event>& events, juce::int64 start)
{
    std::vector<Event> out;
    for (const auto& e : events)
        if (e.sample >= start)
            out.push_back(e);
    return out;
}

juce::int64 nthNoteOn(const Headless& h, int status, int note, int nth)
{
    for (const auto& e : h.noteOns())
        if (e.bytes[0] == status && e.bytes[1] == note && nth-- == 0)
            return e.sample;
    return -1;
}

/** A headless processor at 60 bpm and 32768 Hz, following the scripted host when synced. */
struct Exact : Headless
{
    explicit Exact(bool internal = true) : Headless(kRate, 512, internal) { proc->setValue("tempo", 60.0f); }

    /** One host-synced block; the host reports its position offset by the given samples. */
    void hostBlock(int n, double offsetSamples = 0.0, bool playing = true)
    {
        head.set((double)position / kRate + hostOrigin + offsetSamples / kRate, 60.0, playing);
        block(n);
    }

    double hostOrigin = 0.0; // host beat at sample 0 of this render
};

// Only track `track` plays, every step of its 16, on `note`.
void onlyTrack(tess::Pattern& p, int track, int note)
{
    p = tess::Pattern{};
    p.tracks[track].note = (uint8_t)note;
    for (int s = 0; s < 16; ++s)
        p.tracks[track].steps[s].on = 1;
}
} // namespace

// The first steps of tracks 1, 4, 7 and 9 of the starter pattern, in track order.
static std::vector<Event> starterBeatZero(juce::int64 at)
{
    return {on(at, 0x90, 36, 118), on(at, 0x90, 42, 64), on(at, 0x90, 50, 70), on(at, 0x91, 36, 100)};
}

TEST(Processor, InternalTransportStartsAtBeatZeroAndStopFlushes)
{
    Headless h;
    h.block(512);
    EXPECT_EQ(h.events, starterBeatZero(0));

    h.proc->engine.playing = false; // every pending note-off at the stopping block's first sample
    h.block(512);
    h.block(512);
    EXPECT_EQ(from(h.events, 512), (std::vector<Event>{off(512, 0x80, 36), off(512, 0x80, 42),
                                                       off(512, 0x80, 50), off(512, 0x81, 36)}));
    EXPECT_EQ(h.proc->engine.shownStep[0].load(), -1);

    h.proc->engine.playing = true; // no pause: a restart begins at beat 0 again
    h.block(512);
    EXPECT_EQ(from(h.events, 1536), starterBeatZero(1536));
    EXPECT_EQ(h.proc->engine.shownStep[0].load(), 0); // and shows its first step again
}

TEST(Processor, HostSyncStartsAtTheHostPosition)
{
    Exact h(false);
    h.hostOrigin = 4.0; // the kick's counter 16 is its step 0 again
    h.hostBlock(512);
    ASSERT_FALSE(h.events.empty());
    EXPECT_EQ(h.events.front(), on(0, 0x90, 36, 118));
    EXPECT_EQ(h.proc->engine.shownBpm.load(), 60.0);
}

// The count follows the host's grid every block; at a steady tempo only a move of more than 16
// samples is a jump, which ends the sounding notes first.
TEST(Processor, HostJumpsBeyondSixteenSamplesFlushAndSmallerMovesAreFollowedWithoutOne)
{
    struct Case
    {
        double offset; // samples the host reports ahead of the plug-in's own count
        bool jump;
    };
    for (const Case c : {Case{10, false}, Case{-10, false}, Case{16, false}, Case{17, true}, Case{-17, true}})
    {
        Exact h(false);
        h.hostBlock(512);
        while (h.position < 2 * kBeat)
            h.hostBlock(512, c.offset);
        // Four notes sound from beat 0 until 4096 samples: a jump at sample 512 cuts them.
        const bool flushedAt512 = !h.events.empty() && h.events[4] == off(512, 0x80, 36);
        EXPECT_EQ(flushedAt512, c.jump) << c.offset;
        EXPECT_EQ(nthNoteOn(h, 0x90, 36, 1), kBeat - (juce::int64)c.offset) << c.offset;
    }
}

TEST(Processor, HostLoopBackFlushesAtSampleZeroThenPlaysTheLoopStart)
{
    Exact h(false);
    while (h.position < 4 * kBeat + 1024) // the kick of beat 4 is still sounding
        h.hostBlock(512);
    const auto loopStart = h.position;
    h.hostOrigin = -(double)loopStart / kRate; // the host is back at beat 0
    h.hostBlock(512);
    const auto after = from(h.events, loopStart);
    ASSERT_GE(after.size(), 5u);
    size_t offs = 0;
    while (offs < after.size() && (after[offs].bytes[0] & 0xF0) == 0x80)
        EXPECT_EQ(after[offs++].sample, loopStart);
    EXPECT_EQ(offs, 3u); // kick, hat and track 9 of beat 4 (track 7's 12-step loop is on an off step)
    const std::vector<Event> rest(after.begin() + (long)offs, after.end());
    EXPECT_EQ(rest, starterBeatZero(loopStart));
}

TEST(Processor, TransportSource)
{
    // Sync is on and the editor's play flag is set; tempo 60 (the host, when asked, says 240).
    enum class Host
    {
        StoppedWithPosition,
        PlayingWithoutPpq,
        NoPosition,
        NoPlayHead
    };
    for (const Host kind :
         {Host::StoppedWithPosition, Host::PlayingWithoutPpq, Host::NoPosition, Host::NoPlayHead})
    {
        Exact h(false);
        h.proc->engine.playing = true;
        if (kind == Host::StoppedWithPosition)
            h.head.set(0.0, 240.0, false);
        else if (kind == Host::PlayingWithoutPpq)
            h.head.set(juce::nullopt, 240.0, true);
        else if (kind == Host::NoPlayHead)
            h.proc->setPlayHead(nullptr);
        h.renderTo(kBeat);
        if (kind == Host::StoppedWithPosition)
            EXPECT_TRUE(h.events.empty());
        else // the internal transport at the "tempo" parameter: the hat's step 2 at half a beat
            EXPECT_EQ(nthNoteOn(h, 0x90, 42, 1), kBeat / 2) << (int)kind;
    }
}

TEST(Processor, TempoIsClampedToTwentyToFourHundred)
{
    struct Case
    {
        bool sync;
        double hostBpm;       // NaN: the host gives no tempo
        float tempoParameter; // NaN: a broken host or controller
        double bpm;
    };
    const double none = std::nan("");
    for (const Case c : {Case{true, 1000.0, 124.0f, 400.0}, Case{true, 5.0, 124.0f, 20.0},
                         Case{true, none, 124.0f, 120.0}, Case{false, 300.0, 500.0f, 240.0},
                         Case{false, 300.0, 10.0f, 40.0}, Case{false, 300.0, std::nanf(""), 120.0}})
    {
        Headless h(48000.0, 512, !c.sync);
        h.proc->setValue("tempo", c.tempoParameter);
        h.head.set(0.0, std::isnan(c.hostBpm) ? juce::Optional<double>() : c.hostBpm, true);
        h.block(48000); // one second, longer than the prepared block: MIDI is still produced
        EXPECT_EQ(h.proc->engine.shownBpm.load(), c.bpm);
        // The kick lasts half a sixteenth, an eighth of a beat.
        juce::int64 offAt = -1;
        for (const auto& e : h.events)
            if (e.bytes[0] == 0x80 && e.bytes[1] == 36 && offAt < 0)
                offAt = e.sample;
        EXPECT_NEAR((double)offAt, 0.125 * 60.0 / c.bpm * 48000.0, 1.0) << c.bpm;
    }
}

TEST(Processor, SceneSwitchesOnTheBarInsideABlock)
{
    Exact h;
    onlyTrack(h.proc->project->current, 0, 36);
    onlyTrack(h.proc->project->scenes[2], 1, 38);
    h.proc->project->stored[2] = 1;
    h.renderTo(6 * kBeat + kBeat / 2);
    h.proc->engine.pendingScene = 2; // at beat 6.5: switches at beat 8
    h.renderTo(9 * kBeat, 3000);     // beat 8 falls inside a block
    juce::int64 last36 = -1, first38 = -1;
    for (const auto& e : h.noteOns())
    {
        if (e.bytes[1] == 36)
            last36 = e.sample;
        if (e.bytes[1] == 38 && first38 < 0)
            first38 = e.sample;
    }
    EXPECT_EQ(last36, 7 * kBeat + 3 * kBeat / 4);
    EXPECT_EQ(first38, 8 * kBeat);
    EXPECT_EQ(h.proc->engine.currentScene.load(), 2);
    EXPECT_EQ(h.proc->engine.pendingScene.load(), -1);
}

TEST(Processor, SceneRequestedOnABarLineSwitchesAtTheBlocksFirstSample)
{
    Exact h;
    onlyTrack(h.proc->project->current, 0, 36);
    onlyTrack(h.proc->project->scenes[0], 1, 38);
    h.proc->project->stored[0] = 1;
    h.renderTo(8 * kBeat);
    h.proc->engine.pendingScene = 0;
    h.block(512);
    EXPECT_EQ(from(h.events, 8 * kBeat), (std::vector<Event>{on(8 * kBeat, 0x90, 38, 100)}));
}

TEST(Processor, PendingSceneForAnEmptyOrInvalidSlotIsDropped)
{
    for (const int slot : {3, 8, 1000})
        for (const bool running : {true, false})
        {
            Exact h;
            h.proc->engine.playing = running;
            h.proc->project->scenes[3].tracks[0].note = 99; // stored flag stays 0
            const tess::Pattern before = h.proc->project->current;
            h.proc->engine.pendingScene = slot;
            h.renderTo(5 * kBeat); // past a bar line
            EXPECT_EQ(std::memcmp(&before, &h.proc->project->current, sizeof before), 0);
            EXPECT_EQ(h.proc->engine.pendingScene.load(), -1);
            EXPECT_EQ(h.proc->engine.currentScene.load(), -1);
        }
}

TEST(Processor, ZeroLengthBlockChangesNothing)
{
    Headless h;
    h.proc->engine.auditionMask = 1;
    h.block(0, testing_support::keys({{0, 60, 100}}));
    EXPECT_EQ(h.midi.getNumEvents(), 1); // the incoming MIDI is left as it came
    EXPECT_EQ(h.proc->engine.auditionMask.load(), 1);
    h.events.clear();
    h.proc->engine.auditionMask = 0;
    h.block(512); // the transport has not moved
    EXPECT_EQ(h.events, starterBeatZero(0));
}

TEST(Processor, NoOutputChannelsStillProducesMidi)
{
    Headless h;
    h.channels = 0;
    h.block(512);
    EXPECT_EQ(h.events, starterBeatZero(0));
}

// A host that re-prepares mid-note (a new block size or sample rate, after releasing resources
// or not) still gets every note-off, at sample 0 of the next block: no receiving synth is left
// with a hanging note, and the note-ons and note-offs of every key still pair up.
TEST(Processor, NoNoteIsLeftHangingAcrossRePrepares)
{
    Headless h(48000.0, 512);
    for (auto& t : h.proc->project->current.tracks)
        for (auto& s : t.steps)
            s.length = 200; // every note overlaps the next step
    juce::Random r(7);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    int rePrepares = 0;
    for (int round = 0; round < 600; ++round)
    {
        h.proc->engine.playing = r.nextInt(10) != 0;
        h.block(1 + r.nextInt(2048));
        if (r.nextInt(3) != 0)
            continue;
        const int pending = h.proc->engine.noteOffCount;
        if (r.nextBool())
            h.proc->releaseResources();
        h.proc->prepareToPlay(rates[r.nextInt(3)], 1 + r.nextInt(4096));
        ++rePrepares;
        int offsAtZero = 0;
        for (const auto m : h.block(64))
            offsAtZero += m.samplePosition == 0 && (m.data[0] & 0xF0) == 0x80 ? 1 : 0;
        EXPECT_GE(offsAtZero, pending);
    }
    h.proc->engine.playing = false;
    h.block(16);
    EXPECT_GT(rePrepares, 100);

    std::map<int, bool> sounding;
    int notes = 0;
    for (const auto& e : h.events)
    {
        const int key = (e.bytes[0] & 0x0F) << 8 | e.bytes[1];
        const bool on = (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0;
        ASSERT_NE(sounding[key], on) << e; // a note-on only when silent, a note-off only when sounding
        sounding[key] = on;
        notes += on ? 1 : 0;
    }
    EXPECT_GT(notes, 500);
    for (const auto& [key, on] : sounding)
        EXPECT_FALSE(on) << "channel " << (key >> 8) + 1 << " note " << (key & 0xFF);
}

// Each block reads again only the groups of parameters that were set since the last one: whichever group
// a parameter is in, a value set between two blocks is in the very next one, MIDI or sound, as a run that
// never set it shows.
TEST(Processor, AParameterSetBetweenBlocksIsInTheNextBlock)
{
    struct Case
    {
        juce::String id;
        float value;
        bool midi; // what it changes: MIDI, else the sound
    };
    const Case cases[] = {{"mute1", 1, true},
                          {"level1", 20, true},
                          {"swing", 100, true},
                          {"transpose", 5, true},
                          {"root", 3, true},
                          {tess::ids::pan(0), -100, false},
                          {tess::ids::macro(0, 0), 0, false},
                          {tess::ids::tune(0), 12, false},
                          {tess::ids::decay(0), 25, false}};
    // The starter session with sounds, in blocks of 37 for two bars.
    const auto play = [](const Case* c)
    {
        Headless h(48000.0, 512);
        h.proc->setValue("sounds", 1.0f);
        std::vector<float> out;
        for (int b = 0; h.position < 2 * 4 * 48000 * 60 / 124; ++b)
        {
            if (b == 60 && c != nullptr)
                h.proc->setValueInGesture(c->id, c->value);
            h.block(37);
            if (b >= 60)
                for (int ch = 0; ch < 2; ++ch)
                    out.insert(out.end(), h.audio.getReadPointer(ch), h.audio.getReadPointer(ch) + 37);
        }
        return std::pair{h.events, out};
    };
    const auto unset = play(nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const auto set = play(&c);
        if (c.midi)
            EXPECT_NE(from(set.first, 60 * 37), from(unset.first, 60 * 37));
        else
            EXPECT_NE(set.second, unset.second);
    }
}
