#pragma once

// The 2048-point real transform the table builder uses: a radix-4 complex
// transform of 1024 points on split real and imaginary arrays, with the usual
// packing of even and odd samples into one complex signal. It is our own code,
// so no symbol or planner is shared with other copies of a library in the host
// process, and one instance touches nothing outside itself.

#include <vector>

namespace kv
{

class RealFft
{
public:
    static constexpr int kSize = 2048;
    static constexpr int kBins = kSize / 2 + 1; // bins 0 (DC) to 1024 (Nyquist)

    RealFft();

    /** Bins 0..1024 of in[0..2047] into re and im, unscaled: a cosine of amplitude a gives a * 1024. */
    void forward(const float* in, float* re, float* im);

    /** The real cycle of bins 0..keep (the rest count as 0), scaled by 1 / 2048 so forward then inverse
        is the identity. The imaginary parts of bins 0 and 1024 are ignored, as a real signal has none. */
    void inverse(const float* re, const float* im, int keep, float* out);

private:
    static constexpr int kHalf = kSize / 2; // the complex transform's size

    bool avx2 = false;          // the same loops compiled for AVX2, chosen once when the processor has it
    std::vector<float> twiddle; // per stage: w, w^2 and w^3 as (re, im) pairs for each p
    std::vector<float> packCos, packSin; // cos and sin of 2 pi k / 2048 for k = 0..1023
    std::vector<float> ar, ai, br, bi;   // work arrays of kHalf each
};

} // namespace kv
