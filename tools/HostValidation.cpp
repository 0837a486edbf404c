// The checks a plug-in validator makes, through the host API of a loaded bundle: every
// common sample rate and block size, a second prepare without a release, state round
// trips under random parameters, parameters set from another thread while blocks run,
// and many instances made and destroyed. Every output sample of every block is checked.

#include "plugin/FactorySessions.h"
#include "plugin/SeqProcessor.h"
#include "plugin/SessionState.h"
#include "plugin/StateSearch.h"
#include "plugin/WrapperState.h"
#include "support/BadStates.h"
#include "tools/HostSupport.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <sstream>
#include <thread>

// LeakSanitizer takes over the heap check where AddressSanitizer runs (its heap has no mallinfo).
#if defined(__SANITIZE_ADDRESS__)
#define ORLUNE_HOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORLUNE_HOST_ASAN 1
#endif
#endif

namespace juce
{
// The Linux message loop's single step, as JUCE's own plug-in message thread uses it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace host
{

namespace
{
constexpr double kRates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0};
constexpr int kSizes[] = {1, 7, 64, 127, 512, 1024, 8192};

std::function<int()> fixedSize(int n)
{
    return [n] { return n; };
}

/** Sizes 1 to most from a seeded generator, the same sequence for every caller with that seed. */
std::function<int()> randomSizes(int seed, int most)
{
    auto r = std::make_shared<juce::Random>(seed);
    return [r, most] { return 1 + r->nextInt(most); };
}

juce::String describeFirstDifference(const Played& got, const Played& want)
{
    const size_t n = juce::jmin(got.events.size(), want.events.size());
    for (size_t k = 0; k < n; ++k)
        if (!(got.events[k] == want.events[k]))
        {
            std::ostringstream text;
            text << "event " << k << " " << got.events[k] << ", wanted " << want.events[k];
            return text.str();
        }
    return juce::String((int)got.events.size()) + " events, wanted " + juce::String((int)want.events.size());
}

/** One short block without a play head: LV2 delivers parameter changes and restored values with a block.
    It is never longer than the block size the processor was prepared for. */
void nudge(juce::AudioProcessor& p, int samples = 64)
{
    juce::AudioBuffer<float> audio(2, samples);
    juce::MidiBuffer midi;
    Played ignored;
    runBlock(p, audio, midi, samples, 0, ignored);
}

/** A stopped block for each: the notes of the run before end in it (a prepare keeps them pending, and
    JUCE's hosts skip a prepare with unchanged settings), so both start the next run alike. */
void endNotes(juce::AudioProcessor& a, juce::AudioProcessor& b, int announced)
{
    nudge(a, juce::jmin(64, announced));
    nudge(b, juce::jmin(64, announced));
}

juce::AudioProcessorParameter* byName(juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName(100) == name)
            return param;
    return nullptr;
}

/** The longest base-64 run of a host's state: where it carries the plug-in's own. */
juce::Range<int> pluginStateRun(const juce::MemoryBlock& hosted)
{
    static const juce::String alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto* text = static_cast<const char*>(hosted.getData());
    const int size = (int)hosted.getSize();
    juce::Range<int> best;
    for (int i = 0; i < size;)
    {
        int k = i;
        while (k < size && alphabet.containsChar(text[k]))
            ++k;
        if (k - i > best.getLength())
            best = {i, k};
        i = k + 1;
    }
    return best;
}

/** A host's state with the plug-in's part replaced: LV2 carries the state's base-64 text in its Turtle,
    where part goes in as it is; VST3 carries the component stream as base-64 in its XML, which part
    becomes. */
juce::MemoryBlock withPluginPart(const juce::MemoryBlock& hosted, const juce::MemoryBlock& part, bool lv2)
{
    juce::MemoryOutputStream out;
    if (!lv2)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary(hosted.getData(), (int)hosted.getSize());
        auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr;
        if (component == nullptr)
            return {};
        component->deleteAllTextElements();
        component->addTextElement(part.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary(*xml, wrapped);
        return wrapped;
    }
    const auto run = pluginStateRun(hosted);
    const auto* text = static_cast<const char*>(hosted.getData());
    out.write(text, (size_t)run.getStart());
    out.write(part.getData(), part.getSize());
    out.write(text + run.getEnd(), hosted.getSize() - (size_t)run.getEnd());
    return out.getMemoryBlock();
}

} // namespace

/** The plug-in's own state inside a host's: JUCE's hosts carry it in base-64, VST3 in its XML and LV2
    in its Turtle. */
juce::MemoryBlock pluginState(const juce::MemoryBlock& hosted)
{
    const auto states = tess::findStates(hosted.getData(), hosted.getSize());
    return states.size() == 1 ? states.front() : juce::MemoryBlock();
}

juce::MemoryBlock withPluginState(const juce::MemoryBlock& hosted, const juce::MemoryBlock& own, bool lv2)
{
    if (!lv2)
        return withPluginPart(hosted, own, false);
    const auto text = own.toBase64Encoding();
    return withPluginPart(hosted, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), true);
}

std::size_t heapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

/** Waits (up to thirty seconds) for the heap to hold still for half a second: the bank builds its tables
    in the background, and on a loaded machine its thread may pause between two of them. */
void settle()
{
    auto last = heapInUse();
    for (int k = 0, still = 0; k < 300 && still < 5; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = heapInUse();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

void checkRatesAndBlockSizes(juce::AudioPluginInstance& p, bool lv2)
{
    TessarineProcessor reference;
    int combos = 0, matched = 0, silent = 0;
    long blocks = 0, bad = 0, events = 0;
    const auto compare = [&](double rate, int announced, double seconds,
                             const std::function<int()>& plugSizes, const std::function<int()>& refSizes,
                             const juce::String& what)
    {
        p.prepareToPlay(rate, announced);
        reference.prepareToPlay(rate, announced);
        endNotes(p, reference, announced);
        const auto got = playSynced(p, rate, seconds, plugSizes);
        const auto want = playSynced(reference, rate, seconds, refSizes);
        ++combos;
        blocks += got.blocks;
        bad += got.badSamples;
        events += (long)got.events.size();
        silent += got.events.empty() ? 1 : 0;
        if (got.events == want.events)
            ++matched;
        else
            std::cout << "  differs at " << rate << " Hz, " << what << ": "
                      << describeFirstDifference(got, want) << std::endl;
    };
    for (const double rate : kRates)
    {
        for (const int size : kSizes)
            compare(rate, size, size < 64 ? 0.1 : 0.5, fixedSize(size), fixedSize(size),
                    "blocks of " + juce::String(size));
        // VST3 hosts never exceed the announced size (JUCE's wrapper would pass a shorter buffer); LV2 may.
        const int most = lv2 ? 4096 : 1024;
        const int seed = (int)rate;
        compare(rate, 1024, 1.0, randomSizes(seed, most), randomSizes(seed, most),
                "random blocks up to " + juce::String(most));
    }
    check(matched == combos && silent == 0,
          juce::String(combos) + " rate and block-size runs (7 rates x 1 to 8192 samples, and random sizes" +
              (lv2 ? " beyond the announced 1024" : "") + "): " + juce::String(events) + " events in " +
              juce::String(blocks) + " blocks, all as in-process");
    check(bad == 0, "no NaN, infinite, subnormal or out-of-range sample in those blocks (" +
                        juce::String(bad) + " found)");
}

void checkPrepareAgain(juce::AudioPluginInstance& p)
{
    // A host that changes rate or block size prepares again without releasing first. (JUCE's hosts
    // deactivate the plug-in around a new setup themselves, and skip one with unchanged settings;
    // the processor in-process beside it takes each prepare directly.)
    struct Setup
    {
        double rate;
        int block;
    };
    static constexpr Setup setups[] = {
        {48000.0, 512}, {96000.0, 512}, {44100.0, 256}, {44100.0, 64}, {192000.0, 1024}};
    TessarineProcessor reference;
    bool same = true, played = true;
    long bad = 0;
    for (const auto& s : setups)
    {
        p.prepareToPlay(s.rate, s.block);
        reference.prepareToPlay(s.rate, s.block);
        endNotes(p, reference, s.block);
        const auto got = playSynced(p, s.rate, 0.5, fixedSize(s.block));
        const auto want = playSynced(reference, s.rate, 0.5, fixedSize(s.block));
        if (!(got.events == want.events))
            std::cout << "  differs after a prepare for " << s.rate << " Hz, " << s.block
                      << " samples: " << describeFirstDifference(got, want) << std::endl;
        same = same && got.events == want.events;
        played = played && !got.events.empty();
        bad += got.badSamples;
    }
    check(same && played && bad == 0,
          "prepareToPlay five times without releaseResources (44.1 to 192 kHz, 64 to 1024 samples): plays as "
          "in-process, every sample safe");
}

void checkFactorySessions(juce::AudioPluginInstance& p, bool lv2)
{
    // The host lists them by name (LV2 in its presets' order, VST3 in the programs').
    TessarineProcessor names;
    juce::StringArray want, got;
    for (int i = 0; i < (int)tess::factorySessions().size(); ++i)
        want.add(names.getProgramName(i + 1)); // program 0 is the new session
    for (int k = lv2 ? 0 : 1; k < p.getNumPrograms(); ++k)
        got.add(p.getProgramName(k));
    auto sortedGot = got, sortedWant = want;
    sortedGot.sort(false);
    sortedWant.sort(false);
    check(sortedGot == sortedWant && (lv2 || got == want),
          juce::String(got.size()) + " factory sessions as " + (lv2 ? "presets" : "programs") + ": " +
              got.joinIntoString(", ").substring(0, 60) + "...");

    // Each one chosen through the host is the whole session, and plays as in-process, at 120 bpm under the
    // host's transport, in blocks of 512 and of random sizes alike, below the output's soft ceiling.
    int whole = 0, same = 0, healthy = 0;
    long bad = 0;
    for (int k = 0; k < got.size(); ++k)
    {
        const int index = want.indexOf(got[k]);
        p.setCurrentProgram(lv2 ? k : k + 1);
        TessarineProcessor reference;
        const auto state = tess::factoryState(index);
        reference.setStateInformation(state.getData(), (int)state.getSize());

        juce::MemoryBlock hosted;
        p.getStateInformation(hosted);
        TessarineProcessor loaded;
        const auto found = pluginState(hosted);
        loaded.setStateInformation(found.getData(), (int)found.getSize());
        bool params = true;
        for (auto* param : reference.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(param);
                r != nullptr && !tess::isSetupParameter(r->paramID))
                params = params && loaded.value(r->paramID) == reference.value(r->paramID);
        whole +=
            params && std::memcmp(loaded.project.get(), reference.project.get(), sizeof(tess::Project)) == 0;

        p.prepareToPlay(48000.0, 512);
        reference.prepareToPlay(48000.0, 512);
        endNotes(p, reference, 512);
        const auto even = playSynced(p, 48000.0, 8.0, fixedSize(512));
        const auto inProcess = playSynced(reference, 48000.0, 8.0, fixedSize(512));
        endNotes(p, reference, 512);
        auto uneven = playSynced(p, 48000.0, 8.0, randomSizes(k, 512));
        // The last random block may run past the 8 seconds the others end at.
        uneven.events.erase(std::remove_if(uneven.events.begin(), uneven.events.end(),
                                           [](const Event& e) { return e.sample >= 8 * 48000; }),
                            uneven.events.end());
        if (!(even.events == inProcess.events))
            std::cout << "  " << got[k]
                      << " differs from in-process: " << describeFirstDifference(even, inProcess)
                      << std::endl;
        else if (!(uneven.events == even.events))
            std::cout << "  " << got[k]
                      << " differs in blocks of 1 to 512: " << describeFirstDifference(uneven, even)
                      << std::endl;
        same += !even.events.empty() && even.events == inProcess.events && uneven.events == even.events;
        healthy += even.peak > 0.01f && even.peak < 0.85f;
        bad += even.badSamples + uneven.badSamples;
    }
    check(whole == got.size(),
          juce::String(whole) + " of them chosen through the host load as the whole session");
    check(same == got.size(),
          juce::String(same) + " of them play 4 bars as in-process, in blocks of 512 and of 1 to 512");
    check(healthy == got.size() && bad == 0,
          juce::String(healthy) +
              " of them play above silence and below the output's soft ceiling, every sample safe");
}

/** The normalised value a host passes on for v. JUCE's LV2 host sends a choice, an integer parameter in the
    bundle's Turtle, as its plain value truncated (and shows it so), and any other number as the plain value
    its port's range gives v in a straight line, which the plug-in (own) reads back by its own range;
    everything else as it is. */
static float sentValue(juce::AudioProcessorParameter* param, const juce::RangedAudioParameter& own, float v,
                       bool lv2)
{
    if (!lv2 || param->isBoolean())
        return v;
    if (param->isDiscrete())
    {
        if (param->getNumSteps() < 2)
            return v;
        const float last = (float)(param->getNumSteps() - 1);
        return std::floor(v * last) / last;
    }
    const auto& range = own.getNormalisableRange();
    return own.convertTo0to1(range.start + v * (range.end - range.start));
}

/** The value the plug-in itself holds for a normalised value the host is given: snapped to a discrete
    parameter's steps and converted through its range, as the processor's own parameter stores it. */
struct LegalValues
{
    explicit LegalValues(bool lv2In) : lv2(lv2In) {}

    float operator()(juce::AudioProcessorParameter* param, float v)
    {
        auto* own = dynamic_cast<juce::RangedAudioParameter*>(byName(rounding, param->getName(100)));
        if (own == nullptr)
            return v;
        v = sentValue(param, *own, v, lv2);
        if (own->isDiscrete() && own->getNumSteps() > 1) // a switch keeps whatever float it is given
            v = std::round(v * (float)(own->getNumSteps() - 1)) / (float)(own->getNumSteps() - 1);
        own->setValue(v);
        if (!lv2 || param->isDiscrete() || param->isBoolean())
            return own->getValue();
        // An LV2 number reads back as its port carries the plug-in's value: in a straight line over its
        // range.
        const auto& range = own->getNormalisableRange();
        return (own->convertFrom0to1(own->getValue()) - range.start) / (range.end - range.start);
    }
    TessarineProcessor rounding;
    bool lv2;
};

void checkStateRoundTrip(juce::AudioPluginInstance& p, bool lv2)
{
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    const auto params = hostParameters(p);
    std::vector<float> before;
    for (auto* param : params)
        before.push_back(param->getValue());

    // Legal values only: in-between ones are the state-recall check's.
    LegalValues legal(lv2);
    juce::Random r(1234);
    bool changed = true, sameBytes = true, allBack = true;
    for (int round = 0; round < 5; ++round)
    {
        for (auto* param : params)
            param->setValueNotifyingHost(legal(param, r.nextFloat()));
        nudge(p);
        juce::MemoryBlock randomised;
        p.getStateInformation(randomised);
        changed = changed && randomised != saved;

        p.setStateInformation(saved.getData(), (int)saved.getSize());
        nudge(p);
        juce::MemoryBlock again;
        p.getStateInformation(again);
        sameBytes = sameBytes && again == saved;
        for (size_t i = 0; i < params.size(); ++i)
            allBack = allBack && std::abs(params[i]->getValue() - before[i]) < 1.0e-4f;
    }
    check(saved.getSize() > 75184,
          "state saved through the host (" + juce::String((int)saved.getSize()) + " bytes)");
    check(changed, "five rounds of random values for all " + juce::String((int)params.size()) +
                       " parameters each change the saved state");
    check(sameBytes, "state restored after each round: saved again, the bytes are the same");
    check(allBack, "state restored through the host: every parameter back");
}

void checkStateRecall(juce::AudioPluginInstance& p, bool lv2)
{
    // A validator's state test as it runs in a random order of tests: every parameter set to a random
    // value in a random order, read back, the state saved; every parameter set again, now with
    // in-between values on the switches and choices (a mute at 0.31); the state loaded; and every
    // parameter must read back exactly what it read at the save. A second pass puts in-between
    // values before the save too: a switch at 0.31 is saved as off, as the plug-in holds it, and
    // reads back so. LV2 carries a host's parameter changes in and the plug-in's values out only as
    // messages inside a block, and JUCE's LV2 host refreshes its cache after a restore from control
    // ports only (these parameters are not ports): so a short block follows each step, as it does in
    // a running host. (Without those blocks every LV2 parameter fails on a fresh instance: the host
    // saves values the plug-in never received and keeps showing its own after the load.)
    const auto params = hostParameters(p);
    juce::MemoryBlock original;
    p.getStateInformation(original);
    LegalValues held(lv2);
    for (const bool strayBeforeSave : {false, true})
    {
        int wrong = 0;
        juce::String firstWrong;
        for (int round = 0; round < 11; ++round)
        {
            juce::Random r(4321 + round);
            auto order = params;
            for (size_t k = order.size() - 1; k > 0; --k)
                std::swap(order[k], order[(size_t)r.nextInt((int)k + 1)]);
            std::vector<float> want(params.size());
            for (auto* param : order)
            {
                const float v = r.nextFloat();
                param->setValueNotifyingHost(strayBeforeSave ? v : held(param, v));
            }
            nudge(p);
            for (size_t i = 0; i < params.size(); ++i)
                want[i] = strayBeforeSave ? held(params[i], params[i]->getValue()) : params[i]->getValue();
            juce::MemoryBlock saved;
            p.getStateInformation(saved);

            for (auto* param : order)
                param->setValueNotifyingHost(r.nextFloat());
            nudge(p);
            p.setStateInformation(saved.getData(), (int)saved.getSize());
            nudge(p);
            for (size_t i = 0; i < params.size(); ++i)
            {
                const float got = params[i]->getValue();
                if (std::abs(got - want[i]) <= 1.0e-6f)
                    continue;
                if (wrong++ == 0)
                    firstWrong = "round " + juce::String(round + 1) + ": " + params[i]->getName(100) +
                                 " reads " + juce::String(got) + ", saved as " + juce::String(want[i]);
            }
        }
        check(wrong == 0, juce::String("state recall in 11 random orders, in-between values on switches and "
                                       "choices after the save") +
                              (strayBeforeSave ? " and before it" : "") + ": every one of " +
                              juce::String((int)params.size()) + " parameters reads back exactly" +
                              (wrong == 0 ? juce::String()
                                          : " (" + juce::String(wrong) + " not, first " + firstWrong + ")"));
    }
    p.setStateInformation(original.getData(), (int)original.getSize());
    nudge(p);
}

void checkHostileStates(juce::AudioPluginInstance& p, bool lv2)
{
    // Each state through the host's own restore, in the form the bundle's wrapper is handed: the base-64
    // text of LV2's state string, the byte stream of VST3's component.
    juce::MemoryBlock hosted;
    p.getStateInformation(hosted);
    const auto before = pluginState(hosted);
    const auto good = testing_support::changedState();
    const auto cases = lv2 ? testing_support::badTexts(good) : testing_support::badComponentStates(good);
    int kept = 0;
    juce::String firstChanged;
    for (const auto& c : cases)
    {
        const auto state = withPluginPart(hosted, c.bytes, lv2);
        p.setStateInformation(state.getData(), (int)state.getSize());
        nudge(p);
        juce::MemoryBlock now;
        p.getStateInformation(now);
        if (pluginState(now) == before)
            ++kept;
        else if (firstChanged.isEmpty())
            firstChanged = c.name;
    }
    check(kept == (int)cases.size(),
          juce::String((int)cases.size()) + (lv2 ? " corrupt state strings" : " corrupt component states") +
              " (size prefixes -1, 4294967295, 3000000000, bad XML, corrupt wrapper tails) restored through "
              "the "
              "host: none ends the host or changes the session" +
              (firstChanged.isEmpty() ? juce::String() : " (" + firstChanged + " did)"));

    const auto valid = lv2 ? testing_support::textBlock(good.toBase64Encoding().toStdString()) : good;
    const auto restored = withPluginPart(hosted, valid, lv2);
    p.setStateInformation(restored.getData(), (int)restored.getSize());
    nudge(p);
    juce::MemoryBlock now;
    p.getStateInformation(now);
    const auto loaded = pluginState(now);
    check(loaded.getSize() >= good.getSize() &&
              std::memcmp(loaded.getData(), good.getData(), good.getSize()) == 0,
          "after them a valid state still loads");
    p.setStateInformation(hosted.getData(), (int)hosted.getSize());
    nudge(p);
}

void checkParametersFromAnotherThread(juce::AudioPluginInstance& p, bool lv2)
{
    const auto params = hostParameters(p);
    p.prepareToPlay(48000.0, 512);
    std::vector<float> last(params.size(), -1.0f);
    std::atomic<bool> done{false};
    std::thread automation(
        [&]
        {
            juce::Random r(77);
            for (int k = 0; k < 3000; ++k)
            {
                const int i = r.nextInt((int)params.size());
                const float v = r.nextFloat();
                params[(size_t)i]->setValueNotifyingHost(v);
                last[(size_t)i] = v;
                if (k % 100 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });
    ScriptedHead head;
    p.setPlayHead(&head);
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    Played out;
    for (juce::int64 pos = 0; !done || out.blocks < 4; pos += 512)
    {
        head.set((double)pos * 2.0 / 48000.0, 120.0, true);
        runBlock(p, audio, midi, 512, pos, out);
    }
    automation.join();
    for (int k = 0; k < 2; ++k)
        runBlock(p, audio, midi, 512, 0, out);
    p.setPlayHead(nullptr);

    // The plug-in's own values, read from its state, are the last ones set, as plain values after the
    // parameter's own rounding (a switch set to 0.83 is on).
    juce::MemoryBlock hosted;
    p.getStateInformation(hosted);
    const auto state = pluginState(hosted);
    TessarineProcessor loaded;
    loaded.setStateInformation(state.getData(), (int)state.getSize());
    int wrong = 0, set = 0;
    for (size_t i = 0; i < params.size(); ++i)
    {
        if (last[i] < 0.0f)
            continue;
        auto* own = dynamic_cast<juce::RangedAudioParameter*>(byName(loaded, params[i]->getName(100)));
        if (own == nullptr)
        {
            ++wrong;
            continue;
        }
        const auto& range = own->getNormalisableRange();
        const float want = own->convertFrom0to1(sentValue(params[i], *own, last[i], lv2));
        wrong += std::abs(loaded.value(own->paramID) - want) <= 1.0e-4f * (range.end - range.start) ? 0 : 1;
        ++set;
    }
    check(wrong == 0 && set > 0, "3000 parameter changes from another thread while " +
                                     juce::String(out.blocks) + " blocks ran: the last value of each of " +
                                     juce::String(set) + " parameters reached the plug-in");
    check(out.badSamples == 0, "no NaN, infinite, subnormal or out-of-range sample meanwhile");
}

void checkCreateDestroyCycles(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& load,
                              int cycles)
{
    const auto cycle = [&](int k)
    {
        auto instance = load();
        if (instance == nullptr)
            return false;
        if (k % 10 == 0) // some of them play a block, so their voices and bank handle are used
        {
            instance->prepareToPlay(44100.0, 256);
            juce::AudioBuffer<float> audio(2, 256);
            juce::MidiBuffer midi;
            Played ignored;
            runBlock(*instance, audio, midi, 256, 0, ignored);
            instance->releaseResources();
        }
        instance.reset();
        // A host's message loop runs between instances; what they posted is delivered (and freed).
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
        return true;
    };
    // Alone, each instance creates the shared wavetable bank and destroys it again.
    constexpr int alone = 20;
    int aloneMade = 0;
    while (aloneMade < alone && cycle(aloneMade))
        ++aloneMade;
    check(aloneMade == alone, juce::String(aloneMade) +
                                  " instances made and destroyed one at a time, each with a "
                                  "wavetable bank of its own");

    // Beside a first one that keeps the bank, the cycles are quick enough for a thousand. The first
    // instances fill caches that live as long as the process (module handles, string pools, containers
    // of the framework's hosts that grow to their working size); a leak goes on growing.
    const auto keeper = load();
    for (int k = 0; k < 5; ++k)
        cycle(k);
    settle();
    const auto heapBefore = (long long)heapInUse();
    long long heapHalfway = heapBefore;
    int made = 0;
    while (made < cycles && cycle(made))
        if (++made == cycles / 2)
        {
            settle();
            heapHalfway = (long long)heapInUse();
        }
    settle();
    const auto heapAfter = (long long)heapInUse();
    check(made == cycles, juce::String(made) + " instances created and destroyed beside another");
#if ORLUNE_HOST_ASAN
    juce::ignoreUnused(heapHalfway, heapAfter);
    std::cout << "info: leaks are left to LeakSanitizer at exit" << std::endl;
#else
    // Nothing of an instance is left behind: one voice, table or project would be kilobytes each time.
    // (JUCE's LV2 host grows a few containers by some 20 bytes per instance up to their working size;
    // LeakSanitizer, in the sanitizer build, finds anything smaller that is lost.)
    const double perCycle = (double)(heapAfter - heapHalfway) / juce::jmax(1, made - made / 2);
    check(perCycle < 256.0, "heap in use over the second half of those cycles: " + juce::String(perCycle, 1) +
                                " bytes more per cycle (" + juce::String(heapAfter - heapBefore) +
                                " in all)");
#endif
}

} // namespace host
