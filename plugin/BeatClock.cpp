#include "plugin/BeatClock.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tess
{

namespace
{
using Ticks = BeatClock::Ticks;

Ticks floorDiv(Ticks a, Ticks b) // b > 0
{
    const Ticks q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

Ticks ceilDiv(Ticks a, Ticks b) // b > 0
{
    return -floorDiv(-a, b);
}
} // namespace

int64_t gridOf(double beat)
{
    return std::isfinite(beat) ? std::llround(std::clamp(beat, -kMaxBeats, kMaxBeats) * (double)kGridPerBeat)
                               : 0;
}

void BeatClock::prepare(double sampleRate)
{
    // Rates are whole Hz on every device; anything else is counted to a thousandth of a Hz.
    const double r = std::isfinite(sampleRate) ? std::clamp(sampleRate, 1.0, 1.0e7) : 48000.0;
    const int64_t milli = std::llround(r * 1000.0);
    const int64_t common = std::gcd(milli, (int64_t)1000);
    rateDen = 1000 / common;
    rate = (double)(milli / common) / (double)rateDen;
    perBeat = 600000 * (milli / common);
    setTempo(tempo);
    lastLength = 0;
    lastLow = lastHigh = tempo;
    jumpTo(0.0);
}

void BeatClock::setTempo(double bpm, double rampPerSample)
{
    const double b = std::isfinite(bpm) ? std::clamp(bpm, 20.0, 400.0) : 120.0;
    const int64_t tenThousandths = std::llround(b * 10000.0);
    tempo = (double)tenThousandths / 10000.0;
    perSample = tenThousandths * rateDen;
    perSecondBeat = tempo / (60.0 * rate);
    // Ticks per sample rise by ramp x 10000 x rateDen a sample; the position by half that squared.
    ramp = std::isfinite(rampPerSample) ? rampPerSample : 0.0;
    curve = 0.5 * ramp * 10000.0 * (double)rateDen;
}

void BeatClock::jumpTo(double beat)
{
    moveTo(beat);
    frontier = kFresh;
}

void BeatClock::moveTo(double beat)
{
    const double b = std::isfinite(beat) ? std::clamp(beat, -kMaxBeats, kMaxBeats) : 0.0;
    // Whole beats apart from the fraction, so a position far from beat 0 keeps its ticks.
    const double whole = std::floor(b);
    start = (Ticks)whole * perBeat + (Ticks)std::llround((b - whole) * (double)perBeat);
    origin = 0;
}

void BeatClock::wrapAt(int offset, double beat)
{
    jumpTo(beat);
    origin = offset;
    ramp = curve = 0.0;
}

void BeatClock::advance(int n)
{
    frontier = lineAt(n);
    start = positionTwice(2 * (int64_t)n) / 2;
    lastLength = n - origin;
    const double end = tempo + ramp * (n - origin);
    lastLow = std::min(tempo, end);
    lastHigh = std::max(tempo, end);
    origin = 0;
}

bool BeatClock::explains(double beat, double bpm, double slack) const
{
    const double low = std::min(lastLow, bpm), high = std::max(lastHigh, bpm);
    const double allowed = ((double)lastLength * (high - low) + slack * high) / (60.0 * rate);
    return std::abs(beat - beatAt(0.0)) <= allowed;
}

BeatClock::Ticks BeatClock::positionTwice(int64_t twiceOffset) const
{
    const int64_t x2 = twiceOffset - 2 * (int64_t)origin;
    Ticks p = 2 * start + (Ticks)perSample * x2;
    if (curve != 0.0)
        p += (Ticks)std::llround(curve * (double)x2 * (double)x2 * 0.5);
    return p;
}

double BeatClock::beatAt(double offset) const
{
    const double x = offset - origin;
    return ((double)start + (double)perSample * x + curve * x * x) / (double)perBeat;
}

double BeatClock::beatsPerSampleAt(double offset) const
{
    return ((double)perSample + 2.0 * curve * (offset - origin)) / (double)perBeat;
}

int64_t BeatClock::sampleOf(int64_t grid) const
{
    // Ticks from the origin to the hit, times the grid's denominator: exact.
    const Ticks num = (Ticks)grid * perBeat - start * kGridPerBeat;
    if (curve == 0.0)
    {
        const Ticks den = (Ticks)kGridPerBeat * perSample;
        // A double finds the nearest sample of a hit clear of half way (its error is far below
        // 1e-9 of a sample); only near half way does the exact division decide, half way rounding up.
        const double x = (double)num / (double)den + 0.5;
        const double whole = std::floor(x);
        if (x - whole > 1.0e-6 && x - whole < 1.0 - 1.0e-6)
            return origin + (int64_t)whole;
        return origin + (int64_t)floorDiv(2 * num + den, 2 * den);
    }
    // A ramp: perSample x + curve x^2 = d, solved in the form that stays accurate for small curves.
    const double d = (double)num / (double)kGridPerBeat;
    const double p = (double)perSample;
    const double disc = p * p + 4.0 * curve * d;
    const double x = disc > 0.0 ? 2.0 * d / (p + std::sqrt(disc)) : d / p;
    return origin + (int64_t)std::floor(x + 0.5);
}

int64_t BeatClock::lineOf(int offset) const
{
    // The first grid position at or after half a sample before the offset.
    return (int64_t)ceilDiv(positionTwice(2 * (int64_t)offset - 1) * kGridPerBeat, 2 * (Ticks)perBeat);
}

int64_t BeatClock::lineAt(int offset) const
{
    if (frontier == kFresh)
        return lineOf(offset);
    return offset == origin ? frontier : std::max(frontier, lineOf(offset));
}

} // namespace tess
