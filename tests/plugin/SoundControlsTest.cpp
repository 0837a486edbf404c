// Each track's sound controls (three macros, tune and decay) as host parameters: saved sessions, what
// they do to the notes, and what they leave alone at their defaults.

#include "plugin/ParamIds.h"
#include "plugin/SessionTables.h"
#include "support/AudioProbe.h"
#include "support/EngineRig.h"
#include "support/Headless.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using testing_support::Headless;

namespace
{
bool isSoundControl(const juce::String& id)
{
    return id.startsWith("macro") || id.startsWith("tune") || id.startsWith("decay");
}

juce::MemoryBlock save(TessarineProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

/** The state as a build without the sound controls saved it: the same, less their parameter records. */
juce::MemoryBlock withoutSoundControls(const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    for (int i = xml->getNumChildElements(); --i >= 0;)
        if (isSoundControl(xml->getChildElement(i)->getStringAttribute("id")))
            xml->removeChildElement(xml->getChildElement(i), true);
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary(*xml, out);
    return out;
}

/** A session that plays the starter pattern's tracks with the given instruments on every 16th. */
juce::MemoryBlock denseSession(int firstInstrument)
{
    TessarineProcessor p;
    p.setValue(tess::ids::sync, 0.0f);
    for (int t = 0; t < tess::kTracks; ++t)
    {
        auto& track = p.project->current.tracks[t];
        track.sound = (uint8_t)juce::jmin(49, firstInstrument + t);
        for (int k = 0; k < 16; ++k)
        {
            track.steps[k].on = 1;
            track.steps[k].vel = (uint8_t)(60 + 4 * k);
        }
    }
    return save(p);
}

juce::MemoryBlock starterSession()
{
    TessarineProcessor p;
    p.setValue(tess::ids::sync, 0.0f);
    return save(p);
}

/** Both channels of a session played from its start for the given seconds, interleaved. */
std::vector<float> render(const juce::MemoryBlock& blob, double rate, int block, double seconds)
{
    Headless h(rate, block);
    h.proc->setStateInformation(blob.getData(), (int)blob.getSize());
    h.proc->engine.playing = true;
    EXPECT_TRUE(h.proc->awaitSessionTables(30000));
    std::vector<float> out;
    const auto total = (juce::int64)(seconds * rate);
    while (h.position < total)
    {
        h.block((int)std::min<juce::int64>(block, total - h.position));
        for (int i = 0; i < h.audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(h.audio.getSample(c, i));
    }
    return out;
}

/** The first sample at which two renders differ, or -1. */
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return (long)i;
    return -1;
}
} // namespace

TEST(SoundControls, ASessionSavedWithoutThemLoadsWithEveryControlAtItsDefault)
{
    TessarineProcessor p;
    for (int i = 0; i < tess::kTracks; ++i)
    {
        for (int k = 0; k < 3; ++k)
            p.setValue(tess::ids::macro(i, k), 10.0f + (float)i);
        p.setValue(tess::ids::tune(i), -3.5f);
        p.setValue(tess::ids::decay(i), 300.0f);
    }
    const auto old = withoutSoundControls(starterSession());
    p.setStateInformation(old.getData(), (int)old.getSize());
    int checked = 0;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        if (!isSoundControl(ranged->getParameterID()))
            continue;
        ++checked;
        EXPECT_EQ(p.value(ranged->getParameterID()), ranged->convertFrom0to1(ranged->getDefaultValue()))
            << ranged->getParameterID();
    }
    EXPECT_EQ(checked, 80);
    tess::TrackSound c[tess::kTracks];
    p.soundControls(c);
    for (const auto& t : c)
        EXPECT_TRUE(t == tess::TrackSound{});
}

// Old sessions sound as they did: the controls at their defaults, saved or not, render the same bytes,
// for every instrument (the starter's and three dense sessions of sixteen), at every rate and block size.
TEST(SoundControls, AtTheirDefaultsTheyChangeNothingByteForByte)
{
    struct Session
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const Session sessions[] = {{"starter", starterSession()},
                                {"dense 0-15", denseSession(0)},
                                {"dense 16-31", denseSession(16)},
                                {"dense 32-49", denseSession(32)}};
    for (const auto& s : sessions)
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int block : {1, 64, 4096})
            {
                SCOPED_TRACE(testing::Message() << s.name << " at " << rate << " Hz, blocks of " << block);
                const auto with = render(s.blob, rate, block, 1.0);
                const auto without = render(withoutSoundControls(s.blob), rate, block, 1.0);
                EXPECT_GT(*std::max_element(with.begin(), with.end()), 0.05f);
                EXPECT_EQ(firstDifference(with, without), -1);
            }
}

TEST(SoundControls, MovedControlsRoundTripAndPlayTheSame)
{
    TessarineProcessor source;
    source.setValue(tess::ids::sync, 0.0f);
    juce::Random r(24);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        source.project->current.tracks[i].steps[4 * (i % 4)].on = 1;
        for (int k = 0; k < 3; ++k)
            source.setValue(tess::ids::macro(i, k), 100.0f * r.nextFloat());
        source.setValue(tess::ids::tune(i), 48.0f * r.nextFloat() - 24.0f);
        source.setValue(tess::ids::decay(i), 25.0f + 375.0f * r.nextFloat());
    }
    const auto blob = save(source);
    TessarineProcessor loaded;
    loaded.setStateInformation(blob.getData(), (int)blob.getSize());
    for (auto* param : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID();
        EXPECT_EQ(loaded.value(id), source.value(id)) << id;
    }
    EXPECT_EQ(save(loaded), blob);
    // Saved again and played: the same sound as the session first made.
    EXPECT_EQ(firstDifference(render(blob, 48000.0, 512, 1.0), render(save(loaded), 48000.0, 256, 1.0)), -1);
}

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using SoundRig = testing_support::EngineRig;

/** One note ({offset, track, note}, full velocity) and the block it starts in. */
std::vector<float> noteThenBlock(SoundRig& rig, std::array<int, 3> n, double lengthSamples = 4800.0)
{
    rig.note(n[0], n[1], n[2], 127, lengthSamples);
    return rig.block();
}

constexpr int kFmBass = 36;

/** The pitch heard within a semitone of where it should be, from 0.1 s of a note on. */
double pitchNear(const std::vector<float>& x, double expectedHz, int from = 4800, int len = 24000)
{
    return testing_support::peakHz(x, from, len, kRate, expectedHz * 0.97, expectedHz * 1.03);
}
} // namespace

TEST(SoundControls, TuneMovesThePitchByExactlyItsAmountOnPlainAndKeyTracks)
{
    // A held "FM Bass" (its operators at whole ratios, no drift) on a plain track playing its own note and
    // on a KEY track, each against the same note untuned.
    const auto pitch = [](bool key, float tune, double expectedHz)
    {
        SoundRig rig;
        auto& t = rig.pattern.tracks[0];
        t.sound = kFmBass;
        t.key = key ? 1 : 0;
        t.note = 60;
        rig.controls[0].tune = tune;
        auto out = noteThenBlock(rig, {0, 0, key ? 72 : 84}, kRate);
        const auto rest = rig.blocks(60);
        out.insert(out.end(), rest.begin(), rest.end());
        // KEY: note 72 is two octaves over note 48, 220 Hz; plain: 84 is 24 over the track's 60, 220 Hz.
        return pitchNear(out, expectedHz);
    };
    for (const bool key : {false, true})
        for (const float tune : {0.37f, -0.01f, 7.25f, -12.0f, 24.0f, -24.0f})
        {
            SCOPED_TRACE(testing::Message() << (key ? "KEY" : "plain") << " track, tune " << tune);
            const double base = pitch(key, 0.0f, 220.0);
            EXPECT_NEAR(testing_support::cents(base, 220.0), 0.0, 1.0);
            const double tuned = pitch(key, tune, 220.0 * std::exp2(tune / 12.0));
            EXPECT_NEAR(testing_support::cents(tuned, base), 100.0 * tune, 1.0);
        }
}

TEST(SoundControls, TheTuneParameterReachesThePlayedNote)
{
    for (const float tune : {0.0f, 5.0f})
    {
        Headless h;
        auto& t = h.proc->project->current.tracks[8]; // a KEY bass track of the starter, note C1
        t.sound = kFmBass;
        for (auto& step : t.steps)
            step = tess::Step{};
        t.steps[0].on = 1;
        h.proc->setValue(tess::ids::tune(8), tune);
        h.proc->solo = 1 << 8;
        std::vector<float> out;
        for (int b = 0; b < 60; ++b)
        {
            h.block(kBlock);
            out.insert(out.end(), h.audio.getReadPointer(0), h.audio.getReadPointer(0) + kBlock);
        }
        // One step of C1 (note 36, 27.5 Hz) alone: its fourth harmonic is strong and well resolved.
        const double expected = 110.0 * std::exp2(tune / 12.0);
        EXPECT_NEAR(testing_support::cents(pitchNear(out, expected, 0, 24000), expected), 0.0, 2.0);
    }
}

TEST(SoundControls, ASoundingNoteFollowsItsControls)
{
    // A held note while the track's tune jumps an octave: the pitch is there within 50 ms.
    SoundRig rig;
    rig.pattern.tracks[0].sound = kFmBass;
    rig.pattern.tracks[0].key = 1;
    auto out = noteThenBlock(rig, {0, 0, 60}, kRate); // 110 Hz
    const auto held = rig.blocks(20);
    out.insert(out.end(), held.begin(), held.end());
    const int moved = (int)out.size();
    rig.controls[0].tune = 12.0f;
    const auto after = rig.blocks(40);
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_NEAR(testing_support::cents(pitchNear(out, 110.0, moved - 8192, 8192), 110.0), 0.0, 3.0);
    EXPECT_NEAR(testing_support::cents(pitchNear(out, 220.0, moved + 2400, 16384), 220.0), 0.0, 3.0);
}

namespace
{
/** The share of x's energy in [from, from + len) further than `away` Hz from every harmonic of f0, in dB:
    a control that moves in steps spreads energy there, one that glides keeps it on the harmonics. */
double offHarmonics(const std::vector<float>& x, int from, int len, double f0, double away)
{
    const auto spectrum = testing_support::analyse(x, from, len, kRate);
    double all = 0.0, far = 0.0;
    for (size_t k = 0; k < spectrum.mag.size(); ++k)
    {
        const double hz = (double)k * spectrum.binHz, e = (double)spectrum.mag[k] * spectrum.mag[k];
        const double harmonic = std::max(1.0, std::round(hz / f0)) * f0;
        all += e;
        if (std::abs(hz - harmonic) > away)
            far += e;
    }
    return 10.0 * std::log10(far / all + 1e-30);
}

/** A host's move from 100 % to 0 over 2 s in whole percents, read once a block, from 0.25 s on. */
float hostFade(int sample)
{
    const double t = juce::jlimit(0.0, 1.0, (sample / kRate - 0.25) / 2.0);
    return (float)std::nearbyint(100.0 * (1.0 - t)) * 0.01f;
}
} // namespace

TEST(SoundControls, ControlsMovedByTheHostGlideAsSmoothlyAsTheVolume)
{
    // The volume's own test: a 1 kHz tone under the mix's volume fade keeps its energy within 200 Hz.
    // The controls reach a voice once a chunk: as a gain on the same tone, the values a glide gives each
    // 32-sample chunk under the same fade must do as well.
    tess::SoundGlide glide;
    glide.prepare(kRate);
    tess::MixOut volume;
    volume.prepare(kRate);
    const int n = (int)(2.5 * kRate);
    std::vector<float> byVolume((size_t)n), byControl((size_t)n);
    float gain = 1.0f;
    for (int s = 0; s < n; ++s)
    {
        if (s % kBlock == 0)
        {
            if (s > 0)
                glide.advance(kBlock);
            tess::TrackSound target;
            target.shaping.macro[0] = hostFade(s);
            glide.aim(target);
            volume.setVolume(hostFade(s));
        }
        if (s % tess::VoicePair::kMovingPiece == 0)
            gain = glide.at(s % kBlock).shaping.macro[0];
        const float tone = 0.01f * (float)std::sin(juce::MathConstants<double>::twoPi * 1000.0 * s / kRate);
        byVolume[(size_t)s] = volume.process(tone);
        byControl[(size_t)s] = tone * gain * 0.7f;
    }
    const double volumeFar = offHarmonics(byVolume, (int)(0.5 * kRate), (int)(1.5 * kRate), 1000.0, 200.0);
    const double controlFar = offHarmonics(byControl, (int)(0.5 * kRate), (int)(1.5 * kRate), 1000.0, 200.0);
    EXPECT_LT(controlFar, -80.0) << "the volume's fade: " << volumeFar << " dB";
}

namespace
{
constexpr int kVaBass = 22;

/** A note held for 2 s on a KEY track, tuned to 240 Hz (a rate's divisor, so what the oscillators alias
    lands on harmonics too), while the host moves one of its macros (or the volume) along the fade, read
    every `every` samples: what comes out of the mix. */
std::vector<float> heldUnderAFade(int instrument, int macro, bool moveVolume, int every = kBlock,
                                  bool wholePercents = true)
{
    tess::Pattern pattern;
    tess::Engine engine;
    engine.prepare(kRate);
    engine.pattern = &pattern;
    pattern.tracks[0].sound = (uint8_t)instrument;
    pattern.tracks[0].key = 1;
    tess::TrackSound controls[tess::kTracks];
    controls[0].tune = 12.0f * std::log2(240.0f / 220.0f);
    if (instrument == kVaBass)
        controls[0].shaping.macro[0] = 0.0f; // no detune: one saw, whose partials are all harmonics
    std::vector<float> out;
    for (int s = 0; s < (int)(2.0 * kRate); s += every)
    {
        const double t = juce::jlimit(0.0, 1.0, (s / kRate - 0.25) / 2.0);
        const float v = wholePercents ? hostFade(s) : (float)(1.0 - t);
        controls[0].shaping.macro[macro] = moveVolume ? 1.0f : v;
        engine.numSamples = every;
        engine.aimSound(controls);
        if (s == 0)
            engine.noteOn(0, 0, 72, 127, 1, 2.0 * kRate, true);
        std::vector<float> left((size_t)every, 0.0f), right((size_t)every, 0.0f);
        engine.renderSound(left.data(), right.data(), every, moveVolume ? v : 1.0f);
        out.insert(out.end(), left.begin(), left.end());
    }
    return out;
}
} // namespace

TEST(SoundControls, ALevelMovedByTheHostUnderAHeldNoteStepsNoMoreThanTheVolume)
{
    // "VA Bass" with its SUB (a sine an octave down) faded out by the host: its partials stay on the
    // harmonics of 120 Hz, as under the volume's own fade of the same note.
    const double volume =
        offHarmonics(heldUnderAFade(kVaBass, 1, true), (int)(0.4 * kRate), (int)(1.4 * kRate), 120.0, 30.0);
    const double sub =
        offHarmonics(heldUnderAFade(kVaBass, 1, false), (int)(0.4 * kRate), (int)(1.4 * kRate), 120.0, 30.0);
    EXPECT_LT(sub, volume) << "the volume's fade: " << volume << " dB";
}

TEST(SoundControls, ATimbreMovedByTheHostBlockByBlockSoundsAsAGlide)
{
    // "FM Bass" with its modulation index swept from 5 to 0: the sweep spreads some energy
    // between the harmonics of itself, and values given once a block in whole percents may add nothing
    // to what the same sweep given every 16 samples does.
    const double blocks =
        offHarmonics(heldUnderAFade(kFmBass, 0, false), (int)(0.4 * kRate), (int)(1.4 * kRate), 240.0, 40.0);
    const double smooth = offHarmonics(heldUnderAFade(kFmBass, 0, false, 16, false), (int)(0.4 * kRate),
                                       (int)(1.4 * kRate), 240.0, 40.0);
    EXPECT_LT(blocks, smooth + 1.0) << "given every 16 samples: " << smooth << " dB";
}

TEST(SoundControls, ANewInstrumentTakesItsControlsAtOnceAndTheOldNoteKeepsItsOwn)
{
    // A kick with its first macro at the top; then, in one block, the track moves to a snare with its
    // macros back in the middle, as choosing an instrument does: the snare's first note starts as
    // designed, while the same move on the same instrument would glide there over 50 ms.
    SoundRig rig;
    rig.controls[0].shaping.macro[0] = 1.0f;
    noteThenBlock(rig, {0, 0, 36});
    const auto& pair = rig.engine.voices[0];
    float kickAtTop[dk::kParams], snareAsDesigned[dk::kParams];
    dk::applyShaping(dk::instrument(0), rig.controls[0].shaping, kickAtTop);
    dk::applyShaping(dk::instrument(3), dk::Shaping{}, snareAsDesigned);
    const int kick = pair.cur;
    EXPECT_EQ(std::memcmp(pair.ctrl[kick], kickAtTop, sizeof kickAtTop), 0);

    rig.pattern.tracks[0].sound = 3;
    rig.controls[0].shaping.macro[0] = 0.5f;
    noteThenBlock(rig, {0, 0, 36});
    EXPECT_EQ(std::memcmp(pair.ctrl[pair.cur], snareAsDesigned, sizeof snareAsDesigned), 0);
    EXPECT_EQ(std::memcmp(pair.ctrl[kick], kickAtTop, sizeof kickAtTop), 0) << "the fading kick as it was";

    rig.controls[0].shaping.macro[0] = 1.0f; // the snare's own macro now moves: its next note glides
    noteThenBlock(rig, {100, 0, 36});
    EXPECT_GT(pair.given[pair.cur].shaping.macro[0], 0.5f);
    EXPECT_LT(pair.given[pair.cur].shaping.macro[0], 0.7f) << "a block into a 50 ms glide";
}
