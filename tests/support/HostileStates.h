#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Saved-state texts that once froze or crashed the thread restoring them: elements nested
    thousands deep, hundreds of thousands of names for JUCE's parser to intern, and entities that
    it looks up or appends at a cost that grows with the text, or with a long value before them. Shared by the state tests and the
    fuzzers' seeds. */
namespace HostileStates
{
inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** A binary XML block, as AudioProcessor::copyXmlToBinary lays it out, around the given text. */
inline juce::MemoryBlock block (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline std::string repeated (const std::string& piece, int count)
{
    std::string text;
    text.reserve (piece.size() * (size_t) count);
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

/** A state element holding `levels` elements each inside the one before. */
inline std::string nested (int levels, bool closed)
{
    return declaration + "<TorvaneState p31=\"5.0\" apiKey=\"deep\">" + repeated ("<a>", levels)
           + (closed ? repeated ("</a>", levels) + "</TorvaneState>" : std::string());
}

/** A short name, different for every index below 36^5 and in no particular order, so that each
    one lands somewhere inside the sorted pool of names rather than at its end. */
inline std::string scatteredName (int index)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto value = (unsigned long long) index * 2654435761ull % 60466176ull;
    std::string name = "u";
    for (int i = 0; i < 5; ++i, value /= 36)
        name += digits[value % 36];
    return name;
}

/** `count` different names, each between the given texts. */
inline std::string scatteredNames (int count, const std::string& before, const std::string& after)
{
    std::string text;
    text.reserve ((size_t) count * (6 + before.size() + after.size()));
    for (int i = 0; i < count; ++i)
        text += before + scatteredName (i) + after;
    return text;
}

/** A state element with `count` attributes of names the state does not know, between its own. */
inline std::string manyAttributes (int count)
{
    return declaration + "<TorvaneState p31=\"5.0\"" + scatteredNames (count, " ", "=\"\"") + " apiKey=\"wide\"/>";
}

/** A document type whose internal subset holds `words` words, and a key of `references` entities
    that it does not declare: JUCE's parser searches the whole subset for each of them. */
inline std::string unknownEntitiesAfterADocumentType (int words, int references)
{
    return "<!DOCTYPE TorvaneState [" + repeated ("w ", words) + "]><TorvaneState p31=\"5.0\" apiKey=\""
           + repeated ("&u;", references) + "\"/>";
}

/** A state element whose key holds `count` times the given entity, after the given text. */
inline std::string entitiesInTheKey (const std::string& entity, int count, const std::string& before = {})
{
    return declaration + "<TorvaneState p31=\"5.0\" apiKey=\"" + before + repeated (entity, count) + "\"/>";
}

/** A state element with `count` empty children, each of another name. */
inline std::string manyElementNames (int count)
{
    return declaration + "<TorvaneState p31=\"5.0\" apiKey=\"wide\">" + scatteredNames (count, "<", "/>") + "</TorvaneState>";
}
} // namespace HostileStates
