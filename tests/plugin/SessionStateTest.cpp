/*
 * Checks what a saved session holds and what loading a blob, good or bad, does to a running
 * processor. A test usually fills processors through randomise(), passes the bytes of save() to
 * load(), and compares a Snapshot taken before with one taken after. The wrap() overloads and
 * blobOf build hand-made blobs, so a test can edit the saved XML or break it on purpose. Different
 * seeds keep source and target apart, so a value that was kept can be told from one that was
 * loaded. One test also loads and saves while another thread processes blocks.
 */
#include "plugin/SessionState.h"
#include "plugin/ParamIds.h"
#include "support/BadStates.h"
#include "support/Headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Everything a session holds, for comparing before and after a load.
struct Snapshot
{
    Bytes project;
    std::vector<float> params; // normalised, in the host's order
    int solo, scene, pending, sessions, outputs;

    // Copies the project bytes and reads each atomic, so the snapshot stays as it was when the
    // processor later changes. A comparison therefore needs one snapshot taken before the load and
    // another after it.
    explicit Snapshot(TessarineProcessor& p)
        : project((const juce::uint8*)p.project.get(),
                  (const juce::uint8*)p.project.get() + tess::kProjectBytes),
          solo(p.solo.load()), scene(p.engine.currentScene.load()), pending(p.engine.pendingScene.load()),
          sessions(p.sessionCount.load()), outputs(p.ownOutputs.load())
    {
        for (auto* param : p.getParameters())
            params.push_back(param->getValue());
    }
};

// Gives a repeatable session: the same seed makes the same draws in the same order, so adding or
// moving a draw changes every value after it. The pending scene and the session count are left
// alone, and tests that need a pending scene set it themselves.
void randomise(TessarineProcessor& p, int seed)
{
    juce::Random r(seed);
    auto* bytes = (juce::uint8*)p.project.get();
    for (int i = 0; i < tess::kProjectBytes; ++i)
        bytes[i] = (juce::uint8)r.nextInt(256);
    for (auto* param : p.params.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        // The trip to the parameter's own units and back snaps the draw to a legal value, so a
        // two-way switch that draws 0.31 is set to 0. Without it the saved values could lie
        // between steps and would not compare equal after a load.
        ranged->setValueNotifyingHost(ranged->convertTo0to1(ranged->convertFrom0to1(r.nextFloat())));
    }
    // Draws 0 to 65535, so only the low 16 bits are ever set.
    p.solo = r.nextInt(0x10000);
    p.ownOutputs = r.nextInt(0x10000);
    // Draws -1 to 7: the eight scenes, or -1 for none.
    p.engine.currentScene = r.nextInt(9) - 1;
}

juce::MemoryBlock save(TessarineProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation(b);
    return b;
}

void load(TessarineProcessor& p, const juce::MemoryBlock& b)
{
    p.setStateInformation(b.getData(), (int)b.getSize());
}

/** A blob around text bytes as they are, valid UTF-8 or not. */
using testing_support::blobOf;

// Does not parse the text, so it can carry malformed documents that the XmlElement overload could
// never produce.
juce::MemoryBlock wrap(const juce::String& text)
{
    return blobOf(text.toStdString());
}

juce::MemoryBlock wrap(const juce::XmlElement& xml)
{
    juce::MemoryBlock b;
    juce::AudioProcessor::copyXmlToBinary(xml, b);
    return b;
}

/** Runs f on a thread with a small stack, as some hosts' state threads have. */
void onSmallStack(std::function<void()> f)
{
    // The stack is 256 KiB, so a parser that recursed once per nested element would overflow it on
    // the deep cases and crash the test rather than pass unnoticed.
    struct Runner : juce::Thread
    {
        explicit Runner(std::function<void()> fn) : juce::Thread("state", 256 * 1024), f(std::move(fn)) {}
        void run() override { f(); }
        std::function<void()> f;
    } runner(std::move(f));
    runner.startThread();
    // -1 waits without a time limit. The callers' lambdas capture locals by reference, so the
    // thread must have ended before this returns.
    runner.waitForThreadToExit(-1);
}
} // namespace

TEST(SessionState, RoundTripRestoresTheWholeSession)
{
    TessarineProcessor a, b;
    randomise(a, 1); // all nine patterns, the stored flags, the custom scale and reserved bytes
    randomise(b, 2);
    // A scene waiting to start belongs to the session being replaced, so the load must clear it to
    // -1; randomise() does not set one.
    b.engine.pendingScene = 3;
    const Snapshot saved(a);
    load(b, save(a));
    const Snapshot loaded(b);
    EXPECT_EQ(loaded.project, saved.project);
    EXPECT_EQ(loaded.params, saved.params);
    EXPECT_EQ(loaded.solo, saved.solo);
    EXPECT_EQ(loaded.outputs, saved.outputs);
    EXPECT_EQ(loaded.scene, saved.scene);
    EXPECT_EQ(loaded.pending, -1);
    // The count is not part of the comparison between sessions: both processors start with the
    // same count, and the single load into b adds one.
    EXPECT_EQ(loaded.sessions, saved.sessions + 1);
}

// A host sets every parameter to any value it likes, in any order, between a save and a load:
// in-between values on the switches and choices too (0.31 on a mute). After the load every
// parameter reads back exactly what it read when the state was saved.
TEST(SessionState, EveryParameterReadsBackExactlyAfterALoad)
{
    for (int seed = 1; seed <= 11; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TessarineProcessor p;
        randomise(p, seed);
        const Snapshot saved(p);
        const auto blob = save(p);
        juce::Random r(100 + seed);
        // auto makes a copy of the array, so the shuffle below changes only the order of the calls
        // and not the processor's own list.
        auto params = p.getParameters();
        for (int k = params.size() - 1; k > 0; --k) // a random order
            params.swap(k, r.nextInt(k + 1));
        // Raw draws, not snapped as in randomise(), so a switch can be left at 0.31. The load must
        // then bring back the exact 0 or 1, even where the leftover would round to the same
        // setting.
        for (auto* param : params)
            param->setValueNotifyingHost(r.nextFloat());
        load(p, blob);
        EXPECT_EQ(Snapshot(p).params, saved.params);
    }
}

TEST(SessionState, ASessionSavesToTheSameBytesAfterItIsLoaded)
{
    // Hosts compare state blobs to tell whether a session changed; a load must not reorder them.
    TessarineProcessor a, b;
    randomise(a, 3);
    const auto saved = save(a);
    load(b, saved);
    EXPECT_EQ(save(b), saved);
    // Loads b's own state back into it, to show that repeated saving and loading settles at once
    // instead of drifting.
    load(b, save(b));
    EXPECT_EQ(save(b), saved);
}

TEST(SessionState, SavedXmlHasTheDocumentedShape)
{
    TessarineProcessor p;
    p.solo = 5;
    p.engine.currentScene = 6;
    const auto block = save(p);
    const auto* bytes = (const juce::uint8*)block.getData();
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The layout is four bytes of magic number, four of text length, the text, then one zero byte.
    // The 9 is the 8-byte header plus that zero: a 100-byte block states 91, has its text at
    // offsets 8 to 98 and the zero at 99.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32)block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    const juce::String text = juce::String::fromUTF8((const char*)bytes + 8, (int)block.getSize() - 9);
    EXPECT_FALSE(text.containsChar('\n'));

    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "TESSARINE");
    EXPECT_EQ(xml->getIntAttribute("sessionBytes"), 75184);
    EXPECT_EQ(xml->getIntAttribute("solo"), 5);
    EXPECT_EQ(xml->getIntAttribute("scene"), 6);
    // The encoded project begins with its size in bytes and a dot, so the size can be checked
    // before the rest is decoded.
    EXPECT_TRUE(xml->getStringAttribute("session").startsWith("75184."));
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ(child->getTagName(), "PARAM");
        ids.add(child->getStringAttribute("id"));
    }
    juce::StringArray expected;
    for (auto* param : p.getParameters())
        expected.add(dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID);
    // Both lists are sorted because the order of the PARAM children is not part of this check; a
    // missing, extra or doubled id still shows.
    ids.sort(false);
    expected.sort(false);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(ids.size(), 139);
}

TEST(SessionState, MalformedBlobsLeaveTheSessionAsSpecified)
{
    TessarineProcessor source;
    randomise(source, 3);
    const auto good = save(source);
    const auto sourceXml = juce::AudioProcessor::getXmlFromBinary(good.getData(), (int)good.getSize());
    ASSERT_NE(sourceXml, nullptr);
    const juce::String session = sourceXml->getStringAttribute("session");

    // Each call edits a fresh copy of the source's XML, so one case's edit never leaks into the
    // next.
    const auto edited = [&](std::function<void(juce::XmlElement&)> edit)
    {
        juce::XmlElement xml(*sourceXml);
        edit(xml);
        return wrap(xml);
    };
    const auto withSession = [&](const juce::String& text)
    { return edited([text](juce::XmlElement& x) { x.setAttribute("session", text); }); };
    // Changes raw bytes of a copy, for faults in the header that can't be expressed through the
    // XML.
    const auto bytes = [&](std::function<void(juce::MemoryBlock&)> edit)
    {
        juce::MemoryBlock b(good);
        edit(b);
        return b;
    };

    enum Outcome
    {
        Ignored,     // nothing changes, not even solo or a pending scene
        KeepProject, // parameters, solo and scene load; the project stays
        Foreign,     // no extra attributes: project stays, solo 0, scene -1
        Loaded       // everything loads
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        Outcome outcome;
    };
    const int deep = 100000; // far beyond what a small stack survives if it were parsed
    // Each blob differs from a good one in as few ways as possible, so that the named fault
    // decides the outcome. The "too long" case puts 2 MiB of spaces before the full document. The
    // entity case is under a megabyte of text, yet 300000 references to 200 elements each would
    // expand to 60 million. An oversized length field alone is accepted because the whole text is
    // there, while the truncated blob has lost its end.
    const std::vector<Case> cases{
        {"empty", {}, Ignored},
        {"too short", juce::MemoryBlock(good.getData(), 4), Ignored},
        {"8 bytes", juce::MemoryBlock(good.getData(), 8), Ignored},
        {"wrong magic", bytes([](auto& b) { b[0] = 'X'; }), Ignored},
        {"zero length", bytes([](auto& b) { std::memset(b.begin() + 4, 0, 4); }), Ignored},
        {"truncated", juce::MemoryBlock(good.getData(), good.getSize() / 2), Ignored},
        {"not XML", wrap("hello, host"), Ignored},
        {"too long", wrap(juce::String::repeatedString(" ", 2 << 20) + sourceXml->toString()), Ignored},
        {"nested 30000 deep",
         wrap(juce::String::repeatedString("<a>", 30000) + juce::String::repeatedString("</a>", 30000)),
         Ignored},
        {"nesting hidden by a stray quote",
         wrap("<TESSARINE><q '" + juce::String::repeatedString("<a>", deep) + "'/></TESSARINE>"), Ignored},
        {"nesting hidden in an entity name",
         wrap("<TESSARINE>&<q x=\";" + juce::String::repeatedString("<a>", deep) + "\"/></TESSARINE>"),
         Ignored},
        {"nesting hidden in a DTD entity",
         wrap("<!DOCTYPE r [<z> <q ' <!ENTITY e \"" + juce::String::repeatedString("<a>", deep) +
              "\"> ' > ]><r>&e;</r>"),
         Ignored},
        {"entities multiplying elements",
         wrap("<!DOCTYPE r [<!ENTITY a \"" + juce::String::repeatedString("<b/>", 200) + "\">]><r>" +
              juce::String::repeatedString("&a;", 300000) + "</r>"),
         Ignored},
        {"sessionBytes 75183", edited([](auto& x) { x.setAttribute("sessionBytes", 75183); }), KeepProject},
        {"session text truncated", withSession(session.substring(0, session.length() / 2)), KeepProject},
        {"session text one short", withSession(session.dropLastCharacters(1)), KeepProject},
        {"session text one long", withSession(session + "A"), KeepProject},
        {"garbage base64", withSession(session.replaceSection(3000, 1, "!")), KeepProject},
        {"huge size prefix", withSession("2000000000.xyz"), KeepProject},
        {"session missing", edited([](auto& x) { x.removeAttribute("session"); }), KeepProject},
        {"no extra attributes",
         edited(
             [](auto& x)
             {
                 // The PARAM children stay, so the parameters still load from the source although
                 // solo and scene fall back to 0 and -1.
                 for (const char* a : {"session", "sessionBytes", "solo", "scene"})
                     x.removeAttribute(a);
             }),
         Foreign},
        {"oversized length field", bytes([](auto& b) { std::memset(b.begin() + 4, 0xFF, 4); }), Loaded},
        // Found by fuzzing: a processing instruction inside the document looped JUCE's parser.
        {"a processing instruction after the start", wrap("<TESSARINE><?x y?><a/></TESSARINE>"), Ignored},
        // Found by fuzzing: each '&' makes JUCE's parser search the rest of the text for its ';'.
        {"a megabyte of ampersands",
         wrap("<TESSARINE a=\"" + juce::String::repeatedString("&", 1000000) + "\"/>"), Ignored},
        // Found by fuzzing: JUCE's parser reads past the end of a quoted value holding invalid UTF-8.
        {"invalid UTF-8 in a quoted value",
         blobOf("<TESSARINE sessionBytes=\"75184\" session=\"75184" + std::string(40, '\xff')), Ignored},
    };

    for (const auto& c : cases)
    {
        TessarineProcessor target;
        // Seed 4 against the source's seed 3: with KeepProject the target must end with the
        // project of seed 4 and the parameters of seed 3.
        randomise(target, 4);
        target.engine.pendingScene = 1;
        const Snapshot before(target);
        onSmallStack([&] { load(target, c.blob); });
        const Snapshot after(target);
        EXPECT_EQ(after.project, c.outcome == Loaded ? Snapshot(source).project : before.project) << c.name;
        if (c.outcome == Ignored)
        {
            EXPECT_EQ(after.params, before.params) << c.name;
            EXPECT_EQ(after.solo, before.solo) << c.name;
            EXPECT_EQ(after.scene, before.scene) << c.name;
            EXPECT_EQ(after.pending, 1) << c.name;
            EXPECT_EQ(after.sessions, before.sessions) << c.name;
            // An ignored blob must not count as a session either; the checks below are for blobs
            // that were accepted at least in part.
            continue;
        }
        const Snapshot src(source);
        EXPECT_EQ(after.params, src.params) << c.name;
        EXPECT_EQ(after.solo, c.outcome == Foreign ? 0 : src.solo) << c.name;
        EXPECT_EQ(after.scene, c.outcome == Foreign ? -1 : src.scene) << c.name;
        EXPECT_EQ(after.pending, -1) << c.name;
        EXPECT_EQ(after.sessions, before.sessions + 1) << c.name;
    }
}

// Calls the decoder directly, because the "huge size prefix" case can show only that the project
// stayed, not that no memory was claimed on the way.
TEST(SessionState, ProjectTextIsCheckedBeforeAnythingIsSized)
{
    juce::MemoryBlock b;
    EXPECT_FALSE(tess::decodeProject("2000000000.xyz", b));
    EXPECT_EQ(b.getSize(), 0u); // nothing allocated for the claimed two gigabytes
}

// Well-formed XML with a foreign root is not ignored like a malformed blob: it counts as a session
// without usable values, so parameters go to their defaults, solo to 0 and the scene to -1.
TEST(SessionState, AnotherPlugInsStateResetsParametersAndKeepsTheProject)
{
    TessarineProcessor p;
    randomise(p, 5);
    const Snapshot before(p);
    load(p, wrap("<OTHERSYNTH gain=\"0.3\"><PARAM id=\"cutoff\" value=\"0.2\"/></OTHERSYNTH>"));
    const Snapshot after(p);
    EXPECT_EQ(after.project, before.project);
    EXPECT_EQ(after.solo, 0);
    EXPECT_EQ(after.scene, -1);
    for (auto* param : p.getParameters())
        EXPECT_EQ(param->getValue(), param->getDefaultValue()) << param->getName(40);
    // The session is still saved as this plug-in's.
    const auto block = save(p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    ASSERT_NE(xml, nullptr);
    // The foreign root's name must not be taken over into the processor's state, or the next save
    // would carry it.
    EXPECT_EQ(xml->getTagName(), "TESSARINE");
}

TEST(SessionState, SaveAndLoadWhileBlocksAreProcessed)
{
    // Two sessions with different projects are loaded in turn while another thread plays
    // blocks and a third saves: every save holds exactly one of the two projects.
    TessarineProcessor a, b;
    randomise(a, 6);
    randomise(b, 7);
    const juce::MemoryBlock blobs[2] = {save(a), save(b)};
    const Snapshot projects[2] = {Snapshot(a), Snapshot(b)};

    testing_support::Headless h;
    // Must come before the saver thread starts: until the first load in the loop below, a save
    // would otherwise hold the initial project, which matches neither and would count as torn.
    load(*h.proc, blobs[1]);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            // Reserves room for events up front, so that filling the buffer inside the loop need
            // not allocate.
            midi.ensureSize(1 << 16);
            while (!done)
            {
                midi.clear();
                h.proc->processBlock(buffer, midi);
            }
        });
    std::atomic<int> torn{0}, saves{0};
    std::thread saver(
        [&]
        {
            while (!done)
            {
                // A new processor for each pass, so a save that fails to load leaves the initial
                // project in it and is counted as torn, not hidden by the previous pass.
                TessarineProcessor reader;
                load(reader, save(*h.proc));
                const Snapshot s(reader);
                if (s.project != projects[0].project && s.project != projects[1].project)
                    ++torn;
                ++saves;
            }
        });
    for (int k = 0; k < 60; ++k)
    {
        load(*h.proc, blobs[k % 2]);
        // Only this thread loads, so the project must already be the new one when load() returns,
        // and playing blocks must not alter it.
        EXPECT_EQ(Snapshot(*h.proc).project, projects[k % 2].project);
    }
    // Both threads loop until this is set, and both must be joined before the counters are read
    // and the processor goes away.
    done = true;
    audio.join();
    saver.join();
    EXPECT_EQ(torn.load(), 0);
    // Without at least one finished save, a torn count of 0 would prove nothing.
    EXPECT_GT(saves.load(), 0);
}

// Values in a PARAM are in the parameter's own units, not normalised, as the 55 shows. That finite
// value also shows that the bad records beside it do not stop the rest from loading.
TEST(SessionState, ParameterValuesThatAreNotNumbersGetTheirDefaults)
{
    TessarineProcessor p;
    load(p, wrap("<TESSARINE><PARAM id=\"tempo\" value=\"nan\"/><PARAM id=\"swing\" value=\"inf\"/>"
                 "<PARAM id=\"root\" value=\"-inf\"/><PARAM id=\"level3\" value=\"55\"/></TESSARINE>"));
    EXPECT_EQ(p.value("tempo"), 124.0f);
    EXPECT_EQ(p.value("swing"), 0.0f);
    EXPECT_EQ(p.value("root"), 0.0f);
    EXPECT_EQ(p.value("level3"), 55.0f);
}

TEST(SessionState, ASessionFromBeforePansAndOutputsLoadsCentredOnMain)
{
    // What a build without pans and outputs saved: no pan records and no outputs attribute. Loaded into
    // an instance whose pans and outputs were moved, every track is centred and on Main again.
    TessarineProcessor old, p;
    randomise(old, 8);
    const auto xml = [&]
    {
        const auto saved = save(old);
        return juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    }();
    ASSERT_NE(xml, nullptr);
    xml->removeAttribute("outputs");
    // With its record gone, a pan has to come from the parameter's default and not from what seed
    // 9 left in p. The level check at the end shows that records still present are loaded.
    for (int i = 0; i < tess::kTracks; ++i)
        xml->removeChildElement(xml->getChildByAttribute("id", tess::ids::pan(i)), true);
    randomise(p, 9);
    load(p, wrap(*xml));
    EXPECT_EQ(p.ownOutputs.load(), 0);
    for (int i = 0; i < tess::kTracks; ++i)
        EXPECT_EQ(p.value(tess::ids::pan(i)), 0.0f) << "track " << i + 1;
    EXPECT_EQ(p.value(tess::ids::level(4)), old.value(tess::ids::level(4)));
}

// Bits above the low 16 are cut off: 0x30001 has bits 0, 16 and 17 and leaves 1, and 0x70002 has
// bits 1, 16, 17 and 18 and leaves 2. Scene 12 becomes -1, no scene, rather than being clamped to
// the last one.
TEST(SessionState, SoloBitsBeyondTheTracksAndUnknownScenesAreDropped)
{
    TessarineProcessor source, p;
    source.solo = 1;
    const auto saved = save(source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), (int)saved.getSize());
    ASSERT_NE(xml, nullptr);
    xml->setAttribute("solo", 0x30001);
    xml->setAttribute("outputs", 0x70002);
    xml->setAttribute("scene", 12);
    load(p, wrap(*xml));
    EXPECT_EQ(p.solo.load(), 1);
    EXPECT_EQ(p.ownOutputs.load(), 2);
    EXPECT_EQ(p.engine.currentScene.load(), -1);
}
