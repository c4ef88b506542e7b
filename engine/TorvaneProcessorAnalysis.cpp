// Oscilloscope and spectrum feeds of TorvaneProcessor.
#include "TorvaneProcessor.h"

#include "Avx2Clones.h"
#include "HannWindow.h"
#include "SpectrumLevels.h"

// Filled once when the code is loaded, with the same function the frame would otherwise evaluate
// 1024 times per frame.
const std::array<float, TorvaneProcessor::fftSize> TorvaneProcessor::analysisWindow = []
{
    std::array<float, TorvaneProcessor::fftSize> window {};
    HannWindow::fill (window.data(), TorvaneProcessor::fftSize, TorvaneProcessor::fftSize - 1);
    return window;
}();

namespace
{
// A member function cannot carry the clones: clang wants them on its first declaration, in the
// header, and gcc then builds a resolver in every file that calls it.
QM_AVX2_CLONES void levelsFromMagnitudes (const float* magnitudes, float* levels, int count) noexcept
{
    SpectrumLevels::fromMagnitudes (magnitudes, levels, count);
}
} // namespace

void TorvaneProcessor::analyseFrame() noexcept
{
    // The display reads the lower half of the spectrum only, which is all this writes.
    fft.finishFrame (fftData.data(), fftData.data());

    std::array<float, spectrumSize> levels;
    levelsFromMagnitudes (fftData.data(), levels.data(), spectrumSize);
    for (size_t k = 0; k < (size_t) spectrumSize; ++k)
        spectrumLevels[k].store (levels[k], std::memory_order_relaxed);

    // Release publishes the levels above to a reader that takes the flag with an acquiring exchange.
    spectrumReady.store (true, std::memory_order_release);
    fftFifoIndex = 0;
}
