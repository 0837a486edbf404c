// The mix as a listener and a DAW meet it: pan per track, each track's own output, and the output stage
// at full scale.

#include "plugin/ParamIds.h"
#include "support/Spectrum.h"
#include "tools/RenderSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kAux = tess::kTracks; // outputs besides the main one
constexpr int kSilent = 49;         // "Audio Input": triggers like any sound and is never heard

using Session = std::function<void(TessarineProcessor&)>;

/** Every output's channels of a render: channel 2k and 2k + 1 are output k (0 = main). */
using Channels = std::vector<std::vector<float>>;

/** Plays bars of a session from beat 0 as the render tool does, with every output the host may enable
    switched on when `multiOut`. */
Channels play(const Session& setup, bool multiOut, int bars = 2, int block = 512)
{
    TessarineProcessor proc;
    if (multiOut)
        proc.enableAllBuses();
    setup(proc);
    Channels out((size_t)proc.getTotalNumOutputChannels());
    render::Settings s;
    s.bars = bars;
    s.block = block;
    render::play(proc, s,
                 [&](const juce::AudioBuffer<float>& audio, const juce::MidiBuffer&, juce::int64)
                 {
                     for (int c = 0; c < audio.getNumChannels(); ++c)
                         out[(size_t)c].insert(out[(size_t)c].end(), audio.getReadPointer(c),
                                               audio.getReadPointer(c) + audio.getNumSamples());
                     return true;
                 });
    return out;
}

void ownOutputs(TessarineProcessor& p, int mask)
{
    p.ownOutputs = mask;
}

void pans(TessarineProcessor& p, std::initializer_list<std::pair<int, float>> trackPans)
{
    for (const auto& [track, pan] : trackPans)
        p.setValue(tess::ids::pan(track), pan);
}

/** Only these tracks are heard: the others play the silent instrument, so every voice of the session is
    seeded as before and the heard ones sound bit for bit as they do in the whole session. */
void onlyHeard(TessarineProcessor& p, int mask)
{
    for (int i = 0; i < tess::kTracks; ++i)
        if (((mask >> i) & 1) == 0)
            p.project->current.tracks[i].sound = kSilent;
}

/** Every step of every track on at full velocity, the starter's sounds, full volume. */
void dense(TessarineProcessor& p)
{
    for (auto& t : p.project->current.tracks)
        for (auto& s : t.steps)
        {
            s.on = 1;
            s.vel = 127;
        }
    p.setValue(tess::ids::volume, 100.0f);
}

/** Sixteen tracks of Kick Boom hit together on every beat, full volume. */
void stackedKicks(TessarineProcessor& p)
{
    for (auto& t : p.project->current.tracks)
    {
        t = tess::Track{};
        t.sound = 1; // "Kick Boom"
        for (int k = 0; k < 16; k += 4)
        {
            t.steps[k].on = 1;
            t.steps[k].vel = 127;
        }
    }
    p.setValue(tess::ids::volume, 100.0f);
}

bool silent(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; });
}

float peak(const std::vector<float>& x)
{
    float m = 0.0f;
    for (float v : x)
        m = std::max(m, std::abs(v));
    return m;
}

/** Energy more than 200 Hz from a 1 kHz tone, relative to all of it, over the middle 1.5 s of 2.5 s of a
    stage driven sample by sample: steps in a gain spread far from the tone, a smooth glide does not. */
double zipperDb(const std::function<float(int sample, float tone)>& stage)
{
    const int n = (int)(2.5 * kRate);
    std::vector<float> y((size_t)n);
    for (int s = 0; s < n; ++s)
        y[(size_t)s] =
            stage(s, 0.01f * (float)std::sin(juce::MathConstants<double>::twoPi * 1000.0 * s / kRate));
    const auto spectrum = testing_support::analyse(y, (int)(0.5 * kRate), (int)(1.5 * kRate), kRate);
    return testing_support::dbAwayFrom(spectrum, 1000.0, 200.0);
}
} // namespace

TEST(Mix, PanLawKeepsTheCentreAndTheSummedPower)
{
    // sqrt 2 sin((1 +- p) pi / 4): 1 on both sides at the centre, sqrt 2 and 0 at the sides, and
    // left^2 + right^2 = 2 everywhere, so a track moved across keeps its loudness.
    const struct
    {
        float position, left, right;
    } law[] = {
        {-1.0f, 1.4142136f, 0.0f},
        {-0.75f, 1.3870398f, 0.2758994f},
        {-0.5f, 1.3065630f, 0.5411961f},
        {-0.25f, 1.1758756f, 0.7856950f},
        {0.0f, 1.0f, 1.0f},
        {0.25f, 0.7856950f, 1.1758756f},
        {0.5f, 0.5411961f, 1.3065630f},
        {1.0f, 0.0f, 1.4142136f},
    };
    for (const auto& row : law)
    {
        SCOPED_TRACE(row.position);
        const float l = tess::TrackPan::gain(-row.position), r = tess::TrackPan::gain(row.position);
        EXPECT_NEAR(l, row.left, 1e-6f);
        EXPECT_NEAR(r, row.right, 1e-6f);
        EXPECT_NEAR(l * l + r * r, 2.0f, 1e-5f);
    }
    EXPECT_EQ(tess::TrackPan::gain(0.0f), 1.0f);
    EXPECT_EQ(tess::TrackPan::gain(-1.0f), 0.0f);
}

TEST(Mix, HardPanLeavesTheOtherSideSilentAndTheCentreBothAlike)
{
    const auto everyTrack = [](float pan)
    {
        return [pan](TessarineProcessor& p)
        {
            for (int i = 0; i < tess::kTracks; ++i)
                p.setValue(tess::ids::pan(i), pan);
        };
    };
    const auto left = play(everyTrack(-100.0f), false);
    EXPECT_GT(peak(left[0]), 0.05f);
    EXPECT_TRUE(silent(left[1]));
    const auto right = play(everyTrack(100.0f), false);
    EXPECT_TRUE(silent(right[0]));
    EXPECT_GT(peak(right[1]), 0.05f);
    const auto centre = play(everyTrack(0.0f), false);
    EXPECT_GT(peak(centre[0]), 0.05f);
    EXPECT_EQ(centre[0], centre[1]);

    // One track off centre moves only itself: the rest of the mix stays where it was.
    const auto hat = play(
        [](TessarineProcessor& p)
        {
            onlyHeard(p, 1 << 3);
            pans(p, {{3, 60.0f}});
        },
        false);
    EXPECT_GT(peak(hat[1]), peak(hat[0]) * 1.5f);
}

TEST(Mix, PanAutomationGlidesWithoutZipperNoise)
{
    // A host sweeps a pan from hard left to hard right over 2 s in whole steps, one per 512-sample
    // block, under a steady tone; the right side's gain must glide, as the volume's does.
    tess::TrackPan pan;
    pan.prepare(kRate);
    float l = 0.0f, r = 0.0f;
    const double db = zipperDb(
        [&](int s, float tone)
        {
            if (s % 512 == 0)
            {
                const double t = juce::jlimit(0.0, 1.0, (s / kRate - 0.25) / 2.0);
                pan.setPosition((float)std::nearbyint(-100.0 + 200.0 * t) * 0.01f);
            }
            pan.apply(&tone, &l, &r, 1);
            return r;
        });
    EXPECT_LT(db, -80.0);
}

TEST(Mix, CeilingBendsOnlyWhatLiesAboveItsKnee)
{
    // 0.9 + 0.1 u / sqrt(1 + u^2), u = (|v| - 0.9) / 0.1, above 0.9; odd; below 1 for anything the
    // blocker can give (its output stays below 2.2).
    const struct
    {
        float in, out;
    } curve[] = {{0.0f, 0.0f},         {0.5f, 0.5f},       {0.9f, 0.9f},       {0.95f, 0.9447214f},
                 {1.0f, 0.9707107f},   {1.1f, 0.9894427f}, {2.0f, 0.9995893f}, {2.2f, 0.9997054f},
                 {-1.0f, -0.9707107f}, {-0.3f, -0.3f}};
    for (const auto& c : curve)
        EXPECT_NEAR(tess::MixOut::ceiling(c.in), c.out, 1e-6f) << c.in;
    for (float v = 0.9f; v < 2.2f; v += 0.001f)
        ASSERT_LT(tess::MixOut::ceiling(v), 1.0f) << v;
}

TEST(Mix, LoudSessionsStayInsideFullScaleWithNoHardLimitAndNoDC)
{
    // Sessions whose mix goes far past the clip: before, a limit after the DC blocker flat-topped
    // about 1 % of their samples at exactly +-1. Now no sample sits at +-1, every one is inside, and
    // what the blocker takes off stays off (the mean of each channel below -60 dBFS).
    const struct
    {
        const char* name;
        Session setup;
        bool multiOut;
    } cases[] = {
        {"every step of every track", dense, false},
        {"sixteen stacked Kick Boom", stackedKicks, false},
        {"every step, panned out to the sides",
         [](TessarineProcessor& p)
         {
             dense(p);
             for (int i = 0; i < tess::kTracks; ++i)
                 p.setValue(tess::ids::pan(i), i % 2 == 0 ? -100.0f : 70.0f);
         },
         false},
        {"stacked kicks, half of them on their own outputs",
         [](TessarineProcessor& p)
         {
             stackedKicks(p);
             ownOutputs(p, 0x00FF);
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto out = play(c.setup, c.multiOut, 8);
        int bent = 0, heard = 0;
        for (size_t ch = 0; ch < out.size(); ++ch)
        {
            if (silent(out[ch]))
                continue;
            ++heard;
            double sum = 0.0;
            for (float v : out[ch])
            {
                ASSERT_LT(std::abs(v), 1.0f) << "channel " << ch;
                bent += std::abs(v) > tess::MixOut::kCeilingKnee ? 1 : 0;
                sum += v;
            }
            EXPECT_LT(20.0 * std::log10(std::abs(sum) / (double)out[ch].size()), -60.0) << "channel " << ch;
        }
        EXPECT_GT(bent, 1000) << "the session reaches the ceiling";
        EXPECT_EQ(heard, c.multiOut ? 2 + 2 * 8 : 2);
    }
}

TEST(Mix, ATrackOnItsOwnOutputSoundsThereAsItWouldAloneOnTheMain)
{
    // The starter session with tracks 1 (kick), 3 (clap) and 9 (bass) on their own outputs, the clap
    // panned. With the outputs enabled, each carries its track exactly as the main output carries
    // that track alone, the main the rest, and the other tracks' outputs nothing. With them
    // disabled, the same session sounds on the main output exactly as with every track on Main.
    const int routed = (1 << 0) | (1 << 2) | (1 << 8);
    const auto session = [=](TessarineProcessor& p)
    {
        ownOutputs(p, routed);
        pans(p, {{2, -50.0f}});
    };
    const auto multi = play(session, true);
    ASSERT_EQ(multi.size(), (size_t)(2 + 2 * kAux));
    const auto rest = play(
        [&](TessarineProcessor& p)
        {
            session(p);
            onlyHeard(p, 0xFFFF & ~routed);
        },
        false);
    EXPECT_EQ(multi[0], rest[0]);
    EXPECT_EQ(multi[1], rest[1]);
    for (int i = 0; i < kAux; ++i)
    {
        SCOPED_TRACE(testing::Message() << "track " << i + 1);
        const auto& l = multi[(size_t)(2 + 2 * i)];
        const auto& r = multi[(size_t)(3 + 2 * i)];
        if (((routed >> i) & 1) == 0)
        {
            EXPECT_TRUE(silent(l) && silent(r));
            continue;
        }
        const auto alone = play(
            [&](TessarineProcessor& p)
            {
                pans(p, {{2, -50.0f}});
                onlyHeard(p, 1 << i);
            },
            false);
        EXPECT_GT(peak(l), 0.01f);
        EXPECT_EQ(l, alone[0]);
        EXPECT_EQ(r, alone[1]);
    }

    const auto disabled = play(session, false);
    const auto onMain = play([](TessarineProcessor& p) { pans(p, {{2, -50.0f}}); }, false);
    ASSERT_EQ(disabled.size(), 2u);
    EXPECT_EQ(disabled, onMain);
}

TEST(Mix, AnOutputATrackLeavesRingsOutWhatItHeld)
{
    // The kick on its own output, then back on Main between two blocks: what the kick's output still
    // held fades there (its DC blocker's tail), and from the change on the kick plays on the main.
    TessarineProcessor proc;
    proc.enableAllBuses();
    proc.ownOutputs = 1;
    proc.prepareToPlay(kRate, 512);
    proc.setValue(tess::ids::sync, 0.0f);
    proc.engine.playing = true;
    juce::AudioBuffer<float> audio(proc.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
        proc.processBlock(audio, midi);
    ASSERT_GT(audio.getMagnitude(2, 0, 512), 0.0f);
    proc.ownOutputs = 0;
    float last = 1.0f;
    int blocks = 0;
    for (; blocks < 200 && !proc.engine.ownOut[0].idle(); ++blocks)
    {
        proc.processBlock(audio, midi);
        const float now = audio.getMagnitude(2, 0, 512);
        EXPECT_LE(now, last) << "block " << blocks;
        last = now;
    }
    EXPECT_TRUE(proc.engine.ownOut[0].idle()) << "rang out within 2 s";
    EXPECT_GT(blocks, 1);
    proc.processBlock(audio, midi);
    EXPECT_EQ(audio.getMagnitude(2, 0, 512), 0.0f);
    EXPECT_GT(audio.getMagnitude(0, 0, 512), 0.0f);
}

TEST(Mix, BusesAreTheMainOutputAndAStereoOutputPerTrackThatHostsMayEnable)
{
    TessarineProcessor proc;
    ASSERT_EQ(proc.getBusCount(false), 1 + kAux);
    EXPECT_EQ(proc.getBusCount(true), 0);
    EXPECT_EQ(proc.getBus(false, 0)->getName(), "Output");
    for (int i = 1; i <= kAux; ++i)
    {
        EXPECT_EQ(proc.getBus(false, i)->getName(), "Track " + juce::String(i));
        EXPECT_FALSE(proc.getBus(false, i)->isEnabledByDefault());
    }
    EXPECT_EQ(proc.getTotalNumOutputChannels(), 2) << "a host that asks for nothing sees one stereo output";

    using Set = juce::AudioChannelSet;
    const auto layout = [](Set main, std::function<Set(int)> aux)
    {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add(main);
        for (int i = 0; i < kAux; ++i)
            l.outputBuses.add(aux(i));
        return l;
    };
    const struct
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    } layouts[] = {
        {"main only", layout(Set::stereo(), [](int) { return Set::disabled(); }), true},
        {"every output", layout(Set::stereo(), [](int) { return Set::stereo(); }), true},
        {"odd tracks' outputs",
         layout(Set::stereo(), [](int i) { return i % 2 ? Set::disabled() : Set::stereo(); }), true},
        {"mono main", layout(Set::mono(), [](int) { return Set::disabled(); }), false},
        {"no main", layout(Set::disabled(), [](int) { return Set::stereo(); }), false},
        {"a mono track output",
         layout(Set::stereo(), [](int i) { return i == 4 ? Set::mono() : Set::stereo(); }), false},
        {"a 5.1 track output",
         layout(Set::stereo(), [](int i) { return i == 0 ? Set::create5point1() : Set::disabled(); }), false},
    };
    for (const auto& l : layouts)
    {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(proc.checkBusesLayoutSupported(l.layout), l.supported);
        TessarineProcessor asked;
        EXPECT_EQ(asked.setBusesLayout(l.layout), l.supported);
        int channels = 0;
        for (const auto& set : l.layout.outputBuses)
            channels += set.size();
        EXPECT_EQ(asked.getTotalNumOutputChannels(), l.supported ? channels : 2)
            << "a refused layout leaves the outputs as they were";
    }

    // The standalone app has one pair of speakers: no outputs besides the main one.
    const auto before = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    TessarineProcessor app;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = before;
    EXPECT_EQ(app.getBusCount(false), 1);
    EXPECT_EQ(app.getTotalNumOutputChannels(), 2);
}

TEST(Mix, StagesRunSideBySideGiveExactlyWhatEachGivesAlone)
{
    // Every output's stage runs in one pass with the others (the blockers side by side, the clip on the
    // widest vectors the processor has): lane by lane, the samples must be bit for bit those of the
    // stage's own formulas run sample by sample: the volume, tanh in double, the blocker, the ceiling.
    juce::Random r(7);
    for (const int count : {1, 2, 3, 17, 34})
    {
        SCOPED_TRACE(testing::Message() << count << " lanes");
        constexpr int n = 300; // not a whole number of the runner's stretches
        std::vector<tess::MixOut> stages((size_t)count), alone((size_t)count);
        std::vector<std::vector<float>> x((size_t)count), out((size_t)count);
        std::vector<tess::MixOut::Lane> lanes((size_t)count);
        for (size_t k = 0; k < (size_t)count; ++k)
        {
            for (auto* s : {&stages[k], &alone[k]})
            {
                s->prepare(kRate);
                s->setVolume(1.0f);
                s->setVolume(0.2f); // gliding
            }
            // Loud and quiet, a stretch of silence, and both zeros.
            for (int s = 0; s < n; ++s)
                x[k].push_back(s > 100 && s < 180 ? (s % 2 == 0 ? 0.0f : -0.0f)
                                                  : (r.nextFloat() - 0.3f) * (k % 3 == 0 ? 30.0f : 1.0f));
            out[k].assign(n, 0.0f);
            lanes[k] = {&stages[k], &stages[k].channel[0], x[k].data(), out[k].data(), nullptr, nullptr};
        }
        tess::MixOut::runLanes(lanes.data(), count, n);
        for (size_t k = 0; k < (size_t)count; ++k)
            for (int s = 0; s < n; ++s)
            {
                auto& a = alone[k];
                const float want = a.channel[0].process(
                    tess::MixOut::softClip(x[k][(size_t)s] * a.volume.getNextValue() * 0.7f), a.dcPole);
                ASSERT_EQ(out[k][(size_t)s], want) << "lane " << k << " sample " << s;
            }
    }
}
