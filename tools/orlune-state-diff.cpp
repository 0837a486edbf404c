// orlune-state-diff: what a saved session changed from the starter session, one line per field (the
// scene chain as its text).
// Reads whatever holds a state (a state file, the standalone app's settings file, an LV2 or VST3 preset,
// a host's project). The standalone app's settings are compared with the app's own starter session
// (SYNC off there). Exit status 0 when it could read the state, 1 when not.

#include "plugin/SeqProcessor.h"
#include "plugin/StateSearch.h"

#include <iostream>

namespace
{

/** The first state the file holds: a state file, a standalone settings file (app set), an LV2 state or
    preset, a VST3 preset or a host's project. */
bool readState(const juce::File& file, juce::MemoryBlock& state, bool& app)
{
    juce::MemoryBlock data;
    if (file.getSize() > 16 << 20 || !file.loadFileAsData(data))
        return false;
    const auto states = tess::findStates(data.getData(), data.getSize());
    if (states.empty())
        return false;
    state = states.front();
    app = data.toString().contains("name=\"filterState\""); // where the app's settings keep it
    return true;
}

// Prints a field only when it differs, starter value first. Equal sessions therefore give no
// output at all.
void line(const juce::String& what, int from, int to)
{
    if (from != to)
        std::cout << what << " " << from << " -> " << to << "\n";
}

void diffTrack(const juce::String& name, const tess::Track& a, const tess::Track& b)
{
    for (int i = 0; i < tess::kSteps; ++i)
    {
        const auto& s = a.steps[i];
        const auto& t = b.steps[i];
        const auto step = name + " step " + juce::String(i + 1) + " ";
        line(step + "on", s.on, t.on);
        line(step + "vel", s.vel, t.vel);
        line(step + "length", s.length, t.length);
        line(step + "reps", s.reps, t.reps);
        line(step + "chance", s.chance, t.chance);
        line(step + "shift", s.shift, t.shift);
        line(step + "pitch", s.pitch, t.pitch);
        line(step + "cond", s.cond, t.cond);
    }
    line(name + " len", a.len, b.len);
    line(name + " rate", a.rate, b.rate);
    line(name + " dir", a.dir, b.dir);
    line(name + " note", a.note, b.note);
    line(name + " chan", a.chan, b.chan);
    line(name + " key", a.key, b.key);
    line(name + " repShape", a.repShape, b.repShape);
    line(name + " sound", a.sound, b.sound);
    line(name + " hits", a.hits, b.hits);
    line(name + " rot", a.rot, b.rot);
}

void diffProjects(const tess::Project& a, const tess::Project& b)
{
    for (int t = 0; t < tess::kTracks; ++t)
        diffTrack("track " + juce::String(t + 1), a.current.tracks[t], b.current.tracks[t]);
    // Everything past the current pattern (scenes, custom scale) byte by byte.
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    // Starting at sizeof(Pattern) skips what diffTrack() has covered, which holds only while
    // current is the first member of Project. The printed number is the offset from the start of
    // Project.
    for (int i = (int)sizeof(tess::Pattern); i < tess::kProjectBytes; ++i)
        line("project byte " + juce::String(i), x[i], y[i]);
}

void diffParameters(TessarineProcessor& a, TessarineProcessor& b)
{
    for (auto* p : a.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
        {
            const auto id = withId->paramID;
            if (a.value(id) != b.value(id))
                std::cout << "param " << id << " " << a.value(id) << " -> " << b.value(id) << "\n";
        }
    line("solo", a.solo.load(), b.solo.load());
    line("scene", a.engine.currentScene.load(), b.engine.currentScene.load());
    if (tess::chainToText(a.chain) != tess::chainToText(b.chain))
        std::cout << "chain \"" << tess::chainToText(a.chain) << "\" -> \"" << tess::chainToText(b.chain)
                  << "\"\n";
    line("chain on", a.chain.on, b.chain.on);
}

} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::cerr << "usage: orlune-state-diff SETTINGS_OR_STATE_FILE\n";
        return 1;
    }
    juce::MemoryBlock state;
    bool app = false;
    if (!readState(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]), state, app))
    {
        std::cerr << "orlune-state-diff: no state in " << argv[1] << "\n";
        return 1;
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin(app ? juce::AudioProcessor::wrapperType_Standalone
                                                     : juce::AudioProcessor::wrapperType_Undefined);
    TessarineProcessor starter;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    TessarineProcessor saved;
    const int before = saved.sessionCount.load();
    saved.setStateInformation(state.getData(), (int)state.getSize());
    if (saved.sessionCount.load() == before)
    {
        std::cerr << "orlune-state-diff: the state in " << argv[1] << " does not load\n";
        return 1;
    }
    diffProjects(*starter.project, *saved.project);
    diffParameters(starter, saved);
    return 0;
}
