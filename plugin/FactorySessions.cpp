#include "plugin/FactorySessions.h"
#include "plugin/Chain.h"
#include "plugin/SeqProcessor.h"
#include "plugin/SessionState.h"

namespace tess
{

namespace factorydata
{
// Written by cmake/EmbedText.cmake from factory/*.txt.
extern const char* const texts[];
extern const int count;
} // namespace factorydata

namespace
{
/** The readable texts' names and categories, by program number. */
const std::vector<FactorySession>& readAll()
{
    static const auto all = []
    {
        std::vector<FactorySession> out;
        for (int i = 0; i < factorydata::count; ++i)
        {
            SessionSpec spec;
            juce::String why;
            // The tests read every text; one that does not read still keeps its program number.
            const bool ok = readSessionText(juce::String::fromUTF8(factorydata::texts[i]), spec, why);
            jassert(ok);
            out.push_back({ok ? spec.name : "Session " + juce::String(i + 1), spec.category});
        }
        return out;
    }();
    return all;
}
} // namespace

const std::vector<FactorySession>& factorySessions()
{
    return readAll();
}

juce::String factoryText(int index)
{
    return index >= 0 && index < factorydata::count ? juce::String::fromUTF8(factorydata::texts[index])
                                                    : juce::String();
}

bool sessionState(const SessionSpec& spec, juce::MemoryBlock& state, juce::String& why)
{
    TessarineProcessor proc; // every parameter at its default, as a new instance has them
    {
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        *proc.project = *spec.project;
    }
    for (const auto& [id, value] : spec.params)
    {
        if (proc.params.getParameter(id) == nullptr)
        {
            why = "no host parameter has the ID \"" + id + "\"";
            return false;
        }
        proc.setValue(id, value);
    }
    proc.engine.currentScene = spec.startScene;
    if (spec.chain.isNotEmpty())
    {
        Chain song;
        juce::String reason;
        chainFromText(spec.chain, song, reason); // the text was read once already
        song.on = 1;
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        proc.chain = song;
    }
    proc.setSessionLabel({spec.name, {}});
    juce::MemoryBlock blob;
    proc.getStateInformation(blob);

    // Loaded, it leaves the instance's setup as the user set it: a reader before this one applies the
    // setup's defaults, which the state still holds.
    auto xml = unwrapState(blob.getData(), (int)blob.getSize());
    if (xml == nullptr)
    {
        why = "the session did not save";
        return false;
    }
    xml->setAttribute("keepSetup", 1);
    state.reset();
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    return true;
}

juce::MemoryBlock factoryState(int index)
{
    SessionSpec spec;
    juce::String why;
    juce::MemoryBlock state;
    if (!readSessionText(factoryText(index), spec, why) || !sessionState(spec, state, why))
        return {};
    return state;
}

} // namespace tess

int TessarineProcessor::getNumPrograms()
{
    // Program 0 is the new session a fresh instance plays, so that choosing any factory session is a
    // change of program (the VST3 wrapper ignores a choice of the program in use).
    return wrapperType == wrapperType_LV2 ? 0 : 1 + (int)tess::factorySessions().size();
}

const juce::String TessarineProcessor::getProgramName(int index)
{
    const auto& all = tess::factorySessions();
    if (index == 0)
        return "New session";
    return index > 0 && index <= (int)all.size()
               ? all[(size_t)index - 1].category + " - " + all[(size_t)index - 1].name
               : juce::String();
}

void TessarineProcessor::setCurrentProgram(int index)
{
    juce::MemoryBlock state;
    if (index == 0)
    {
        TessarineProcessor fresh; // the starter session with every parameter at its default
        fresh.getStateInformation(state);
    }
    else
        state = tess::factoryState(index - 1);
    if (state.isEmpty() || !applyState(state.getData(), (int)state.getSize(), true))
        return;
    ++stateLoads; // as a host's load: the editor's undo steps describe a session that is gone
    program = index;
}
