// Saved state of TorvaneProcessor: the whole value table and the pass-through key, as one XML
// element inside JUCE's binary XML block.
#include "StateTextScreen.h"
#include "TorvaneProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const juce::Identifier stateTag { "TorvaneState" };
const juce::Identifier apiKeyAttribute { "apiKey" };

juce::String slotAttributeName (int slot)
{
    return "p" + juce::String (slot);
}

/** The reading half of AudioProcessor::copyXmlToBinary, with its acceptance rules (size, the
    "VC2!" magic, a signed length above 0) made stricter. The text must hold every byte its length
    field counts, none of them zero: JUCE reads a cut block up to its end, or its text up to a zero
    byte, and its parser accepts a start tag cut anywhere between two attributes, so a block cut
    short would restore its leading slots and empty the key. Bytes after the counted text are left
    unread. And the text must be one that the parser can read safely and soon enough
    (StateTextScreen), no longer than StateTextScreen::maxTextBytes. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    // A text beyond the screen's longest is refused before it is copied: converting it alone
    // would take longer than a restore may.
    if (length <= 0 || length > sizeInBytes - 8 || length > StateTextScreen::maxTextBytes)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;

    if (std::memchr (text, 0, (size_t) length) != nullptr)
        return {};

    // Copied as bytes, unchecked: the screen decides whether they are UTF-8 that JUCE can step through.
    const juce::String xml (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));

    if (! StateTextScreen::admits (xml))
        return {};

    return juce::parseXML (xml);
}

/** A slot attribute's number, read by JUCE's number reader. That reader gathers exponent digits in
    an int, which overflows from the tenth significant digit on; such a text is decided here the
    way the reader decides any exponent beyond the double range: infinity for a positive exponent,
    zero for a negative one. The scan follows the reader's grammar up to the exponent. */
double readSlotNumber (const juce::String& text)
{
    auto t = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*t == '-' || *t == '+')
        negative = *t++ == '-';

    for (bool pointSeen = false;; ++t)
    {
        if (*t == '.' && ! pointSeen)
            pointSeen = true;
        else if (! t.isDigit())
            break;
    }

    if (*t == 'e' || *t == 'E')
    {
        ++t;
        bool negativeExponent = false;

        if (*t == '-' || *t == '+')
            negativeExponent = *t++ == '-';

        while (*t == '0')
            ++t;

        int exponentDigits = 0;
        for (; t.isDigit(); ++t)
            ++exponentDigits;

        if (exponentDigits > 9)
        {
            const auto magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }

    return text.getDoubleValue();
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

    // A slot with a host parameter is saved as the next block would read it: the table catches up
    // with the parameters only when a block runs, and a host may save with its engine stopped.
    for (int index = 0; index < ParamSlot::count; ++index)
        state.setAttribute (slotAttributeName (index), (double) hostSlotValue (index).value_or (slot (index)));

    state.setAttribute (apiKeyAttribute, apiKey);

    copyXmlToBinary (state, destData);
}

void TorvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = parseStateBlock (data, sizeInBytes);

    // Compared directly rather than with hasTagName, which accepts the same names but asserts on
    // a tag that differs only in letter case.
    if (state == nullptr || ! state->getTagName().equalsIgnoreCase (stateTag.toString()))
        return;

    // The next save writes the key escaped, and a key that cost nothing to read in may cost the
    // parser far more once written: one of 200,000 '>' comes back as 200,000 "&gt;". Such a key
    // is refused now, with the rest of its state, rather than saved into a block that no restore
    // would read; so whatever a restore takes in, the next save gives back.
    const auto key = state->getStringAttribute (apiKeyAttribute);

    if (! StateTextScreen::admitsWrittenValue (key))
        return;

    for (int index = 0; index < ParamSlot::count; ++index)
    {
        const auto name = slotAttributeName (index);

        if (! state->hasAttribute (name))
            continue;

        const auto value = readSlotNumber (state->getStringAttribute (name));

        if (isRestorableNumber (value))
            setParameterValue (index, (float) value);
    }

    apiKey = key;
}
