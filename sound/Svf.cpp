// The state-variable filter's design away from 48 kHz. The 48 kHz design's poles are moved to the rate
// as the same frequency and decay in seconds; the zeros of each output are then chosen so that its
// magnitude equals the 48 kHz output's at DC, at the cutoff and at 18 kHz, the top of what is heard
// (below the cutoff instead when the cutoff lies near 18 kHz). Squared magnitudes of second-order
// polynomials are linear in three coefficients when written in sin^2(w / 2), so the match is a small
// linear solve and a factoring; where that has no real answer, or a pole has no twin at the rate, the
// plain design at the rate is kept.

#include "sound/DrumVoice.h"

#include <array>

namespace dk
{

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kTopHz = 18000.0;
constexpr double kHomeRate = 48000.0;      // the rate whose sound every other rate keeps
constexpr double kLowestMatched = 40000.0; // below it 18 kHz is out of reach: the plain design at the rate

inline double sq(double x)
{
    return x * x;
}

/** sin^2(w / 2) of a frequency: the variable in which squared magnitudes are linear. */
inline double halfSin2(double hz, double rate)
{
    return sq(std::sin(kPi * hz / rate));
}

/** A second-order polynomial 1 + c1 z^-1 + c2 z^-2, or b0 + b1 z^-1 + b2 z^-2. */
struct Quad
{
    double b0, b1, b2;

    /** Squared magnitude on the unit circle where sin^2(w / 2) = s. */
    double power(double s) const
    {
        return sq(b0 + b1 + b2) * (1.0 - s) + sq(b0 - b1 + b2) * s - 16.0 * b0 * b2 * (1.0 - s) * s;
    }
};

/** Squared magnitude of the plain design at 48 kHz (a trapezoidal prototype s^2 + k s + 1 of gain g48)
    for output 0 low-, 1 band- or 2 high-pass, at hz below 24 kHz. */
inline double plainPower(int output, double hz, double g48, double k)
{
    const double u = std::tan(kPi * hz / kHomeRate) / g48, u2 = u * u;
    const double den = sq(1.0 - u2) + k * k * u2;
    return (output == 0 ? 1.0 : (output == 1 ? u2 : u2 * u2)) / den;
}

/** The plain design's poles at 48 kHz moved to the rate as the same frequency and decay in seconds;
    false where a pole lies on the negative axis, which has no such twin. */
bool movedPoles(double g48, double k, double rate, Quad& poles)
{
    const double d = 1.0 + g48 * (g48 + k);
    const double c1 = 2.0 * (g48 * g48 - 1.0) / d, c2 = (1.0 - g48 * (k - g48)) / d;
    const double a = kHomeRate / rate, disc = c1 * c1 - 4.0 * c2;
    if (disc < 0.0)
    {
        // Complex poles: radius and angle, the angle held below the rate's Nyquist limit.
        const double r = std::sqrt(c2), turn = std::acos(juce::jlimit(-1.0, 1.0, -0.5 * c1 / r));
        const double ra = std::pow(r, a), ta = juce::jmin(turn * a, 0.98 * kPi);
        poles = {1.0, -2.0 * ra * std::cos(ta), ra * ra};
        return true;
    }
    const double p1 = 0.5 * (-c1 + std::sqrt(disc)), p2 = 0.5 * (-c1 - std::sqrt(disc));
    if (!(p1 > 0.0 && p2 > 0.0))
        return false;
    const double q1 = std::pow(p1, a), q2 = std::pow(p2, a);
    poles = {1.0, -(q1 + q2), q1 * q2};
    return true;
}

/** Zeros whose squared magnitude is dc at DC, ta where sin^2 = sa and tb where sin^2 = sb. Where the
    three need a negative power at the Nyquist limit (a 48 kHz response diving towards its own limit,
    which a second-order filter at a higher rate cannot follow), the zeros go there instead and only dc
    and ta are met. */
bool matchZeros(double dc, double sa, double ta, double sb, double tb, Quad& b)
{
    const double qa = (ta - dc * (1.0 - sa)) / sa, qb = (tb - dc * (1.0 - sb)) / sb;
    double cross = (qa - qb) / (4.0 * (sb - sa)); // the b0 b2 term, -4 b0 b2
    double nyquist = qa - 4.0 * (1.0 - sa) * cross;
    if (!(nyquist >= 0.0))
    {
        nyquist = 0.0;
        cross = qa / (4.0 * (1.0 - sa));
    }
    const double w = 0.5 * (std::sqrt(dc) + std::sqrt(nyquist)); // b0 + b2
    const double disc = w * w + cross;
    if (!(disc >= 0.0))
        return false;
    b.b1 = 0.5 * (std::sqrt(dc) - std::sqrt(nyquist));
    b.b0 = 0.5 * (w + std::sqrt(disc));
    b.b2 = w - b.b0;
    return true;
}

/** The output mix that gives numerator b over the core's poles, for a core of gain g and damping kc. */
Svf::Mix mixFor(const Quad& b, double g, double kc)
{
    const double d = 1.0 + g * (g + kc);
    const double in = d * (b.b0 - b.b1 + b.b2) / 4.0;
    const double band = d * (b.b0 - b.b2) / (2.0 * g);
    const double low = d * (b.b0 + b.b1 + b.b2) / (4.0 * g * g);
    return {(float)in, (float)(band - in * kc), (float)(low - in)};
}
} // namespace

void Svf::setup(float cutoffHz, float k, float sampleRate)
{
    const double rate = (double)sampleRate, kd = juce::jlimit(0.01, 4.0, (double)k);
    // Where no match is made, the plain design at the rate, its cutoff held where 48 kHz holds it.
    if (rate == kHomeRate || rate < kLowestMatched || !matched(cutoffHz, kd, rate))
        plain(juce::jmin(cutoffHz, (float)(0.49 * kHomeRate)), kd, rate);
}

void Svf::plain(float cutoffHz, double k, double rate)
{
    const double fc = cutoffHz < 10.0f ? 10.0 : juce::jmin((double)cutoffHz, 0.49 * rate);
    core(std::tan(kPi * fc / rate), k);
    lpMix = {0.0f, 0.0f, 1.0f};
    bpMix = {0.0f, 1.0f, 0.0f};
    hpMix = {1.0f, -(float)k, -1.0f};
    top1 = top2 = 0.0f;
}

void Svf::core(double g, double kc)
{
    const double d1 = 1.0 / (1.0 + g * (g + kc));
    a1 = (float)d1;
    a2 = (float)(g * d1);
    a3 = (float)(g * g * d1);
}

bool Svf::matched(float cutoffHz, double k, double rate)
{
    // The plain design at 48 kHz, cutoff clamped as it clamps there.
    const double fc = cutoffHz < 10.0f ? 10.0 : juce::jmin((double)cutoffHz, 0.49 * kHomeRate);
    const double g48 = std::tan(kPi * fc / kHomeRate);
    Quad poles{};
    if (!movedPoles(g48, k, rate, poles))
        return false;

    // Matched at DC, the cutoff (or as near it as the rate allows) and 18 kHz, or below the cutoff when
    // the cutoff lies near 18 kHz.
    const double at = juce::jmin(fc, 0.45 * rate);
    const double top = std::abs(kTopHz - at) >= 0.15 * kTopHz ? kTopHz : 0.6 * at;
    const double sa = halfSin2(at, rate), sb = halfSin2(top, rate);
    const double pa = poles.power(sa), pb = poles.power(sb);
    // Above 48 kHz the band-pass's zero pair at 24 kHz, 1 - 2 c z^-1 + z^-2, is taken out of its target.
    const bool zeroPair = rate > kHomeRate;
    const double c = std::cos(2.0 * kPi * 0.5 * kHomeRate / rate);
    const auto pairPower = [&](double hz)
    { return zeroPair ? sq(2.0 * std::cos(2.0 * kPi * hz / rate) - 2.0 * c) : 1.0; };
    Quad lp{}, bp{};
    if (!matchZeros(poles.power(0.0), sa, pa * plainPower(0, at, g48, k), sb, pb * plainPower(0, top, g48, k),
                    lp))
        return false;
    // A band-pass whose match has no answer (a cutoff next to 24 kHz, where the zero pair sits) is the
    // core's own, at the 48 kHz design's level at its peak.
    const bool bpMatched = matchZeros(0.0, sa, pa * plainPower(1, at, g48, k) / pairPower(at), sb,
                                      pb * plainPower(1, top, g48, k) / pairPower(top), bp);
    top1 = zeroPair && bpMatched ? (float)(-2.0 * c) : 0.0f;
    top2 = zeroPair && bpMatched ? 1.0f : 0.0f;

    // The trapezoidal core whose poles are the moved ones.
    const double nyq = poles.b0 - poles.b1 + poles.b2;
    const double g = std::sqrt((poles.b0 + poles.b1 + poles.b2) / nyq);
    const double kc = 2.0 * (1.0 - poles.b2) / (nyq * g);
    if (!std::isfinite(g) || !std::isfinite(kc) || !(g > 0.0))
        return false;
    core(g, kc);
    // The high-pass keeps its double zero at DC and matches at the cutoff.
    const double h = std::sqrt(pa * plainPower(2, at, g48, k)) / (4.0 * sa);
    lpMix = mixFor(lp, g, kc);
    bpMix = bpMatched ? mixFor(bp, g, kc) : Mix{0.0f, (float)(kc / k), 0.0f}; // 1 / k at its peak
    hpMix = mixFor({h, -2.0 * h, h}, g, kc);
    return true;
}

void SvfBlock::make(const Svf& f)
{
    // One step: state' = A state + B x, output = C state + D x (the state being ic1 and ic2).
    const double a1 = f.a1, a2 = f.a2, a3 = f.a3;
    const double A[2][2] = {{2.0 * a1 - 1.0, -2.0 * a2}, {2.0 * a2, 1.0 - 2.0 * a3}};
    const double B[2] = {2.0 * a2, 2.0 * a3};
    const auto& m = f.hpMix;
    const double C[2] = {m.band * a1 + m.low * a2, -m.band * a2 + m.low * (1.0 - a3)};
    const double D = m.in + m.band * a2 + m.low * a3;
    const auto times = [&A](const double(&v)[2]) {
        return std::array<double, 2>{A[0][0] * v[0] + A[0][1] * v[1], A[1][0] * v[0] + A[1][1] * v[1]};
    };
    // Row vectors C A^i, and column vectors A^i B and A^i (as its two columns).
    double row[2] = {C[0], C[1]}, col[2] = {B[0], B[1]}, e0[2] = {1.0, 0.0}, e1[2] = {0.0, 1.0};
    std::fill(response, response + kLength, 0.0f);
    response[kLength] = (float)D;
    for (int i = 0; i < kLength; ++i)
    {
        fromState[0][i] = (float)row[0];
        fromState[1][i] = (float)row[1];
        if (i + 1 < kLength)
            response[kLength + i + 1] = (float)(row[0] * B[0] + row[1] * B[1]);
        toState[0][kLength - 1 - i] = (float)col[0];
        toState[1][kLength - 1 - i] = (float)col[1];
        const double r0 = row[0] * A[0][0] + row[1] * A[1][0], r1 = row[0] * A[0][1] + row[1] * A[1][1];
        row[0] = r0;
        row[1] = r1;
        const auto c = times(col), p0 = times(e0), p1 = times(e1);
        col[0] = c[0];
        col[1] = c[1];
        e0[0] = p0[0];
        e0[1] = p0[1];
        e1[0] = p1[0];
        e1[1] = p1[1];
    }
    stateToState[0][0] = (float)e0[0];
    stateToState[1][0] = (float)e0[1];
    stateToState[0][1] = (float)e1[0];
    stateToState[1][1] = (float)e1[1];
    const float from[6] = {f.a1, f.a2, f.a3, m.in, m.band, m.low};
    std::copy(from, from + 6, madeFrom);
    valid = true;
}

void SvfBlock::high(Svf& f, float* x, int n)
{
    if (n != kLength)
    {
        for (int i = 0; i < n; ++i)
            x[i] = f.high(x[i]);
        return;
    }
    const float now[6] = {f.a1, f.a2, f.a3, f.hpMix.in, f.hpMix.band, f.hpMix.low};
    if (!valid || !std::equal(now, now + 6, madeFrom))
        make(f);
    const float s0 = f.ic1, s1 = f.ic2;
    float in[kLength], y[kLength];
    std::copy(x, x + kLength, in);
    for (int i = 0; i < kLength; ++i)
        y[i] = fromState[0][i] * s0 + fromState[1][i] * s1;
    // Every input's response over the whole call (zero before it), so each pass is whole vectors.
    for (int k = 0; k < kLength; ++k)
    {
        const float* r = response + kLength - k;
        for (int i = 0; i < kLength; ++i)
            y[i] += r[i] * in[k];
    }
    // The end states as sums in eight lanes, which do not wait on one another.
    float lanes[2][8] = {};
    for (int k = 0; k < kLength; k += 8)
        for (int j = 0; j < 8; ++j)
            for (int r = 0; r < 2; ++r)
                lanes[r][j] += toState[r][k + j] * in[k + j];
    float end[2];
    for (int r = 0; r < 2; ++r)
    {
        const float* l = lanes[r];
        end[r] = (stateToState[r][0] * s0 + stateToState[r][1] * s1) +
                 (((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7])));
    }
    f.ic1 = end[0];
    f.ic2 = end[1];
    std::copy(y, y + kLength, x);
}

} // namespace dk
