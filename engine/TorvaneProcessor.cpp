#include "TorvaneProcessor.h"

#include "ParameterLaws.h"
#include "PhaseWrap.h"
#include "SequentialOggFormat.h"
#include "TorvaneEditor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float twoPi = 6.2831855f;

// Input beyond this (some 200 dB over full scale) is as broken as a NaN. Below it, no stage at any
// legal setting can overflow a float, so nothing non-finite arises inside the chain either.
constexpr float brokenSampleLevel = 1.0e10f;

// Slot defaults, written by the constructor before the parameters are registered.
constexpr std::array<float, ParamSlot::count> slotDefaults {
    0.0f,    1.0f,    0.0f,    0.0f,                    // amount, rate, crush, pitch
    200.0f,  800.0f,  3000.0f, 8000.0f,                 // band frequencies
    0.5f,    0.5f,    0.5f,    0.5f,                    // band widths
    1000.0f, 0.707f,  0.5f,    0.0f,   0.0f,            // mfreq, mres, mlfo, mdepth, mtype
    0.0f,    0.0f,    1.0f,    0.0f,   0.0f,   0.0f,    // gain, mode, drywet, freeze, reverse, inhibit
    0.0f,    250.0f,  0.3f,    0.0f,   0.2f,            // gmix, gtime, gfb, gpitch, gspray
    0.0f,    0.0f,    0.0f,                             // pan, panrate, pandep
    60.0f,   0.0f,    0.0f,    0.0f,   0.0f             // reserved, reserved, filterOn, autoTrigger, menv
};

// Constant-power pan law: left and right gains for a pan position of -1..1, 1 on both at the centre.
std::pair<float, float> panGains (float position) noexcept
{
    const auto angle = (position + 1.0f) * 3.1415927f * 0.25f;
    return { std::cos (angle) * 1.4142135f, std::sin (angle) * 1.4142135f };
}

// Filters designed at or above the Nyquist frequency blow up at low sample rates; every design
// frequency is held just below it, which changes nothing from 40.8 kHz up.
float belowNyquist (float frequency, double rate) noexcept
{
    return juce::jmin (frequency, (float) (rate * 0.49));
}

/** A host may announce a rate of 0 or NaN, negative, infinite or far beyond any audio device; the
    window and grain lengths, filter designs and event lengths made from it would then be undefined
    or non-finite. The bounds take in every device rate with room to spare, and keep out a rate
    given in kHz (44.1) by mistake. */
constexpr double lowestUsableRate = 1000.0;
constexpr double highestUsableRate = 10.0e6;

bool isUsableRate (double rate) noexcept
{
    return rate >= lowestUsableRate && rate <= highestUsableRate; // false for NaN as well
}
} // namespace

TorvaneProcessor::TorvaneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    SequentialOggFormat::registerBasicFormats (formatManager);

    for (size_t i = 0; i < paramValues.size(); ++i)
        paramValues[i].store (0.0f, std::memory_order_relaxed);
    for (size_t i = 0; i < paramValues.size(); ++i)
        paramValues[i].store (slotDefaults[i], std::memory_order_relaxed);

    auto makeFloat = [] (const char* id, const char* name, float minimum, float maximum, float defaultValue) {
        return new juce::AudioParameterFloat (juce::ParameterID { id, 0 }, name, minimum, maximum, defaultValue);
    };

    amountParam = makeFloat ("amount", "Amount", 0.0f, 1.0f, 0.0f);
    addParameter (amountParam);
    rateParam = makeFloat ("rate", "Rate", 0.1f, 10.0f, 1.0f);
    addParameter (rateParam);
    crushParam = makeFloat ("crush", "Crush", 0.0f, 1.0f, 0.0f);
    addParameter (crushParam);
    pitchParam = makeFloat ("pitch", "Pitch", -12.0f, 12.0f, 0.0f);
    addParameter (pitchParam);
    dryWetParam = makeFloat ("drywet", "Dry/Wet", 0.0f, 1.0f, 1.0f);
    addParameter (dryWetParam);
    gainParam = makeFloat ("gain", "Gain", -40.0f, 40.0f, 0.0f);
    addParameter (gainParam);
    modeParam = new juce::AudioParameterInt (juce::ParameterID { "mode", 0 }, "Mode", 0, 5, 0);
    addParameter (modeParam);
    freezeParam = new juce::AudioParameterBool (juce::ParameterID { "freeze", 0 }, "Freeze", false);
    addParameter (freezeParam);
    reverseParam = new juce::AudioParameterBool (juce::ParameterID { "reverse", 0 }, "Reverse", false);
    addParameter (reverseParam);

    auto addSlotFloat = [&] (int index, const char* id, const char* name, float minimum, float maximum, float defaultValue) {
        slotParams[(size_t) index] = makeFloat (id, name, minimum, maximum, defaultValue);
        addParameter (slotParams[(size_t) index]);
    };

    addSlotFloat (ParamSlot::sfreq1, "sfreq1", "Low Freq", 20.0f, 20000.0f, 200.0f);
    addSlotFloat (ParamSlot::sfreq2, "sfreq2", "Mid Freq", 20.0f, 20000.0f, 800.0f);
    addSlotFloat (ParamSlot::sfreq3, "sfreq3", "High Freq", 20.0f, 20000.0f, 3000.0f);
    addSlotFloat (ParamSlot::sfreq4, "sfreq4", "Air Freq", 20.0f, 20000.0f, 8000.0f);
    addSlotFloat (ParamSlot::swid1, "swid1", "Low Width", 0.0f, 1.0f, 0.5f);
    addSlotFloat (ParamSlot::swid2, "swid2", "Mid Width", 0.0f, 1.0f, 0.5f);
    addSlotFloat (ParamSlot::swid3, "swid3", "High Width", 0.0f, 1.0f, 0.5f);
    addSlotFloat (ParamSlot::swid4, "swid4", "Air Width", 0.0f, 1.0f, 0.5f);
    addSlotFloat (ParamSlot::mfreq, "mfreq", "Filter Cutoff", 20.0f, 20000.0f, 1000.0f);
    addSlotFloat (ParamSlot::mres, "mres", "Filter Reso", 0.1f, 10.0f, 0.707f);
    addSlotFloat (ParamSlot::mlfo, "mlfo", "Filter LFO", 0.1f, 10.0f, 0.5f);
    addSlotFloat (ParamSlot::mdepth, "mdepth", "Filter Depth", 0.0f, 1.0f, 0.0f);

    addFloatParameter (ParamSlot::mtype, "mtype", "Filter Mode", 0.0f, 1.0f, 0.0f);
    addFloatParameter (ParamSlot::menv, "menv", "Filter Env", 0.0f, 1.0f, 0.0f);
    addFloatParameter (ParamSlot::gmix, "gmix", "Grain Mix", 0.0f, 1.0f, 0.0f);
    addFloatParameter (ParamSlot::gtime, "gtime", "Grain Time", 10.0f, 1000.0f, 250.0f);
    addFloatParameter (ParamSlot::gfb, "gfb", "Grain Fbk", 0.0f, 0.95f, 0.3f);
    addFloatParameter (ParamSlot::gpitch, "gpitch", "Grain Pitch", -12.0f, 12.0f, 0.0f);
    addFloatParameter (ParamSlot::gspray, "gspray", "Grain Spray", 0.0f, 1.0f, 0.2f);
    addFloatParameter (ParamSlot::pan, "pan", "Pan", -1.0f, 1.0f, 0.0f);
    addFloatParameter (ParamSlot::panrate, "panrate", "Auto Pan Rate", 0.0f, 10.0f, 0.0f);
    addFloatParameter (ParamSlot::pandep, "pandep", "Auto Pan Depth", 0.0f, 1.0f, 0.0f);

    // The block holds every slot that has a host parameter to that parameter's range; the rest
    // only need to be finite.
    slotLimits.fill ({ std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max() });
    const auto limitTo = [this] (int index, const juce::AudioParameterFloat* parameter) {
        slotLimits[(size_t) index] = { parameter->range.start, parameter->range.end };
    };
    limitTo (ParamSlot::amount, amountParam);
    limitTo (ParamSlot::rate, rateParam);
    limitTo (ParamSlot::crush, crushParam);
    limitTo (ParamSlot::pitch, pitchParam);
    limitTo (ParamSlot::drywet, dryWetParam);
    limitTo (ParamSlot::gain, gainParam);
    slotLimits[ParamSlot::mode] = { (float) modeParam->getRange().getStart(), (float) modeParam->getRange().getEnd() };
    slotLimits[ParamSlot::freeze] = slotLimits[ParamSlot::reverse] = { 0.0f, 1.0f };
    for (int index = 0; index < ParamSlot::count; ++index)
        if (const auto* parameter = slotParams[(size_t) index])
            limitTo (index, parameter);

    blockValues = slotDefaults;
}

TorvaneProcessor::~TorvaneProcessor() = default;

void TorvaneProcessor::addFloatParameter (int index, const juce::String& id, const juce::String& name,
                                          float minimum, float maximum, float defaultValue)
{
    auto* parameter = new juce::AudioParameterFloat (juce::ParameterID { id, 0 }, name, minimum, maximum, defaultValue);
    slotParams[(size_t) index] = parameter;
    addParameter (parameter);
}

//==============================================================================
const juce::String TorvaneProcessor::getName() const { return "Quendal Marn"; }

double TorvaneProcessor::getTailLengthSeconds() const
{
    return sampleLoaded.load() ? 3600.0 : 0.0;
}

bool TorvaneProcessor::acceptsMidi() const { return true; }
bool TorvaneProcessor::producesMidi() const { return false; }
bool TorvaneProcessor::isMidiEffect() const { return false; }
bool TorvaneProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TorvaneProcessor::createEditor()
{
    return new TorvaneEditor (*this);
}

int TorvaneProcessor::getNumPrograms() { return 1; }
int TorvaneProcessor::getCurrentProgram() { return 0; }
void TorvaneProcessor::setCurrentProgram (int) {}
const juce::String TorvaneProcessor::getProgramName (int) { return {}; }
void TorvaneProcessor::changeProgramName (int, const juce::String&) {}

bool TorvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::stereo() && output != juce::AudioChannelSet::mono())
        return false;

    const auto input = layouts.getMainInputChannelSet();
    if (input.size() == 0)
        return true;

    return input == output;
}

//==============================================================================
void TorvaneProcessor::setParameterValue (int index, float value)
{
    if (index < 0 || index >= ParamSlot::count)
        return;

    storeSlot (index, value);

    switch (index)
    {
        case ParamSlot::amount:  ParameterLaws::assignFloat (*amountParam, value); break;
        case ParamSlot::rate:    ParameterLaws::assignFloat (*rateParam, value); break;
        case ParamSlot::crush:   ParameterLaws::assignFloat (*crushParam, value); break;
        case ParamSlot::pitch:   ParameterLaws::assignFloat (*pitchParam, value); break;
        case ParamSlot::gain:    ParameterLaws::assignFloat (*gainParam, value); break;
        case ParamSlot::drywet:  ParameterLaws::assignFloat (*dryWetParam, value); break;
        case ParamSlot::freeze:  ParameterLaws::assignSwitch (*freezeParam, value > 0.5f); break;
        case ParamSlot::reverse: ParameterLaws::assignSwitch (*reverseParam, value > 0.5f); break;

        case ParamSlot::mode:
        {
            // Truncation of a float outside int's range is undefined; the parameter clamps to 0..5
            // anyway, so a bounded value first gives the same integer for every real input.
            if (std::isnan (value))
                break;
            const auto mode = (int) juce::jlimit (-1000.0f, 1000.0f, value);
            if (mode != modeParam->get())
            {
                const auto& range = modeParam->getNormalisableRange();
                modeParam->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) mode)));
            }
            break;
        }

        default:
            if (auto* parameter = slotParams[(size_t) index])
                ParameterLaws::assignFloat (*parameter, value);
            break;
    }
}

std::optional<float> TorvaneProcessor::hostSlotValue (int index) const noexcept
{
    // JUCE's VST3 client hands a host's NaN through to the parameter unclamped; such a value is
    // no value, and the slot keeps the last real one. A switch stores the host's number as it
    // came, so a NaN there must not read as "off" either. Each value is loaded once: the host may
    // write a NaN between a check and a second load.
    const auto switchValue = [] (const juce::AudioParameterBool* parameter) -> std::optional<float> {
        if (parameter == nullptr)
            return {};
        const auto value = static_cast<const juce::AudioProcessorParameter*> (parameter)->getValue();
        if (std::isnan (value))
            return {};
        return value >= 0.5f ? 1.0f : 0.0f;
    };
    const auto floatValue = [] (const juce::AudioParameterFloat* parameter) -> std::optional<float> {
        if (parameter == nullptr)
            return {};
        const auto value = parameter->get();
        if (! std::isfinite (value))
            return {};
        return value;
    };

    switch (index)
    {
        case ParamSlot::amount:  return floatValue (amountParam);
        case ParamSlot::rate:    return floatValue (rateParam);
        case ParamSlot::crush:   return floatValue (crushParam);
        case ParamSlot::pitch:   return floatValue (pitchParam);
        case ParamSlot::drywet:  return floatValue (dryWetParam);
        case ParamSlot::gain:    return floatValue (gainParam);
        case ParamSlot::freeze:  return switchValue (freezeParam);
        case ParamSlot::reverse: return switchValue (reverseParam);

        case ParamSlot::mode:
            if (modeParam == nullptr)
                return {};
            return (float) modeParam->get();

        default:
            if (index < 0 || index >= ParamSlot::count)
                return {};
            return floatValue (slotParams[(size_t) index]);
    }
}

juce::AudioProcessorParameter* TorvaneProcessor::parameterOfSlot (int index) const noexcept
{
    switch (index)
    {
        case ParamSlot::amount:  return amountParam;
        case ParamSlot::rate:    return rateParam;
        case ParamSlot::crush:   return crushParam;
        case ParamSlot::pitch:   return pitchParam;
        case ParamSlot::gain:    return gainParam;
        case ParamSlot::drywet:  return dryWetParam;
        case ParamSlot::freeze:  return freezeParam;
        case ParamSlot::reverse: return reverseParam;
        case ParamSlot::mode:    return modeParam;
        default:
            return index >= 0 && index < ParamSlot::count ? slotParams[(size_t) index] : nullptr;
    }
}

float TorvaneProcessor::nextBlockValue (int index) const noexcept
{
    if (index == ParamSlot::rate)
        if (const auto syncedRate = tempoSyncedRate())
            return *syncedRate;

    if (const auto value = hostSlotValue (index))
        return *value;

    return index >= 0 && index < ParamSlot::count ? slot (index) : 0.0f;
}

void TorvaneProcessor::snapshotParameters()
{
    for (int index = 0; index < ParamSlot::count; ++index)
        if (const auto value = hostSlotValue (index))
            storeSlot (index, *value);
}

void TorvaneProcessor::settleBlockValues() noexcept
{
    // The message thread may write any number into a slot at any moment, a restored state's raw
    // number included, after the snapshot has put the parameters' values there. The block reads
    // each slot held to its parameter's range, and a slot holding no number keeps the last one.
    for (size_t index = 0; index < blockValues.size(); ++index)
    {
        const auto value = paramValues[index].load (std::memory_order_relaxed);
        if (std::isfinite (value))
            blockValues[index] = juce::jlimit (slotLimits[index].first, slotLimits[index].second, value);
    }
}

//==============================================================================
void TorvaneProcessor::designMetaFilter (float cutoff, float q)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

    const auto mode = blockValue (ParamSlot::mtype);
    const auto kind = mode < 0.33f ? 0 : (mode < 0.66f ? 1 : 2);
    const auto frequency = belowNyquist (cutoff, sampleRate);

    const DesignInputs inputs { sampleRate, frequency, q, kind };
    if (inputs == metaFilterDesign)
        return;
    metaFilterDesign = inputs;

    std::array<double, 6> design;
    if (kind == 0)
        design = Designs::makeLowPass (sampleRate, (double) frequency, (double) q);
    else if (kind == 1)
        design = Designs::makeHighPass (sampleRate, (double) frequency, (double) q);
    else
        design = Designs::makeBandPass (sampleRate, (double) frequency, (double) q);

    metaFilterL.setDesign (design);
    metaFilterR.setDesign (design);
}

void TorvaneProcessor::updateSpatialBands()
{
    if (! prepared)
        return;

    settleBlockValues();
    designSpatialBands();
}

void TorvaneProcessor::designSpatialBands()
{
    if (! prepared)
        return;

    for (int band = 0; band < 4; ++band)
    {
        const auto frequency = belowNyquist (juce::jlimit (20.0f, 20000.0f, blockValue (ParamSlot::sfreq1 + band)), sampleRate);
        const auto gainDb = juce::jlimit (-12.0f, 12.0f, (blockValue (ParamSlot::swid1 + band) - 0.5f) * 24.0f);

        const DesignInputs inputs { sampleRate, frequency, gainDb, 0 };
        if (inputs == bandDesigns[(size_t) band])
            continue;
        bandDesigns[(size_t) band] = inputs;

        // JUCE 7's peak maker takes the root of the gain unguarded: a NaN width would come out as
        // NaN coefficients that poison the band's state for good. Floored first, as newer JUCE
        // floors it, every finite gain designs as before and a NaN one gives a stable filter.
        const auto gain = juce::jmax (1.0e-15f, std::pow (10.0f, gainDb * 0.05f));
        bandFilters[(size_t) band].setDesign (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (
            sampleRate, (double) frequency, 1.0, (double) gain));
    }
}

void TorvaneProcessor::updateMetaFilter()
{
    if (! prepared)
        return;

    settleBlockValues();

    designMetaFilter (juce::jlimit (20.0f, 20000.0f, blockValue (ParamSlot::mfreq)),
                      juce::jlimit (0.1f, 20.0f, blockValue (ParamSlot::mres)));
}

void TorvaneProcessor::prepareToPlay (double newSampleRate, int)
{
    // An unusable rate prepares at the last usable one (44.1 kHz before any): the host most likely
    // still runs at that rate, and the effect goes on working rather than falling silent.
    if (isUsableRate (newSampleRate))
        sampleRate = newSampleRate;

    metaFilterL.reset();
    metaFilterR.reset();
    for (auto& filter : bandFilters)
        filter.reset();

    pitchShifterL.prepare (sampleRate);
    pitchShifterR.prepare (sampleRate);
    grainDelayL.prepare (sampleRate);
    grainDelayR.prepare (sampleRate);

    panLfoPhase = 0.0f;
    std::fill (fftFifo.begin(), fftFifo.end(), 0.0f);
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    fftFifoIndex = 0;
    fft.restartFrame();
    filterLfoPhase = 0.0f;
    filterEnvelope = 0.0f;
    historyWritePos = 0;
    sliceCaptured = false;
    sliceFilled = sliceLength; // no slice is read again before it is filled afresh

    glitchActive = false;
    glitchRemaining = 0.0f;

    // A glitch event started after a restart must not replay audio from before it, least of all
    // a broken sample that was in those rings when the stream stopped.
    for (auto* ring : { &historyL, &historyR, &sliceL, &sliceR, &stretchBufferL, &stretchBufferR })
        ring->fill (0.0f);
    // The cleared capture no longer holds what was captured: a hold after the restart takes it anew
    // instead of looping the silence left in its place.
    stretchWritePos = 0;
    stretchCaptured = false;

    prepared = true;

    updateMetaFilter();
    updateSpatialBands();
}

void TorvaneProcessor::releaseResources()
{
    metaFilterL.reset();
    metaFilterR.reset();
    for (auto& filter : bandFilters)
        filter.reset();

    pitchShifterL.reset();
    pitchShifterR.reset();
    grainDelayL.reset();
    grainDelayR.reset();

    prepared = false;
}

//==============================================================================
void TorvaneProcessor::handleMidi (const juce::MidiBuffer& midi)
{
    // Read from the raw bytes: a juce::MidiMessage would copy long events to the heap.
    for (const auto event : midi)
    {
        if (event.numBytes < 3)
            continue;

        const auto status = event.data[0] & 0xF0;

        if (status == 0x90 && event.data[2] != 0)
        {
            triggerRequested.store (true);
        }
        else if (status == 0xB0)
        {
            const auto value = (float) event.data[2] / 127.0f;

            switch (event.data[1])
            {
                case 1:
                    storeSlot (ParamSlot::amount, value);
                    blockValues[ParamSlot::amount] = value;
                    ParameterLaws::assignFloat (*amountParam, value);
                    break;
                case 7:
                    storeSlot (ParamSlot::drywet, value);
                    blockValues[ParamSlot::drywet] = value;
                    ParameterLaws::assignFloat (*dryWetParam, value);
                    break;
                case 74:
                {
                    const auto rate = ParameterLaws::rateFromPosition (value);
                    storeSlot (ParamSlot::rate, rate);
                    blockValues[ParamSlot::rate] = rate;
                    ParameterLaws::assignFloat (*rateParam, rate);
                    break;
                }
                default:
                    break;
            }
        }
    }
}

void TorvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    const bool stereo = numChannels >= 2;

    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (std::isfinite ((float) *bpm)) // beyond float range (or NaN) it is no tempo
                    hostBpm.store ((float) *bpm);

    snapshotParameters();
    settleBlockValues();

    if (const auto syncedRate = tempoSyncedRate())
    {
        // The synced rate is not held to the rate parameter's range; it goes to the block as is.
        storeSlot (ParamSlot::rate, *syncedRate);
        blockValues[ParamSlot::rate] = *syncedRate;
    }

    if (auto* seam = blockSeam.load (std::memory_order_acquire))
        seam->valuesSettled (*this);

    designSpatialBands();
    handleMidi (midi);

    // Sample gate: one attempt, never a wait; the loader holds the lock only to swap buffers, so
    // the buffer and its rate are read only with the lock held.
    const bool sampleLockTaken = sampleLock.tryEnter();
    const double sampleRatio = sampleLockTaken ? sampleFileRate / sampleRate : 0.0;
    const int sampleLength = sampleLockTaken ? sampleBuffer.getNumSamples() : 0;
    const int sampleChannels = sampleLockTaken ? sampleBuffer.getNumChannels() : 0;
    const bool samplePlays = samplePlaying.load() && sampleLoaded.load() && sampleLockTaken
                          && sampleChannels >= 1 && sampleLength >= 1 && sampleRatio > 0.0;

    const auto sr = (float) sampleRate;

    // Metafilter design, modulated once per block by its LFO and the envelope follower.
    filterLfoPhase = PhaseWrap::aboveOne (filterLfoPhase + (float) numSamples * blockValue (ParamSlot::mlfo) / sr);
    {
        const auto lfo = std::sin (filterLfoPhase * twoPi);
        const auto envelopeFactor = std::pow (2.0f, blockValue (ParamSlot::menv) * filterEnvelope * 4.0f);
        const auto sweep = (blockValue (ParamSlot::mdepth) * lfo + 1.0f) * blockValue (ParamSlot::mfreq) * envelopeFactor;
        // An envelope loud enough to overflow its factor meets an LFO at its floor as infinity
        // times 0; that NaN counts as the floor.
        const auto cutoff = sweep >= 20.0f ? juce::jmin (sweep, 20000.0f) : 20.0f;
        designMetaFilter (cutoff, juce::jlimit (0.1f, 20.0f, blockValue (ParamSlot::mres)));
    }

    // Per-block values.
    const bool envelopeOn = blockValue (ParamSlot::menv) > 0.001f;
    const auto attack = std::exp (-1.0f / (sr * 0.005f));
    const auto release = std::exp (-1.0f / (sr * 0.08f));
    const bool filterOn = blockValue (ParamSlot::filterOn) > 0.5f;
    const auto wet = blockValue (ParamSlot::drywet);
    const auto crush = blockValue (ParamSlot::crush);
    const bool crushOn = crush > 0.001f;
    const auto crushSteps = std::pow (2.0f, 16.0f - crush * 14.5f);
    const auto pitch = blockValue (ParamSlot::pitch);
    const bool pitchOn = std::abs (pitch) > 0.05f;
    const auto pitchRatio = std::pow (2.0f, pitch / 12.0f);
    const auto gainDb = blockValue (ParamSlot::gain);
    const auto outputGain = gainDb > -100.0f ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
    const auto meanWidth = (blockValue (ParamSlot::swid2) + blockValue (ParamSlot::swid1) + blockValue (ParamSlot::swid3) + blockValue (ParamSlot::swid4)) * 0.25f;
    const auto grainMix = blockValue (ParamSlot::gmix);
    const bool grainOn = grainMix > 0.001f;
    const auto grainDelay = juce::jlimit (1.0f, 524284.0f, blockValue (ParamSlot::gtime) * 0.001f * sr);
    const auto grainFeedback = juce::jlimit (0.0f, 0.95f, blockValue (ParamSlot::gfb));
    const auto grainPitchRatio = std::pow (2.0f, blockValue (ParamSlot::gpitch) / 12.0f);
    const auto grainSpray = juce::jlimit (0.0f, 1.0f, blockValue (ParamSlot::gspray)) * 0.05f * sr;
    const auto pan = juce::jlimit (-1.0f, 1.0f, blockValue (ParamSlot::pan));
    const auto panDepth = juce::jlimit (0.0f, 1.0f, blockValue (ParamSlot::pandep));
    const auto panIncrement = blockValue (ParamSlot::panrate) / sr;
    // Without its LFO the pan holds still for the block: its gains are worked out once.
    const bool panMoves = panDepth > 0.001f;
    const bool staticPanOn = ! panMoves && std::abs (pan) > 0.0001f;
    const auto staticPanGains = staticPanOn ? panGains (pan) : std::pair<float, float> { 1.0f, 1.0f };

    beginGlitchBlock();

    if (numChannels > 0)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = stereo ? buffer.getWritePointer (1) : nullptr;

        // The filters run as local copies for the block and go back after it: their coefficients
        // and state can then stay in registers instead of being read and written at every sample.
        auto metaL = metaFilterL, metaR = metaFilterR;
        auto bands = bandFilters;

        // The chain runs stage by stage over short stretches of the block, each stage a tight loop
        // of its own. Every stage still sees every sample in order, so nothing changes but the
        // interleaving of stages, which matters in one place only: the glitch engines and the grain
        // delays draw from one random generator, left grain after right after glitch, sample by
        // sample. When both may draw in this block, a stretch is a single sample.
        const bool glitchMayDraw = glitchBlock.randomTriggerArmed || glitchBlock.mode == (int) GlitchMode::Scatter;
        const int stretch = grainOn && glitchMayDraw ? 1 : maxStretch;
        std::array<float, maxStretch> stageL, stageR, dryL, dryR, panL, panR;

        for (int start = 0; start < numSamples; start += stretch)
        {
            const auto n = juce::jmin (stretch, numSamples - start);

            for (int k = 0; k < n; ++k)
            {
                float L = left[start + k];
                float R = stereo ? right[start + k] : L;

                if (samplePlays)
                {
                    auto p = samplePosition;
                    const auto i0 = (int) p;
                    const auto i1 = i0 + 1 < sampleLength ? i0 + 1 : 0;
                    const auto frac = (float) (p - (double) i0);

                    for (int c = 0; c < (stereo ? 2 : 1); ++c)
                    {
                        const auto* source = sampleBuffer.getReadPointer (juce::jmin (c, sampleChannels - 1));
                        const auto a = source[i0];
                        const auto b = source[i1];
                        const auto s = a + (b - a) * frac;
                        (c == 0 ? L : R) += s;
                    }

                    samplePosition = PhaseWrap::intoLoop (p + sampleRatio, (double) sampleLength);
                }

                // One broken sample, from the host or a loaded file, would otherwise live on in every
                // ring, filter and follower after it. It plays as silence instead.
                if (! (std::abs (L) <= brokenSampleLevel))
                    L = 0.0f;
                if (! (std::abs (R) <= brokenSampleLevel))
                    R = 0.0f;

                dryL[(size_t) k] = L;
                dryR[(size_t) k] = R;

                pushHistory (L, R);

                if (envelopeOn)
                {
                    const auto x = juce::jmax (std::abs (L), std::abs (R));
                    const auto e = x > filterEnvelope ? attack : release;
                    filterEnvelope = (1.0f - e) * x + filterEnvelope * e;
                }

                processGlitchSample (L, R);

                if (crushOn)
                {
                    L = std::round (crushSteps * L) / crushSteps;
                    R = std::round (crushSteps * R) / crushSteps;
                }

                stageL[(size_t) k] = L;
                stageR[(size_t) k] = R;
            }

            if (pitchOn)
                for (int k = 0; k < n; ++k)
                {
                    stageL[(size_t) k] = pitchShifterL.processSample (stageL[(size_t) k], pitchRatio);
                    stageR[(size_t) k] = pitchShifterR.processSample (stageR[(size_t) k], pitchRatio);
                }

            if (filterOn)
                for (int k = 0; k < n; ++k)
                {
                    stageL[(size_t) k] = (float) metaL.processSample (stageL[(size_t) k]);
                    stageR[(size_t) k] = (float) metaR.processSample (stageR[(size_t) k]);
                }

            for (int k = 0; k < n; ++k)
            {
                const auto L = stageL[(size_t) k], R = stageR[(size_t) k];
                if (stereo)
                {
                    const auto mid = (R + L) * 0.5f;
                    double bandSide = (L - R) * 0.5f;
                    for (auto& band : bands)
                        bandSide = band.processSample (bandSide);
                    auto side = (float) bandSide;
                    side *= meanWidth * 2.0f;
                    stageL[(size_t) k] = side + mid;
                    stageR[(size_t) k] = mid - side;
                }
                else
                {
                    stageR[(size_t) k] = L;
                }
            }

            if (grainOn)
                for (int k = 0; k < n; ++k)
                {
                    const auto L = stageL[(size_t) k], R = stageR[(size_t) k];
                    const auto gL = grainDelayL.processSample (L, grainDelay, grainFeedback, grainPitchRatio, grainSpray, random);
                    const auto gR = grainDelayR.processSample (R, grainDelay, grainFeedback, grainPitchRatio, grainSpray, random);
                    stageL[(size_t) k] = gL * grainMix + (1.0f - grainMix) * L;
                    stageR[(size_t) k] = gR * grainMix + (1.0f - grainMix) * R;
                }

            if (panMoves)
                advanceMovingPan (panL.data(), panR.data(), n, pan, panDepth, panIncrement);

            for (int k = 0; k < n; ++k)
            {
                auto L = stageL[(size_t) k], R = stageR[(size_t) k];

                if (panMoves)
                {
                    L *= panL[(size_t) k];
                    R *= panR[(size_t) k];
                }
                else if (staticPanOn)
                {
                    L *= staticPanGains.first;
                    R *= staticPanGains.second;
                }

                if (wet < 0.999f)
                {
                    L = L * wet + (1.0f - wet) * dryL[(size_t) k];
                    R = R * wet + (1.0f - wet) * dryR[(size_t) k];
                }

                L *= outputGain;
                R *= outputGain;
                left[start + k] = L;
                if (stereo)
                    right[start + k] = R;

                pushAnalysisSample ((R + L) * 0.5f);
            }
            // Here rather than in each sample's step, which a call, however rare, makes slower.
            fft.advanceFrame (fftData.data(), fftFifoIndex);
        }

        metaFilterL = metaL;
        metaFilterR = metaR;
        bandFilters = bands;
    }

    metaFilterL.resetIfRunaway();
    metaFilterR.resetIfRunaway();
    for (auto& band : bandFilters)
        band.resetIfRunaway();

    if (sampleLockTaken)
        sampleLock.exit();
}

void TorvaneProcessor::advanceMovingPan (float* gainsL, float* gainsR, int count, float pan, float depth, float increment) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        panLfoPhase = PhaseWrap::aboveOne (panLfoPhase + increment);
        const auto p = juce::jlimit (-1.0f, 1.0f, std::sin (panLfoPhase * twoPi) * depth + pan);

        // Close to the centre the law is skipped; a gain of exactly 1 leaves a sample as it is.
        const auto gains = std::abs (p) > 0.0001f ? panGains (p) : std::pair<float, float> { 1.0f, 1.0f };
        gainsL[k] = gains.first;
        gainsR[k] = gains.second;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TorvaneProcessor();
}
