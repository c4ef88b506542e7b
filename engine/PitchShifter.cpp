/*
 * Builds the shifter's Hann table and start state: prepare sizes the window from the sample rate
 * and rebuilds the table, and reset empties the ring.
 */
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

    // The heads start half a window apart in read position and in age, so one head's weight is
    // high while the other's is near zero.
    const auto half = (float) (windowLength / 2);
    readPos = { 0.0f, half };
    age = { 0.0f, half };
}
