#pragma once

// The analog model's oscillator shapes and fast transcendental functions, written as choices between
// computed values rather than branches, so that loops over a render call's samples vectorise (g++ needs
// leave to ignore floating-point exception flags for that: see the analog model's build options). The
// polynomials stay within a float rounding of the library's functions, which is as close as the library's own
// float arguments allow.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dk::waves
{

/** Nearest integer of |x| below 2^22, by the float adder's own rounding (halves to even). */
inline float roundNear(float x)
{
    constexpr float kMagic = 12582912.0f; // 1.5 x 2^23
    return (x + kMagic) - kMagic;
}

/** sin(2 pi t) for t in cycles, |t| below 2^20: an odd Taylor polynomial of degree 11 on the quarter
    cycle around 0, within 6e-8 of the exact sine. */
inline float sin2pi(float t)
{
    const float v = t - roundNear(t); // [-0.5, 0.5]
    const float u = v > 0.25f ? 0.5f - v : (v < -0.25f ? -0.5f - v : v);
    const float z = u * u;
    return u * (6.2831853f + z * (-41.341702f +
                                  z * (81.605249f + z * (-76.705860f + z * (42.058694f + z * -15.094643f)))));
}

/** 2^x: a Taylor polynomial of degree 7 on [-0.5, 0.5] times a power of two, within 1e-8 relative. x is
    held within +-126 (NaN gives 2^-126) so the result is always a finite normal float. */
inline float exp2(float x)
{
    x = x >= -126.0f ? (x > 126.0f ? 126.0f : x) : -126.0f;
    const float n = roundNear(x);
    const float f = x - n;
    const float p =
        1.0f +
        f * (0.69314718f +
             f * (0.24022651f + f * (0.055504109f +
                                     f * (0.0096181291f +
                                          f * (0.0013333558f + f * (0.00015403530f + f * 1.5252734e-05f))))));
    const int32_t bits = ((int32_t)n + 127) * (1 << 23);
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

/** The band-limiting correction at x = distance from a step over the blep width, for |x| below 1. */
inline float stepCorrection(float x)
{
    return x >= 0.0f ? -(1.0f - x) * (1.0f - x) : (1.0f + x) * (1.0f + x);
}

/** A band-limited square (a pulse of width 0.5) at phase t with blep width w (iw = 1 / w), in float: the
    distances to its two steps are taken from t directly, so they keep their precision near the steps. */
inline float square(float t, float w, float iw)
{
    t = t >= 1.0f ? t - 1.0f : t;             // a phase just below 1 may round up to it
    const float up = t < 0.5f ? t : t - 1.0f; // distance to the rising step at 0
    const float down = t - 0.5f;              // and to the falling step at 0.5
    const float a = std::abs(up) < w ? stepCorrection(up * iw) : 0.0f;
    const float b = std::abs(down) < w ? stepCorrection(down * iw) : 0.0f;
    return a + (t < 0.5f ? 1.0f : -1.0f) - b;
}

/** Distance in cycles from phase t to a step at phase `at`, wrapped into [-0.5, 0.5): taken in double and
    then rounded, so it keeps its precision next to the step whatever the phase. */
inline float stepDistance(double t, double at)
{
    const double d = t - at;
    return (float)(d >= 0.5 ? d - 1.0 : (d < -0.5 ? d + 1.0 : d));
}

/** The band-limiting correction of a step at distance d, for a blep width w (iw = 1 / w). */
inline float correction(float d, float w, float iw)
{
    return std::abs(d) < w ? stepCorrection(d * iw) : 0.0f;
}

inline float triangle(double t)
{
    return (float)(t < 0.25 ? 4.0 * t : (t < 0.75 ? 2.0 - 4.0 * t : 4.0 * t - 4.0));
}

inline float saw(double t, float w, float iw)
{
    return (float)(2.0 * t - 1.0) - correction(stepDistance(t, 0.0), w, iw);
}

/** Pulse of the given width, less its mean 2 x width - 1, so a narrow pulse carries no DC. */
inline float pulse(double t, float w, float iw, double width)
{
    return correction(stepDistance(t, 0.0), w, iw) + (t < width ? 1.0f : -1.0f) -
           correction(stepDistance(t, width), w, iw) + (float)(1.0 - 2.0 * width);
}

/** Oscillator waveform: 0 sine, 1 triangle, 2 saw, 3 pulse of the given width, at phase t in [0, 1) with
    blep width w. */
inline float wave(int shape, double t, float w, double width)
{
    switch (shape)
    {
        case 0:
            return sin2pi((float)t);
        case 1:
            return triangle(t);
        case 2:
            return saw(t, w, 1.0f / w);
        default:
            return pulse(t, w, 1.0f / w, width);
    }
}

/** The waveform of one shape at n phases t with blep widths w, written to out. */
inline void waveArray(int shape, const double* t, const float* w, double width, float* out, int n)
{
    switch (shape)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                out[i] = sin2pi((float)t[i]);
            break;
        case 1:
            for (int i = 0; i < n; ++i)
                out[i] = triangle(t[i]);
            break;
        case 2:
            for (int i = 0; i < n; ++i)
                out[i] = saw(t[i], w[i], 1.0f / w[i]);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = pulse(t[i], w[i], 1.0f / w[i], width);
            break;
    }
}

} // namespace dk::waves
