// The screen on its own, given strings that no saved block of ours holds: bytes that are not
// UTF-8, zero bytes inside the string and sequences cut off at its end.
#include "Deadline.h"
#include "StateTextScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
/** A string holding exactly these bytes, zero bytes and all, as a block's text becomes one. */
juce::String bytesAsString (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

const std::string stateStart = "<TorvaneState p31=\"5.0\" apiKey=\"";
const std::string stateEnd = "\"/>";
} // namespace

TEST (StateTextScreen, RefusesTextThatJuceCannotStepThrough)
{
    // Each key is put in a state that is otherwise ours, once as it is and once after an '&',
    // which sends the text through the walk along the parser.
    const struct
    {
        const char* name;
        std::string key;
        bool admitted;
    } cases[] = {
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true },
        { "the last character, U+10FFFF", "\xf4\x8f\xbf\xbf", true },
        { "a lone surrogate, as JUCE writes one", "\xed\xa0\x80", true },
        { "an overlong slash", "\xc0\xaf", true },
        { "a stray continuation byte", "a\x80z", false },
        { "a lead byte before a quote", "\xc3", false },
        { "a lead byte missing one of three", "\xf0\x9f\x98z", false },
        { "a lead byte before the text's end", "", false },
        { "a five-byte sequence", "\xf8\x88\x80\x80\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "0xff", "\xff", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const std::string lead : { "", "&amp;" })
        {
            auto text = stateStart + lead + c.key + stateEnd;
            if (c.key.empty())
                text = stateStart + lead + stateEnd + "\xe2\x82";
            EXPECT_EQ (StateTextScreen::admits (bytesAsString (text)), c.admitted) << (lead.empty() ? "plain" : "after an entity");
        }
    }
}

TEST (StateTextScreen, ReadsNoFurtherThanTheFirstZeroByte)
{
    // Past a zero byte the parser reads nothing, so neither does the screen: what follows one
    // cannot change the verdict, be it nesting, names or bytes that are not UTF-8.
    const std::string admitted = stateStart + "&amp;" + stateEnd;
    const std::string refused = "<!DOCTYPE r []>" + admitted;

    for (const std::string& after : { std::string (40, '<') + "a>", std::string ("\xff\xf8\x80"), std::string ("<!DOCTYPE r [") })
    {
        for (const auto& [text, verdict] : { std::pair { admitted, true }, std::pair { refused, false } })
        {
            const auto withZero = text + std::string (1, '\0') + after;
            EXPECT_EQ (StateTextScreen::admits (bytesAsString (withZero)), verdict);
        }
    }

    // A lead byte whose continuation is the zero byte: JUCE's step would carry on past it.
    EXPECT_FALSE (StateTextScreen::admits (bytesAsString (stateStart + "&amp;\xf1" + std::string (1, '\0') + "<a>" + stateEnd)));
}

TEST (StateTextScreen, FinishesOnAnyBytes)
{
    // Random strings of markup pieces, bytes that are not UTF-8 and zero bytes: every verdict
    // comes, and quickly.
    const char* const pieces[] = { "<", ">", "/", "a", "\"", "'", "=", "&", ";", "#", "x", "1", "!", "-", "?", "[", "]", " ",
                                   "\x80", "\xc3", "\xe2", "\xf0", "\xf1", "\xf8", "\xff", "\xc3\xa9", "&#x", "&#1", "&amp;",
                                   "<!--", "-->", "<![CDATA[", "<!DOCTYPE r", "<?xml ?>", "<a ", "b='" };
    std::string current;
    const auto hex = [&current] {
        std::string text = "hangs on:";
        for (const auto byte : current)
            text += " " + juce::String::toHexString ((int) (unsigned char) byte).toStdString();
        return text;
    };

    finishWithin (std::chrono::seconds (60), hex, [&current, &pieces] {
        juce::Random random (17);
        for (int n = 0; n < 300000; ++n)
        {
            current.clear();
            for (int k = random.nextInt (30); --k >= 0;)
                current += random.nextInt (50) == 0 ? std::string (1, '\0') : std::string (pieces[random.nextInt ((int) std::size (pieces))]);
            StateTextScreen::admits (bytesAsString (current));
        }
    });
}
