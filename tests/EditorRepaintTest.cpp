// What the open editor repaints while nothing changes: the timers keep running, so every control
// that repainted on every tick would cost the software renderer a pass over it many times a second.
#include "ComponentTestSupport.h"
#include "ParamSlot.h"
#include "ProcessorHarness.h"
#include "TorvaneEditor.h"
#include "TorvaneEditorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

using Access = TorvaneEditorTestAccess;
namespace CTS = ComponentTestSupport;

namespace
{
/** A prepared processor with an open editor whose every shown child counts its repaints. */
struct EditorRepaintTest : ::testing::Test
{
    ProcessorHarness processor;
    std::unique_ptr<TorvaneEditor> editor = std::make_unique<TorvaneEditor> (*processor);
    std::vector<std::pair<juce::Component*, CTS::RepaintCounter*>> counters;
    juce::Random random { 7 };

    void SetUp() override
    {
        counters.push_back ({ editor.get(), &CTS::RepaintCounter::attachTo (*editor) });

        for (auto* child : editor->getChildren())
            if (child->isVisible())
                counters.push_back ({ child, &CTS::RepaintCounter::attachTo (*child) });
    }

    /** One tick of each of the editor's three timers. */
    void tick()
    {
        editor->timerCallback();
        Access::oscilloscope (*editor).timerCallback();
        Access::spectrumAnalyzer (*editor).timerCallback();
    }

    /** About one tick's worth of audio, silent or noisy. */
    void runBlocks (bool noise)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            if (noise)
                fillNoise (buffer, random);
            processor.run (buffer);
        }
    }

    void forgetRepaints()
    {
        for (auto& entry : counters)
            entry.second->reset();
    }

    std::set<juce::Component*> repainted() const
    {
        std::set<juce::Component*> components;
        for (const auto& entry : counters)
            if (entry.second->repaints() > 0)
                components.insert (entry.first);
        return components;
    }
};
} // namespace

TEST_F (EditorRepaintTest, IdleTicksRepaintNothingWithOrWithoutSilentAudio)
{
    for (const bool audio : { false, true })
    {
        SCOPED_TRACE (audio ? "silent blocks between the ticks" : "no audio");

        // The first ticks move the XY pad to the table and draw the first lines.
        for (int i = 0; i < 3; ++i)
        {
            if (audio)
                runBlocks (false);
            tick();
        }
        forgetRepaints();

        for (int i = 0; i < 30; ++i)
        {
            if (audio)
                runBlocks (false);
            tick();
        }

        EXPECT_TRUE (repainted().empty()) << repainted().size() << " components repainted";
    }
}

TEST_F (EditorRepaintTest, AChangeRepaintsWhatShowsItAndNothingElse)
{
    auto& pad = Access::xyPad (*editor);
    auto& scope = Access::oscilloscope (*editor);
    auto& spectrum = Access::spectrumAnalyzer (*editor);

    struct Case { const char* name; std::function<void()> change; std::set<juce::Component*> shown; };
    const Case cases[] {
        { "AMOUNT set",
          [this] { processor.set (ParamSlot::amount, 0.7f); },
          { &Access::amountKnob (*editor), &Access::valueLabel (*editor, 0), &pad } },
        { "CUTOFF set",
          [this] { processor.set (ParamSlot::mfreq, 5000.0f); },
          { &Access::cutoffKnob (*editor), &Access::valueLabel (*editor, 12) } },
        { "an engine latched",
          [this] { processor.set (ParamSlot::mode, 3.0f); processor->modeLatched = true; },
          { &Access::modeButton (*editor, 3) } },
        // The blocks start by copying the parameters into the table, so the settings above stay.
        { "noise through the processor",
          [this] { runBlocks (true); },
          { &scope, &spectrum } },
    };

    for (int i = 0; i < 3; ++i)
        tick();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        forgetRepaints();

        c.change();
        tick();

        EXPECT_EQ (repainted(), c.shown);
    }
}
