// Saved state of TorvaneProcessor: the whole value table and the pass-through key, as one XML
// element inside JUCE's binary XML block.
#include "TorvaneProcessor.h"

#include <cmath>

namespace
{
const juce::Identifier stateTag { "TorvaneState" };
const juce::Identifier apiKeyAttribute { "apiKey" };

juce::String slotAttributeName (int slot)
{
    return "p" + juce::String (slot);
}

/** Doubles from here up round to infinity as floats. The saved text of the largest float reads
    back slightly above it, so the float maximum itself is not the limit. */
constexpr double floatOverflowThreshold = 0x1.ffffffp+127;

/** A saved number becomes a slot value only when it is a finite float. "nan", "inf" or "1e999"
    parse to non-finite doubles, and a finite double beyond the float range would turn into an
    infinity; either would reach a host parameter and keep every later block silent or NaN. */
bool isRestorableNumber (double value) noexcept
{
    return std::abs (value) < floatOverflowThreshold; // false for NaN as well
}
} // namespace

void TorvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement state (stateTag);

    for (int index = 0; index < ParamSlot::count; ++index)
        state.setAttribute (slotAttributeName (index), (double) slot (index));

    state.setAttribute (apiKeyAttribute, apiKey);

    copyXmlToBinary (state, destData);
}

void TorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    // JUCE's reader checks the size, the magic number and the signed length field, and reads no
    // further than the data holds when the length field claims more.
    const auto state = getXmlFromBinary (data, sizeInBytes);

    // Compared directly rather than with hasTagName, which accepts the same names but asserts on
    // a tag that differs only in letter case.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (stateTag.toString()))
        return;

    for (int index = 0; index < ParamSlot::count; ++index)
    {
        const auto name = slotAttributeName (index);

        if (! state->hasAttribute (name))
            continue;

        const auto value = state->getDoubleAttribute (name);

        if (isRestorableNumber (value))
            setParameterValue (index, (float) value);
    }

    apiKey = state->getStringAttribute (apiKeyAttribute);
}
