#include "editor/Snapshot.h"

namespace tessui
{

int displayStepsFor(const tess::Pattern& p)
{
    int longest = 0;
    for (const auto& t : p.tracks)
        longest = juce::jmax(longest, (int)t.len);
    return longest <= 16 ? 16 : longest <= 32 ? 32 : 64;
}

void Ctx::pull()
{
    tess::Pattern copy;
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        copy = proc->project->current;
    }
    pat = copy;
    displaySteps = displayStepsFor(pat);
}

void Ctx::post(const juce::String& text)
{
    status = text;
    statusTime = (int)juce::Time::getMillisecondCounter();
}

void Ctx::replaceProject(const tess::Project& next)
{
    {
        const juce::SpinLock::ScopedLockType sl(proc->engine.lock);
        *proc->project = next;
    }
    pat = next.current;
}

int Ctx::selected() const
{
    return juce::jlimit(0, tess::kTracks - 1, proc->engine.selectedTrack.load());
}

} // namespace tessui
