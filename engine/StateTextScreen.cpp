#include "StateTextScreen.h"

#include <cstring>

namespace
{
using Text = juce::String::CharPointerType;
using juce::CharPointer_ASCII;
using juce::CharacterFunctions;
using juce::juce_wchar;

/** JUCE's parser never finishes an element whose content holds a processing instruction ("<?...?>")
    followed by text: it skips the instruction, finds text, steps back to read it as text, meets the
    "<" and starts over (and so would the walk below, which follows it). A state block holds one
    instruction, the declaration at its start, so text with any other is refused. */
bool hasNoProcessingInstructionBeyondTheDeclaration (const juce::String& xml)
{
    const auto first = xml.indexOf ("<?");

    if (first < 0)
        return true;

    return xml.substring (0, first).trim().isEmpty() && xml.indexOf (first + 2, "<?") < 0;
}

/** JUCE steps through UTF-8 by its lead bytes alone. A lead byte without the continuation bytes it
    announces makes a step forward skip the text's terminating zero, and a stray continuation byte
    makes a step back land before the step forward began, so the parser (and the walk below, which
    moves as it does) would read beyond the text or go round for ever. Text is read only when every
    lead byte has exactly its continuation bytes and no character lies beyond U+10FFFF, as JUCE's
    own check asks; overlong forms and surrogates step like any other character and pass, since
    JUCE writes a key holding a lone surrogate that way. The scan reads bytes, never characters. */
bool isSteppableUtf8 (const char* text) noexcept
{
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        // 0x80..0xbf continue a character and cannot start one; from 0xf8 on JUCE's own check
        // counts more continuation bytes than its steps take, leaving one stray.
        if (lead < 0xc0 || lead >= 0xf8)
            return false;

        const int continuations = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
        auto character = (juce::uint32) (lead & (0x3f >> continuations));

        for (int i = 0; i < continuations; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80) // the terminating zero included
                return false;

            character = (character << 6) | (*p & 0x3fu);
        }

        if (character > 0x10ffff)
            return false;
    }

    return true;
}

// The parser's name characters, as XmlDocument defines them.
bool isIdentifierChar (juce_wchar c) noexcept
{
    static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
        return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Text findEndOfToken (Text p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/** What JUCE's parser copies while it builds one quoted value. It appends the value piece by
    piece, a run of plain text or one entity's expansion at a time, and for each piece its string
    measures the value read so far and copies it to a new buffer of the exact size; a piece of no
    bytes is not appended at all. Every value of a text draws on one budget. */
class ValueCopying
{
public:
    explicit ValueCopying (juce::int64& budgetToDrawOn) noexcept : budget (budgetToDrawOn) {}

    /** Counts the appending of a piece of the given bytes; false once that is too much. */
    bool append (juce::int64 pieceBytes) noexcept
    {
        if (pieceBytes == 0)
            return true;

        if (valueBytes > StateTextScreen::maxPiecedValueBytes)
            return false;

        budget -= valueBytes;
        valueBytes += pieceBytes;
        return budget >= 0;
    }

private:
    juce::int64& budget;
    juce::int64 valueBytes = 0;
};

/** The bytes a character read from a reference adds to a value: the parser converts the number
    it read to a juce_wchar and appends it in UTF-8, and the zero character not at all. */
juce::int64 bytesOfReferencedCharacter (juce::int64 charCode) noexcept
{
    const auto character = (juce_wchar) (juce::uint32) charCode;
    return character == 0 ? 0 : (juce::int64) juce::CharPointer_UTF8::getBytesRequiredFor (character);
}

/** The characters JUCE's XML writer writes as they are (its escapeIllegalXmlChars); it writes
    every other one as an entity: "&amp;", "&quot;", "&gt;", "&lt;" or a decimal reference. */
bool isWrittenAsItIs (juce::uint32 c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c > 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
}

/** The length of the entity JUCE's XML writer writes for a character it does not write as it is. */
juce::int64 bytesOfWrittenEscape (juce::uint32 c) noexcept
{
    switch (c)
    {
        case '&': return 5; // "&amp;"
        case '"': return 6; // "&quot;"
        case '>':
        case '<': return 4; // "&gt;", "&lt;"
        default: break;
    }

    // "&#", the character as a decimal int, ";"
    auto number = (juce::int64) (int) c;
    juce::int64 digits = number < 0 ? 2 : 1;

    for (number = number < 0 ? -number : number; number >= 10; number /= 10)
        ++digits;

    return 3 + digits;
}

/** Where the last ';' of a text lies (nullptr without one), so that a search for the next ';'
    that the parser would run to the end and back is answered without running it. */
const char* lastSemicolonOf (const juce::String& text)
{
    return std::strrchr (text.toRawUTF8(), ';');
}
} // namespace

/** One pass over a text along JUCE's parser. Each member function stands for the XmlDocument
    function of the same name and moves `input` exactly as that one does; where the parser would
    build an element or an attribute, the walk counts it. */
class StateTextScreen::Walk
{
public:
    explicit Walk (const juce::String& xml)
        : input (xml.getCharPointer()),
          textEnd (xml.getCharPointer().getAddress() + xml.getNumBytesAsUTF8()),
          lastSemicolon (lastSemicolonOf (xml)),
          rescanBudget ((juce::int64) xml.getNumBytesAsUTF8())
    {
    }

    /** Mirrors parseDocumentElement. Text the parser refuses at its start is left to it. */
    bool run()
    {
        if (input.isEmpty() || ! parseHeader() || ! parseDTD())
            return true;

        if (refused)
            return false;

        readNextElement();
        return ! refused;
    }

private:
    Text input;
    const char* textEnd;
    const char* lastSemicolon;
    bool outOfData = false;
    bool refused = false;
    int depth = 0;
    int names = 0;
    juce::int64 rescanBudget;
    juce::int64 copyingBudget = maxQuotedValueCopying;

    void refuse() noexcept
    {
        refused = true;
        outOfData = true;
    }

    /** The parser creates an element or an attribute and interns its name. */
    bool countName() noexcept
    {
        if (++names > maxNames)
            refuse();

        return ! refused;
    }

    juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    bool parseHeader()
    {
        skipNextWhiteSpace();

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        return true;
    }

    bool parseDTD()
    {
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            input += 9;
            auto dtdStart = input;

            for (int n = 1; n > 0;)
            {
                auto c = readNextChar();

                if (outOfData)
                    return false;

                if (c == '<')
                    ++n;
                else if (c == '>')
                    --n;
            }

            // At the first entity it does not know, the parser splits the whole document type into
            // words; it keeps those of the internal subset between its brackets, expands every
            // parameter entity among them with a search through all of them, and searches them
            // from the start again for every such entity, so a long subset and many references
            // take minutes. Ours have no document type; a short one without a subset costs nothing.
            const auto documentType = juce::String (dtdStart, input - 1);

            if (documentType.getNumBytesAsUTF8() > (size_t) maxDocumentTypeBytes || documentType.containsChar ('['))
                refuse();
        }

        return true;
    }

    bool startsComment() const noexcept
    {
        return input[1] == '!' && input[2] == '-' && input[3] == '-';
    }

    /** Steps over an opener of the given length and on past the closer that ends it; without
        one, the parser counts its text as used up and stays just past the opener. */
    bool stepPast (int openerLength, const char* closer)
    {
        input += openerLength;
        auto closerIndex = input.indexOf (CharPointer_ASCII (closer));

        if (closerIndex < 0)
        {
            outOfData = true;
            return false;
        }

        input += closerIndex + (int) std::strlen (closer);
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (startsComment())
                {
                    if (! stepPast (4, "-->"))
                        break;

                    continue;
                }

                if (input[1] == '?')
                {
                    if (! stepPast (2, "?>"))
                        break;

                    continue;
                }
            }

            break;
        }
    }

    void readQuotedString()
    {
        auto quote = readNextChar();
        ValueCopying copying (copyingBudget);

        while (! outOfData)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                if (! copying.append (readEntity().appendedBytes))
                {
                    refuse();
                    return;
                }
            }
            else
            {
                const auto* runStart = input.getAddress();

                for (;;)
                {
                    auto character = *input;

                    if (character == quote || character == '&')
                    {
                        if (! copying.append (input.getAddress() - runStart))
                        {
                            refuse();
                            return;
                        }

                        if (character == quote)
                        {
                            ++input;
                            return;
                        }

                        break;
                    }

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    /** Returns whether the parser would have made an element (its node is not null). */
    bool readNextElement()
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        if (++depth > maxDepth)
            refuse();

        if (! countName())
            return false;

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                readChildElements();
                break;
            }

            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        auto nextChar = *input;

                        if ((nextChar == '"' || nextChar == '\'') && countName())
                        {
                            readQuotedString();
                            continue;
                        }
                    }
                }
            }

            break;
        }

        --depth;
        return ! refused;
    }

    void readChildElements()
    {
        while (! refused)
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                break;

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    auto closeTag = input.indexOf ((juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    break;
                }

                if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement())
                {
                    break;
                }
            }
            else
            {
                input = preWhitespaceInput;

                for (;;)
                {
                    auto c = *input;

                    if (c == '<')
                    {
                        if (startsComment())
                        {
                            if (! stepPast (4, "-->"))
                                return;

                            continue;
                        }

                        break;
                    }

                    if (c == 0)
                    {
                        outOfData = true;
                        return;
                    }

                    if (c == '&')
                    {
                        const auto entity = readEntity().unknownName;

                        // The parser reads an entity that expands to markup as elements of
                        // their own, from the entity's text.
                        if (entity.startsWithChar ('<') && entity[1] != 0)
                            readElementsOf (entity);

                        if (refused)
                            return;
                    }
                    else
                    {
                        for (;; ++input)
                        {
                            auto nextChar = *input;

                            if (nextChar == '\r')
                            {
                                nextChar = '\n';

                                if (input[1] == '\n')
                                    continue;
                            }

                            if (nextChar == '<' || nextChar == '&')
                                break;

                            if (nextChar == 0)
                            {
                                outOfData = true;
                                return;
                            }
                        }
                    }
                }
            }
        }
    }

    void readElementsOf (const juce::String& entity)
    {
        const auto oldInput = input;
        const auto oldTextEnd = textEnd;
        const auto oldLastSemicolon = lastSemicolon;
        const auto oldOutOfData = outOfData;

        input = entity.getCharPointer();
        textEnd = input.getAddress() + entity.getNumBytesAsUTF8();
        lastSemicolon = lastSemicolonOf (entity);
        outOfData = false;

        while (readNextElement())
        {
        }

        input = oldInput;
        textEnd = oldTextEnd;
        lastSemicolon = oldLastSemicolon;
        outOfData = refused || oldOutOfData;
    }

    struct Entity
    {
        /** The text of an entity name the parser does not know, which it hands back as it stands. */
        juce::String unknownName;

        /** What the parser appends to the value it reads. */
        juce::int64 appendedBytes = 0;
    };

    /** Steps over an entity as the parser does. The parser's expansion matters where it may be
        markup, an unknown name, and for its length. */
    Entity readEntity()
    {
        ++input;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return { {}, 1 };
            }
        }

        if (*input == '#')
        {
            ++input;
            juce::int64 charCode = 0;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    const auto hexValue = CharacterFunctions::getHexDigitValue (input[0]);

                    if (hexValue < 0 || ++numChars > 8)
                        break;

                    charCode = (charCode << 4) | hexValue;
                    ++input;
                }

                // The parser steps over the character that ended the digits, even the text's end,
                // and goes on reading beyond its text.
                if (*input == 0)
                {
                    refuse();
                    return {};
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                // Every character up to the ';' counts as a digit, whatever it is.
                for (int numChars = 0;; ++input)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return {};

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    charCode = charCode * 10 + ((int) firstChar - '0');
                }

                ++input;
            }
            else
            {
                return { {}, 1 };
            }

            return { {}, bytesOfReferencedCharacter (charCode) };
        }

        // The parser searches for the ';' from here to the text's end for every such '&' that has
        // none after it: quadratic work on a text full of them.
        if (lastSemicolon == nullptr || input.getAddress() > lastSemicolon)
        {
            rescanBudget -= textEnd - input.getAddress();

            if (rescanBudget < 0)
                refuse();

            outOfData = true;
            return { {}, 1 };
        }

        auto entityNameStart = input;
        auto closingSemiColon = input.indexOf ((juce_wchar) ';');
        input += closingSemiColon + 1;
        const juce::String name (entityNameStart, (size_t) closingSemiColon);
        return { name, (juce::int64) name.getNumBytesAsUTF8() };
    }
};

/** Without an '&' the parser expands no entity, so every element it makes starts at a '<' of its
    own, every attribute takes an '=' of its own and every quoted value is appended in one piece: a
    text with few enough of them is within the limits without a walk. A '!' may begin a document
    type, which is left to the walk. Every state that this program writes is such a text, unless
    its key holds a character that the writer escapes, or a '!'. */
bool StateTextScreen::isWithinLimitsByItsMarks (const juce::String& xml) noexcept
{
    int openers = 0, equalSigns = 0;

    for (auto* p = xml.getCharPointer().getAddress(); *p != 0; ++p)
    {
        if (*p == '&' || *p == '!')
            return false;

        openers += *p == '<' ? 1 : 0;
        equalSigns += *p == '=' ? 1 : 0;
    }

    return openers <= maxDepth && openers + equalSigns <= maxNames;
}

bool StateTextScreen::admits (const juce::String& xml)
{
    // Everything after the UTF-8 check steps through the text by JUCE's character pointer.
    return isSteppableUtf8 (xml.toRawUTF8()) && hasNoProcessingInstructionBeyondTheDeclaration (xml)
           && (isWithinLimitsByItsMarks (xml) || Walk (xml).run());
}

bool StateTextScreen::admitsWrittenValue (const juce::String& value) noexcept
{
    // Follows the writer through the value as it decodes it, character by character up to the
    // first zero one, and counts what the parser copies reading the result: each run of characters
    // written as they are is one piece, each escape another, adding the bytes of its character.
    auto budget = maxQuotedValueCopying;
    ValueCopying copying (budget);
    juce::int64 runBytes = 0;
    juce::int64 writtenBytes = 0;

    for (auto t = value.getCharPointer();;)
    {
        const auto c = (juce::uint32) t.getAndAdvance();

        if (isWrittenAsItIs (c))
        {
            if (++writtenBytes > maxWrittenValueBytes)
                return false;

            ++runBytes;
            continue;
        }

        if (c != 0 && (writtenBytes += bytesOfWrittenEscape (c)) > maxWrittenValueBytes)
            return false;

        if (! copying.append (runBytes))
            return false;

        if (c == 0)
            return true;

        runBytes = 0;

        if (! copying.append (bytesOfReferencedCharacter (c)))
            return false;
    }
}
