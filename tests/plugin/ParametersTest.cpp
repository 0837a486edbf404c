/*
 * Checks the processor's parameters from both sides: what a host sees (order, ids, ranges, texts,
 * change gestures) and what the plug-in reads back. Plain values go in through setValue() and come
 * out through value(), or in bulk through globals() and soundControls(), which turn percentages
 * into factors. A table of the expected layout fixes the host order, and a listener counts the
 * notifications. The last test covers the starting value of host sync and how it travels in a
 * saved session. Each test makes its own processors.
 */
#include "plugin/Parameters.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

namespace
{
enum class Kind
{
    Float,
    Choice,
    Int,
    Bool
};

struct Expected
{
    // Limits and default are in plain units, not the host's 0..1. A choice runs from 0 to its
    // number of names less one, so the 14 scales end at 13.
    juce::String id, name;
    Kind kind;
    float lo, hi, interval, def;
};

// The position in this list is the index the host uses, so a new entry in the middle renumbers
// everything after it. The ten globals take 0 to 9, the mutes 10 to 25, the levels 26 to 41, fill
// 42 and the pans 43 to 58. Each track then has a run of five from 59 + 5 * (track - 1): tune1 is
// 62 and decay16, the last, is 138.
std::vector<Expected> expectedLayout()
{
    std::vector<Expected> v = {
        {"swing", "Swing", Kind::Float, 0, 100, 1, 0},
        {"style", "Swing Style", Kind::Choice, 0, 3, 1, 0},
        {"root", "Root", Kind::Choice, 0, 11, 1, 0},
        {"scale", "Scale", Kind::Choice, 0, 13, 1, 2},
        {"transpose", "Transpose", Kind::Int, -24, 24, 1, 0},
        {"tempo", "Tempo", Kind::Float, 40, 240, 0.1f, 124},
        {"volume", "Sound Volume", Kind::Float, 0, 100, 1, 70},
        {"sounds", "Built-in Sounds", Kind::Bool, 0, 1, 1, 1},
        {"sync", "Host Sync", Kind::Bool, 0, 1, 1, 1},
        {"midi", "MIDI Keys", Kind::Choice, 0, 2, 1, 1},
    };
    for (int i = 1; i <= 16; ++i)
        v.push_back({"mute" + juce::String(i), "Mute " + juce::String(i), Kind::Bool, 0, 1, 1, 0});
    for (int i = 1; i <= 16; ++i)
        v.push_back({"level" + juce::String(i), "Level " + juce::String(i), Kind::Float, 0, 100, 1, 100});
    v.push_back({"fill", "Fill", Kind::Bool, 0, 1, 1, 0});
    for (int i = 1; i <= 16; ++i)
        v.push_back(
            {"pan" + juce::String(i), "Track " + juce::String(i) + " Pan", Kind::Float, -100, 100, 1, 0});
    for (int i = 1; i <= 16; ++i)
    {
        const auto n = juce::String(i), track = "Track " + n;
        // The underscore keeps ids unique: without it, macro 1 of track 11 and macro 11 of track 1
        // would read the same. An interval of 0 means the value is continuous and does not snap.
        for (int k = 1; k <= 3; ++k)
            v.push_back({"macro" + juce::String(k) + "_" + n, track + " Macro " + juce::String(k),
                         Kind::Float, 0, 100, 0, 50});
        v.push_back({"tune" + n, track + " Tune", Kind::Float, -24, 24, 0.01f, 0});
        v.push_back({"decay" + n, track + " Decay", Kind::Float, 25, 400, 0, 100});
    }
    return v;
}

// Whatever is not a choice, an int or a bool counts as Float, a null pointer included, so the
// caller asserts that the pointer is valid first.
Kind kindOf(juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterChoice*>(p) != nullptr)
        return Kind::Choice;
    if (dynamic_cast<juce::AudioParameterInt*>(p) != nullptr)
        return Kind::Int;
    if (dynamic_cast<juce::AudioParameterBool*>(p) != nullptr)
        return Kind::Bool;
    return Kind::Float;
}

/** Counts what the host would see of parameter changes. */
struct HostSpy : juce::AudioProcessorListener
{
    int begins = 0, ends = 0, changes = 0, lastIndex = -1;
    float lastValue = -1;
    // lastValue keeps the value of the last change, so read it only after changes has counted one.
    void reset() { begins = ends = changes = 0, lastIndex = -1; }
    // The value arrives normalised to 0..1, which is why the test compares it with getValue() and
    // not with the plain number.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float v) override
    {
        ++changes;
        lastIndex = index;
        lastValue = v;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};
} // namespace

TEST(Parameters, LayoutInHostOrder)
{
    TessarineProcessor proc;
    const auto& params = proc.getParameters();
    const auto expected = expectedLayout();
    // This has to be an ASSERT: the loop and the fixed indices after it would run past the end of
    // a shorter list.
    ASSERT_EQ(params.size(), (int)expected.size());

    for (int i = 0; i < (int)expected.size(); ++i)
    {
        const auto& e = expected[(size_t)i];
        SCOPED_TRACE(e.id.toStdString());
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), e.id);
        EXPECT_EQ(p->getVersionHint(), 1);
        EXPECT_EQ(p->getName(100), e.name);
        EXPECT_EQ(kindOf(p), e.kind);
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, e.lo);
        EXPECT_FLOAT_EQ(range.end, e.hi);
        // This holds for the decays too, although their mapping is curved: 0.5 gives 100, where a
        // straight line from 25 to 400 would give 212.5. The curve therefore does not come from
        // the skew.
        EXPECT_FLOAT_EQ(range.skew, 1.0f);
        if (e.kind == Kind::Float)
        {
            EXPECT_FLOAT_EQ(range.interval, e.interval);
        }
        // Exactly: a sound control at its default must change nothing, bit for bit.
        EXPECT_EQ(p->convertFrom0to1(p->getDefaultValue()), e.def);
        EXPECT_EQ(proc.value(e.id), e.def);
    }

    const auto& names = tess::Names::get();
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(params[1])->choices, names.swingStyles);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(params[2])->choices, names.roots);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(params[3])->choices, names.scales);
    EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(params[9])->choices, names.midiModes);
}

TEST(Parameters, ValueTexts)
{
    TessarineProcessor proc;
    const struct
    {
        const char* id;
        float plain;
        const char* text;
    } cases[] = {
        {"swing", 55, "55%"},     {"swing", 0, "0%"},
        {"style", 2, "Lazy"},     {"root", 10, "A#"},
        {"scale", 13, "Custom"},  {"scale", 9, "Major pentatonic"},
        {"transpose", -7, "-7"},  {"transpose", 24, "24"},
        {"tempo", 124, "124.0"},  {"tempo", 97.3f, "97.3"},
        {"volume", 70, "70%"},    {"sounds", 1, "On"},
        {"sync", 0, "Off"},       {"midi", 2, "Keys play tracks"},
        {"mute16", 1, "On"},      {"level1", 100, "100%"},
        {"level9", 0, "0%"},      {"level9", 37, "37%"},
        {"pan1", 0, "C"},         {"pan2", -40, "L40"},
        {"pan16", 100, "R100"},   {"pan3", 0.4f, "C"},
        {"macro1_1", 50, "50%"},  {"macro3_16", 12.4f, "12%"},
        {"tune1", 0, "0 st"},     {"tune2", 7.25f, "+7.25 st"},
        {"tune3", -12, "-12 st"}, {"tune4", -0.05f, "-0.05 st"},
        {"tune5", 24, "+24 st"},  {"decay1", 100, "100%"},
        {"decay2", 25, "25%"},    {"decay3", 400, "400%"},
    };
    for (const auto& c : cases)
    {
        auto* p = proc.params.getParameter(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        // getText() takes a normalised value, so the plain one is converted first. The text may
        // round further: a pan of 0.4 reads C, and a macro of 12.4 reads 12%.
        EXPECT_EQ(p->getText(p->convertTo0to1(c.plain), 100), c.text) << c.id << " " << c.plain;
    }

    // The shared percent text rounds ties to even and ignores the length limit.
    EXPECT_EQ(tess::percentText(2.5f, 1), "2%");
    EXPECT_EQ(tess::percentText(3.5f, 1), "4%");
    EXPECT_EQ(tess::percentText(99.6f, 2), "100%");

    // A pan typed into a host's field: the side as a letter before or after the amount, or a sign.
    const struct
    {
        const char* text;
        float value;
    } typed[] = {{"C", 0},     {"centre", 0}, {"L40", -40},   {"40l", -40}, {"R 25", 25},
                 {"-12", -12}, {"70", 70},    {"L300", -100}, {"", 0},      {"nan", 0}};
    for (const auto& t : typed)
        EXPECT_FLOAT_EQ(tess::panValue(t.text), t.value) << t.text;
}

TEST(Parameters, DecayCentresTimesOneAndSpansAFactorOfFourEitherWay)
{
    // A host's knob in the middle is the instrument as designed, a quarter turn either side halves or
    // doubles its decay: x0.25 at one end, x4 at the other.
    TessarineProcessor proc;
    auto* decay = proc.params.getParameter("decay7");
    const struct
    {
        // The points lie on 25 * 16^x: 0.25 gives 25 * 2 = 50, 0.5 gives 25 * 4 = 100 and 0.75
        // gives 25 * 8 = 200.
        float normalised, percent;
    } points[] = {{0.0f, 25.0f}, {0.25f, 50.0f}, {0.5f, 100.0f}, {0.75f, 200.0f}, {1.0f, 400.0f}};
    for (const auto& pt : points)
    {
        EXPECT_NEAR(decay->convertFrom0to1(pt.normalised), pt.percent, 1e-3f) << pt.normalised;
        EXPECT_NEAR(decay->convertTo0to1(pt.percent), pt.normalised, 1e-6f) << pt.percent;
    }
    // Exact, unlike the points above, because 100 is the default and must come back without a
    // rounding error. The 1000 on the next line lies beyond the range and stops at its end.
    EXPECT_EQ(decay->convertTo0to1(100.0f), 0.5f);
    EXPECT_EQ(decay->convertTo0to1(1000.0f), 1.0f);
}

TEST(Parameters, SoundControlsAreTheParametersClamped)
{
    TessarineProcessor proc;
    tess::TrackSound c[tess::kTracks];
    proc.soundControls(c);
    for (int i = 0; i < tess::kTracks; ++i)
    {
        // At the defaults, the 50% of a macro becomes 0.5 and the 100% of a decay becomes 1.0,
        // while tune stays in semitones. Together they must equal a default-constructed
        // TrackSound.
        EXPECT_TRUE(c[i] == tess::TrackSound{}) << "track " << i + 1 << " at its defaults";
        EXPECT_EQ(c[i].shaping.macro[0], 0.5f);
        EXPECT_EQ(c[i].shaping.decay, 1.0f);
        EXPECT_EQ(c[i].tune, 0.0f);
    }

    // Ids count tracks and macros from 1, the arrays from 0, so macro2_3 lands in
    // c[2].shaping.macro[1]. Its 75% becomes 0.75, and the decay of 200% becomes a factor of 2.
    proc.setValue("macro1_3", 0.0f);
    proc.setValue("macro2_3", 75.0f);
    proc.setValue("macro3_3", 100.0f);
    proc.setValue("tune3", -7.255f);
    proc.setValue("decay3", 200.0f);
    proc.setValue("tune16", 24.0f);
    proc.setValue("decay16", 25.0f);
    proc.soundControls(c);
    EXPECT_EQ(c[2].shaping.macro[0], 0.0f);
    EXPECT_EQ(c[2].shaping.macro[1], 0.75f);
    EXPECT_EQ(c[2].shaping.macro[2], 1.0f);
    EXPECT_NEAR(c[2].tune, -7.26f, 1e-4f) << "to the cent";
    EXPECT_NEAR(c[2].shaping.decay, 2.0f, 1e-5f);
    EXPECT_EQ(c[15].tune, 24.0f);
    EXPECT_NEAR(c[15].shaping.decay, 0.25f, 1e-6f);
    EXPECT_TRUE(c[0] == tess::TrackSound{}) << "other tracks keep theirs";
}

TEST(Parameters, SetValueSendsOneGesture)
{
    TessarineProcessor proc;
    HostSpy spy;
    proc.addListener(&spy);

    const struct
    {
        // Each value must differ from the parameter's default, or the first call would send
        // nothing; that is why sync is set to 0. Snapping follows the interval: tempo 133.33 goes
        // to 133.3 and level 12.4 to 12.
        const char* id;
        float plain;
        int index;
        float stored; // plain value after snapping to the parameter's legal values
    } cases[] = {
        {"swing", 55, 0, 55},          {"style", 3, 1, 3},
        {"scale", 13, 3, 13},          {"transpose", -5, 4, -5},
        {"tempo", 133.33f, 5, 133.3f}, {"sync", 0, 8, 0},
        {"mute5", 1, 14, 1},           {"level16", 12.4f, 41, 12},
        {"macro2_1", 80, 60, 80},      {"tune1", 3.333f, 62, 3.33f},
        {"decay16", 150, 138, 150},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        spy.reset();
        proc.setValue(c.id, c.plain);
        EXPECT_EQ(spy.begins, 1);
        EXPECT_EQ(spy.ends, 1);
        EXPECT_EQ(spy.changes, 1);
        EXPECT_EQ(spy.lastIndex, c.index);
        EXPECT_FLOAT_EQ(spy.lastValue, proc.getParameters()[c.index]->getValue());
        EXPECT_NEAR(proc.value(c.id), c.stored, 1e-4);

        spy.reset();
        proc.setValue(c.id, c.plain); // unchanged: the host hears nothing
        // The counts are never negative, so a sum of 0 proves that each of them is 0.
        EXPECT_EQ(spy.begins + spy.ends + spy.changes, 0);
    }

    EXPECT_EQ(proc.params.getParameter("swing")->getCurrentValueAsText(), "55%");
    spy.reset();
    proc.setValue("swing", 55.3f); // snaps to the same 55
    // An id that names no parameter is ignored, without a notification.
    proc.setValue("nonsense", 1.0f);
    proc.setValue("", 1.0f);
    EXPECT_EQ(spy.begins + spy.ends + spy.changes, 0);
    EXPECT_FLOAT_EQ(proc.value("swing"), 55);
    // The spy is declared after the processor and so destroyed before it. Removing it here keeps
    // the processor from holding a pointer to a dead listener.
    proc.removeListener(&spy);
}

TEST(Parameters, Globals)
{
    TessarineProcessor proc;
    {
        const auto g = proc.globals();
        EXPECT_FLOAT_EQ(g.swing, 0);
        EXPECT_EQ(g.style, 0);
        EXPECT_EQ(g.root, 0);
        EXPECT_EQ(g.transpose, 0);
        // Bit n stands for the note n semitones above the root. Minor has 0, 2, 3, 5, 7, 8 and 10,
        // so 1 + 4 + 8 + 32 + 128 + 256 + 1024 = 1453 = 0x5AD.
        EXPECT_EQ(g.scaleBits, 0x5AD); // Minor
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_FLOAT_EQ(g.levels[i], 1.0f);
            EXPECT_FALSE(g.off[i]);
        }
    }

    proc.setValue("swing", 40);
    proc.setValue("style", 3);
    proc.setValue("root", 5);
    proc.setValue("transpose", -2);
    proc.setValue("level3", 0);
    proc.setValue("level7", 25);
    proc.setValue("mute2", 1);
    auto g = proc.globals();
    EXPECT_FLOAT_EQ(g.swing, 0.4f);
    EXPECT_EQ(g.style, 3);
    EXPECT_EQ(g.root, 5);
    EXPECT_EQ(g.transpose, -2);
    EXPECT_FLOAT_EQ(g.levels[2], 0.0f);
    EXPECT_FLOAT_EQ(g.levels[6], 0.25f);
    EXPECT_FALSE(g.off[2]); // a level of 0 does not silence
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.off[i], i == 1) << i;

    // Scale masks, including the custom scale.
    const struct
    {
        int scale;
        // The low twelve bits of the custom scale are what counts, so 0x1234 gives 0x234. If none
        // of them is set, as in 0x0000 and 0xF000, all twelve notes are allowed. Scales 0 to 12
        // ignore the custom value.
        uint16_t custom, bits;
    } scales[] = {
        {0, 0x0AB5, 0xFFF},  {1, 0x0AB5, 0xAB5},  {9, 0x0AB5, 0x295},  {12, 0, 0x555},
        {13, 0x0AB5, 0xAB5}, {13, 0x0000, 0xFFF}, {13, 0xF000, 0xFFF}, {13, 0x1234, 0x234},
    };
    for (const auto& s : scales)
    {
        proc.setValue("scale", (float)s.scale);
        // The custom scale is a field of the project and not a parameter, so it is written
        // directly and globals() has to read it afresh.
        proc.project->customScale = s.custom;
        EXPECT_EQ(proc.globals().scaleBits, s.bits) << s.scale << " " << s.custom;
    }

    // Solo 0x0005 lets tracks 1 and 3 play; a mute still silences a soloed track.
    proc.solo = 0x0005;
    g = proc.globals();
    // Bit i of solo is track i + 1, so 0x0005 is bits 0 and 2. With a solo set, a track is off if
    // its bit is clear or if it is muted. Track 2 is still muted from above, but the solo alone
    // would turn it off.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.off[i], i != 0 && i != 2) << i;
    proc.setValue("mute3", 1);
    g = proc.globals();
    EXPECT_FALSE(g.off[0]);
    EXPECT_TRUE(g.off[2]);
}

TEST(Parameters, ScaleMaskTable)
{
    // The order is that of the scale names. Major pentatonic, at index 9, has 0, 2, 4, 7 and 9: 1
    // + 4 + 16 + 128 + 512 = 0x295. The custom argument 0x0F0 equals no entry, so it would show if
    // it leaked into a built-in scale.
    const uint16_t m[] = {0xFFF, 0xAB5, 0x5AD, 0x6AD, 0x5AB, 0xAD5, 0x6B5,
                          0x56B, 0x9AD, 0x295, 0x4A9, 0x4E9, 0x555};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(tess::scaleMask(i, 0x0F0), m[i]) << i;
    EXPECT_EQ(tess::scaleMask(-4, 0x0F0), 0xFFF); // clamped to Chromatic
    EXPECT_EQ(tess::scaleMask(40, 0x0F0), 0x555); // clamped to Whole tone, not the custom scale
    EXPECT_EQ(tess::scaleMask(13, 0x0F0), 0x0F0);
}

TEST(Parameters, SyncStartsOffInTheStandaloneAppOnInAHostAndASavedSessionKeepsItsOwn)
{
    const auto made = [](juce::AudioProcessor::WrapperType wrapper)
    {
        // The type has to be set before the processor is constructed, because it applies to the
        // next one made. Setting it back to Undefined afterwards keeps it from reaching processors
        // made later.
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        auto proc = std::make_unique<TessarineProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        return proc;
    };
    auto app = made(juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ(app->value("sync"), 0.0f);
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_LV2,
                               juce::AudioProcessor::wrapperType_Undefined})
        EXPECT_EQ(made(wrapper)->value("sync"), 1.0f) << (int)wrapper;

    // The parameter's default is still on, so a host session that stores it means what it meant.
    EXPECT_EQ(app->params.getParameter("sync")->getDefaultValue(), 1.0f);

    // A session saved with SYNC on (a host's, or the app's from an earlier build) loads with it on.
    juce::MemoryBlock hostSession;
    made(juce::AudioProcessor::wrapperType_VST3)->getStateInformation(hostSession);
    // The app started with sync at 0, so the 1 read afterwards can only come from the loaded
    // session.
    app->setStateInformation(hostSession.getData(), (int)hostSession.getSize());
    EXPECT_EQ(app->value("sync"), 1.0f);
    juce::MemoryBlock appSession;
    made(juce::AudioProcessor::wrapperType_Standalone)->getStateInformation(appSession);
    auto host = made(juce::AudioProcessor::wrapperType_VST3);
    // The reverse case: the host instance started at 1, so reading 0 shows that the app's session
    // stores its value even though it differs from the parameter's default.
    host->setStateInformation(appSession.getData(), (int)appSession.getSize());
    EXPECT_EQ(host->value("sync"), 0.0f);
}
