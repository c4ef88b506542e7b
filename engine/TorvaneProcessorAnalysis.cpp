// Oscilloscope and spectrum feeds of TorvaneProcessor.
#include "TorvaneProcessor.h"

#include "HannWindow.h"
#include "SpectrumLevels.h"

namespace
{
// Symmetric Hann window over one frame, zero at both ends. Filled once when the code is loaded,
// with the same function the frame would otherwise evaluate 1024 times per frame.
const auto analysisWindow = []
{
    std::array<float, TorvaneProcessor::fftSize> window {};
    HannWindow::fill (window.data(), TorvaneProcessor::fftSize, TorvaneProcessor::fftSize - 1);
    return window;
}();
} // namespace

void TorvaneProcessor::analyseFrame() noexcept
{
    std::copy (fftFifo.begin(), fftFifo.end(), fftData.begin());
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    for (size_t j = 0; j < (size_t) fftSize; ++j)
        fftData[j] *= analysisWindow[j];

    fft.performFrequencyOnlyForwardTransform (fftData.data());

    std::array<float, spectrumSize> levels;
    SpectrumLevels::fromMagnitudes (fftData.data(), levels.data(), spectrumSize);
    for (size_t k = 0; k < (size_t) spectrumSize; ++k)
        spectrumLevels[k].store (levels[k], std::memory_order_relaxed);

    // Release publishes the levels above to a reader that takes the flag with an acquiring exchange.
    spectrumReady.store (true, std::memory_order_release);
    fftFifoIndex = 0;
}
