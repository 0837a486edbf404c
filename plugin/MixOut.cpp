#include "plugin/MixOut.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace tess
{

namespace
{
constexpr double kGlide = 0.05; // seconds a volume or pan change takes
constexpr int kStretch = 64;    // the stages' loops run a stretch at a time on the stack

/** True when any of n values is not zero (the clip leaves a zero, of either sign, as it is). */
bool anyNonZero(const float* y, int n)
{
    uint32_t bits = 0;
    for (int s = 0; s < n; ++s)
    {
        uint32_t b;
        std::memcpy(&b, &y[s], sizeof b);
        bits |= b << 1; // the sign bit shifted out
    }
    return bits != 0;
}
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

void TrackPan::addTo(const float* x, float* outLeft, float* outRight, int n)
{
    if (!left.isSmoothing() && !right.isSmoothing())
    {
        const float l = left.getCurrentValue(), r = right.getCurrentValue();
        for (int s = 0; s < n; ++s)
        {
            outLeft[s] += x[s] * l;
            outRight[s] += x[s] * r;
        }
        return;
    }
    for (int s = 0; s < n; ++s)
    {
        outLeft[s] += x[s] * left.getNextValue();
        outRight[s] += x[s] * right.getNextValue();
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
    const Lane lane{this, &channel[0], x, left, right, &channel[1]};
    runLanes(&lane, 1, n);
}

void MixOut::run(const float* xLeft, const float* xRight, float* left, float* right, int n)
{
    const Lane lanes[2] = {{this, &channel[0], xLeft, left, nullptr, nullptr},
                           {this, &channel[1], xRight, right, nullptr, nullptr}};
    runLanes(lanes, 2, n);
}

namespace
{
using Quad = __m128; // one value of each of four lanes

/** The clip of n values in place, each exactly as MixOut::softClip gives it. */
void clipPlain(float* y, int n)
{
    for (int s = 0; s < n; ++s)
        y[s] = MixOut::softClip(y[s]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same loop on wider vectors where the processor has them: the same floats, as the file is compiled
// without fused multiply-adds.
__attribute__((target("avx2"))) void clipAvx2(float* y, int n)
{
    for (int s = 0; s < n; ++s)
        y[s] = MixOut::softClip(y[s]);
}

__attribute__((target("avx512f"))) void clipAvx512(float* y, int n)
{
    for (int s = 0; s < n; ++s)
        y[s] = MixOut::softClip(y[s]);
}

void (*const clip)(float*, int) = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? clipAvx512
           : __builtin_cpu_supports("avx2")  ? clipAvx2
                                             : clipPlain;
}();
#else
void (*const clip)(float*, int) = clipPlain;
#endif

/** Channel::block for Q quads of lanes (lane by lane, kStretch samples a lane) over m samples, four
    samples at a time: each quad's four rows turned into four vectors of one sample each, and the quads'
    chains run side by side in registers. The rest of m (fewer than four samples) is left to the caller. */
template <int Q> int blockQuads(float (*y)[kStretch], int m, Quad* in, Quad* out, const Quad* pole)
{
    const Quad zero = _mm_setzero_ps(), tiny = _mm_set1_ps(1.0e-9f);
    const Quad magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    int s = 0;
    for (; s + 4 <= m; s += 4)
        for (int q = 0; q < Q; ++q)
        {
            float* rows[4] = {y[4 * q] + s, y[4 * q + 1] + s, y[4 * q + 2] + s, y[4 * q + 3] + s};
            Quad c[4] = {_mm_loadu_ps(rows[0]), _mm_loadu_ps(rows[1]), _mm_loadu_ps(rows[2]),
                         _mm_loadu_ps(rows[3])};
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]); // c[t]: sample s + t of the four lanes
            for (auto& x : c)
            {
                Quad b = _mm_add_ps(_mm_sub_ps(x, in[q]), _mm_mul_ps(pole[q], out[q]));
                const Quad rungOut = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(x, zero), _mm_cmpeq_ps(in[q], zero)),
                                                _mm_cmplt_ps(_mm_and_ps(b, magnitude), tiny));
                b = _mm_andnot_ps(rungOut, b);
                in[q] = x;
                out[q] = b;
                x = b;
            }
            _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
            for (int r = 0; r < 4; ++r)
                _mm_storeu_ps(rows[r], c[r]);
        }
    return s;
}

/** Channel::block for every lane of y, their states in the arrays: quads of lanes side by side, four quads
    at a time, and the samples that make no whole four, lane by lane. */
void blockLanes(float (*y)[kStretch], int lanes, int m, float* in, float* out, const float* pole)
{
    for (int first = 0; first < lanes; first += 16)
    {
        const int quads = std::min(4, (lanes - first + 3) / 4);
        Quad qin[4], qout[4], qpole[4];
        for (int q = 0; q < quads; ++q)
        {
            qin[q] = _mm_loadu_ps(in + first + 4 * q);
            qout[q] = _mm_loadu_ps(out + first + 4 * q);
            qpole[q] = _mm_loadu_ps(pole + first + 4 * q);
        }
        // Q fixed at compile time keeps every quad's state in registers.
        const int done = quads == 1   ? blockQuads<1>(y + first, m, qin, qout, qpole)
                         : quads == 2 ? blockQuads<2>(y + first, m, qin, qout, qpole)
                         : quads == 3 ? blockQuads<3>(y + first, m, qin, qout, qpole)
                                      : blockQuads<4>(y + first, m, qin, qout, qpole);
        for (int q = 0; q < quads; ++q)
        {
            _mm_storeu_ps(in + first + 4 * q, qin[q]);
            _mm_storeu_ps(out + first + 4 * q, qout[q]);
        }
        for (int k = first; k < first + 4 * quads; ++k)
            for (int s = done; s < m; ++s)
            {
                MixOut::Channel c;
                c.dcIn = in[k];
                c.dcOut = out[k];
                y[k][s] = c.block(y[k][s], pole[k]);
                in[k] = c.dcIn;
                out[k] = c.dcOut;
            }
    }
}
} // namespace

void MixOut::runLanes(const Lane* lanes, int count, int n)
{
    count = juce::jlimit(0, kMaxLanes, count);
    // A lane or two run one after the other; more run side by side, a vector of lanes at a time.
    const bool side = count > 2;
    const int padded = (count + 3) / 4 * 4;
    alignas(32) float y[kMaxLanes][kStretch];
    alignas(32) float in[kMaxLanes] = {}, out[kMaxLanes] = {}, pole[kMaxLanes] = {};
    for (int k = 0; k < count; ++k)
    {
        in[k] = lanes[k].channel->dcIn;
        out[k] = lanes[k].channel->dcOut;
        pole[k] = lanes[k].stage->dcPole;
    }
    if (side)
        for (int k = count; k < padded; ++k)
            std::fill(std::begin(y[k]), std::end(y[k]), 0.0f); // lanes that only fill a quad
    float gain[kStretch];
    for (int from = 0; from < n; from += kStretch)
    {
        const int m = std::min(kStretch, n - from);
        // The volume and the blocker carry state from sample to sample; the clip between them does not.
        for (int k = 0; k < count; ++k)
        {
            auto& lane = lanes[k];
            if (k == 0 || lane.stage != lanes[k - 1].stage)
                for (int s = 0; s < m; ++s)
                    gain[s] = lane.stage->volume.getNextValue();
            for (int s = 0; s < m; ++s)
                y[k][s] = lane.x[from + s] * gain[s] * 0.7f;
            if (anyNonZero(y[k], m)) // a silent stretch clips to itself: the blocker's tail alone rings on
                clip(y[k], m);
        }
        if (side)
            blockLanes(y, padded, m, in, out, pole);
        else
            for (int k = 0; k < count; ++k)
            {
                Channel c = *lanes[k].channel; // in registers for the chain
                for (int s = 0; s < m; ++s)
                    y[k][s] = c.block(y[k][s], pole[k]);
                lanes[k].channel->dcIn = c.dcIn;
                lanes[k].channel->dcOut = c.dcOut;
            }
        for (int k = 0; k < count; ++k)
        {
            auto& lane = lanes[k];
            // The ceiling only where the lane reaches its knee or still gives back an offset.
            uint32_t over = 0;
            for (int s = 0; s < m; ++s)
                over |= std::abs(y[k][s]) > kCeilingKnee ? 1u : 0u;
            if (over != 0 || lane.channel->offset != 0.0f)
                for (int s = 0; s < m; ++s)
                    y[k][s] = lane.channel->bend(y[k][s], pole[k]);
            for (int s = 0; s < m; ++s)
                lane.left[from + s] += y[k][s];
            if (lane.right != nullptr)
                for (int s = 0; s < m; ++s)
                    lane.right[from + s] += y[k][s];
        }
    }
    for (int k = 0; k < count; ++k)
    {
        if (side)
        {
            lanes[k].channel->dcIn = in[k];
            lanes[k].channel->dcOut = out[k];
        }
        if (lanes[k].twin != nullptr)
            *lanes[k].twin = *lanes[k].channel;
    }
}

} // namespace tess
