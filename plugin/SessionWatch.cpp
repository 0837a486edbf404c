/*
 * Decides when a session is due for saving by comparing fingerprints of its content, polled
 * through due and settled by saved.
 */
#include "plugin/SessionWatch.h"

#include <string_view>

namespace tess
{

SessionWatch::SessionWatch(TessarineProcessor& p) : proc(p), copy(std::make_unique<Project>())
{
    savedPrint = lastPrint = fingerprint();
}

SessionWatch::~SessionWatch() = default;

juce::uint64 SessionWatch::fingerprint()
{
    {
        // The lock covers only the copy; the hashing runs after its release.
        const juce::SpinLock::ScopedLockType sl(proc.engine.lock);
        *copy = *proc.project;
    }
    juce::uint64 h =
        std::hash<std::string_view>{}({reinterpret_cast<const char*>(copy.get()), sizeof(Project)});
    const auto mix = [&h](juce::uint64 v) { h = h * 1000003u + v; };
    for (auto* param : proc.getParameters())
        mix(std::hash<float>{}(param->getValue()));
    mix((juce::uint64)proc.solo.load());
    mix((juce::uint64)(proc.engine.currentScene.load() + 1));
    return h;
}

// Stays true until saved is called. With a change every second from time 0 it first fires at
// 10000; returning to the saved content clears pending.
bool SessionWatch::due(juce::uint32 nowMs)
{
    const auto print = fingerprint();
    if (print != lastPrint)
    {
        if (!pending)
            firstChangeAt = nowMs;
        lastPrint = print;
        changedAt = nowMs;
        pending = print != savedPrint;
    }
    return pending && (nowMs - changedAt >= kQuietMs || nowMs - firstChangeAt >= kLongestMs);
}

void SessionWatch::saved()
{
    // Uses the last look, so an edit made since then still counts as unsaved.
    savedPrint = lastPrint;
    pending = false;
}

} // namespace tess
