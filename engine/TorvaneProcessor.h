#pragma once

#include "Biquad.h"
#include "GrainDelay.h"
#include "ParamSlot.h"
#include "PitchShifter.h"
#include "RealFft.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <optional>

/** The system's one audio processor: glitch events from MIDI, buttons, freeze or tempo rework a
    stereo stream with one of six engines, then a fixed chain (bit crush, pitch shift, metafilter,
    four mid/side width bands, grain delay, auto-pan, dry/wet, gain) shapes the result.

    Every engine buffer is a fixed-size inline member, so the audio thread never allocates; an
    instance is a single object of several megabytes and always lives on the heap. Every control
    value lives in the 36-slot table `paramValues`, refreshed from the host parameters at the start
    of each block. */
class TorvaneProcessor : public juce::AudioProcessor
{
public:
    TorvaneProcessor();
    ~TorvaneProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Sets a slot of the value table together with the host parameter behind it. */
    void setParameterValue (int slot, float value);

    /** The host parameter behind a slot; null for a slot that has none. */
    juce::AudioProcessorParameter* parameterOfSlot (int slot) const noexcept;

    /** What the next block takes for a slot: the tempo-synced rate while a division is in force,
        else the host parameter's value, else (no parameter behind it) the slot as it stands.
        A writer puts its raw value into the slot but only the parameter's step into the
        parameter, and the host may move a parameter while no block runs; this is the value that
        will play either way. Safe on any thread. */
    float nextBlockValue (int slot) const noexcept;

    /** Decodes an audio file and loops it into the input; returns "" on success, else the error. */
    juce::String loadSample (const juce::File& file);

    /** The most decoded audio a sample may hold, in float samples over all its channels (1 GiB);
        a file that decodes to more is refused as too large. */
    static constexpr juce::int64 decodedSampleCeiling = ((juce::int64) 1 << 30) / (juce::int64) sizeof (float);

    void updateSpatialBands();
    void updateMetaFilter();

    /** Cycles per beat of the five tempo-sync divisions "1/2", "1/4", "1/8", "/16", "/32". */
    static constexpr std::array<float, 5> syncDivisionRates { 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };

    static constexpr int scopeSize = 512;
    static constexpr int spectrumSize = 512;
    static constexpr int fftOrder = 10;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int historySize = 65536;

    // Members in their fixed declaration order. Those the editor reads or writes are public;
    // single words it shares with the audio thread are atomics.
    std::array<std::atomic<float>, spectrumSize> spectrumLevels {};
    std::atomic<bool> spectrumReady { false };

private:
    Biquad metaFilterL, metaFilterR;
    std::array<Biquad, 4> bandFilters;

    // The inputs of each filter's present design. A design costs several transcendental calls,
    // and most blocks would only make again the design a filter already has.
    struct DesignInputs
    {
        double rate = 0.0;
        float frequency = 0.0f, shape = 0.0f; // shape: Q, or a band's gain in dB
        int kind = -1;

        bool operator== (const DesignInputs& other) const noexcept
        {
            return rate == other.rate && frequency == other.frequency && shape == other.shape && kind == other.kind;
        }
    };
    DesignInputs metaFilterDesign;
    std::array<DesignInputs, 4> bandDesigns;
    PitchShifter pitchShifterL, pitchShifterR;
    GrainDelay grainDelayL, grainDelayR;
    float panLfoPhase = 0.0f;
    juce::AudioFormatManager formatManager;
    juce::AudioBuffer<float> sampleBuffer;
    juce::SpinLock sampleLock;
    double samplePosition = 0.0;
    double sampleFileRate = 44100.0;
    std::atomic<bool> samplePlaying { false }, sampleLoaded { false };
    float glitchRemaining = 0.0f;
    bool glitchActive = false;
    juce::Random random;
    std::array<float, historySize> stretchBufferL {}, stretchBufferR {};
    int stretchLength = 0, stretchWritePos = 0;
    bool stretchCaptured = false;
    std::array<float, historySize> historyL {}, historyR {}, sliceL {}, sliceR {};
    int historyWritePos = 0, sliceLength = 0, slicePos = 0, sliceRepeats = 0;
    bool sliceCaptured = false;
    int sliceSource = 0, sliceFilled = 0; // the pending part of a slice fill: see fillSlice
    float ringPhase = 0.0f, gatePhase = 0.0f, stretchReadPos = 0.0f;
    int scatterCounter = 0;

public:
    std::array<std::atomic<float>, scopeSize> scopeBuffer {};
    std::atomic<bool> triggerRequested { false }, modeLatched { false };

private:
    std::atomic<float> hostBpm { 0.0f };

public:
    std::atomic<int> syncDivision { -1 };
    juce::AudioParameterFloat* amountParam = nullptr;
    juce::AudioParameterFloat* rateParam = nullptr;
    juce::AudioParameterFloat* crushParam = nullptr;
    juce::AudioParameterFloat* pitchParam = nullptr;
    juce::AudioParameterFloat* dryWetParam = nullptr;
    juce::AudioParameterFloat* gainParam = nullptr;
    juce::AudioParameterInt* modeParam = nullptr;
    juce::AudioParameterBool* freezeParam = nullptr;
    juce::AudioParameterBool* reverseParam = nullptr;
    std::array<juce::AudioParameterFloat*, ParamSlot::count> slotParams {};

private:
    int scopeWritePos = 0;
    float filterLfoPhase = 0.0f, filterEnvelope = 0.0f;
    RealFft fft { fftOrder };
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, fftSize> fftFifo {};
    int fftFifoIndex = 0;

public:
    std::array<std::atomic<float>, ParamSlot::count> paramValues {};

private:
    juce::String apiKey;
    bool prepared = false;
    double sampleRate = 44100.0;

    // Values the glitch code reads once per block (see beginGlitchBlock), with the per-sample
    // constants of the engines derived from them.
    struct GlitchBlockValues
    {
        float sr = 44100.0f;
        float amount = 0.0f;
        float rate = 1.0f;
        int mode = 0;
        bool freeze = false;
        bool reverse = false;
        bool autoTrigger = false;
        bool autoTriggerInhibit = false;

        float holdLength = 0.0f, latchLength = 0.0f, triggerChance = 0.0f;
        int sliceLength = 1024, sliceRepeatLimit = 1;
        float crushLevels = 32.0f, crushDrive = 1.0f, crushScale = 0.5f;
        float ringIncrement = 0.0f, gateIncrement = 0.0f, gateClosedGain = 1.0f;
        float stretchSpeed = 0.0f;
        int scatterInterval = 1;
        float scatterFlipChance = 0.0f;
        bool randomTriggerArmed = false;
    };
    GlitchBlockValues glitchBlock;

    // What the audio path reads: the value table as the block settled it (see settleBlockValues).
    // Owned by the audio thread, and by prepareToPlay, which never runs alongside a block.
    std::array<float, ParamSlot::count> blockValues {};
    std::array<std::pair<float, float>, ParamSlot::count> slotLimits {};

    // Crush engine results by quantised value, for the levels and drive they were worked out with.
    static constexpr int crushTableReach = 64;
    std::array<float, 2 * crushTableReach + 1> crushTable {};
    std::array<bool, 2 * crushTableReach + 1> crushTableKnown {};
    float crushTableLevels = 0.0f, crushTableDrive = 0.0f;

    float slot (int index) const noexcept { return paramValues[(size_t) index].load (std::memory_order_relaxed); }
    void storeSlot (int index, float value) noexcept { paramValues[(size_t) index].store (value, std::memory_order_relaxed); }
    float blockValue (int index) const noexcept { return blockValues[(size_t) index]; }
    void settleBlockValues() noexcept;
    void designSpatialBands();

    void addFloatParameter (int slot, const juce::String& id, const juce::String& name,
                            float minimum, float maximum, float defaultValue);
    /** What a block's snapshot puts into a slot from its host parameter; nothing for a slot
        without one. A save writes the same, so an edit the host made while no block ran is kept. */
    std::optional<float> hostSlotValue (int slot) const noexcept;
    /** The rate a tempo-sync division gives at the host's last tempo; nothing while none is in
        force or no tempo is known. */
    std::optional<float> tempoSyncedRate() const noexcept
    {
        const auto division = syncDivision.load();
        const auto bpm = hostBpm.load();

        if (division >= 0 && division < (int) syncDivisionRates.size() && bpm > 0.0f)
            return bpm / 60.0f * syncDivisionRates[(size_t) division];

        return {};
    }
    void snapshotParameters();
    void handleMidi (const juce::MidiBuffer& midi);
    void designMetaFilter (float cutoff, float q);

    static constexpr int maxStretch = 64;
    void advanceMovingPan (float* gainsL, float* gainsR, int count, float pan, float depth, float increment) noexcept;

    void beginGlitchBlock();
    void startGlitchEvent();
    void runGlitchStep (float& left, float& right);
    void fillSlice() noexcept;

    // The two glitch steps of every sample, inline: most samples pass through idle.
    void pushHistory (float left, float right) noexcept
    {
        historyL[(size_t) historyWritePos] = left;
        historyR[(size_t) historyWritePos] = right;
        historyWritePos = (historyWritePos + 1) & (historySize - 1);

        // Two entries of a pending slice fill per push (see fillSlice).
        for (int copies = 0; copies < 2 && sliceFilled < sliceLength; ++copies, ++sliceFilled)
        {
            const auto source = (size_t) ((sliceFilled - sliceLength + sliceSource) & (historySize - 1));
            sliceL[(size_t) sliceFilled] = historyL[source];
            sliceR[(size_t) sliceFilled] = historyR[source];
        }
    }

    void processGlitchSample (float& left, float& right)
    {
        if (glitchActive || glitchBlock.freeze || glitchBlock.randomTriggerArmed)
            runGlitchStep (left, right);
    }
    void runGlitchEngine (float& left, float& right) noexcept;

    void pushAnalysisSample (float mono) noexcept
    {
        // The editor polls these words from the message thread. Each is written whole; a view that
        // catches the ring mid-rewrite shows a seam, which a display can live with.
        scopeBuffer[(size_t) scopeWritePos].store (mono, std::memory_order_relaxed);
        scopeWritePos = (scopeWritePos + 1) & (scopeSize - 1);

        // Each sample takes its window as it arrives, and the transform takes what it can at the
        // end of each run of samples, so the frame's own step only finishes: that step is the
        // block's one burst, and it lands in every instance at once.
        fftFifo[(size_t) fftFifoIndex] = mono;
        fftData[(size_t) fftFifoIndex] = mono * analysisWindow[(size_t) fftFifoIndex];
        if (++fftFifoIndex == fftSize)
            analyseFrame();
    }

    // Symmetric Hann window over one frame, zero at both ends.
    static const std::array<float, fftSize> analysisWindow;

    void analyseFrame() noexcept;

    juce::String loadSample (const juce::File& file, juce::int64 ceilingSamples);

    /** Where a test steps in on the audio thread: after the block has settled the values it will
        use, before it reads any of them, so a writer can be made to land in exactly that gap
        rather than by chance. Null outside the tests; a block pays one load for it. */
    struct BlockSeam
    {
        virtual ~BlockSeam() = default;
        virtual void valuesSettled (TorvaneProcessor& processor) = 0;
    };
    static inline std::atomic<BlockSeam*> blockSeam { nullptr };

    friend struct TorvaneProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TorvaneProcessor)
};
