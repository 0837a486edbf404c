#include "plugin/MixOut.h"

#include <algorithm>

namespace tess
{

namespace
{
constexpr double kGlide = 0.05; // seconds a volume or pan change takes
constexpr int kStretch = 64;    // the stages' loops run a stretch at a time on the stack
} // namespace

float TrackPan::gain(float towards)
{
    if (towards == 0.0f)
        return 1.0f; // exactly, so a centred track adds the very samples a mono mix did
    const double p = juce::jlimit(-1.0, 1.0, (double)towards);
    return (float)(std::sqrt(2.0) * std::sin((1.0 + p) * juce::MathConstants<double>::pi / 4.0));
}

void TrackPan::prepare(double sampleRate)
{
    left.reset(sampleRate, kGlide);
    right.reset(sampleRate, kGlide);
    left.setCurrentAndTargetValue(1.0f);
    right.setCurrentAndTargetValue(1.0f);
    primed = false;
}

void TrackPan::setPosition(float position)
{
    asked = position;
    const float p = std::isfinite(position) ? juce::jlimit(-1.0f, 1.0f, position) : 0.0f;
    const float l = gain(-p), r = gain(p);
    if (primed)
    {
        left.setTargetValue(l);
        right.setTargetValue(r);
    }
    else
    {
        left.setCurrentAndTargetValue(l);
        right.setCurrentAndTargetValue(r);
    }
    primed = true;
}

void TrackPan::apply(const float* x, float* outLeft, float* outRight, int n)
{
    if (!left.isSmoothing() && !right.isSmoothing())
    {
        const float l = left.getCurrentValue(), r = right.getCurrentValue();
        for (int s = 0; s < n; ++s)
        {
            outLeft[s] = x[s] * l;
            outRight[s] = x[s] * r;
        }
        return;
    }
    for (int s = 0; s < n; ++s)
    {
        outLeft[s] = x[s] * left.getNextValue();
        outRight[s] = x[s] * right.getNextValue();
    }
}

void TrackPan::skip(int n)
{
    left.skip(n);
    right.skip(n);
}

void MixOut::prepare(double sampleRate)
{
    dcPole = (float)std::exp(-juce::MathConstants<double>::twoPi * 5.0 / sampleRate);
    silence();
    volume.reset(sampleRate, kGlide);
    primed = false;
}

void MixOut::silence()
{
    channel[0] = channel[1] = Channel{};
}

void MixOut::setVolume(float v)
{
    const float target = volumeOf(v);
    if (primed)
        volume.setTargetValue(target);
    else
        volume.setCurrentAndTargetValue(target);
    primed = true;
}

void MixOut::run(const float* x, float* left, float* right, int n)
{
    // The volume and the blocker carry state from sample to sample; the clip between them does not, so
    // it runs as a loop of its own, a stretch at a time.
    float y[kStretch];
    auto& c = channel[0];
    for (int from = 0; from < n; from += kStretch)
    {
        const int m = std::min(kStretch, n - from);
        for (int s = 0; s < m; ++s)
            y[s] = x[from + s] * volume.getNextValue() * 0.7f;
        for (int s = 0; s < m; ++s)
            y[s] = softClip(y[s]);
        for (int s = 0; s < m; ++s)
            y[s] = c.process(y[s], dcPole);
        for (int s = 0; s < m; ++s)
            left[from + s] += y[s];
        if (right != nullptr)
            for (int s = 0; s < m; ++s)
                right[from + s] += y[s];
    }
    channel[1] = c; // both channels had the same samples
}

void MixOut::run(const float* xLeft, const float* xRight, float* left, float* right, int n)
{
    float v[kStretch], y[2][kStretch];
    for (int from = 0; from < n; from += kStretch)
    {
        const int m = std::min(kStretch, n - from);
        for (int s = 0; s < m; ++s)
            v[s] = volume.getNextValue();
        for (int s = 0; s < m; ++s)
        {
            y[0][s] = softClip(xLeft[from + s] * v[s] * 0.7f);
            y[1][s] = softClip(xRight[from + s] * v[s] * 0.7f);
        }
        for (int s = 0; s < m; ++s)
        {
            y[0][s] = channel[0].process(y[0][s], dcPole);
            y[1][s] = channel[1].process(y[1][s], dcPole);
        }
        for (int s = 0; s < m; ++s)
        {
            left[from + s] += y[0][s];
            right[from + s] += y[1][s];
        }
    }
}

} // namespace tess
