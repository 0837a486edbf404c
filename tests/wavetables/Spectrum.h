#pragma once

// A plain DFT of one 2048-sample cycle, independent of the FFT under test.

#include <cmath>
#include <complex>

namespace testing_support
{

/** |X_h| of cycle x: a sine of amplitude A at harmonic h gives A * 1024. */
inline double harmonicMagnitude(const float* x, int h, int n = 2048)
{
    std::complex<double> sum;
    for (int k = 0; k < n; ++k)
    {
        // k * h reduced modulo n keeps the angle exact for large harmonics.
        const double angle = -2.0 * M_PI * (double)((long long)k * h % n) / n;
        sum += (double)x[k] * std::polar(1.0, angle);
    }
    return std::abs(sum);
}

} // namespace testing_support
