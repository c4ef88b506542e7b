// Glitch events and the six engines of TorvaneProcessor.
#include "TorvaneProcessor.h"

#include "PhaseWrap.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float twoPi = 6.2831855f;

// Truncation toward zero of a float whose integer part may not fit an int (a host can hand over
// any rate, and a NaN is possible) is undefined. Clamping first gives the same integer as
// "truncate, then clamp" for every real value, and a NaN falls to the lower bound.
int truncateClamped (float value, int lowest, int highest) noexcept
{
    if (! (value >= (float) lowest))
        return lowest;
    if (value >= (float) highest)
        return highest;
    return (int) value;
}

// A frozen Stretch plays back without end, and its play position only grows. Far enough up, a
// float step of one play increment rounds away and playback would stall on one sample (a DC
// hold) after a few minutes. Beyond this point the position is folded back into the capture;
// the 10-second latch never gets there at speeds up to 1 and sample rates up to 96 kHz.
constexpr float stretchFoldPosition = 1048576.0f;
} // namespace

void TorvaneProcessor::beginGlitchBlock()
{
    auto& b = glitchBlock;

    b.sr = (float) sampleRate;
    b.amount = blockValue (ParamSlot::amount);
    b.rate = blockValue (ParamSlot::rate);
    b.mode = truncateClamped (blockValue (ParamSlot::mode), 0, 5);
    b.freeze = blockValue (ParamSlot::freeze) > 0.5f;
    b.reverse = blockValue (ParamSlot::reverse) > 0.5f;
    b.autoTrigger = blockValue (ParamSlot::autoTrigger) > 0.5f;
    b.autoTriggerInhibit = blockValue (ParamSlot::autoTriggerInhibit) > 0.5f;

    const auto sr = b.sr;
    const auto amount = b.amount;
    const auto rate = b.rate;

    b.holdLength = 9999.0f * sr;
    b.latchLength = 10.0f * sr;
    b.triggerChance = rate * amount / sr;

    b.sliceLength = truncateClamped (sr / juce::jmax (rate, 0.5f), 1024, 32768);
    // Passes before a refill: 1 + trunc (7 * amount); below 1 it refills after every pass anyway.
    b.sliceRepeatLimit = 1 + truncateClamped (amount * 7.0f, 0, 1 << 24);

    b.crushLevels = std::exp2 (juce::jmax (1.0f, (1.0f - amount) * 4.0f + 1.0f));
    b.crushDrive = amount * 5.0f + 1.0f;
    b.crushScale = 0.5f / std::sqrt (b.crushDrive);
    if (b.crushLevels != crushTableLevels || b.crushDrive != crushTableDrive)
    {
        // The scale follows from the drive, so these two decide every entry.
        crushTableLevels = b.crushLevels;
        crushTableDrive = b.crushDrive;
        crushTableKnown.fill (false);
    }

    b.ringIncrement = (rate * 200.0f + 20.0f) / sr;
    b.gateIncrement = (rate * 5.0f + 1.0f) / sr;
    b.gateClosedGain = 1.0f - amount;

    b.stretchSpeed = rate / 10.0f * 0.95f + 0.05f;

    b.scatterInterval = truncateClamped (20.0f / juce::jmax (rate, 0.1f), 1, std::numeric_limits<int>::max());
    b.scatterFlipChance = amount * 0.15f * rate;

    b.randomTriggerArmed = b.autoTrigger && amount > 0.001f && ! b.autoTriggerInhibit;

    // One exchange: a request is served exactly once, however many arrived since the last block.
    if (triggerRequested.exchange (false))
        startGlitchEvent();
}

void TorvaneProcessor::startGlitchEvent()
{
    const auto& b = glitchBlock;
    const auto sr = b.sr;

    glitchActive = true;

    const auto u = random.nextFloat();
    auto length = (u * 0.3f + 0.45f) * (sr / juce::jmax (b.rate, 0.1f));

    if (length < sr * 0.008f)
        length = sr * 0.008f;
    else
        length = std::min (sr * 0.3f, length);

    switch ((GlitchMode) b.mode)
    {
        case GlitchMode::Stutter:
            glitchRemaining = length;
            sliceCaptured = false;
            break;

        case GlitchMode::Crush:
            glitchRemaining = length;
            break;

        case GlitchMode::RingMod:
            ringPhase = 0.0f;
            glitchRemaining = length;
            break;

        case GlitchMode::Gate:
            gatePhase = 0.0f;
            glitchRemaining = length;
            break;

        case GlitchMode::Stretch:
            stretchLength = truncateClamped (sr * 1.2f, 64, 65535);
            stretchWritePos = 0;
            stretchCaptured = false;
            stretchReadPos = 0.0f;
            glitchRemaining = length;
            break;

        case GlitchMode::Scatter:
            glitchRemaining = std::min (sr * 0.04f, length);
            break;
    }
}

void TorvaneProcessor::runGlitchStep (float& left, float& right)
{
    const auto& b = glitchBlock;

    if (! glitchActive && b.freeze)
    {
        // A hold starts without drawing or running the start action: only Stutter takes a fresh slice.
        glitchActive = true;
        sliceCaptured = false;
        glitchRemaining = b.holdLength;
    }
    else if (glitchActive && ! b.freeze && ! modeLatched.load() && glitchRemaining > b.sr)
    {
        // Only a hold or a latched event has more than a second left; with both off it ends here.
        glitchActive = false;
        stretchCaptured = false;
        glitchRemaining = 0.0f;
    }

    if (b.randomTriggerArmed && ! glitchActive)
        if (b.triggerChance > random.nextFloat())
            startGlitchEvent();

    if (! glitchActive)
        return;

    runGlitchEngine (left, right);

    glitchRemaining -= 1.0f;

    if (glitchRemaining <= 0.0f)
    {
        if (b.freeze)
        {
            glitchRemaining = b.holdLength;
        }
        else if (modeLatched.load())
        {
            glitchRemaining = b.latchLength;
            if (b.mode == (int) GlitchMode::Stretch)
                stretchReadPos = 0.0f;
        }
        else
        {
            glitchActive = false;
            stretchCaptured = false;
        }
    }
}

void TorvaneProcessor::fillSlice() noexcept
{
    // Copying up to 32768 frames at once made the fill the costliest sample step of all. The slice
    // is instead copied a little at every history push (see pushHistory), and until an entry is
    // copied it is read from the history, which still holds it: the copy ends within half the
    // slice's length, long before the history wraps round to the slice's samples.
    sliceSource = historyWritePos;
    sliceFilled = 0;
}

void TorvaneProcessor::runGlitchEngine (float& left, float& right) noexcept
{
    const auto& b = glitchBlock;

    switch ((GlitchMode) b.mode)
    {
        case GlitchMode::Stutter:
        {
            if (! sliceCaptured || sliceLength != b.sliceLength)
            {
                sliceLength = b.sliceLength;
                fillSlice();
                slicePos = 0;
                sliceRepeats = 0;
                sliceCaptured = true;
            }

            const auto index = b.reverse ? sliceLength - 1 - slicePos : slicePos;
            if (index < sliceFilled)
            {
                left = sliceL[(size_t) index];
                right = sliceR[(size_t) index];
            }
            else
            {
                // Oldest first, so the sample pushed just before the fill is the slice's last entry.
                const auto source = (size_t) ((index - sliceLength + sliceSource) & (historySize - 1));
                left = historyL[source];
                right = historyR[source];
            }

            if (++slicePos >= sliceLength)
            {
                slicePos = 0;

                // Freeze keeps the one slice; otherwise it follows the input after its passes.
                if (! b.freeze && ++sliceRepeats >= b.sliceRepeatLimit)
                {
                    sliceRepeats = 0;
                    fillSlice();
                }
            }
            break;
        }

        case GlitchMode::Crush:
        {
            auto crush = [this, &b] (float x) {
                const auto q = std::round (b.crushLevels * x);
                auto shaped = [&b, q] { return b.crushScale * std::tanh (q / b.crushLevels * b.crushDrive); };

                // q takes a few dozen whole values; each one's result is kept once worked out.
                // Zero keeps its sign through the shaping, so it is always worked out afresh.
                if (! (q >= (float) -crushTableReach && q <= (float) crushTableReach) || q == 0.0f)
                    return shaped();

                const auto entry = (size_t) ((int) q + crushTableReach);
                if (! crushTableKnown[entry])
                {
                    crushTable[entry] = shaped();
                    crushTableKnown[entry] = true;
                }
                return crushTable[entry];
            };
            left = crush (left);
            right = crush (right);
            break;
        }

        case GlitchMode::RingMod:
        {
            ringPhase = PhaseWrap::aboveOne (ringPhase + b.ringIncrement);

            const auto carrier = std::sin (ringPhase * twoPi);
            const auto amount = b.amount;
            auto ring = [carrier, amount] (float x) {
                return juce::jlimit (-1.0f, 1.0f, carrier * x * amount + (1.0f - amount) * x);
            };
            left = ring (left);
            right = ring (right);
            break;
        }

        case GlitchMode::Gate:
        {
            gatePhase = PhaseWrap::aboveOne (gatePhase + b.gateIncrement);

            const auto gain = gatePhase < 0.5f ? 1.0f : b.gateClosedGain;
            left *= gain;
            right *= gain;
            break;
        }

        case GlitchMode::Stretch:
        {
            if (! stretchCaptured)
            {
                // Capturing passes the input through, the completing sample included. Past the
                // end the write position stays put, so a hold that never completes cannot overflow it.
                if (stretchWritePos < stretchLength && stretchWritePos < historySize)
                {
                    stretchBufferL[(size_t) stretchWritePos] = left;
                    stretchBufferR[(size_t) stretchWritePos] = right;

                    if (++stretchWritePos == stretchLength)
                    {
                        stretchCaptured = true;
                        stretchReadPos = 0.0f;
                    }
                }
            }
            else if (stretchLength > 0)
            {
                const auto index = (size_t) ((int) stretchReadPos % stretchLength);
                left = stretchBufferL[index];
                right = stretchBufferR[index];

                stretchReadPos += b.stretchSpeed;
                if (! (stretchReadPos < stretchFoldPosition))
                    stretchReadPos = std::isfinite (stretchReadPos) ? std::fmod (stretchReadPos, (float) stretchLength) : 0.0f;
            }
            break;
        }

        case GlitchMode::Scatter:
        {
            // Counts modulo 2^31: from the largest int it goes on at 0, where a gain draw falls
            // as at every multiple of the interval.
            scatterCounter = (int) (((juce::uint32) scatterCounter + 1u) & 0x7fffffffu);

            if (scatterCounter % b.scatterInterval == 0)
            {
                const auto gain = random.nextFloat() * b.amount * 5.0f + 1.0f;
                left = juce::jlimit (-1.0f, 1.0f, gain * left);
                right = juce::jlimit (-1.0f, 1.0f, gain * right);
            }

            if (b.scatterFlipChance > random.nextFloat())
            {
                left = -left;
                right = -right;
            }
            break;
        }
    }
}
