#pragma once

#include <array>
#include <cstdint>

/** Forward transform of a real frame of up to 1024 points, for the spectrum feed.

    The frame's 2^order real samples are taken as 2^(order-1) complex ones (even samples real,
    odd ones imaginary), transformed by an iterative radix-2 decimation-in-time FFT over split
    real and imaginary arrays, and separated into the real frame's spectrum with one more pass.
    Every table is built by the constructor and every buffer is a member, so a transform neither
    allocates nor locks; the butterfly loops run over contiguous twiddles, which the compiler
    vectorises.

    JUCE 7's own engine takes a spin lock around every transform, and its FFTW engine, the one
    faster alternative on Linux, allocates a buffer inside every in-place transform it makes. */
class RealFft
{
public:
    static constexpr int maxOrder = 10;

    /** order from 2 to maxOrder: frames of 4 to 1024 points. */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /** The contract of juce::dsp::FFT::performFrequencyOnlyForwardTransform with negative
        frequencies not ignored: data holds 2 × size floats, the frame in the first size; on
        return data[k] is the magnitude of bin k for k < size and the rest is zero. */
    void performFrequencyOnlyForwardTransform (float* data) noexcept;

    /** The same transform for a frame written in order over several calls, for order 3 and up:
        call it with the count of the frame's samples written so far. It does the part of the
        transform that those samples complete and earlier calls have not done, so the work
        spreads over the frame's last quarter instead of waiting for its last sample. */
    void advanceFrame (const float* frame, int written) noexcept;

    /** Once all of the frame is written: the transform's rest, and the magnitudes of bins 0 to
        size / 2, the ones a real frame's spectrum does not repeat, into magnitudes[0..size / 2],
        which may be the frame itself. The next advanceFrame starts a new frame. */
    void finishFrame (const float* frame, float* magnitudes) noexcept;

    /** Drops the frame under way, for one that starts again from its first sample. */
    void restartFrame() noexcept { groupsDone = 0; }

private:
    static constexpr int maxSize = 1 << maxOrder;
    static constexpr int maxHalf = maxSize / 2;

    int size, half;
    int groupsDone = 0;

    void firstTwoPasses (const float* frame, int position) noexcept;
    void groupArrived (const float* frame, int j) noexcept;
    void lowerMagnitudes (float* magnitudes) const noexcept;

    std::array<std::uint16_t, maxHalf> bitReversed {};
    // Butterfly twiddles of the stage whose groups are h wide at indices h..2h-1.
    std::array<float, maxHalf> stageCos {}, stageSin {};
    // exp(-2 pi i k / size) for k = 0..half, which splits the half-size transform.
    std::array<float, maxHalf + 1> splitCos {}, splitSin {};
    std::array<float, maxHalf> re {}, im {};
};
