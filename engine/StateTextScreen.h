#pragma once

#include <juce_core/juce_core.h>

/** Decides, before juce::parseXML sees a saved state's text, whether JUCE's parser can read it
    safely. That parser recurses once per level of nesting, so a few thousand nested elements
    overflow the stack of the thread that restores the state, and it interns every element and
    attribute name in one global sorted pool, one insertion at a time, so hundreds of thousands of
    names take time that grows with the square of their count. A state of ours is one element with
    37 attributes; the screen refuses text that would nest deeper than maxDepth elements or create
    more than maxNames pooled names, and lets everything else through to JUCE unchanged.

    It also refuses what would keep the parser busy for seconds or more, or step it outside its
    text: a document type with an internal subset, which the parser searches once per entity it
    does not know, or one longer than maxDocumentTypeBytes, which it splits into words; quoted
    values whose entities make the parser copy more than maxQuotedValueCopying bytes in all, or
    copy a value longer than maxPiecedValueBytes; and text that is not UTF-8 that JUCE's character
    pointer steps through safely. Any string may be given: the screen reads it up to its first zero
    byte, as the parser does.

    It finds both counts by walking the text by JUCE 7.0.5's own reading rules (XmlDocument's
    parseHeader, parseDTD, skipNextWhiteSpace, readNextElement, readChildElements, readQuotedString
    and readEntity, with the same pointer steps, error paths included), building nothing, so it
    counts what the parser would meet and never a '<' that the parser reads as text. The walk
    itself recurses no deeper than maxDepth and reads the text in linear time. */
class StateTextScreen
{
public:
    /** Ours nest one level; this leaves room for a hand-edited state with a few harmless children,
        and JUCE's parser and XmlElement's destructor use a few kilobytes of stack at this depth,
        far from the 512 KB some hosts give the thread that restores a state. */
    static constexpr int maxDepth = 32;

    /** Element and attribute names the parser would intern. Ours need 38; this many cost JUCE's
        pool a few milliseconds. */
    static constexpr int maxNames = 4096;

    /** A document type's text between "<!DOCTYPE" and its closing '>'; "TorvaneState SYSTEM" and a
        file name take a few dozen. */
    static constexpr int maxDocumentTypeBytes = 1024;

    /** Bytes the parser copies while it builds quoted values, summed over the text. It reads a
        value piece by piece, a run of plain text or one entity's expansion at a time, and JUCE's
        string measures and copies the whole value read so far for every piece it appends, so a
        value's cost grows with the square of its entities. Counted as the parser counts them, in
        the value's bytes after expansion: "&amp;" adds one byte to the value and "&#128512;"
        four. A key of 10,000 characters of any kind, as our writer escapes it, costs at most
        2 * 10^8; this much takes JUCE a few hundredths of a second. */
    static constexpr juce::int64 maxQuotedValueCopying = juce::int64 (1) << 30;

    /** The longest value, in bytes, that the parser may still append a piece to. For every piece
        JUCE's string takes a new block of the value's size. Allocators serve small blocks from
        memory they reuse, larger ones at times from freshly mapped pages, ten times dearer per
        byte copied: under AddressSanitizer from 128 KB on, with glibc from some 25 MB, where the
        budget above would take seconds. A key of 10,000 characters of any kind needs 40 KB. */
    static constexpr juce::int64 maxPiecedValueBytes = 128 * 1024;

    /** The longest state text a restore reads, in bytes. Converting, screening and parsing a
        text, and writing it again, each take some 15 ns a byte, so a text this long restores in
        half a second and saves in a third of one, where one of 128 MB took one and a half seconds
        to restore and one of 400 MB three seconds to refuse. A state of ours is some 1,300 bytes
        and its key. */
    static constexpr int maxTextBytes = 32 << 20;

    /** The longest text the writer may make of a value: within maxTextBytes with room to spare for
        the declaration and the slots' 36 attributes beside the key. */
    static constexpr juce::int64 maxWrittenValueBytes = maxTextBytes - 64 * 1024;

    /** False for text that JUCE's parser should not be given. */
    static bool admits (const juce::String& xml);

    /** Whether the text that JUCE's XML writer makes of an attribute value, escapes and all, is
        within maxWrittenValueBytes, and within maxQuotedValueCopying when it is read back. The
        writer escapes every character outside a small ASCII set, and every escape is a piece of
        its own for the parser, so a value that cost nothing to read can cost far more once
        written: a restore refuses a key for which this is false, and whatever it takes in, the
        next save writes readably. */
    static bool admitsWrittenValue (const juce::String& value) noexcept;

private:
    class Walk;

    static bool isWithinLimitsByItsMarks (const juce::String& xml) noexcept;
};
