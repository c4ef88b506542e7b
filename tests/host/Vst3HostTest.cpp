// Loads the built VST3 bundle the way a host does, through JUCE's own VST3 hosting, and checks what
// a host sees and hears.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Path of the built bundle, supplied as a build definition; every test loads the plug-in from
// here.
const juce::String bundlePath { QM_VST3_BUNDLE };

struct ParameterRow
{
    const char* id;
    const char* name;
};

// The 31 plug-in parameters in the order the host must list them. The table's index is used as the
// host's parameter index throughout.
const ParameterRow expectedParameters[] {
    { "amount", "Amount" }, { "rate", "Rate" }, { "crush", "Crush" }, { "pitch", "Pitch" },
    { "drywet", "Dry/Wet" }, { "gain", "Gain" }, { "mode", "Mode" }, { "freeze", "Freeze" },
    { "reverse", "Reverse" }, { "sfreq1", "Low Freq" }, { "sfreq2", "Mid Freq" }, { "sfreq3", "High Freq" },
    { "sfreq4", "Air Freq" }, { "swid1", "Low Width" }, { "swid2", "Mid Width" }, { "swid3", "High Width" },
    { "swid4", "Air Width" }, { "mfreq", "Filter Cutoff" }, { "mres", "Filter Reso" }, { "mlfo", "Filter LFO" },
    { "mdepth", "Filter Depth" }, { "mtype", "Filter Mode" }, { "menv", "Filter Env" }, { "gmix", "Grain Mix" },
    { "gtime", "Grain Time" }, { "gfb", "Grain Fbk" }, { "gpitch", "Grain Pitch" }, { "gspray", "Grain Spray" },
    { "pan", "Pan" }, { "panrate", "Auto Pan Rate" }, { "pandep", "Auto Pan Depth" },
};

// Linear search by string ID; returns -1 for an ID not in the table, so callers pass only IDs
// listed there.
constexpr int indexOf (const char* id)
{
    for (int i = 0; i < (int) std::size (expectedParameters); ++i)
        if (std::string_view (expectedParameters[i].id) == id)
            return i;
    return -1;
}

/** The VST3 parameter ID that JUCE's plug-in client derives from a parameter's string ID: its
    hash with the top bit cleared. A host stores automation under it, so it must never change. */
juce::String vst3IdFor (const char* id)
{
    // hashCode gives a signed int. The cast and the mask keep the low 31 bits as an unsigned
    // number, which is then compared as decimal text.
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

// Dyadic samples pass the chain at its defaults bit for bit (the mid/side split is exact on them).
float testSample (int channel, int i)
{
    // Exact binary fractions, so gain, mixing and mid/side arithmetic at the defaults can
    // reproduce them bit for bit and tests may use ASSERT_EQ.
    static const float values[] { 0.5f, -0.25f, 0.125f, 0.75f, -0.5f, 0.0625f, 0.375f, -0.625f };
    // The pattern repeats every eight samples, and each channel is offset by three, so the two
    // channels never carry the same sample (channel 1 starts at 0.75).
    return values[(i + 3 * channel) % 8];
}

void fillTestSignal (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, testSample (c, i));
}

// Used where the exact output is not predictable; only NaN or infinity fails it.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

} // namespace

class Vst3Host : public ::testing::Test
{
protected:
    // Scans the bundle once for the whole suite; every test then shares the descriptions found
    // here.
    static void SetUpTestSuite()
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (descriptions, bundlePath);
    }

    static void TearDownTestSuite()
    {
        descriptions.clear();
        format.reset();
    }

    void SetUp() override
    {
        // ASSERT in SetUp stops the test body, so a missing or unloadable bundle reports once per
        // test instead of crashing on descriptions[0].
        ASSERT_TRUE (juce::File (bundlePath).isDirectory()) << bundlePath;
        ASSERT_EQ (descriptions.size(), 1) << "no loadable plug-in in " << bundlePath;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance (double rate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        // Each call builds a fresh, independent instance from the single description checked in
        // SetUp.
        auto instance = format->createInstanceFromDescription (*descriptions[0], rate, blockSize, error);
        // EXPECT rather than ASSERT, because a helper returning a value cannot ASSERT; callers
        // check for null themselves.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Prepares a stereo-in, stereo-out instance the way a host starts playback. */
    std::unique_ptr<juce::AudioPluginInstance> createPlaying (double rate = 48000.0, int blockSize = 512)
    {
        auto instance = createInstance (rate, blockSize);
        if (instance == nullptr)
            return instance;
        // Buses are enabled and the 2-in/2-out layout is set before prepareToPlay, so the instance
        // prepares for the stereo layout the tests feed it.
        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, rate, blockSize);
        instance->prepareToPlay (rate, blockSize);
        return instance;
    }

    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* id)
    {
        // Looks a parameter up by its position in expectedParameters, so it relies on the host
        // order that SeesThirtyOneParametersInOrderAndTheClientsBypass checks.
        return *instance.getParameters()[indexOf (id)];
    }

    static void setPlain (juce::AudioProcessorParameter& p, const juce::String& text)
    {
        // getValueForText turns plain text such as "0.4" or "20000" into the normalised value that
        // setValue takes.
        p.setValue (p.getValueForText (text));
    }

    // Static inline members are shared by every test in the suite and live from SetUpTestSuite to
    // TearDownTestSuite.
    static inline std::unique_ptr<juce::VST3PluginFormat> format;
    static inline juce::OwnedArray<juce::PluginDescription> descriptions;
};

TEST_F (Vst3Host, DescribesThePlugIn)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Quendal Marn");
    EXPECT_EQ (d.descriptiveName, "Quendal Marn");
    EXPECT_EQ (d.manufacturerName, "Kestrune");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3Host, InstanceAnswersLikeTheProcessor)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Quendal Marn");
    // The plug-in takes MIDI because notes and controllers drive its engine, as the controller and
    // note-on tests below rely on.
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST_F (Vst3Host, SeesThirtyOneParametersInOrderAndTheClientsBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    constexpr int ours = (int) std::size (expectedParameters);
    // Strictly greater, because the bypass must follow the 31 listed parameters.
    ASSERT_GT (parameters.size(), ours);

    for (int i = 0; i < ours; ++i)
    {
        SCOPED_TRACE (expectedParameters[i].id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (100), expectedParameters[i].name);
        // Checks the ID the host stores automation under, not just the name, so a renamed string
        // ID fails here.
        EXPECT_EQ (hosted->getParameterID(), vst3IdFor (expectedParameters[i].id));
        EXPECT_TRUE (hosted->isAutomatable());
    }

    // The client puts its bypass directly after the plug-in's own parameters, at index 31.
    auto* bypass = parameters[ours];
    EXPECT_EQ (instance->getBypassParameter(), bypass);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_TRUE (bypass->isAutomatable());

    // VST3 carries MIDI controllers as parameters: JUCE's client adds one non-automatable
    // parameter per controller and channel behind ours, and the host maps controllers onto them.
    for (int i = ours + 1; i < parameters.size(); ++i)
        ASSERT_FALSE (parameters[i]->isAutomatable()) << parameters[i]->getName (100);
}

TEST_F (Vst3Host, ParametersShowTheirDefaultsAndRanges)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    struct Case { const char* id; float normalisedDefault; const char* textAtMinimum; const char* textAtMaximum; };
    // Defaults are normalised values: gain 0.5 is the middle of -40..40, i.e. 0 dB. sfreq1's
    // default 200 Hz on a linear 20..20000 range gives (200 - 20) / 19980, about 0.009.
    const Case cases[] {
        { "amount", 0.0f, "0.00", "1.00" },
        { "drywet", 1.0f, "0.00", "1.00" },
        { "gain", 0.5f, "-40.00", "40.00" },
        { "mode", 0.0f, "0", "5" },
        { "freeze", 0.0f, "Off", "On" },
        { "sfreq1", (200.0f - 20.0f) / 19980.0f, "20.00", "20000.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (*instance, c.id);
        EXPECT_NEAR (p.getValue(), c.normalisedDefault, 1.0e-6f);
        // Text at the range ends checks both the plain range and its display format, two decimals
        // for floats and whole numbers for mode.
        EXPECT_EQ (p.getText (0.0f, 100), c.textAtMinimum);
        EXPECT_EQ (p.getText (1.0f, 100), c.textAtMaximum);
    }
}

TEST_F (Vst3Host, StereoAudioPassesAtDefaults)
{
    auto instance = createPlaying();
    ASSERT_NE (instance, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillTestSignal (buffer);
    // One block at the defaults must return the input exactly; any change at all fails this test.
    instance->processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), testSample (c, i)) << "channel " << c << " sample " << i;

    instance->releaseResources();
}

TEST_F (Vst3Host, ParameterSetThroughTheHostReachesTheEngine)
{
    auto instance = createPlaying();
    ASSERT_NE (instance, nullptr);

    // Normalised 0 is the bottom of gain's range, so the host asks for -40 dB.
    parameter (*instance, "gain").setValue (0.0f); // -40 dB

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    fillTestSignal (buffer);
    instance->processBlock (buffer, midi);

    // 10 to the power -40 × 0.05 is 0.01. The exact comparison below holds only if the engine
    // applies the same float gain to each sample.
    const auto g = std::pow (10.0f, -40.0f * 0.05f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), testSample (c, i) * g) << "channel " << c << " sample " << i;

    // The engine must not push a different value back to the host after processing.
    EXPECT_EQ (parameter (*instance, "gain").getValue(), 0.0f);
    EXPECT_EQ (parameter (*instance, "gain").getCurrentValueAsText(), "-40.00");
    instance->releaseResources();
}

TEST_F (Vst3Host, ControllerSevenSetsDryWetForItsBlockAndAfter)
{
    auto instance = createPlaying();
    ASSERT_NE (instance, nullptr);
    // Full crush makes the wet signal differ from the input, so a dry output can only come from
    // dry/wet being zero.
    setPlain (parameter (*instance, "crush"), "1");

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Controller 7 at value 0, placed at sample 100 but expected to act from sample 0.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 100);

    // The controller holds for its whole block, from the first sample: all dry. The next block has
    // no MIDI and stays dry, because the controller moved the parameter.
    for (int block = 0; block < 2; ++block)
    {
        fillTestSignal (buffer);
        instance->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), testSample (c, i)) << "block " << block << " sample " << i;
        // Cleared after the first block, so only the parameter the controller moved can keep the
        // second block dry.
        midi.clear();
    }
    instance->releaseResources();
}

TEST_F (Vst3Host, NoteOnAndControllerOneDriveAGlitchEvent)
{
    // The Crush engine rewrites every sample of its event and its amount sets how hard: so a
    // note-on is heard, and controller 1 is heard through the amount it leaves for the next block.
    const auto run = [this] (const juce::MidiBuffer& firstBlockMidi, float hostAmount, bool noteOn)
    {
        juce::AudioBuffer<float> output (2, 256);
        // A fresh instance per run, so no event or amount left from an earlier run leaks into the
        // comparison.
        auto instance = createPlaying();
        if (instance == nullptr)
            return output;

        // Normalised 0.2 of mode's 0..5 range is mode 1.
        parameter (*instance, "mode").setValue (0.2f); // Crush
        parameter (*instance, "amount").setValue (hostAmount);

        auto first = firstBlockMidi;
        fillTestSignal (output);
        // The first block only sets things up, such as controller 1 moving amount; output is
        // overwritten by the second block.
        instance->processBlock (output, first);

        juce::MidiBuffer second;
        if (noteOn)
            second.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        fillTestSignal (output);
        instance->processBlock (output, second);
        instance->releaseResources();
        return output;
    };

    juce::MidiBuffer none, controllerOneFull;
    controllerOneFull.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);

    // No note: the output must equal the input. Amount 0 with a note shows the event alone. Amount
    // 1 shows what a hard event changes. Controller 1 at 127 in the first block must match amount
    // 1 exactly.
    const auto withoutNote = run (none, 0.0f, false);
    const auto gentleNote = run (none, 0.0f, true);
    const auto hardByHost = run (none, 1.0f, true);
    const auto hardByController = run (controllerOneFull, 0.0f, true);

    int rewritten = 0, amountHeard = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (withoutNote.getSample (c, i), testSample (c, i));
            rewritten += gentleNote.getSample (c, i) != testSample (c, i) ? 1 : 0;
            amountHeard += hardByHost.getSample (c, i) != gentleNote.getSample (c, i) ? 1 : 0;
            ASSERT_EQ (hardByController.getSample (c, i), hardByHost.getSample (c, i)) << "channel " << c << " sample " << i;
        }
    }
    // Over half of the 512 output samples must differ from the input, so the note-on is clearly
    // heard.
    EXPECT_GT (rewritten, 256);
    // At least a quarter of the samples must differ between amount 0 and amount 1, so the amount
    // is heard.
    EXPECT_GT (amountHeard, 128);
}

TEST_F (Vst3Host, OutputStaysFiniteAcrossRatesAndBlockSizes)
{
    struct Case { double rate; int blockSize; };
    // Common and uncommon rates, with block sizes that are powers of two and one that is not.
    for (const auto c : { Case { 44100.0, 64 }, Case { 48000.0, 480 }, Case { 96000.0, 1024 }, Case { 22050.0, 128 } })
    {
        SCOPED_TRACE (c.rate);
        auto instance = createPlaying (c.rate, c.blockSize);
        ASSERT_NE (instance, nullptr);

        // A busy chain: crush, filter sweep, wide bands, auto-pan and half dry.
        setPlain (parameter (*instance, "crush"), "0.4");
        // Each value is plain text in the parameter's own units; sfreq4 at 20000 is the top of its
        // range.
        setPlain (parameter (*instance, "mdepth"), "0.8");
        setPlain (parameter (*instance, "sfreq4"), "20000");
        setPlain (parameter (*instance, "swid4"), "1");
        setPlain (parameter (*instance, "pandep"), "0.7");
        setPlain (parameter (*instance, "panrate"), "3");
        setPlain (parameter (*instance, "drywet"), "0.5");

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        // A fixed seed, so a failing block replays the same noise.
        juce::Random noise (42);
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (ch, i, noise.nextFloat() * 2.0f - 1.0f);
            juce::MidiBuffer midi;
            // A note-on at blocks 0, 50, 100 and 150 keeps glitch events firing across the run.
            if (block % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            instance->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer)) << "block " << block;
        }
        instance->releaseResources();
    }
}

TEST_F (Vst3Host, RestoredStateGivesEveryParameterItsValueAtTheSave)
{
    // A validator's round trip: random normalised values on all 31 parameters, save, other random
    // values, restore, compare. Once with the engine stopped (no block between the edits and the
    // save), once playing with blocks between them. The switches must come back exactly on or off.
    constexpr int ours = (int) std::size (expectedParameters);

    // Two blocks, so a playing engine gets a chance to write its own values back into the
    // parameters before the save or the restore.
    const auto runBlocks = [] (juce::AudioPluginInstance& instance) {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
        {
            fillTestSignal (buffer);
            instance.processBlock (buffer, midi);
        }
    };

    for (const bool playing : { false, true })
    {
        for (int seed = 1; seed <= 5; ++seed)
        {
            SCOPED_TRACE ("seed " + std::to_string (seed) + (playing ? ", playing" : ", stopped"));
            auto instance = playing ? createPlaying() : createInstance();
            ASSERT_NE (instance, nullptr);
            auto& parameters = instance->getParameters();
            // Seeded per run, so each of the five seeds is repeatable and gives different values
            // to save and to overwrite.
            juce::Random random (seed);

            for (int i = 0; i < ours; ++i)
                parameters[i]->setValue (random.nextFloat());
            if (playing)
                runBlocks (*instance);

            std::vector<float> atSave;
            for (int i = 0; i < ours; ++i)
                atSave.push_back (parameters[i]->getValue());
            juce::MemoryBlock state;
            instance->getStateInformation (state);

            for (int i = 0; i < ours; ++i)
                parameters[i]->setValue (random.nextFloat());
            if (playing)
                runBlocks (*instance);
            // The second set of random values is still in place, so a parameter that the restore
            // skips shows as a mismatch.
            instance->setStateInformation (state.getData(), (int) state.getSize());

            for (int i = 0; i < ours; ++i)
            {
                SCOPED_TRACE (expectedParameters[i].id);
                const auto restored = parameters[i]->getValue();
                if (i == indexOf ("freeze") || i == indexOf ("reverse"))
                    EXPECT_EQ (restored, atSave[(size_t) i] >= 0.5f ? 1.0f : 0.0f);
                else
                    EXPECT_NEAR (restored, atSave[(size_t) i], 0.1f);
            }

            if (playing)
                instance->releaseResources();
        }
    }
}

TEST_F (Vst3Host, ANanFromTheHostIsSavedAsTheLastValueTheEngineHad)
{
    // JUCE's client passes a host's NaN through to the parameter. Each parameter in turn gets one
    // while playing; a save after the next block must hold the value the parameter had before it,
    // as a fresh instance that restores the save shows. JUCE itself rounds a NaN sent to the
    // integer "mode" parameter to 0, so "mode" starts at 0 here, where that changes nothing.
    constexpr int ours = (int) std::size (expectedParameters);
    // One generator for the whole loop, so each NaN index starts from different random values.
    juce::Random random (17);

    for (int nanIndex = 0; nanIndex < ours; ++nanIndex)
    {
        SCOPED_TRACE (expectedParameters[nanIndex].id);
        auto instance = createPlaying();
        ASSERT_NE (instance, nullptr);
        auto& parameters = instance->getParameters();

        for (int i = 0; i < ours; ++i)
            parameters[i]->setValue (i == indexOf ("mode") ? 0.0f : random.nextFloat());
        // Both switches on, so that a NaN read as "off" shows.
        parameters[indexOf ("freeze")]->setValue (1.0f);
        parameters[indexOf ("reverse")]->setValue (1.0f);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto runBlock = [&] {
            fillTestSignal (buffer);
            instance->processBlock (buffer, midi);
            return allFinite (buffer);
        };
        // One clean block first, so that before holds values the engine has already taken in.
        ASSERT_TRUE (runBlock());
        std::vector<float> before;
        for (int i = 0; i < ours; ++i)
            before.push_back (parameters[i]->getValue());

        parameters[nanIndex]->setValue (std::numeric_limits<float>::quiet_NaN());
        // Two blocks after the NaN: both must stay finite, and the save comes after the engine has
        // handled it.
        ASSERT_TRUE (runBlock());
        ASSERT_TRUE (runBlock());
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        instance->releaseResources();

        // A fresh instance with no history, so the restored value can only have come from the
        // saved state.
        auto restored = createInstance();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        const auto restoredValue = restored->getParameters()[nanIndex]->getValue();
        EXPECT_FALSE (std::isnan (restoredValue));
        // The tolerance allows for the round trip through the saved state; the value must be the
        // one from before the NaN, not a default.
        EXPECT_NEAR (restoredValue, before[(size_t) nanIndex], 0.01f);
    }
}
