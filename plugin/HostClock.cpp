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

HostPosition HostClock::withRamp(HostPosition h, double sampleRate, int numSamples)
{
    // A host reports the tempo at a block's start only. When the tempo moved between the last two
    // blocks and the last block's positions show a ramp (it moved as the mean of the two tempos, not
    // as the first), the tempo goes on changing at that rate: clear evidence only, readings a quarter
    // of a sample apart at least.
    const auto& before = previous;
    const double n = previousSamples;
    if (h.hasPpq && h.playing && before.hasPpq && before.playing && n > 0.0 && sampleRate > 0.0)
    {
        const double from = juce::jlimit(20.0, 400.0, before.bpm), to = juce::jlimit(20.0, 400.0, h.bpm);
        const double mean = (h.ppq - before.ppq) * 60.0 * sampleRate / n;
        const double apart = 0.5 * std::abs(to - from) * n / to;
        if (apart >= 0.25 && std::abs(mean - 0.5 * (from + to)) <= 0.25 * std::abs(to - from) &&
            numSamples > 0)
        {
            const double end = juce::jlimit(20.0, 400.0, to + (to - from) / n * numSamples);
            h.ramp = (end - to) / numSamples; // never beyond the tempo range by the block's end
        }
    }
    previous = h;
    previousSamples = numSamples;
    return h;
}

HostPosition HostClock::read(juce::AudioPlayHead* head, double sampleRate, int numSamples)
{
    const auto pos =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (!pos.hasValue())
    {
        // No event in this block: a host that has sent positions before keeps running as it said.
        return withRamp(timeline.hasPpq ? advanced(timeline, sampleRate, numSamples) : timeline, sampleRate,
                        numSamples);
    }

    HostPosition h;
    if (const auto bpm = pos->getBpm(); finite(bpm))
        h.bpm = *bpm;
    h.playing = pos->getIsPlaying();

    if (const auto ppq = pos->getPpqPosition(); finite(ppq))
    {
        h.hasPpq = true;
        h.ppq = juce::jlimit(-kMaxBeats, kMaxBeats, *ppq);
        if (const auto points = pos->getLoopPoints(); pos->getIsLooping() && points.hasValue())
        {
            const double start = points->ppqStart, end = points->ppqEnd;
            if (std::isfinite(start) && std::isfinite(end) && end - start >= kMinLoopBeats &&
                start >= -kMaxBeats && end <= kMaxBeats)
                h.loop = {true, start, end};
        }
        timeline = {};
        return withRamp(h, sampleRate, numSamples);
    }

    // JUCE's standalone player reports a running sample count with no tempo, no bar and "not
    // playing": following it would never play, so only a time that comes with a tempo, a bar or a
    // rolling transport makes a host transport. (jalv under JACK without a tempo master sends only
    // the frame and the speed; its stop event then stops the transport that its start began.)
    const bool hasTime = pos->getTimeInSamples().hasValue() || finite(pos->getTimeInSeconds());
    const bool hasTimeline =
        pos->getBarCount().hasValue() || (hasTime && (finite(pos->getBpm()) || h.playing || timeline.hasPpq));
    if (!hasTimeline)
        return withRamp(h, sampleRate, numSamples); // the internal transport runs

    h.hasPpq = true;
    h.ppq = beatsFromFrame(*pos, sampleRate, juce::jlimit(20.0, 400.0, h.bpm));
    return withRamp(advanced(h, sampleRate, numSamples), sampleRate, numSamples);
}

} // namespace tess
