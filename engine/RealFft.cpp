#include "RealFft.h"

#include "Avx2Clones.h"

#include <algorithm>
#include <cassert>
#include <cmath>

RealFft::RealFft (int order)
    : size (1 << order), half (1 << (order - 1))
{
    assert (order >= 2 && order <= maxOrder);

    const auto bits = order - 1;
    for (int m = 0; m < half; ++m)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((m >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) m] = (std::uint16_t) reversed;
    }

    // Twiddles in double, rounded once: each is the float nearest the exact root of unity.
    const auto pi = 3.14159265358979323846;
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const auto angle = -pi * j / h;
            stageCos[(size_t) (h + j)] = (float) std::cos (angle);
            stageSin[(size_t) (h + j)] = (float) std::sin (angle);
        }

    for (int k = 0; k <= half; ++k)
    {
        const auto angle = -2.0 * pi * k / size;
        splitCos[(size_t) k] = (float) std::cos (angle);
        splitSin[(size_t) k] = (float) std::sin (angle);
    }
}

namespace
{
// The two halves of a group never overlap; saying so lets the compiler vectorise the loop.
QM_AVX2_CLONES void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                  const float* __restrict wr, const float* __restrict wi, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const auto tr = br[j] * wr[j] - bi[j] * wi[j];
        const auto ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// Bins 1..half-1 of the real frame from bins k and half - k of the complex one:
// X[k] = E + w^k O, with E = (Z[k] + conj Z[half-k]) / 2 and O = (Z[k] - conj Z[half-k]) / 2i.
QM_AVX2_CLONES void splitMagnitudes (const float* __restrict zr, const float* __restrict zi, const float* __restrict wc,
                      const float* __restrict ws, float* __restrict magnitudes, int half) noexcept
{
    for (int k = 1; k < half; ++k)
    {
        const auto a = zr[k], b = zi[k];
        const auto c = zr[half - k], d = zi[half - k];
        const auto er = (a + c) * 0.5f, ei = (b - d) * 0.5f;
        const auto orr = (b + d) * 0.5f, oi = (c - a) * 0.5f;
        const auto xr = er + wc[k] * orr - ws[k] * oi;
        const auto xi = ei + wc[k] * oi + ws[k] * orr;
        magnitudes[k] = std::sqrt (xr * xr + xi * xi);
    }
}
} // namespace

void RealFft::firstTwoPasses (const float* frame, int position) noexcept
{
    float ar[4], ai[4];
    for (int k = 0; k < 4; ++k)
    {
        const auto source = 2 * (int) bitReversed[(size_t) (position + k)];
        ar[k] = frame[source];
        ai[k] = frame[source + 1];
    }

    const auto b0r = ar[0] + ar[1], b0i = ai[0] + ai[1];
    const auto b1r = ar[0] - ar[1], b1i = ai[0] - ai[1];
    const auto b2r = ar[2] + ar[3], b2i = ai[2] + ai[3];
    const auto b3r = ar[2] - ar[3], b3i = ai[2] - ai[3];

    auto* zr = re.data() + position;
    auto* zi = im.data() + position;
    zr[0] = b0r + b2r;
    zi[0] = b0i + b2i;
    zr[2] = b0r - b2r;
    zi[2] = b0i - b2i;
    zr[1] = b1r + b3i;
    zi[1] = b1i - b3r;
    zr[3] = b1r - b3i;
    zi[3] = b1i + b3r;
}

void RealFft::performFrequencyOnlyForwardTransform (float* data) noexcept
{
    auto* zr = re.data();
    auto* zi = im.data();

    // The first two passes, whose groups are too short to vectorise, run fused as 4-point
    // transforms straight from the frame in bit-reversed order; their twiddles are 1 and -i.
    auto firstWidth = 1;
    if (half >= 4)
    {
        for (int m = 0; m < half; m += 4)
            firstTwoPasses (data, m);
        firstWidth = 4;
    }
    else
    {
        for (int m = 0; m < half; ++m)
        {
            const auto source = 2 * (int) bitReversed[(size_t) m];
            zr[m] = data[source];
            zi[m] = data[source + 1];
        }
    }

    for (int h = firstWidth; h < half; h *= 2)
        for (int group = 0; group < half; group += 2 * h)
            butterflies (zr + group, zi + group, zr + group + h, zi + group + h,
                         stageCos.data() + h, stageSin.data() + h, h);

    lowerMagnitudes (data);

    // A real frame's spectrum is symmetric: the upper bins mirror the lower ones.
    for (int k = half + 1; k < size; ++k)
        data[k] = data[size - k];
    for (int k = size; k < 2 * size; ++k)
        data[k] = 0.0f;
}

void RealFft::advanceFrame (const float* frame, int written) noexcept
{
    assert (half >= 4);

    // The 4-point group whose inputs are the complex samples j, j + q, j + 2q and j + 3q
    // (q = size / 8) is complete with the odd real sample 2 (j + 3q) + 1: the groups arrive
    // through the frame's last quarter, in the order of j.
    const auto quarter = half / 4;
    const auto complete = std::clamp (written / 2 - 3 * quarter, 0, quarter);
    for (; groupsDone < complete; ++groupsDone)
        groupArrived (frame, groupsDone);
}

void RealFft::finishFrame (const float* frame, float* magnitudes) noexcept
{
    advanceFrame (frame, size);
    lowerMagnitudes (magnitudes);
    groupsDone = 0;
}

void RealFft::groupArrived (const float* frame, int j) noexcept
{
    const auto quarter = half / 4;

    // The group's position is j bit-reversed over the bits that q leaves; the bit reversal of 4j
    // over all bits is just that.
    const auto position = 4 * (int) bitReversed[(size_t) (4 * j)];
    firstTwoPasses (frame, position);

    // A butterfly group h wide spans the 4-point groups whose j differ only in their top bits; j
    // arrives last when all of those bits are set, and then that group's inputs are final.
    for (int h = 4; h < half && j >= quarter - 2 * quarter / h; h *= 2)
    {
        const auto group = position & ~(2 * h - 1);
        butterflies (re.data() + group, im.data() + group, re.data() + group + h, im.data() + group + h,
                     stageCos.data() + h, stageSin.data() + h, h);
    }
}

void RealFft::lowerMagnitudes (float* magnitudes) const noexcept
{
    magnitudes[0] = std::abs (re[0] + im[0]);
    magnitudes[half] = std::abs (re[0] - im[0]);
    splitMagnitudes (re.data(), im.data(), splitCos.data(), splitSin.data(), magnitudes, half);
}
