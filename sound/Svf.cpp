// The state-variable filter's design. The prototype's poles are mapped exactly (z = e^(sT)); the
// zeros of each output are then chosen so that its magnitude equals the prototype's at DC, at the
// cutoff and at 18 kHz, the top of what is heard (at the Nyquist limit instead when the cutoff lies
// near 18 kHz). Squared magnitudes of second-order polynomials are linear in three coefficients when
// written in sin^2(w / 2), so the match is a small linear solve and a factoring; where that has no
// real answer (very low cutoffs at high rates, where the plain trapezoidal design is exact anyway)
// the plain design is kept.

#include "sound/DrumVoice.h"

namespace dk
{

namespace
{
constexpr double kPi = juce::MathConstants<double>::pi;
constexpr double kTopHz = 18000.0;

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

/** Squared magnitude of the analog prototype output (0 low-, 1 band-, 2 high-pass) at f / fc = u. */
inline double prototypePower(int output, double u, double k)
{
    const double u2 = u * u;
    const double den = sq(1.0 - u2) + k * k * u2;
    return (output == 0 ? 1.0 : (output == 1 ? u2 : u2 * u2)) / den;
}

/** Zeros whose squared magnitude is dc at DC, ta where sin^2 = sa and tb where sin^2 = sb. */
bool matchZeros(double dc, double sa, double ta, double sb, double tb, Quad& b)
{
    const double qa = (ta - dc * (1.0 - sa)) / sa, qb = (tb - dc * (1.0 - sb)) / sb;
    const double cross = (qa - qb) / (4.0 * (sb - sa)); // the b0 b2 term, -4 b0 b2
    const double nyquist = qa - 4.0 * (1.0 - sa) * cross;
    if (!(nyquist >= 0.0))
        return false;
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

void Svf::setup(float cutoffHz, float damping, float sampleRate)
{
    const double rate = (double)sampleRate;
    const double fc = cutoffHz < 10.0f ? 10.0 : juce::jmin((double)cutoffHz, 0.49 * rate);
    const double k = juce::jlimit(0.01, 4.0, (double)damping);

    // The prototype s^2 + k s + 1 (s in units of the cutoff) has its poles at -zeta +- sqrt(zeta^2 - 1).
    const double w0 = 2.0 * kPi * fc / rate, zeta = 0.5 * k;
    const double r = std::exp(-zeta * w0);
    const double turn = zeta < 1.0 ? std::cos(std::sqrt(1.0 - zeta * zeta) * w0)
                                   : std::cosh(std::sqrt(zeta * zeta - 1.0) * w0);
    const Quad poles{1.0, -2.0 * r * turn, r * r};

    const double top = kTopHz < 0.5 * rate && std::abs(kTopHz - fc) >= 0.15 * kTopHz ? kTopHz : 0.5 * rate;
    const double sa = halfSin2(fc, rate), sb = halfSin2(top, rate);
    Quad lp{}, bp{};
    const bool matched = matchZeros(poles.power(0.0), sa, poles.power(sa) / (k * k), sb,
                                    poles.power(sb) * prototypePower(0, top / fc, k), lp) &&
                         matchZeros(0.0, sa, poles.power(sa) / (k * k), sb,
                                    poles.power(sb) * prototypePower(1, top / fc, k), bp);

    double g = std::tan(kPi * fc / rate), kc = k;
    if (matched)
    {
        // The trapezoidal core whose poles are the mapped ones.
        const double nyq = poles.b0 - poles.b1 + poles.b2;
        g = std::sqrt((poles.b0 + poles.b1 + poles.b2) / nyq);
        kc = 2.0 * (1.0 - poles.b2) / (nyq * g);
        // The high-pass keeps its double zero at DC and matches the prototype at the cutoff.
        const double h = std::sqrt(poles.power(sa)) / (k * 4.0 * sa);
        lpMix = mixFor(lp, g, kc);
        bpMix = mixFor(bp, g, kc);
        hpMix = mixFor({h, -2.0 * h, h}, g, kc);
    }
    else
    {
        lpMix = {0.0f, 0.0f, 1.0f};
        bpMix = {0.0f, 1.0f, 0.0f};
        hpMix = {1.0f, (float)-k, -1.0f};
    }
    const double d1 = 1.0 / (1.0 + g * (g + kc));
    a1 = (float)d1;
    a2 = (float)(g * d1);
    a3 = (float)(g * g * d1);
}

} // namespace dk
