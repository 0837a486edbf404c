// The builder's own real transform against a plain DFT and a plain sum of
// cosines and sines, computed in double precision.

#include "wavetables/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr int kN = kv::RealFft::kSize;
constexpr int kBins = kv::RealFft::kBins;

/** exp(-2 pi i k n / N) with k n reduced modulo N, so the angle stays exact. */
std::complex<double> root(long long k, long long n)
{
    return std::polar(1.0, -2.0 * M_PI * (double)(k * n % kN) / kN);
}

std::vector<float> noise(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x((size_t)count);
    for (auto& s : x)
        s = u(rng);
    return x;
}
} // namespace

TEST(RealFft, ForwardMatchesTheDft)
{
    const auto x = noise(1, kN);
    kv::RealFft fft;
    std::vector<float> re(kBins), im(kBins);
    fft.forward(x.data(), re.data(), im.data());

    // Bin magnitudes of unit noise are around sqrt(2048) = 45; float rounding stays far below 1e-3.
    double worst = 0.0;
    for (int k = 0; k < kBins; ++k)
    {
        std::complex<double> sum;
        for (int n = 0; n < kN; ++n)
            sum += (double)x[(size_t)n] * root(k, n);
        worst = std::max(worst, std::abs(sum - std::complex<double>(re[(size_t)k], im[(size_t)k])));
    }
    EXPECT_LT(worst, 1e-3);
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(im[kBins - 1], 0.0f);
}

TEST(RealFft, InverseIsTheSumOfTheKeptHarmonics)
{
    // A random spectrum, read back with every number of kept bins the builder uses (and 0).
    const auto re = noise(2, kBins), im = noise(3, kBins);
    kv::RealFft fft;
    std::vector<float> out(kN);
    for (int keep : {1024, 512, 64, 8, 1, 0})
    {
        fft.inverse(re.data(), im.data(), keep, out.data());
        double worst = 0.0;
        for (int n = 0; n < kN; ++n)
        {
            // x[n] = (X0 + 2 sum Re(X_k e^{+i..}) + X_1024 (-1)^n) / N, imaginary parts of 0 and 1024
            // ignored.
            double sum = re[0];
            for (int k = 1; k <= std::min(keep, kBins - 2); ++k)
                sum +=
                    2.0 * (std::complex<double>(re[(size_t)k], im[(size_t)k]) * std::conj(root(k, n))).real();
            if (keep == kBins - 1)
                sum += (n % 2 == 0 ? 1.0 : -1.0) * re[(size_t)kBins - 1];
            worst = std::max(worst, std::abs(sum / kN - (double)out[(size_t)n]));
        }
        EXPECT_LT(worst, 1e-6) << "keep " << keep; // samples are around 0.02
    }
}

TEST(RealFft, ForwardThenInverseGivesTheCycleBack)
{
    const auto x = noise(4, kN);
    kv::RealFft fft;
    std::vector<float> re(kBins), im(kBins), back(kN);
    fft.forward(x.data(), re.data(), im.data());
    fft.inverse(re.data(), im.data(), kBins - 1, back.data());
    for (int n = 0; n < kN; ++n)
        ASSERT_NEAR(back[(size_t)n], x[(size_t)n], 2e-6) << n;
}
