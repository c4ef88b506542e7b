#include "Deadline.h"
#include "HostileStates.h"
#include "ProcessorHarness.h"
#include "StateTextScreen.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace
{
using Access = TorvaneProcessorTestAccess;

std::unique_ptr<TorvaneProcessor> makeProcessor()
{
    auto p = std::make_unique<TorvaneProcessor>();
    p->prepareToPlay (48000.0, 64);
    return p;
}

void runBlock (TorvaneProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

float slotValue (TorvaneProcessor& p, int slot)
{
    return p.paramValues[(size_t) slot].load();
}

/** Everything a restore may change: the slots (as bit patterns), every host parameter's
    normalised value and the key. */
struct StateSnapshot
{
    std::vector<uint32_t> slotBits;
    std::vector<float> parameters;
    juce::String apiKey;

    bool operator== (const StateSnapshot& other) const
    {
        return slotBits == other.slotBits && parameters == other.parameters && apiKey == other.apiKey;
    }
};

uint32_t bitsOf (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

StateSnapshot snapshot (TorvaneProcessor& p)
{
    StateSnapshot s;
    for (int i = 0; i < ParamSlot::count; ++i)
        s.slotBits.push_back (bitsOf (slotValue (p, i)));
    for (auto* parameter : p.getParameters())
        s.parameters.push_back (parameter->getValue());
    s.apiKey = Access::apiKey (p);
    return s;
}

juce::MemoryBlock save (TorvaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TorvaneProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A binary XML block around the given bytes, with the length field given explicitly. */
juce::MemoryBlock blockWithLength (const std::string& text, uint32_t lengthField)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock rawBlock (const std::string& text)
{
    return blockWithLength (text, (uint32_t) text.size());
}

juce::MemoryBlock blockFor (const juce::String& text)
{
    return rawBlock (text.toStdString());
}

juce::String elementText (const juce::String& tag, const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + attributes + "/>";
}

juce::MemoryBlock loadDataFile (const char* name)
{
    juce::MemoryBlock block;
    juce::File (QM_TEST_DATA_DIR).getChildFile (name).loadFileAsData (block);
    return block;
}

/** A processor whose slots, parameters and key all differ from the defaults. */
std::unique_ptr<TorvaneProcessor> makeCustomisedProcessor()
{
    auto p = makeProcessor();
    p->setParameterValue (ParamSlot::amount, 0.25f);
    p->setParameterValue (ParamSlot::pitch, 5.0f);
    p->setParameterValue (ParamSlot::sfreq4, 5000.0f);
    p->setParameterValue (ParamSlot::mode, 3.0f);
    p->setParameterValue (ParamSlot::freeze, 1.0f);
    p->setParameterValue (ParamSlot::reserved31, 42.0f);
    Access::apiKey (*p) = "old-key";
    return p;
}

/** In-range values for every slot (and odd ones for the slots without a parameter); the stored
    block custom.state was saved from them, with the key "stored-key". */
constexpr std::array<float, ParamSlot::count> customSlotValues {
    0.37f, 2.5f, 0.61f, -7.25f, 150.0f, 1234.5f, 4321.0f, 19000.0f,
    0.1f, 0.9f, 0.33f, 0.75f, 555.5f, 3.3f, 7.1f, 0.44f, 0.8f,
    -12.5f, 4.0f, 0.65f, 1.0f, 1.0f, 0.123456789f, 0.5f, 777.0f,
    0.91f, -3.5f, 0.05f, -0.4f, 2.2f, 0.66f, -7.5e-7f, 1.5e9f, 1.0f, 1.0f, 0.35f
};

constexpr const char* defaultStateText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TorvaneState p0=\"0.0\" p1=\"1.0\" p2=\"0.0\" p3=\"0.0\""
    " p4=\"200.0\" p5=\"800.0\" p6=\"3000.0\" p7=\"8000.0\" p8=\"0.5\" p9=\"0.5\" p10=\"0.5\" p11=\"0.5\""
    " p12=\"1000.0\" p13=\"0.7070000171661377\" p14=\"0.5\" p15=\"0.0\" p16=\"0.0\" p17=\"0.0\" p18=\"0.0\""
    " p19=\"1.0\" p20=\"0.0\" p21=\"0.0\" p22=\"0.0\" p23=\"0.0\" p24=\"250.0\" p25=\"0.300000011920929\""
    " p26=\"0.0\" p27=\"0.2000000029802322\" p28=\"0.0\" p29=\"0.0\" p30=\"0.0\" p31=\"60.0\" p32=\"0.0\""
    " p33=\"0.0\" p34=\"0.0\" p35=\"0.0\" apiKey=\"\"/>";
} // namespace

//==============================================================================
TEST (SavedState, DefaultBlockIsByteExact)
{
    auto p = makeProcessor();
    const auto block = save (*p);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) size - 9), defaultStateText);
    EXPECT_EQ (block, loadDataFile ("default.state"));

    // The block replaces whatever the host's buffer held before.
    juce::MemoryBlock reused (5000, true);
    p->getStateInformation (reused);
    EXPECT_EQ (reused, block);
}

TEST (SavedState, SaveThenRestoreGivesEverySlotAndTheKeyBack)
{
    auto source = makeProcessor();
    for (int i = 0; i < ParamSlot::count; ++i)
        source->setParameterValue (i, customSlotValues[(size_t) i]);
    Access::apiKey (*source) = " key & \"quotes\" <tags> 'apos'\nline\ttab \xc3\xa9t\xc3\xa9 \xe2\x82\xac ";
    runBlock (*source);

    auto target = makeProcessor();
    restore (*target, save (*source));

    for (int i = 0; i < ParamSlot::count; ++i)
    {
        SCOPED_TRACE ("slot " + std::to_string (i));
        EXPECT_EQ (bitsOf (slotValue (*target, i)), bitsOf (slotValue (*source, i)));

        const auto parameter = parameterValue (*target, i);
        if (! std::isnan (parameter))
        {
            EXPECT_EQ (parameter, parameterValue (*source, i));
            EXPECT_NEAR (parameter, slotValue (*target, i), 1.0e-4f * std::max (1.0f, std::abs (parameter)));
        }
    }
    EXPECT_EQ (Access::apiKey (*target), Access::apiKey (*source));
    EXPECT_EQ (save (*target), save (*source));
}

TEST (SavedState, EveryFloatSurvivesItsNumberText)
{
    // Slot 31 has no host parameter, so it carries any float unchanged through save and restore.
    std::vector<float> values { 0.0f, -0.0f, 1.0e-5f, -1.0e-5f, 1.0e6f, 999999.94f, 0.1f, 1.0f / 3.0f,
                                std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                16777217.0f, 2147483648.0f, -2147483904.0f };
    juce::Random random (1234);
    while (values.size() < 3000)
    {
        const auto bits = (uint32_t) random.nextInt();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        if (std::isfinite (value))
            values.push_back (value);
    }

    auto source = makeProcessor();
    auto target = makeProcessor();
    for (const auto value : values)
    {
        source->setParameterValue (ParamSlot::reserved31, value);
        restore (*target, save (*source));
        ASSERT_EQ (bitsOf (slotValue (*target, ParamSlot::reserved31)), bitsOf (value)) << value;
    }
}

TEST (SavedState, RejectedBlocksChangeNothing)
{
    const auto valid = blockFor (elementText ("TorvaneState", "p0=\"0.5\" p31=\"7.0\" apiKey=\"new\""));
    const auto withByte = [&valid] (size_t index, uint8_t value) {
        auto block = valid;
        static_cast<uint8_t*> (block.getData())[index] = value;
        return block;
    };
    const auto withLength = [&valid] (uint32_t length) {
        auto block = valid;
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (static_cast<uint8_t*> (block.getData()) + 4, &littleEndian, 4);
        return block;
    };

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        { "empty", {} },
        { "header only", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withByte (0, 'W') },
        { "length zero", withLength (0) },
        { "length negative", withLength (0x80000000u) },
        { "length cuts the text", withLength (20) },
        { "length beyond the data", withLength ((uint32_t) valid.getSize() - 7) },
        { "zero inside the text", rawBlock (std::string ("<TorvaneState p0=\"0.5\"\0 apiKey=\"new\"/>", 38)) },
        { "element never closed", blockFor ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TorvaneState p0=\"0.5\">") },
        { "attribute never closed", blockFor ("<TorvaneState p0=\"0.5/>") },
        { "instruction inside the element", blockFor ("<?xml version=\"1.0\"?> <TorvaneState p0=\"0.5\"><?pi?>text</TorvaneState>") },
        { "no XML at all", blockFor ("p0=0.5") },
        { "broken UTF-8", rawBlock (std::string ("<TorvaneState p0=\"0.5\" apiKey=\"\xff\xff\"/>")) },
        { "five-byte UTF-8", rawBlock (std::string ("<TorvaneState p0=\"0.5\" apiKey=\"\xf8\x88\x80\x80\x80\"/>")) },
        { "other root", blockFor (elementText ("OtherState", "p0=\"0.5\" apiKey=\"new\"")) },
        { "root with a prefix", blockFor (elementText ("x:TorvaneState", "p0=\"0.5\" apiKey=\"new\"")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeCustomisedProcessor();
        const auto before = snapshot (*p);
        restore (*p, c.block);
        EXPECT_TRUE (snapshot (*p) == before);
    }

    auto p = makeCustomisedProcessor();
    const auto before = snapshot (*p);
    p->setStateInformation (nullptr, 100);
    EXPECT_TRUE (snapshot (*p) == before);
}

TEST (SavedState, BlockCutShortIsRefusedWhereverItIsCut)
{
    // JUCE's parser takes a start tag cut between two attributes as a whole element, so a cut
    // block that was read up to its end restored its leading slots and emptied the key.
    auto source = makeProcessor();
    for (int i = 0; i < ParamSlot::count; ++i)
        source->setParameterValue (i, customSlotValues[(size_t) i]);
    Access::apiKey (*source) = "saved-key";
    const auto block = save (*source);

    auto p = makeCustomisedProcessor();
    const auto before = snapshot (*p);
    for (size_t size = 9; size < block.getSize() - 1; ++size)
    {
        p->setStateInformation (block.getData(), (int) size);
        ASSERT_TRUE (snapshot (*p) == before) << "cut to " << size << " of " << block.getSize() << " bytes";
    }

    // Only the closing zero missing, or bytes after it: the counted text is whole and is read.
    auto longer = block;
    longer.append ("<TorvaneState p0=\"0.9\"/>", 24);
    for (const auto& whole : { juce::MemoryBlock (block.getData(), block.getSize() - 1), longer })
    {
        auto target = makeCustomisedProcessor();
        restore (*target, whole);
        EXPECT_EQ (save (*target), block);
    }
}

TEST (SavedState, RootTagIgnoresLetterCase)
{
    for (const auto* tag : { "torvanestate", "TORVANESTATE", "TorvaneState" })
    {
        SCOPED_TRACE (tag);
        auto p = makeCustomisedProcessor();
        restore (*p, blockFor (elementText (tag, "p31=\"1.5\" apiKey=\"k\"")));
        EXPECT_EQ (slotValue (*p, ParamSlot::reserved31), 1.5f);
        EXPECT_EQ (Access::apiKey (*p), "k");
    }
}

TEST (SavedState, AttributesRestoreSlotAndParameterByTheSetterRule)
{
    // Starting from slot 0 = 0.25, 3 = 5, 7 = 5000, 18 = 3, 20 = 1, 31 = 42; checked after one block.
    const struct
    {
        const char* attributes;
        int slot;
        float expectedSlot;
    } cases[] = {
        { "p3=\"abc\"", ParamSlot::pitch, 0.0f },
        { "p0=\"5\"", ParamSlot::amount, 1.0f },
        { "p0=\"-3\"", ParamSlot::amount, 0.0f },
        { "p18=\"4.9\"", ParamSlot::mode, 4.0f },
        { "p18=\"99\"", ParamSlot::mode, 5.0f },
        { "p20=\"0.5\"", ParamSlot::freeze, 0.0f },
        { "p21=\"0.51\"", ParamSlot::reverse, 1.0f },
        { "p34=\"1\"", ParamSlot::autoTrigger, 1.0f },
        { "p32=\"-1e30\"", ParamSlot::reserved32, -1.0e30f },
        { "p31=\" 12.5 \"", ParamSlot::reserved31, 12.5f },
        // Absent, or named with another letter case: slot and parameter keep their values.
        { "p1=\"2\"", ParamSlot::sfreq4, 5000.0f },
        { "P0=\"0.9\"", ParamSlot::amount, 0.25f },
        // Numbers that are not finite floats count as absent.
        { "p0=\"nan\"", ParamSlot::amount, 0.25f },
        { "p0=\"inf\"", ParamSlot::amount, 0.25f },
        { "p0=\"-inf\"", ParamSlot::amount, 0.25f },
        { "p0=\"1e999\"", ParamSlot::amount, 0.25f },
        { "p7=\"1e300\"", ParamSlot::sfreq4, 5000.0f },
        { "p18=\"nan\"", ParamSlot::mode, 3.0f },
        { "p31=\"nan\"", ParamSlot::reserved31, 42.0f },
        { "p31=\"-1e999\"", ParamSlot::reserved31, 42.0f },
        { "p31=\"3.5e38\"", ParamSlot::reserved31, 42.0f },
        { "p31=\"1e12345678901\"", ParamSlot::reserved31, 42.0f },
        { "p31=\"-2.5e-12345678901\"", ParamSlot::reserved31, 0.0f },
        { "p31=\"1e0000000000005\"", ParamSlot::reserved31, 100000.0f },
        { "p31=\"3.402823466385289e38\"", ParamSlot::reserved31, std::numeric_limits<float>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto p = makeCustomisedProcessor();
        restore (*p, blockFor (elementText ("TorvaneState", c.attributes)));
        runBlock (*p);

        EXPECT_EQ (slotValue (*p, c.slot), c.expectedSlot);
        const auto parameter = parameterValue (*p, c.slot);
        if (! std::isnan (parameter))
        {
            EXPECT_EQ (parameter, c.expectedSlot);
        }
        EXPECT_EQ (Access::apiKey (*p), "");
    }
}

TEST (SavedState, NonFiniteValuesNeverReachTheOutput)
{
    auto p = makeProcessor();
    juce::String attributes;
    for (int i = 0; i < ParamSlot::count; ++i)
        attributes << "p" << i << "=\"" << (i % 2 == 0 ? "nan" : "1e999") << "\" ";
    const auto before = snapshot (*p);
    restore (*p, blockFor (elementText ("TorvaneState", attributes)));
    EXPECT_TRUE (snapshot (*p) == before);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 64);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

TEST (SavedState, KeyIsEmptiedWhenAbsentAndUnescapedWhenPresent)
{
    const struct
    {
        const char* attributes;
        const char* expectedKey;
    } cases[] = {
        { "p0=\"0.5\"", "" },
        { "apiKey=\"\"", "" },
        { "apiKey=\"a&amp;b&lt;&quot;&#233;\"", "a&b<\"\xc3\xa9" },
        { "apikey=\"lower\"", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto p = makeCustomisedProcessor();
        restore (*p, blockFor (elementText ("TorvaneState", c.attributes)));
        EXPECT_EQ (Access::apiKey (*p), juce::String::fromUTF8 (c.expectedKey));
    }
}

TEST (SavedState, StoredBlocksKeepRestoring)
{
    // Blocks saved by this version: a later version must still read them the same way.
    auto p = makeCustomisedProcessor();
    restore (*p, loadDataFile ("default.state"));
    EXPECT_EQ (save (*p), save (*makeProcessor()));

    restore (*p, loadDataFile ("custom.state"));
    runBlock (*p);
    for (int i = 0; i < ParamSlot::count; ++i)
        EXPECT_NEAR (slotValue (*p, i), customSlotValues[(size_t) i],
                     1.0e-4f * std::max (1.0f, std::abs (customSlotValues[(size_t) i]))) << "slot " << i;
    EXPECT_EQ (Access::apiKey (*p), "stored-key");
}

namespace
{
/** The host parameter behind a slot that has one. */
juce::AudioProcessorParameter& parameterBehind (TorvaneProcessor& p, int slot)
{
    switch (slot)
    {
        case ParamSlot::amount:  return *p.amountParam;
        case ParamSlot::rate:    return *p.rateParam;
        case ParamSlot::crush:   return *p.crushParam;
        case ParamSlot::pitch:   return *p.pitchParam;
        case ParamSlot::drywet:  return *p.dryWetParam;
        case ParamSlot::gain:    return *p.gainParam;
        case ParamSlot::mode:    return *p.modeParam;
        case ParamSlot::freeze:  return *p.freezeParam;
        case ParamSlot::reverse: return *p.reverseParam;
        default:                 return *p.slotParams[(size_t) slot];
    }
}

double savedNumber (const juce::MemoryBlock& block, int slot)
{
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return state != nullptr ? state->getDoubleAttribute ("p" + juce::String (slot)) : NAN;
}

std::vector<float> normalisedValues (TorvaneProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

bool isSwitch (const juce::AudioProcessorParameter* parameter)
{
    return dynamic_cast<const juce::AudioParameterBool*> (parameter) != nullptr;
}

void setAllByHost (TorvaneProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}
} // namespace

TEST (SavedState, HostEditsMadeSinceTheLastBlockAreSaved)
{
    // Each row: the host moves one parameter and saves before any block runs; the block holds what
    // the next block would have put into the slot.
    const struct
    {
        const char* name;
        int slot;
        float normalised;
        float saved;
    } cases[] = {
        { "amount", ParamSlot::amount, 0.8f, 0.8f },
        { "Low Freq at its top", ParamSlot::sfreq1, 1.0f, 20000.0f },
        { "Filter Reso between steps", ParamSlot::mres, 0.5f, 5.05f },
        { "gain", ParamSlot::gain, 0.25f, -20.0f },
        { "mode", ParamSlot::mode, 0.45f, 2.0f },
        { "freeze between steps, off", ParamSlot::freeze, 0.18f, 0.0f },
        { "freeze at half, on", ParamSlot::freeze, 0.5f, 1.0f },
        { "reverse between steps, on", ParamSlot::reverse, 0.7f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        runBlock (*p);
        p->setParameterValue (ParamSlot::reserved31, 7.5f);
        const auto tableBefore = slotValue (*p, c.slot);

        parameterBehind (*p, c.slot).setValueNotifyingHost (c.normalised);
        const auto block = save (*p);
        EXPECT_FLOAT_EQ ((float) savedNumber (block, c.slot), c.saved);
        EXPECT_EQ (savedNumber (block, ParamSlot::reserved31), 7.5);

        // Saving only reads the parameters: the table catches up at the next block, as before.
        EXPECT_EQ (slotValue (*p, c.slot), tableBefore);

        auto target = makeProcessor();
        restore (*target, block);
        EXPECT_FLOAT_EQ (parameterValue (*target, c.slot), c.saved);
    }
}

TEST (SavedState, RestoreGivesEveryParameterItsSavedValueWhateverTheHostSetInBetween)
{
    // Random host values before the save and other random values between save and restore, with
    // and without a block before the save. The switches come back exactly on or off.
    for (const bool blockBeforeSave : { false, true })
    {
        for (int seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + (blockBeforeSave ? ", block before save" : ", no block"));
            juce::Random random (seed);
            auto p = makeProcessor();

            setAllByHost (*p, random);
            if (blockBeforeSave)
                runBlock (*p);
            const auto atSave = normalisedValues (*p);
            const auto block = save (*p);

            setAllByHost (*p, random);
            restore (*p, block);

            const auto& parameters = p->getParameters();
            for (int i = 0; i < parameters.size(); ++i)
            {
                SCOPED_TRACE (parameters[i]->getName (100).toStdString());
                if (isSwitch (parameters[i]))
                    EXPECT_EQ (parameters[i]->getValue(), atSave[(size_t) i] >= 0.5f ? 1.0f : 0.0f);
                else
                    EXPECT_NEAR (parameters[i]->getValue(), atSave[(size_t) i], 1.0e-5f);
            }
        }
    }
}

namespace
{
/** Restores a block into a new processor on a thread with a 512 KB stack, less than a host gives
    the thread that restores a state, and ends the process: with 0 when the restore returned
    within the time limit and changed nothing, 1 when it changed something, 2 when it was still
    running at the limit. A stack overflow ends it by a signal. Runs in a death test's child, so
    that a crash or a hang fails the test rather than the whole program. */
[[noreturn]] void restoreOnASmallStackAndExit (const juce::MemoryBlock& block, int timeLimitMs)
{
    struct RestoreThread : juce::Thread
    {
        RestoreThread (TorvaneProcessor& p, const juce::MemoryBlock& b)
            : juce::Thread ("state restore", 512 * 1024), processor (p), block (b) {}

        void run() override { restore (processor, block); }

        TorvaneProcessor& processor;
        const juce::MemoryBlock& block;
    };

    auto p = makeCustomisedProcessor();
    const auto before = snapshot (*p);
    RestoreThread thread (*p, block);
    thread.startThread();

    if (! thread.waitForThreadToExit (timeLimitMs))
        std::_Exit (2);

    std::_Exit (snapshot (*p) == before ? 0 : 1);
}
} // namespace

TEST (SavedStateOnASmallStack, HostileStatesAreRefusedInTimeWithNothingChanged)
{
    // Each restore runs in a child process, started afresh rather than forked from a process
    // that has JUCE's threads running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    using namespace HostileStates;

    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "2,000 nested elements, closed", nested (2000, true) },
        { "2,000 nested elements, never closed", nested (2000, false) },
        { "30,000 nested elements", nested (30000, true) },
        { "2,000 nested elements in an entity's name",
          declaration + "<TorvaneState p31=\"5.0\">&" + repeated ("<a>", 2000) + ";</TorvaneState>" },
        // The parser expands an entity the text defines, and one defined by itself, for ever.
        { "an entity defined by itself",
          "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><TorvaneState p31=\"5.0\">&a;</TorvaneState>" },
        { "320,000 unknown attributes", manyAttributes (320000) },
        { "320,000 elements of different names", manyElementNames (320000) },
        // The parser searches to the entity's end for a ';' after every '&'; a later unknown
        // entity clears the error that this leaves, so the text parses, after hours.
        { "a million entities without an end in an entity's name",
          declaration + "<TorvaneState p31=\"5.0\">&<a>" + repeated ("&", 1000000) + ";&end;</TorvaneState>" },
        // The parser searches the document type's subset for each entity it does not know.
        { "1 MB: a subset of 170,000 words and 220,000 unknown entities",
          unknownEntitiesAfterADocumentType (170000, 220000) },
        // Each entity of a quoted value makes JUCE measure and copy the value read so far.
        { "800,000 entities in the key", entitiesInTheKey ("&amp;", 800000) },
        { "1,300,000 unknown entities in the key", entitiesInTheKey ("&u;", 1300000) },
        { "4 MB: a document type of 2,000,000 words and an unknown entity",
          "<!DOCTYPE TorvaneState " + repeated ("w ", 2000000) + "><TorvaneState p31=\"5.0\" apiKey=\"&u;\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = HostileStates::block (c.text);
        EXPECT_EXIT (restoreOnASmallStackAndExit (block, 2000), testing::ExitedWithCode (0), "");
    }
}

TEST (SavedState, LimitsCountWhatTheParserBuildsAndNothingElse)
{
    // Each text is restored with the limits in force and read by JUCE's parser alone; within the
    // limits the two agree, beyond them the state is refused. Markup inside comments, CDATA,
    // quoted values and escaped text builds nothing, while an unknown entity's name is read as
    // markup of its own.
    using HostileStates::repeated;
    const auto nestedAround = [] (int levels, const std::string& inner) {
        return HostileStates::declaration + "<TorvaneState p31=\"5.0\" apiKey=\"k\">" + repeated ("<a>", levels - 1) + inner
               + repeated ("</a>", levels - 1) + "</TorvaneState>";
    };

    const struct
    {
        const char* name;
        std::string text;
        bool restored;
    } cases[] = {
        { "32 levels", nestedAround (32, ""), true },
        { "33 levels", nestedAround (33, ""), false },
        { "32 levels around a comment of markup", nestedAround (32, "<!-- " + repeated ("<a>", 40) + " -->"), true },
        { "32 levels around CDATA of markup", nestedAround (32, "<![CDATA[" + repeated ("<a><b/>", 40) + "]]>"), true },
        { "32 levels around escaped markup", nestedAround (32, repeated ("&lt;a&gt;&#60;a>", 40)), true },
        { "31 levels around self-closing children", nestedAround (31, repeated ("<e/>", 40)), true },
        { "32 levels around a self-closing child", nestedAround (32, "<e/>"), false },
        { "31 levels around markup in an entity's name", nestedAround (31, "&<e/>;"), true },
        { "32 levels around markup in an entity's name", nestedAround (32, "&<e/>;"), false },
        { "markup in quoted values",
          HostileStates::declaration + "<TorvaneState p31=\"5.0\" x='" + repeated ("<a>\"", 40) + "' apiKey=\""
              + repeated ("<a>'/>", 40) + "\"/>",
          true },
        { "comments of markup before the element",
          HostileStates::declaration + repeated ("<!-- <a> --> ", 40) + "<TorvaneState p31=\"5.0\" apiKey=\"k\"/>", true },
        { "a document type that defines nothing",
          "<!DOCTYPE TorvaneState><TorvaneState p31=\"5.0\" apiKey=\"&lt;&#x3C;&unknown;\"/>", true },
        { "a document type naming an outside file",
          "<!DOCTYPE TorvaneState SYSTEM \"state.dtd\"><TorvaneState p31=\"5.0\" apiKey=\"&unknown;\"/>", true },
        // A subset is searched for every unknown entity, and the entities it defines are expanded
        // by rules of their own, without end for one defined by itself; ours have none.
        { "an entity the text defines",
          "<!DOCTYPE r [ <!ENTITY e \"<b/>\"> ]><TorvaneState p31=\"5.0\" apiKey=\"k\">&e;</TorvaneState>", false },
        { "an empty subset", "<!DOCTYPE TorvaneState []><TorvaneState p31=\"5.0\" apiKey=\"k\"/>", false },
        // The parser splits a document type into words at the first entity it does not know.
        { "a document type of 1,024 bytes",
          "<!DOCTYPE" + std::string (1012, ' ') + "TorvaneState><TorvaneState p31=\"5.0\" apiKey=\"&u;\"/>", true },
        { "a document type of 1,025 bytes",
          "<!DOCTYPE" + std::string (1013, ' ') + "TorvaneState><TorvaneState p31=\"5.0\" apiKey=\"k\"/>", false },
        // The parser appends every entity to the value read so far, copying it.
        { "a key of 46,341 '&'", HostileStates::entitiesInTheKey ("&amp;", 46341), true },
        { "a key of 46,342 '&'", HostileStates::entitiesInTheKey ("&amp;", 46342), false },
        { "a key of 23,170 emoji by decimal reference", HostileStates::entitiesInTheKey ("&#128512;", 23170), true },
        { "a key of 23,171 emoji by hexadecimal reference", HostileStates::entitiesInTheKey ("&#x1F600;", 23171), false },
        { "a key of 128 KiB, then an entity", HostileStates::entitiesInTheKey ("&lt;", 1, std::string (131072, 'k')), true },
        { "a key of 128 KiB and a letter, then an entity", HostileStates::entitiesInTheKey ("&lt;", 1, std::string (131073, 'k')), false },
        { "4,000 unknown attributes", HostileStates::manyAttributes (4000), true },
        { "5,000 unknown attributes", HostileStates::manyAttributes (5000), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = juce::parseXML (juce::String::fromUTF8 (c.text.data(), (int) c.text.size()));
        ASSERT_NE (parsed, nullptr);

        auto p = makeCustomisedProcessor();
        const auto before = snapshot (*p);
        restore (*p, HostileStates::block (c.text));

        if (c.restored)
        {
            EXPECT_EQ (slotValue (*p, ParamSlot::reserved31), 5.0f);
            EXPECT_EQ (Access::apiKey (*p), parsed->getStringAttribute ("apiKey"));
        }
        else
        {
            EXPECT_TRUE (snapshot (*p) == before);
        }
    }
}

TEST (SavedState, RandomRoundTripsRestoreExactly)
{
    // Keys full of what XML escapes, so that the restore reads each state by the careful path.
    const juce::String pieces[] = { "&", "<", ">", "\"", "'", ";", "<a>", "&amp;", "]]>", "<!--", "\xc3\xa9", " ", "x", "\n" };

    for (int seed = 1; seed <= 100; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        juce::Random random (seed);
        auto source = makeProcessor();
        setAllByHost (*source, random);
        // A host may leave a switch between its steps; a restore brings it to one of them.
        for (auto* parameter : source->getParameters())
            if (isSwitch (parameter))
                parameter->setValueNotifyingHost (std::round (parameter->getValue()));
        for (const auto slot : { ParamSlot::autoTriggerInhibit, ParamSlot::reserved31, ParamSlot::reserved32,
                                 ParamSlot::filterOn, ParamSlot::autoTrigger })
            source->setParameterValue (slot, (random.nextFloat() - 0.5f) * 1000.0f);
        juce::String key;
        for (int i = random.nextInt (60); --i >= 0;)
            key << juce::String::fromUTF8 (pieces[random.nextInt (juce::numElementsInArray (pieces))].toRawUTF8());
        Access::apiKey (*source) = key;
        runBlock (*source);

        auto target = makeCustomisedProcessor();
        restore (*target, save (*source));
        const auto got = snapshot (*target), expected = snapshot (*source);
        EXPECT_EQ (got.slotBits, expected.slotBits);
        EXPECT_EQ (got.apiKey, expected.apiKey);
        EXPECT_EQ (got.parameters, expected.parameters);
    }
}

TEST (SavedState, StoredBlocksRestoreEveryNumberExactly)
{
    for (const auto& file : juce::File (QM_TEST_DATA_DIR).findChildFiles (juce::File::findFiles, false, "*.state"))
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        const auto stored = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (stored, nullptr);

        auto p = makeCustomisedProcessor();
        restore (*p, block);
        for (int i = 0; i < ParamSlot::count; ++i)
            EXPECT_EQ (bitsOf (slotValue (*p, i)), bitsOf ((float) stored->getDoubleAttribute ("p" + juce::String (i)))) << "slot " << i;
        EXPECT_EQ (Access::apiKey (*p), stored->getStringAttribute ("apiKey"));
    }
}

namespace
{
/** A state whose key stands in its text as given, quotes included. */
juce::MemoryBlock stateWithKey (const std::string& quotedKey)
{
    return HostileStates::block (HostileStates::declaration + "<TorvaneState p0=\"0.25\" p31=\"5.0\" apiKey=" + quotedKey + "/>");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QM_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define QM_SANITIZED_BUILD 1
 #endif
#endif

/** No restore may take longer. A sanitizer checks every allocation and copy, and JUCE's parser
    makes tens of thousands of each, of up to 128 KB, reading a long escaped key: there a restore
    that takes a few hundredths of a second runs for seconds, and the limit is stretched. */
#if QM_SANITIZED_BUILD
constexpr std::chrono::seconds restoreTimeLimit { 60 };
#else
constexpr std::chrono::seconds restoreTimeLimit { 2 };
#endif

void restoreInTime (TorvaneProcessor& p, const juce::MemoryBlock& block)
{
    finishWithin (restoreTimeLimit, [] { return "a restore still running after " + std::to_string (restoreTimeLimit.count()) + " s"; },
                  [&p, &block] { restore (p, block); });
}

/** What a first restore took in, if anything. */
struct TakenIn
{
    bool anything;
    juce::String key;
};

/** Two processors that start each round as makeCustomisedProcessor leaves one: the first
    restores the given block and saves, the second restores what was saved and must then hold what
    the first took in, and save the same block. */
class RoundTrip
{
public:
    TakenIn of (const juce::MemoryBlock& block)
    {
        restore (*first, customised);
        restore (*second, customised);
        restoreInTime (*first, block);
        const auto saved = save (*first);

        restoreInTime (*second, saved);
        EXPECT_TRUE (snapshot (*second) == snapshot (*first)) << "the saved state restores to something else";
        EXPECT_EQ (save (*second), saved);

        return { ! (snapshot (*first) == customisedSnapshot), Access::apiKey (*first) };
    }

private:
    std::unique_ptr<TorvaneProcessor> first = makeCustomisedProcessor(), second = makeCustomisedProcessor();
    const juce::MemoryBlock customised = save (*first);
    const StateSnapshot customisedSnapshot = snapshot (*first);
};

/** The key JUCE's own parser reads from a text. */
juce::String keyAsJuceReadsIt (const std::string& text)
{
    const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    return parsed != nullptr ? parsed->getStringAttribute ("apiKey") : juce::String ("(not XML)");
}

std::string utf8Of (juce::juce_wchar c)
{
    return juce::String::charToString (c).toStdString();
}
} // namespace

TEST (SavedState, WhateverARestoreTakesInTheNextSaveGivesBack)
{
    // The writer escapes every character outside a small ASCII set, and the parser appends each
    // escape to the key as a piece of its own, copying the key read so far. Keys that cost nothing
    // to read as they stood were saved in a form that the next restore refused, state and all.
    using HostileStates::repeated;
    const auto inQuotes = [] (const std::string& key) { return "\"" + key + "\""; };
    constexpr auto longestWrittenKey = StateTextScreen::maxWrittenValueBytes;
    const std::string accented = "\xc3\xa9", euro = "\xe2\x82\xac", emoji = "\xf0\x9f\x98\x80";

    struct Case
    {
        std::string name, quotedKey;
        bool takenIn;
    };
    std::vector<Case> cases {
        { "60,000 double quotes in a single-quoted value", "'" + std::string (60000, '"') + "'", false },
        { "60,000 accented letters", inQuotes (repeated (accented, 60000)), false },
        { "60,000 emoji", inQuotes (repeated (emoji, 60000)), false },
        { "200,000 '>'", inQuotes (std::string (200000, '>')), false },
        // The longest keys of one kind of character that are kept, and one more.
        { "46,341 '>'", inQuotes (std::string (46341, '>')), true },
        { "46,342 '>'", inQuotes (std::string (46342, '>')), false },
        { "32,768 accented letters", inQuotes (repeated (accented, 32768)), true },
        { "32,769 accented letters", inQuotes (repeated (accented, 32769)), false },
        { "26,755 euro signs", inQuotes (repeated (euro, 26755)), true },
        { "26,756 euro signs", inQuotes (repeated (euro, 26756)), false },
        { "23,170 emoji", inQuotes (repeated (emoji, 23170)), true },
        { "23,171 emoji", inQuotes (repeated (emoji, 23171)), false },
        // A piece appended to a key longer than 128 KiB.
        { "128 KiB of letters, then '>'", inQuotes (std::string (131072, 'a') + ">"), true },
        { "128 KiB and one letter, then '>'", inQuotes (std::string (131073, 'a') + ">"), false },
        // The same in the text itself. With glibc, past some 25 MB every piece of the value goes
        // to freshly mapped memory: this took from 1 to 6 s to read.
        { "28 MB of letters, then 292 '&'", inQuotes (std::string (28 << 20, 'k') + repeated ("&amp;", 292)), false },
        // The longest key the writer may write, counted as written: a '>' as the four bytes of
        // "&gt;". Past it a restore would take longer than it may.
        { "the longest written key", inQuotes (std::string ((size_t) longestWrittenKey, 'k')), true },
        { "the longest written key and one letter", inQuotes (std::string ((size_t) longestWrittenKey + 1, 'k')), false },
        { "ten '>' and letters to the longest written key", inQuotes (std::string (10, '>') + std::string ((size_t) longestWrittenKey - 40, 'k')), true },
        { "ten '>' and letters past the longest written key", inQuotes (std::string (10, '>') + std::string ((size_t) longestWrittenKey - 39, 'k')), false },
        { "a text longer than any restore reads", inQuotes (std::string ((size_t) StateTextScreen::maxTextBytes, 'k')), false },
    };

    // Keys of 10,000 characters of any kind: every ASCII character but the zero, each as it may
    // stand inside double quotes, and characters of two, three and four bytes, a lone surrogate
    // among them.
    for (juce::juce_wchar c = 1; c < 128; ++c)
    {
        const auto form = c == '"' ? std::string ("&quot;") : c == '&' ? std::string ("&amp;") : utf8Of (c);
        cases.push_back ({ "10,000 times character " + std::to_string ((int) c), inQuotes (repeated (form, 10000)), true });
    }
    for (const juce::juce_wchar c : { 0xe9, 0x7ff, 0x20ac, 0xd800, 0xffff, 0x1f600, 0x10ffff })
        cases.push_back ({ "10,000 times U+" + juce::String::toHexString ((int) c).toStdString(), inQuotes (repeated (utf8Of (c), 10000)), true });

    RoundTrip roundTrip;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto takenIn = roundTrip.of (stateWithKey (c.quotedKey));
        EXPECT_EQ (takenIn.anything, c.takenIn);

        if (c.takenIn)
        {
            EXPECT_EQ (takenIn.key, keyAsJuceReadsIt ("<a apiKey=" + c.quotedKey + "/>"));
        }
    }
}

namespace
{
/** Keys put together at random from characters given in every form a state's text may give them
    inside quotes: as they stand, as a named entity, or by a decimal or hexadecimal reference. */
class RandomKeyText
{
public:
    /** Near the bound, a key's text gives no character in a costlier form than the writer's. */
    RandomKeyText (int seed, bool inFormsTheWriterWouldNotUse)
        : random ((juce::int64) ((juce::uint64) seed * 0x9e3779b97f4a7c15ull)),
          anyForm (inFormsTheWriterWouldNotUse),
          quote (seed % 2 == 0 ? '"' : '\'')
    {
        // A mix of a few kinds, each with its weight; some kind the writer escapes among them.
        const int kinds = 1 + random.nextInt (4);
        for (int k = 0; k < kinds || ! mixHasEscapes(); ++k)
        {
            const auto& kind = allKinds()[(size_t) random.nextInt ((int) allKinds().size())];
            for (int w = 1 + random.nextInt (5); --w >= 0;)
                mix.push_back (kind);
        }
    }

    char quoteMark() const { return quote; }

    /** The text of the next character, or of a run of letters. */
    std::string next()
    {
        const auto kind = mix[(size_t) random.nextInt ((int) mix.size())];

        if (kind == runOfLetters)
            return std::string ((size_t) (1 + random.nextInt (3000)), (char) ('a' + random.nextInt (26)));

        for (;;)
        {
            // A '<' always comes as an entity: the screen takes "<?" anywhere for an instruction.
            const auto c = characterOf (kind);
            const bool mayStand = c != (juce::juce_wchar) quote && c != '&' && c != '<' && c <= 0x10ffff;

            // Where the writer writes a character as it stands, a text that gives it as an entity
            // would cost the parser more than the written state; keys near the bound avoid that.
            if (! mayStand && ! anyForm && ! isEscapedByTheWriter (c))
                continue;

            if (mayStand && ((! isEscapedByTheWriter (c) && ! anyForm) || random.nextBool()))
                return utf8Of (c);

            return asEntity (c);
        }
    }

    /** Up to 40 characters, one in eight of them in a form that only a hand-made text holds. */
    std::string shortKey()
    {
        // An overlong '/', which the writer writes as '/'; the zero character, which adds
        // nothing; a decimal reference with a letter among its digits, which JUCE reads as ';';
        // references with leading zeros; a name in capitals.
        const char* const odd[] = { "\xc0\xaf", "&#0;", "&#1a;", "&#x0000041;", "&#000000000065;", "&AMP;", "&#X3c;" };
        std::string key;
        for (int i = random.nextInt (40); --i >= 0;)
            key += random.nextInt (8) == 0 ? std::string (odd[random.nextInt ((int) std::size (odd))]) : next();
        return key;
    }

private:
    enum Kind
    {
        asciiTheWriterKeeps,
        asciiTheWriterEscapes,
        twoBytes,
        threeBytes,
        fourBytes,
        beyondUnicode,
        runOfLetters
    };

    static const std::vector<Kind>& allKinds()
    {
        static const std::vector<Kind> kinds { asciiTheWriterKeeps, asciiTheWriterEscapes, twoBytes, threeBytes, fourBytes, beyondUnicode, runOfLetters };
        return kinds;
    }

    bool mixHasEscapes() const
    {
        return std::any_of (mix.begin(), mix.end(), [] (Kind k) { return k != asciiTheWriterKeeps && k != runOfLetters; });
    }

    static bool isEscapedByTheWriter (juce::juce_wchar c)
    {
        juce::XmlElement element ("a");
        element.setAttribute ("b", juce::String::charToString (c));
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).containsChar ('&');
    }

    juce::juce_wchar characterOf (Kind kind)
    {
        switch (kind)
        {
            case asciiTheWriterKeeps:
            case asciiTheWriterEscapes:
                for (;;)
                {
                    const auto c = (juce::juce_wchar) (1 + random.nextInt (127));
                    if (isEscapedByTheWriter (c) == (kind == asciiTheWriterEscapes))
                        return c;
                }
            case twoBytes:
                return 0x80 + random.nextInt (0x800 - 0x80);
            case threeBytes:
                // Lone surrogates included: JUCE writes and reads them as three bytes.
                return 0x800 + random.nextInt (0x10000 - 0x800);
            case fourBytes:
                return 0x10000 + random.nextInt (0x110000 - 0x10000);
            case beyondUnicode:
                // Up to 0x3fffff JUCE writes such a character as four bytes that read back as
                // itself. Beyond, its four bytes read back as another character, or as the end of
                // the key, which the writer then writes in fewer bytes than the text gave.
                if (! anyForm || random.nextBool())
                    return 0x110000 + random.nextInt (0x400000 - 0x110000);

                return (juce::juce_wchar) (0x400000 + random.nextInt (0x7fffffff - 0x400000));
            case runOfLetters:
                break;
        }

        return 'a';
    }

    std::string asEntity (juce::juce_wchar c)
    {
        const std::pair<juce::juce_wchar, const char*> named[] = { { '&', "amp" }, { '"', "quot" }, { '\'', "apos" }, { '<', "lt" }, { '>', "gt" } };

        for (const auto& [character, name] : named)
            if (c == character && random.nextBool())
                return "&" + (random.nextBool() ? juce::String (name) : juce::String (name).toUpperCase()).toStdString() + ";";

        if (random.nextBool())
            return "&#" + std::to_string ((juce::uint32) c) + ";";

        return std::string (random.nextBool() ? "&#x" : "&#X") + juce::String::toHexString ((juce::int64) (juce::uint32) c).toStdString() + ";";
    }

    juce::Random random;
    bool anyForm;
    char quote;
    std::vector<Kind> mix;
};

/** The text that the writer makes of a state holding the key. */
juce::String writtenStateText (const juce::String& key)
{
    juce::XmlElement state ("TorvaneState");
    state.setAttribute ("apiKey", key);
    return state.toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

TEST (SavedState, RandomKeysAtTheBoundAreTakenInOnlyWhereTheNextSaveReadsThemBack)
{
    // Each key grows, a character or a run of letters at a time, until the state the writer would
    // make of it is one the screen refuses: one step short of that it is taken in and read back;
    // at that step the restore refuses it, state and all.
    RoundTrip roundTrip;
    for (int seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RandomKeyText generator (seed, false);
        const auto q = std::string (1, generator.quoteMark());

        // Each character, or run, as it stands in the text and as JUCE reads it into the key.
        std::vector<std::string> texts;
        std::vector<juce::String> keyParts;
        std::map<std::string, juce::String> readAs;
        const auto keyOf = [&] (size_t steps) {
            juce::MemoryOutputStream bytes;
            for (size_t i = 0; i < steps; ++i)
                bytes << keyParts[i];
            return bytes.toUTF8();
        };
        const auto textOf = [&] (size_t steps) {
            std::string text;
            for (size_t i = 0; i < steps; ++i)
                text += texts[i];
            return q + text + q;
        };
        const auto writtenIsAdmitted = [&] (size_t steps) { return StateTextScreen::admits (writtenStateText (keyOf (steps))); };

        while (writtenIsAdmitted (texts.size()))
        {
            ASSERT_LT (texts.size(), 1'000'000u);
            for (int i = 0; i < 4096; ++i)
            {
                texts.push_back (generator.next());
                auto [part, isNew] = readAs.try_emplace (texts.back());
                if (isNew)
                    part->second = keyAsJuceReadsIt ("<a apiKey=" + q + texts.back() + q + "/>");
                keyParts.push_back (part->second);
            }
        }

        size_t lastAdmitted = 0, firstRefused = texts.size();
        while (firstRefused - lastAdmitted > 1)
        {
            const auto middle = (lastAdmitted + firstRefused) / 2;
            (writtenIsAdmitted (middle) ? lastAdmitted : firstRefused) = middle;
        }

        const auto justInside = roundTrip.of (stateWithKey (textOf (lastAdmitted)));
        EXPECT_TRUE (justInside.anything);
        EXPECT_EQ (justInside.key, keyOf (lastAdmitted));
        EXPECT_FALSE (roundTrip.of (stateWithKey (textOf (firstRefused))).anything);
    }

    // Short keys, in every form a text may give their characters, even forms the writer never
    // uses, and characters that it writes otherwise than they stood: each is taken in as JUCE
    // reads it, and read back.
    for (int seed = 100; seed < 400; ++seed)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        RandomKeyText generator (seed, true);
        const auto q = std::string (1, generator.quoteMark());
        const auto key = generator.shortKey();

        const auto takenIn = roundTrip.of (stateWithKey (q + key + q));
        EXPECT_TRUE (takenIn.anything);
        EXPECT_EQ (takenIn.key, keyAsJuceReadsIt ("<a apiKey=" + q + key + q + "/>"));
    }
}
