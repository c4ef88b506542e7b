#include "PitchShifter.h"

#include "HannWindow.h"

PitchShifter::PitchShifter() noexcept
{
    HannWindow::fill (window.data(), windowLength, windowLength);
}

void PitchShifter::prepare (double sampleRate) noexcept
{
    windowLength = HannWindow::lengthFor (sampleRate, 0.04, maxWindowLength);
    HannWindow::fill (window.data(), windowLength, windowLength);
    reset();
}

void PitchShifter::reset() noexcept
{
    ring.fill (0.0f);
    writePos = 0;

    const auto half = (float) (windowLength / 2);
    readPos = { 0.0f, half };
    age = { 0.0f, half };
}

float PitchShifter::processSample (float input, float ratio) noexcept
{
    ring[(size_t) (writePos & ringMask)] = input;

    float output = 0.0f;

    for (size_t h = 0; h < 2; ++h)
    {
        const auto i = (int32_t) readPos[h];
        const auto frac = readPos[h] - (float) i;
        const auto a = ring[(size_t) (i & ringMask)];
        const auto b = ring[(size_t) ((i + 1) & ringMask)];
        const auto s = a + (b - a) * frac;

        // A head's age stays below windowLength (the restart below sees to it), so it indexes the table.
        output += window[(size_t) age[h]] * s;

        age[h] += 1.0f;
        readPos[h] += ratio;
        if (readPos[h] >= (float) ringSize)
            readPos[h] -= (float) ringSize;
        if (readPos[h] < 0.0f)
            readPos[h] += (float) ringSize;

        if ((int32_t) age[h] >= windowLength)
        {
            age[h] = 0.0f;
            readPos[h] = (float) ((writePos - windowLength) & ringMask);
        }
    }

    writePos = (writePos + 1) & ringMask;
    return output;
}
