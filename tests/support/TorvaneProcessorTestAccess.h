/*
 * Exposes a TorvaneProcessor's private state to tests. Configuration flags and a few positions
 * come back by value, DSP and sample state by mutable reference, and a few private methods are
 * called straight through. A test can thus set up a state, such as an active glitch with a chosen
 * slice length, run a block and inspect where phases, positions and buffers ended up.
 * ScopedBlockSeam installs a seam in a static, processor-wide pointer, so one seam at a time is in
 * effect.
 */
#pragma once

#include "TorvaneProcessor.h"

/** Reaches the processor's private members from the tests. */
struct TorvaneProcessorTestAccess
{
    using Filter = Biquad;

    /* Returned by value, so tests can read these settings but not change them. */
    static bool prepared (TorvaneProcessor& p) { return p.prepared; }
    static double sampleRate (TorvaneProcessor& p) { return p.sampleRate; }
    /* The atomic itself is returned, so a test can store a tempo directly before processing. */
    static std::atomic<float>& hostBpm (TorvaneProcessor& p) { return p.hostBpm; }
    static float blockValue (TorvaneProcessor& p, int slot) { return p.blockValue (slot); }

    /* Mutable, so a test can set a phase or envelope to a known value and predict the next block
       from it. */
    static float& filterLfoPhase (TorvaneProcessor& p) { return p.filterLfoPhase; }
    static float& filterEnvelope (TorvaneProcessor& p) { return p.filterEnvelope; }
    static float& panLfoPhase (TorvaneProcessor& p) { return p.panLfoPhase; }

    static Filter& metaFilterL (TorvaneProcessor& p) { return p.metaFilterL; }
    static Filter& metaFilterR (TorvaneProcessor& p) { return p.metaFilterR; }
    static Filter& bandFilter (TorvaneProcessor& p, int band) { return p.bandFilters[(size_t) band]; }

    static juce::String& apiKey (TorvaneProcessor& p) { return p.apiKey; }
    /* Lets a test pick ceilingSamples itself when calling the private loader. */
    static juce::String loadSample (TorvaneProcessor& p, const juce::File& file, juce::int64 ceilingSamples)
    {
        return p.loadSample (file, ceilingSamples);
    }
    static juce::AudioFormatManager& formatManager (TorvaneProcessor& p) { return p.formatManager; }
    static juce::AudioBuffer<float>& sampleBuffer (TorvaneProcessor& p) { return p.sampleBuffer; }
    /* Returned so a test can hold the lock around its own reads or writes of the sample state. */
    static juce::SpinLock& sampleLock (TorvaneProcessor& p) { return p.sampleLock; }
    static double& samplePosition (TorvaneProcessor& p) { return p.samplePosition; }
    static double& sampleFileRate (TorvaneProcessor& p) { return p.sampleFileRate; }
    static std::atomic<bool>& samplePlaying (TorvaneProcessor& p) { return p.samplePlaying; }
    static std::atomic<bool>& sampleLoaded (TorvaneProcessor& p) { return p.sampleLoaded; }

    static int& historyWritePos (TorvaneProcessor& p) { return p.historyWritePos; }
    /* Each array has TorvaneProcessor::historySize entries, and writes go to the live buffers. */
    static std::array<float, TorvaneProcessor::historySize>& historyL (TorvaneProcessor& p) { return p.historyL; }
    static std::array<float, TorvaneProcessor::historySize>& sliceL (TorvaneProcessor& p) { return p.sliceL; }
    static std::array<float, TorvaneProcessor::historySize>& stretchBufferL (TorvaneProcessor& p) { return p.stretchBufferL; }
    static bool& sliceCaptured (TorvaneProcessor& p) { return p.sliceCaptured; }
    static bool& glitchActive (TorvaneProcessor& p) { return p.glitchActive; }
    static float& glitchRemaining (TorvaneProcessor& p) { return p.glitchRemaining; }
    static int& sliceLength (TorvaneProcessor& p) { return p.sliceLength; }
    static int& slicePos (TorvaneProcessor& p) { return p.slicePos; }
    static int& sliceRepeats (TorvaneProcessor& p) { return p.sliceRepeats; }
    static float& ringPhase (TorvaneProcessor& p) { return p.ringPhase; }
    static float& gatePhase (TorvaneProcessor& p) { return p.gatePhase; }
    static int& stretchLength (TorvaneProcessor& p) { return p.stretchLength; }
    static int& stretchWritePos (TorvaneProcessor& p) { return p.stretchWritePos; }
    static bool& stretchCaptured (TorvaneProcessor& p) { return p.stretchCaptured; }
    static float& stretchReadPos (TorvaneProcessor& p) { return p.stretchReadPos; }
    static int& scatterCounter (TorvaneProcessor& p) { return p.scatterCounter; }
    static int& fftFifoIndex (TorvaneProcessor& p) { return p.fftFifoIndex; }
    /* index goes unchecked to size_t, so it must stay inside the fifo or data array. */
    static float& fftFifo (TorvaneProcessor& p, int index) { return p.fftFifo[(size_t) index]; }
    static float& fftData (TorvaneProcessor& p, int index) { return p.fftData[(size_t) index]; }

    static void handleMidi (TorvaneProcessor& p, const juce::MidiBuffer& midi) { p.handleMidi (midi); }

    static void pushAnalysisSample (TorvaneProcessor& p, float mono) { p.pushAnalysisSample (mono); }
    /* By value only, so tests observe the scope write position without moving it. */
    static int scopeWritePos (TorvaneProcessor& p) { return p.scopeWritePos; }
    /* Handing out the generator lets a test seed it with juce::Random::setSeed so randomized
       choices repeat across runs. */
    static juce::Random& random (TorvaneProcessor& p) { return p.random; }
    static GrainDelay& grainDelayL (TorvaneProcessor& p) { return p.grainDelayL; }
    static GrainDelay& grainDelayR (TorvaneProcessor& p) { return p.grainDelayR; }

    using BlockSeam = TorvaneProcessor::BlockSeam;

    /** Puts a seam into every block for as long as it lives. */
    struct ScopedBlockSeam
    {
        /* Stores the seam's address, so the seam object must outlive this guard. */
        explicit ScopedBlockSeam (BlockSeam& seam) { TorvaneProcessor::blockSeam.store (&seam); }
        /* Clears to nullptr rather than restoring any earlier seam, so when an inner guard ends,
           no seam is left even if an outer guard still lives. */
        ~ScopedBlockSeam() { TorvaneProcessor::blockSeam.store (nullptr); }

        /* Copying is disabled, so exactly one guard clears the pointer. */
        ScopedBlockSeam (const ScopedBlockSeam&) = delete;
        ScopedBlockSeam& operator= (const ScopedBlockSeam&) = delete;
    };
};
