/*
 * Checks what the processor answers a host before and around processing: its name, MIDI flags,
 * editor, latency, its one program, one stereo bus each way, and which input/output layouts it
 * accepts. It also checks the state of a new processor and the tail length once a sample is
 * loaded. The editor test checks that creating and deleting editors leaves a parameter value
 * untouched, even across a processed block. The parameter and block checks go through
 * ProcessorHarness, and private state is reached through TorvaneProcessorTestAccess.
 */
#include "ProcessorHarness.h"
#include "TorvaneProcessorTestAccess.h"

#include <gtest/gtest.h>

using Access = TorvaneProcessorTestAccess;

namespace
{
// One input and one output bus, matching the single bus the processor declares each way.
juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout result;
    result.inputBuses.add (input);
    result.outputBuses.add (output);
    return result;
}
} // namespace

TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    // Goes through the plugin entry point, which must build a TorvaneProcessor.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TorvaneProcessor*> (processor.get()), nullptr);

    EXPECT_EQ (processor->getName(), "Quendal Marn");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Only program 0 exists, so switching to 3 is ignored.
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // Every index, including negative and out-of-range ones, gives an empty name, and renaming
    // leaves it empty.
    for (auto index : { 0, 1, -1, 7 })
        EXPECT_EQ (processor->getProgramName (index), juce::String());
    processor->changeProgramName (0, "renamed");
    EXPECT_EQ (processor->getProgramName (0), juce::String());
}

TEST (ProcessorShell, DeclaresOneStereoInputAndOneStereoOutputBus)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    // Bus counts are fixed at one in each direction.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canAddBus (false));
}

TEST (ProcessorShell, LayoutRule)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; Set input, output; bool supported; };
    // Going by these cases, a layout is accepted only when the output is mono or stereo and the
    // input is either disabled or the same set as the output.
    const Case cases[] {
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "no input to stereo", Set::disabled(), Set::stereo(), true },
        { "no input to mono", Set::disabled(), Set::mono(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "stereo to nothing", Set::stereo(), Set::disabled(), false },
        { "no input to nothing", Set::disabled(), Set::disabled(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
        { "quad to quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "no input to LCR", Set::disabled(), Set::createLCR(), false },
    };

    auto owner = std::make_unique<TorvaneProcessor>();

    auto& processor = *owner;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.input, c.output)), c.supported) << c.what;
}

TEST (ProcessorShell, NewProcessorIsUnpreparedWithDefaults)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;

    EXPECT_FALSE (Access::prepared (processor));
    // Before prepare the rate reads 44100, syncDivision -1 stands for no sync, and the tail is
    // zero while no sample is loaded.
    EXPECT_EQ (Access::sampleRate (processor), 44100.0);
    EXPECT_EQ (processor.syncDivision.load(), -1);
    EXPECT_EQ (Access::hostBpm (processor).load(), 0.0f);
    EXPECT_FALSE (processor.triggerRequested.load());
    EXPECT_FALSE (processor.modeLatched.load());
    EXPECT_FALSE (processor.spectrumReady.load());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorShell, TailIsAnHourOnceASampleIsLoaded)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    // Sets the loaded flag through test access without reading a file; this alone moves the tail
    // to 3600 seconds.
    Access::sampleLoaded (processor) = true;
    EXPECT_EQ (processor.getTailLengthSeconds(), 3600.0);
}

TEST (ProcessorShell, EditorsComeAndGoWithoutTouchingTheProcessor)
{
    ProcessorHarness harness;
    harness.set (ParamSlot::amount, 0.25f);

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getAudioProcessor(), harness.processor.get());
        // Called before the unique_ptr deletes the editor, as a host does. The second round
        // creates an editor after the first has gone.
        harness->editorBeingDeleted (editor.get());
    }

    EXPECT_EQ (harness.slot (ParamSlot::amount), 0.25f);
    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    // A cleared 2-channel, 16-sample block: the amount set before the editors must survive both
    // the editors and a processed block.
    harness.run (buffer);
    EXPECT_EQ (harness.slot (ParamSlot::amount), 0.25f);
}
