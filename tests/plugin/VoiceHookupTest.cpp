#include "plugin/ParamIds.h"
#include "sound/WavetableModel.h"
#include "support/AudioProbe.h"
#include "support/EngineRig.h"
#include "support/Headless.h"
#include "support/Spectrum.h"
#include "support/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using testing_support::EngineRig;

} // namespace

TEST(VoiceHookup, NewSessionGivesEachTrackItsDefaultInstrument)
{
    TessarineProcessor proc;
    const int expected[tess::kTracks] = {0, 3, 5, 6, 20, 8, 9, 7, 11, 22, 21, 28, 29, 43, 10, 32};
    for (int i = 0; i < tess::kTracks; ++i)
        EXPECT_EQ(proc.project->current.tracks[i].sound, expected[i]) << "track " << i + 1;
    EXPECT_STREQ(dk::instrument(proc.project->current.tracks[4].sound).name, "VA Hat");
    EXPECT_STREQ(dk::instrument(proc.project->current.tracks[13].sound).name, "Pluck");
}

TEST(VoiceHookup, MixIsTheSoftClippedVoiceFromItsStartSample)
{
    // A kick at sample 100: nothing before it, and from it tanh(mix x volume x 0.7), DC-blocked, on both
    // sides.
    EngineRig rig;
    rig.note(100, 0, 36, 127);
    const float volume = 0.8f;
    std::vector<float> left, right;
    for (int b = 0; b < 3; ++b)
    {
        std::vector<float> r;
        const auto l = rig.block(volume, &r);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    // The same voice alone, in the mix's 32-sample chunks from sample 100, then block by block.
    testing_support::VoiceRig voice(0, kRate, 0.0f, 1, 0.847f);
    voice.hz = 48.0f;
    std::vector<float> ref(100, 0.0f);
    voice.render(ref, kBlock - 100);
    voice.render(ref, kBlock);
    voice.render(ref, kBlock);

    for (int s = 0; s < 100; ++s)
        ASSERT_EQ(left[(size_t)s], 0.0f) << s;
    EXPECT_NE(left[100], 0.0f);
    // The clip is followed by a one-pole DC blocker at 5 Hz: y = x - x1 + R y1.
    const float R = (float)std::exp(-juce::MathConstants<double>::twoPi * 5.0 / kRate);
    float x1 = 0.0f, y1 = 0.0f;
    for (size_t s = 0; s < left.size(); ++s)
    {
        const float x = std::tanh(ref[s] * volume * 0.7f);
        y1 = x - x1 + R * y1;
        x1 = x;
        ASSERT_NEAR(left[s], y1, 1e-6f) << s;
        ASSERT_EQ(right[s], left[s]) << s;
    }
}

TEST(VoiceHookup, LoudMixNeverExceedsOne)
{
    EngineRig rig;
    for (int t = 0; t < tess::kTracks; ++t)
    {
        rig.pattern.tracks[t].sound = 2; // "Kick Punch"
        rig.note(0, t, 36, 127);
    }
    float loudestMix = 0.0f, loudestOut = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        const auto out = rig.block(1.0f);
        for (size_t s = 0; s < rig.engine.mix.size(); ++s) // the mix holds the block's last stretch
            loudestMix = std::max(loudestMix, std::abs(rig.engine.mix[s]));
        for (int s = 0; s < kBlock; ++s)
            loudestOut = std::max(loudestOut, std::abs(out[(size_t)s]));
    }
    EXPECT_GT(loudestMix, 2.0f);
    EXPECT_LE(loudestOut, 1.0f);
}

TEST(VoiceHookup, NotesChokeTheLastVoiceAndAlternate)
{
    EngineRig rig;
    rig.pattern.tracks[0].sound = 11; // "Bass Analog", held for its gate
    auto& pair = rig.engine.voices[0];

    rig.note(0, 0, 36);
    ASSERT_EQ(pair.cur, 1);
    rig.block();
    rig.note(10, 0, 36);
    EXPECT_EQ(pair.cur, 0);
    EXPECT_TRUE(pair.chokeDue[1]) << "choked from its next 32-sample chunk on";
    EXPECT_TRUE(pair.voice[0].active);
    EXPECT_FALSE(pair.voice[0].releasing);

    // The first keeps sounding under its fade for about 55 ms while the second starts.
    rig.block();
    EXPECT_TRUE(pair.voice[1].releasing);
    EXPECT_TRUE(pair.voice[1].active);
    for (int b = 0; b < 6; ++b)
        rig.block();
    EXPECT_FALSE(pair.voice[1].active);
    EXPECT_TRUE(pair.voice[0].active);

    // A third note starts the first voice again from scratch, with the third serial.
    rig.note(0, 0, 36);
    EXPECT_EQ(pair.cur, 1);
    EXPECT_TRUE(pair.chokeDue[0]);
    auto& v = pair.voice[1];
    EXPECT_TRUE(v.active);
    EXPECT_FALSE(v.releasing);
    EXPECT_EQ(v.fade, 1.0f);
    EXPECT_EQ(v.stage, 0);
    dk::GenVoice fresh;
    fresh.prepare(kRate);
    fresh.trigger(dk::instrument(11), 1.0f, 3);
    EXPECT_EQ(v.noise, fresh.noise);
    EXPECT_EQ(rig.engine.triggerSerial, 4);
}

TEST(VoiceHookup, PitchFollowsTheTrackNoteAndHeldSoundsGetAGate)
{
    EngineRig rig;
    auto& plain = rig.pattern.tracks[0];
    plain.note = 40;
    auto& key = rig.pattern.tracks[1];
    key.key = 1;
    key.sound = 11; // "Bass Analog", 55 Hz

    struct Row
    {
        int track, note;
        double length; // samples
        float hz, gate;
    };
    const Row rows[] = {
        {0, 40, 4800, 48.0f, 0.0f},  // a plain track's own note plays the instrument's pitch; drums no gate
        {0, 52, 4800, 96.0f, 0.0f},  // an octave up
        {1, 48, 4800, 55.0f, 0.1f},  // KEY tracks refer to note 48; gate = length in seconds
        {1, 60, 10, 110.0f, 0.02f},  // gates are at least 20 ms
        {1, 36, 1.0e7, 27.5f, 2.0f}, // and at most 2 s
        {1, 48, std::nan(""), 55.0f, 0.02f},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(testing::Message() << "track " << r.track << " note " << r.note);
        rig.note(0, r.track, r.note, 100, r.length);
        const auto& pair = rig.engine.voices[r.track];
        EXPECT_FLOAT_EQ(pair.freq[pair.cur], r.hz);
        EXPECT_FLOAT_EQ(pair.gate[pair.cur], r.gate);
    }
    // Velocity 100 scales the instrument's loudness factor.
    EXPECT_FLOAT_EQ(rig.current(1).velGain, 100.0f / 127.0f * dk::kVarGain[11]);
}

TEST(VoiceHookup, SoundsOffStopsNewVoicesOnly)
{
    EngineRig rig;
    rig.note(0, 0, 36);
    rig.block();
    const int serial = rig.engine.triggerSerial;

    rig.note(0, 0, 36, 127, 4800.0, false);
    EXPECT_EQ(rig.engine.triggerSerial, serial);
    EXPECT_EQ(rig.engine.voices[0].cur, 1);
    EXPECT_FALSE(rig.current(0).releasing);
    EXPECT_EQ(rig.engine.triggerCount[0].load(), 2);

    // The sounding kick rings on.
    const auto out = rig.block();
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.01f);
}

TEST(VoiceHookup, OutOfRangeSoundPlaysTheLastInstrument)
{
    EngineRig rig;
    rig.pattern.tracks[2].sound = 200;
    rig.note(0, 2, 36);
    EXPECT_EQ(rig.current(2).inst, &dk::instrument(49));
    // "Audio Input" is silent and ends at once.
    const auto out = rig.block();
    EXPECT_FALSE(rig.current(2).active);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

TEST(VoiceHookup, ABlockOfAnyLengthSoundsAsShortBlocksDo)
{
    // Notes all through one long block (a kick; a bass whose notes choke one another, some far past its
    // start) sound sample for sample as the same notes in short blocks, on a pair and on a mono output.
    struct Note
    {
        int at, track, note;
    };
    const Note notes[] = {{0, 0, 36},    {300, 8, 36},  {301, 8, 43},  {1500, 0, 36},
                          {2999, 8, 48}, {3000, 1, 38}, {5000, 8, 36}, {5001, 8, 40}};
    constexpr int kLong = 6000;
    const auto render = [&](int block, bool mono)
    {
        EngineRig rig;
        rig.pattern.tracks[8].sound = 11; // "Bass Analog", held for its gate
        std::vector<float> left(kLong, 0.0f), right(kLong, 0.0f);
        for (int from = 0; from < kLong; from += block)
        {
            const int n = std::min(block, kLong - from);
            rig.engine.numSamples = n;
            for (const auto& x : notes)
                if (x.at >= from && x.at < from + n)
                    rig.note(x.at - from, x.track, x.note);
            rig.engine.renderSound(left.data() + from, mono ? nullptr : right.data() + from, n, 1.0f);
        }
        return std::pair{left, right};
    };
    for (const bool mono : {false, true})
    {
        SCOPED_TRACE(mono ? "mono" : "pair");
        const auto whole = render(kLong, mono);
        EXPECT_GT(testing_support::peakAbs(whole.first, 3000, kLong), 0.05f);
        EXPECT_EQ(whole, render(37, mono));
        EXPECT_EQ(whole, render(512, mono));
    }
}

TEST(VoiceHookup, TheDensestPatternsNotesAllSoundInALongBlock)
{
    // 16 tracks of 32nds with 8 repeats at 400 bpm start a note every 3.2 samples at 22.05 kHz: every
    // one of a long block's 2,378 notes after its first stretch sounds as in blocks of 512.
    constexpr int kLong = 8192, kNotes = 2378;
    const auto render = [&](int block)
    {
        EngineRig rig;
        std::vector<float> left(kLong, 0.0f), right(kLong, 0.0f);
        for (int from = 0; from < kLong; from += block)
        {
            const int n = std::min(block, kLong - from);
            rig.engine.numSamples = n;
            for (int k = 0; k < kNotes; ++k)
                if (const int at = 512 + k * 3 + k / 5; at >= from && at < from + n)
                    rig.note(at - from, k % 16, 36 + k % 24);
            rig.engine.renderSound(left.data() + from, right.data() + from, n, 1.0f);
        }
        return std::pair{left, right};
    };
    const auto whole = render(kLong);
    EXPECT_GT(testing_support::peakAbs(whole.first, 7000, kLong), 0.05f);
    EXPECT_EQ(whole, render(512));
}

TEST(VoiceHookup, StarterSessionIsHeardOnlyWithSoundsOn)
{
    for (bool sounds : {true, false})
    {
        SCOPED_TRACE(sounds);
        testing_support::Headless h;
        h.proc->setValue("sounds", sounds ? 1.0f : 0.0f);
        float loudest = 0.0f;
        bool same = true, finite = true;
        for (int b = 0; b < 200; ++b)
        {
            h.block(kBlock);
            for (int s = 0; s < kBlock; ++s)
            {
                const float l = h.audio.getSample(0, s);
                loudest = std::max(loudest, std::abs(l));
                same = same && l == h.audio.getSample(1, s);
                finite = finite && std::isfinite(l);
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_TRUE(same);
        EXPECT_LE(loudest, 1.0f);
        if (sounds)
            EXPECT_GT(loudest, 0.05f);
        else
            EXPECT_EQ(loudest, 0.0f);
    }
}

TEST(VoiceHookup, NoInstrumentCarriesDC)
{
    // DC is what a 0.5 s Hann window sees from 0.1 s into the note, at full velocity, held sounds held.
    const kv::WavetableBank::Handle bank;
    const int from = (int)(0.1 * kRate), len = (int)(0.5 * kRate);
    for (int i = 0; i < dk::kNumInstruments; ++i)
    {
        const auto& inst = dk::instrument(i);
        if (inst.model == dk::models::Sample || inst.model == dk::models::Input)
            continue;
        SCOPED_TRACE(inst.name);
        if (inst.model == dk::models::Wt)
        {
            const int table = dk::wavetable::tableOf(inst);
            kv::WavetableBank::request(table);
            ASSERT_TRUE(testing_support::waitForTable(table));
        }
        EngineRig rig;
        rig.pattern.tracks[0].sound = (uint8_t)i;
        rig.pattern.tracks[0].note = 36;
        rig.note(0, 0, 36, 127, 1.0 * kRate);
        std::vector<float> out;
        while ((int)out.size() < from + len)
        {
            const auto x = rig.block();
            out.insert(out.end(), x.begin(), x.end());
        }
        double sum = 0.0, weights = 0.0;
        for (int s = 0; s < len; ++s)
        {
            const double w = 0.5 - 0.5 * std::cos(juce::MathConstants<double>::twoPi * s / (len - 1));
            sum += w * out[(size_t)(from + s)];
            weights += w;
        }
        EXPECT_LT(testing_support::dB(std::abs(sum) / weights), -60.0);
    }
}

TEST(VoiceHookup, VolumeFadeHasNoZipperNoise)
{
    // A host fades the volume from 100 % to 0 over 2 s in whole percents, read once per 512-sample
    // block, under a steady 1 kHz tone. Steps would spread energy far from the tone; a smooth ramp
    // keeps it within a few hertz. Measured over the middle 1.5 s of the fade, the tone low enough
    // for the clip to add no harmonics of its own.
    tess::MixOut out;
    out.prepare(kRate);
    const int n = (int)(2.5 * kRate);
    std::vector<float> y((size_t)n);
    for (int s = 0; s < n; ++s)
    {
        if (s % kBlock == 0)
        {
            const double t = juce::jlimit(0.0, 1.0, (s / kRate - 0.25) / 2.0);
            out.setVolume((float)std::nearbyint(100.0 * (1.0 - t)) * 0.01f);
        }
        y[(size_t)s] =
            out.process(0.01f * (float)std::sin(juce::MathConstants<double>::twoPi * 1000.0 * s / kRate));
    }
    const auto spectrum = testing_support::analyse(y, (int)(0.5 * kRate), (int)(1.5 * kRate), kRate);
    EXPECT_LT(testing_support::dbAwayFrom(spectrum, 1000.0, 200.0), -80.0);
}

TEST(VoiceHookup, SameAudioAtEveryBlockSizeAcrossSilence)
{
    // Two rim shots 1.2 s apart: between them the mix's DC blocker rings out to silence, and the
    // second starts from the same state whatever the block edges.
    const auto render = [](int blockSize)
    {
        EngineRig rig;
        rig.pattern.tracks[0].sound = 9; // "Rim Analog"
        const int total = (int)(1.5 * kRate), notes[2] = {1000, 1000 + (int)(1.2 * kRate)};
        std::vector<float> out((size_t)total, 0.0f), right((size_t)total, 0.0f);
        for (int pos = 0; pos < total; pos += blockSize)
        {
            const int n = std::min(blockSize, total - pos);
            rig.engine.numSamples = n;
            for (int at : notes)
                if (at >= pos && at < pos + n)
                    rig.note(at - pos, 0, 36);
            rig.engine.renderSound(out.data() + pos, right.data() + pos, n, 1.0f);
        }
        return out;
    };
    const auto ref = render(1);
    EXPECT_EQ(ref[(size_t)(1.1 * kRate)], 0.0f) << "silent before the second note";
    for (int blockSize : {37, 512, 8192})
        EXPECT_EQ(render(blockSize), ref) << "block size " << blockSize;
}

TEST(VoiceHookup, OnlyTracksWhoseInstrumentsReadADelayLineHoldOne)
{
    constexpr int kTube = 44;
    const auto withLines = [](const TessarineProcessor& p)
    {
        std::vector<int> tracks;
        for (int t = 0; t < tess::kTracks; ++t)
        {
            EXPECT_EQ(p.engine.voices[t].line[0] != nullptr, p.engine.voices[t].line[1] != nullptr) << t;
            if (p.engine.voices[t].line[0] != nullptr)
                tracks.push_back(t);
        }
        return tracks;
    };
    TessarineProcessor proc;
    proc.prepareToPlay(kRate, kBlock);
    EXPECT_EQ(withLines(proc), std::vector<int>{13}); // the starter's "Pluck"
    EXPECT_EQ(proc.engine.delaySize, 6004);           // an 8 Hz loop at 48 kHz, and 4 samples to spare

    // A track comes to play a "Tube" now, another in a stored scene that a bar line may switch in.
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        proc.project->current.tracks[5].sound = kTube;
        proc.project->scenes[0].tracks[2].sound = kTube;
        proc.project->scenes[1].tracks[3].sound = kTube; // not stored: never played
        proc.project->stored[0] = 1;
        proc.project->current.tracks[13].sound = 0;
    }
    EXPECT_EQ(withLines(proc), std::vector<int>{13}); // nothing is allocated until asked
    proc.provideDelayLines();
    EXPECT_EQ(withLines(proc), (std::vector<int>{2, 5, 13})); // a line in use is never freed while playing

    // The new "Tube" sounds from its first note on.
    auto& e = proc.engine;
    e.numSamples = kBlock;
    e.noteOn(0, 5, 60, 127, 1, 4800.0, true);
    std::vector<float> left((size_t)kBlock), right((size_t)kBlock);
    e.renderSound(left.data(), right.data(), kBlock, 1.0f);
    EXPECT_GT(testing_support::peakAbs(left, 0, kBlock), 0.01f);

    // Preparing again frees the lines no track reads and sizes the rest for the new rate.
    for (const auto& [rate, size] : {std::pair{44100.0, 5517}, std::pair{96000.0, 8192}})
    {
        proc.prepareToPlay(rate, kBlock);
        EXPECT_EQ(withLines(proc), (std::vector<int>{2, 5}));
        EXPECT_EQ(proc.engine.delaySize, size);
        EXPECT_EQ(dk::GenVoice::delayLineSize(rate), size);
    }
}

TEST(VoiceHookup, AWaveguideNoteWithoutALineIsSilentAndEnds)
{
    EngineRig rig;                    // an engine alone: no track was given a line
    rig.pattern.tracks[0].sound = 43; // "Pluck"
    rig.note(0, 0, 36);
    const auto out = rig.block();
    EXPECT_EQ(testing_support::peakAbs(out, 0, kBlock), 0.0f);
    EXPECT_FALSE(rig.current(0).active);
}

TEST(VoiceHookup, SilentBlocksKeepUpWithAPanMove)
{
    // A silent block is left out once every output has rung out, yet a pan moved in the silence has
    // glided to its place by the next note, as when it was there before the first one.
    const auto secondNote = [](bool moveInSilence)
    {
        testing_support::Headless h(kRate, kBlock, false);
        auto& proc = *h.proc;
        proc.setValue("sounds", 1.0f);
        if (!moveInSilence)
            proc.setValue(tess::ids::pan(0), -100.0f);
        std::vector<float> left, right;
        for (int note = 0; note < 2; ++note)
        {
            proc.engine.auditionMask |= 1; // track 1's instrument, "Kick Analog", once
            for (int b = 0; b < 400; ++b)  // four seconds: rung out
            {
                h.block(kBlock);
                if (note == 1 && b < 40)
                    for (int s = 0; s < kBlock; ++s)
                    {
                        left.push_back(h.audio.getSample(0, s));
                        right.push_back(h.audio.getSample(1, s));
                    }
            }
            if (moveInSilence && note == 0)
            {
                proc.setValue(tess::ids::pan(0), -100.0f);
                for (int b = 0; b < 20; ++b)
                    h.block(kBlock);
            }
        }
        return std::pair{left, right};
    };
    const auto moved = secondNote(true), set = secondNote(false);
    EXPECT_GT(testing_support::peakAbs(moved.first, 0, (int)moved.first.size()), 0.05f);
    EXPECT_EQ(testing_support::peakAbs(moved.second, 0, (int)moved.second.size()), 0.0f); // hard left
    EXPECT_EQ(moved.first, set.first);
}
