#include "plugin/HostClock.h"

#include <cmath>

namespace tess
{

static bool finite(const juce::Optional<double>& v)
{
    return v.hasValue() && std::isfinite(*v);
}

double HostClock::beatsFromFrame(const juce::AudioPlayHead::PositionInfo& info, double sampleRate, double bpm)
{
    double beats = 0.0;
    if (const auto seconds = info.getTimeInSeconds(); finite(seconds))
        beats = *seconds * bpm / 60.0;
    else if (const auto samples = info.getTimeInSamples(); samples.hasValue() && sampleRate > 0.0)
        beats = (double)*samples / sampleRate * bpm / 60.0;

    // A tempo change earlier in the song puts the steady-tempo estimate in the wrong
    // bar; the host's bar number is exact, so the estimate falls back to that bar's start.
    const auto bar = info.getBarCount();
    const auto sig = info.getTimeSignature();
    if (bar.hasValue() && sig.hasValue() && sig->numerator > 0 && sig->denominator > 0)
    {
        const double barBeats = sig->numerator * 4.0 / sig->denominator;
        const double barStart = (double)*bar * barBeats;
        if (!(beats >= barStart && beats < barStart + barBeats))
            beats = barStart;
    }
    return std::isfinite(beats) ? juce::jlimit(-kMaxBeats, kMaxBeats, beats) : 0.0;
}

HostPosition HostClock::advanced(HostPosition h, double sampleRate, int numSamples)
{
    timeline = h;
    if (h.playing && sampleRate > 0.0)
        timeline.ppq = juce::jmin(kMaxBeats, h.ppq + numSamples * juce::jlimit(20.0, 400.0, h.bpm) /
                                                         (60.0 * sampleRate));
    return h;
}

HostPosition HostClock::read(juce::AudioPlayHead* head, double sampleRate, int numSamples)
{
    const auto pos =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (!pos.hasValue())
    {
        // No event in this block: a host that has sent positions before keeps running as it said.
        return timeline.hasPpq ? advanced(timeline, sampleRate, numSamples) : timeline;
    }

    HostPosition h;
    if (const auto bpm = pos->getBpm(); finite(bpm))
        h.bpm = *bpm;
    h.playing = pos->getIsPlaying();

    if (const auto ppq = pos->getPpqPosition(); finite(ppq))
    {
        h.hasPpq = true;
        h.ppq = juce::jlimit(-kMaxBeats, kMaxBeats, *ppq);
        timeline = {};
        return h;
    }

    // JUCE's standalone player reports a running sample count with no tempo, no bar and "not
    // playing": following it would never play, so only a time that comes with a tempo, a bar or a
    // rolling transport makes a host transport. (jalv under JACK without a tempo master sends only
    // the frame and the speed; its stop event then stops the transport that its start began.)
    const bool hasTime = pos->getTimeInSamples().hasValue() || finite(pos->getTimeInSeconds());
    const bool hasTimeline =
        pos->getBarCount().hasValue() || (hasTime && (finite(pos->getBpm()) || h.playing || timeline.hasPpq));
    if (!hasTimeline)
        return h; // the internal transport runs

    h.hasPpq = true;
    h.ppq = beatsFromFrame(*pos, sampleRate, juce::jlimit(20.0, 400.0, h.bpm));
    return advanced(h, sampleRate, numSamples);
}

} // namespace tess
