// Stockham radix-4 stages: each reads its input in natural order and writes the
// next stage's input, so no bit reversal is needed and every inner loop runs
// over contiguous floats the compiler can vectorise. The inverse runs the same
// forward stages with real and imaginary parts swapped on the way in and out.
// On processors with AVX2 the same loops are compiled a second time for it; both
// do the same operations in the same order, so the results are the same bits.

#include "wavetables/RealFft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv
{

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_FFT_AVX2 1
#define KV_KERNEL inline __attribute__((always_inline))
#else
#define KV_FFT_AVX2 0
#define KV_KERNEL inline
#endif

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kPoints = RealFft::kSize / 2; // the complex transform's size
constexpr int kStages = 5;                  // 4^5 = 1024 points
static_assert(1 << (2 * kStages) == RealFft::kSize / 2, "the complex transform is a power of four");
} // namespace

RealFft::RealFft()
    : packCos((size_t)kHalf), packSin((size_t)kHalf), ar((size_t)kHalf), ai((size_t)kHalf), br((size_t)kBins),
      bi((size_t)kBins)
{
#if KV_FFT_AVX2
    avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    // Stage by stage (n = 1024, 256, ..., 4), the twiddles w^t = exp(-2 pi i t p / n), t = 1..3:
    // the first stage as six arrays over p, the later ones as six floats per p.
    const auto cosine = [](int t, int p, int n) { return (float)std::cos(kTwoPi * t * p / n); };
    const auto sine = [](int t, int p, int n) { return (float)-std::sin(kTwoPi * t * p / n); };
    for (int t = 1; t <= 3; ++t)
    {
        for (int p = 0; p < kHalf / 4; ++p)
            twiddle.push_back(cosine(t, p, kHalf));
        for (int p = 0; p < kHalf / 4; ++p)
            twiddle.push_back(sine(t, p, kHalf));
    }
    for (int n = kHalf / 4; n > 1; n /= 4)
        for (int p = 0; p < n / 4; ++p)
            for (int t = 1; t <= 3; ++t)
            {
                twiddle.push_back(cosine(t, p, n));
                twiddle.push_back(sine(t, p, n));
            }
    for (int k = 0; k < kHalf; ++k)
    {
        packCos[(size_t)k] = (float)std::cos(kTwoPi * k / kSize);
        packSin[(size_t)k] = (float)std::sin(kTwoPi * k / kSize);
    }
}

namespace
{
/** Radix-4 butterflies over `count` contiguous points: x's four streams into y's, the last three
    rotated by w, w^2 and w^3. Forward direction (a negative exponent). */
KV_KERNEL void butterflies(const float* __restrict x0r, const float* __restrict x1r,
                           const float* __restrict x2r, const float* __restrict x3r,
                           const float* __restrict x0i, const float* __restrict x1i,
                           const float* __restrict x2i, const float* __restrict x3i, float* __restrict y0r,
                           float* __restrict y1r, float* __restrict y2r, float* __restrict y3r,
                           float* __restrict y0i, float* __restrict y1i, float* __restrict y2i,
                           float* __restrict y3i, const float* w, int count)
{
    const float c1 = w[0], s1 = w[1], c2 = w[2], s2 = w[3], c3 = w[4], s3 = w[5];
    for (int q = 0; q < count; ++q)
    {
        const float t0r = x0r[q] + x2r[q], t0i = x0i[q] + x2i[q];
        const float t1r = x0r[q] - x2r[q], t1i = x0i[q] - x2i[q];
        const float t2r = x1r[q] + x3r[q], t2i = x1i[q] + x3i[q];
        const float t3r = x1r[q] - x3r[q], t3i = x1i[q] - x3i[q];
        y0r[q] = t0r + t2r;
        y0i[q] = t0i + t2i;
        const float u1r = t1r + t3i, u1i = t1i - t3r; // t1 - i t3
        y1r[q] = u1r * c1 - u1i * s1;
        y1i[q] = u1r * s1 + u1i * c1;
        const float u2r = t0r - t2r, u2i = t0i - t2i;
        y2r[q] = u2r * c2 - u2i * s2;
        y2i[q] = u2r * s2 + u2i * c2;
        const float u3r = t1r - t3i, u3i = t1i + t3r; // t1 + i t3
        y3r[q] = u3r * c3 - u3i * s3;
        y3i[q] = u3r * s3 + u3i * c3;
    }
}

/** The first stage (s = 1): butterfly p reads points p + j m and writes 4 p + j, with its twiddles
    in six arrays of m (the cosine and sine of w, w^2, w^3), so the loop runs over p. */
KV_KERNEL void firstStage(const float* __restrict xr, const float* __restrict xi, float* __restrict yr,
                          float* __restrict yi, int m, const float* __restrict tw)
{
    const float *c1 = tw, *s1 = tw + m, *c2 = tw + 2 * m, *s2 = tw + 3 * m, *c3 = tw + 4 * m,
                *s3 = tw + 5 * m;
    for (int p = 0; p < m; ++p)
    {
        const float t0r = xr[p] + xr[p + 2 * m], t0i = xi[p] + xi[p + 2 * m];
        const float t1r = xr[p] - xr[p + 2 * m], t1i = xi[p] - xi[p + 2 * m];
        const float t2r = xr[p + m] + xr[p + 3 * m], t2i = xi[p + m] + xi[p + 3 * m];
        const float t3r = xr[p + m] - xr[p + 3 * m], t3i = xi[p + m] - xi[p + 3 * m];
        yr[4 * p] = t0r + t2r;
        yi[4 * p] = t0i + t2i;
        const float u1r = t1r + t3i, u1i = t1i - t3r;
        yr[4 * p + 1] = u1r * c1[p] - u1i * s1[p];
        yi[4 * p + 1] = u1r * s1[p] + u1i * c1[p];
        const float u2r = t0r - t2r, u2i = t0i - t2i;
        yr[4 * p + 2] = u2r * c2[p] - u2i * s2[p];
        yi[4 * p + 2] = u2r * s2[p] + u2i * c2[p];
        const float u3r = t1r - t3i, u3i = t1i + t3r;
        yr[4 * p + 3] = u3r * c3[p] - u3i * s3[p];
        yi[4 * p + 3] = u3r * s3[p] + u3i * c3[p];
    }
}

/** The forward complex transform of (xr, xi) with the stages' twiddles; the result lands in (yr, yi),
    both are overwritten. */
KV_KERNEL void complexForward(const float* tw, float* xr, float* xi, float* yr, float* yi)
{
    // Butterfly p of a stage reads points s p + q + j s m and writes 4 s p + q + j s (j = 0..3,
    // q = 0..s-1), so a stage with s >= 4 runs over q in contiguous floats.
    int s = 1;
    for (int n = kPoints; n > 1; n /= 4, s *= 4)
    {
        const int m = n / 4, quarter = s * m;
        if (s == 1)
            firstStage(xr, xi, yr, yi, m, tw);
        else
            for (int p = 0; p < m; ++p)
            {
                const float *a = xr + s * p, *b = xi + s * p;
                float *c = yr + 4 * s * p, *d = yi + 4 * s * p;
                butterflies(a, a + quarter, a + 2 * quarter, a + 3 * quarter, b, b + quarter, b + 2 * quarter,
                            b + 3 * quarter, c, c + s, c + 2 * s, c + 3 * s, d, d + s, d + 2 * s, d + 3 * s,
                            tw + 6 * p, s);
            }
        tw += 6 * m;
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    // An odd number of stages leaves the result where the caller's y points.
}
/** Z (the complex transform of even + i odd samples) to the real signal's bins 1..half-1:
    X[k] = E[k] + exp(-2 pi i k / 2 half) O[k], with E and O taken from Z[k] and conj Z[half - k]. */
KV_KERNEL void untangle(const float* __restrict zr, const float* __restrict zi,
                        const float* __restrict cosine, const float* __restrict sine, float* __restrict re,
                        float* __restrict im, int half)
{
    for (int k = 1; k < half; ++k)
    {
        const float cr = zr[half - k], ci = -zi[half - k];
        const float er = 0.5f * (zr[k] + cr), ei = 0.5f * (zi[k] + ci);
        const float orr = 0.5f * (zi[k] - ci), oi = -0.5f * (zr[k] - cr);
        re[k] = er + orr * cosine[k] + oi * sine[k];
        im[k] = ei + oi * cosine[k] - orr * sine[k];
    }
}

/** The real signal's bins back to Z = E + i O for k = 0..half-1, times g. */
KV_KERNEL void tangle(const float* __restrict xr, const float* __restrict xi, const float* __restrict cosine,
                      const float* __restrict sine, float* __restrict zr, float* __restrict zi, int half,
                      float g)
{
    for (int k = 0; k < half; ++k)
    {
        const float cr = xr[half - k], ci = -xi[half - k];
        const float er = xr[k] + cr, ei = xi[k] + ci;
        const float dr = xr[k] - cr, di = xi[k] - ci;
        const float orr = dr * cosine[k] - di * sine[k], oi = dr * sine[k] + di * cosine[k];
        zr[k] = g * (er - oi);
        zi[k] = g * (ei + orr);
    }
}

/** The transform's tables and work arrays, as plain pointers for the kernels. */
struct Arrays
{
    const float *twiddle, *packCos, *packSin;
    float *ar, *ai, *br, *bi;
};

KV_KERNEL void forwardKernel(const Arrays& a, const float* in, float* re, float* im)
{
    for (int n = 0; n < kPoints; ++n)
    {
        a.ar[n] = in[2 * n];
        a.ai[n] = in[2 * n + 1];
    }
    complexForward(a.twiddle, a.ar, a.ai, a.br, a.bi);

    // Z = E + i O from the even (E) and odd (O) samples; X[k] = E[k] + exp(-2 pi i k / 2048) O[k].
    re[0] = a.br[0] + a.bi[0];
    im[0] = 0.0f;
    re[kPoints] = a.br[0] - a.bi[0];
    im[kPoints] = 0.0f;
    untangle(a.br, a.bi, a.packCos, a.packSin, re, im, kPoints);
}

/** From bins 0..1024 already in (br, bi), the imaginary parts of 0 and 1024 cleared. */
KV_KERNEL void inverseKernel(const Arrays& a, float* out)
{
    // Back from X to Z = E + i O, with the whole 1 / 2048 folded in here.
    tangle(a.br, a.bi, a.packCos, a.packSin, a.ar, a.ai, kPoints, 1.0f / (float)RealFft::kSize);
    // The inverse transform is the forward one with real and imaginary parts swapped.
    complexForward(a.twiddle, a.ai, a.ar, a.bi, a.br);
    for (int n = 0; n < kPoints; ++n)
    {
        out[2 * n] = a.br[n];
        out[2 * n + 1] = a.bi[n];
    }
}

void forwardPlain(const Arrays& a, const float* in, float* re, float* im)
{
    forwardKernel(a, in, re, im);
}

void inversePlain(const Arrays& a, float* out)
{
    inverseKernel(a, out);
}

#if KV_FFT_AVX2
__attribute__((target("avx2"))) void forwardAvx2(const Arrays& a, const float* in, float* re, float* im)
{
    forwardKernel(a, in, re, im);
}

__attribute__((target("avx2"))) void inverseAvx2(const Arrays& a, float* out)
{
    inverseKernel(a, out);
}
#endif
} // namespace

void RealFft::forward(const float* in, float* re, float* im)
{
    const Arrays a{twiddle.data(), packCos.data(), packSin.data(), ar.data(),
                   ai.data(),      br.data(),      bi.data()};
#if KV_FFT_AVX2
    if (avx2)
        return forwardAvx2(a, in, re, im);
#endif
    forwardPlain(a, in, re, im);
}

void RealFft::inverse(const float* re, const float* im, int keep, float* out)
{
    keep = std::clamp(keep, 0, kHalf);
    std::copy(re, re + keep + 1, br.begin());
    std::copy(im, im + keep + 1, bi.begin());
    std::fill(br.begin() + keep + 1, br.end(), 0.0f);
    std::fill(bi.begin() + keep + 1, bi.end(), 0.0f);
    bi[0] = 0.0f;
    bi[kHalf] = 0.0f;

    const Arrays a{twiddle.data(), packCos.data(), packSin.data(), ar.data(),
                   ai.data(),      br.data(),      bi.data()};
#if KV_FFT_AVX2
    if (avx2)
        return inverseAvx2(a, out);
#endif
    inversePlain(a, out);
}

} // namespace kv
