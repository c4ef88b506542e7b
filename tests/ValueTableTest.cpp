/*
 * Checks how the processor keeps its table of float slots and its host parameters in step. A write
 * through the harness's set lands in the slot exactly as given. It also lands in that slot's
 * parameter, as the parameter's range holds it, with the host told only when the parameter
 * actually moves. The next processed block copies every parameter back over its slot, so a slotted
 * parameter wins over anything written directly. Slots with no parameter keep whatever was
 * written, and slot numbers outside the table change nothing.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Counts the changes the host is told about. */
struct HostNotifications : juce::AudioProcessorListener
{
    // Records the index of each parameter the host is told about, in call order, so tests can
    // compare the whole sequence and spot duplicates.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Grows without bound while registered; the notification test clears it between phases.
    std::vector<int> changed;
};

/** The plain value of the host parameter behind a slot, NAN when the slot has none. */
float parameterValue (TorvaneProcessor& p, int slot)
{
    // The nine named parameters are read through their own typed members, with ints and bools
    // turned into floats. Every other slot goes through slotParams.
    switch (slot)
    {
        case ParamSlot::amount:  return p.amountParam->get();
        case ParamSlot::rate:    return p.rateParam->get();
        case ParamSlot::crush:   return p.crushParam->get();
        case ParamSlot::pitch:   return p.pitchParam->get();
        case ParamSlot::drywet:  return p.dryWetParam->get();
        case ParamSlot::gain:    return p.gainParam->get();
        case ParamSlot::mode:    return (float) p.modeParam->get();
        case ParamSlot::freeze:  return p.freezeParam->get() ? 1.0f : 0.0f;
        case ParamSlot::reverse: return p.reverseParam->get() ? 1.0f : 0.0f;
        default:
            // The slot indexes slotParams directly, so callers must pass a slot inside the table;
            // a null entry marks a slot that has no parameter.
            if (auto* parameter = p.slotParams[(size_t) slot])
                return parameter->get();
            // NAN and not 0, so that a slot without a parameter cannot be mistaken for a parameter
            // sitting at zero.
            return NAN;
    }
}

// One case for the round-trip test: the slot, the value written, and what the parameter and the
// slot must hold before and after a block.
struct RoundTrip
{
    const char* what;
    int slot;
    float value;
    float parameterAfter; // NAN: the slot has no parameter
    // The slot after a processed block. It equals parameterAfter when there is a parameter, and
    // the written value when there is none.
    float slotAfterBlock;
};

// For example, mode 2.9 becomes 2 by truncation, and -3.7 truncates to -3 and then clamps to 0.
// Freeze at exactly 0.5 stays off, because only values above half switch it on.
const RoundTrip roundTrips[] {
    { "amount snaps to the step", ParamSlot::amount, 0.123f, 0.12f, 0.12f },
    { "amount clamps to its range", ParamSlot::amount, 5.0f, 1.0f, 1.0f },
    { "rate snaps counted from its minimum", ParamSlot::rate, 0.3162f, 0.32f, 0.32f },
    { "gain clamps below", ParamSlot::gain, -100.0f, -40.0f, -40.0f },
    { "mres clamps below", ParamSlot::mres, 0.05f, 0.1f, 0.1f },
    { "pan through its slot entry", ParamSlot::pan, -3.0f, -1.0f, -1.0f },
    { "menv at slot 35", ParamSlot::menv, 0.5f, 0.5f, 0.5f },
    { "mode truncates toward zero", ParamSlot::mode, 2.9f, 2.0f, 2.0f },
    { "negative mode truncates then clamps", ParamSlot::mode, -3.7f, 0.0f, 0.0f },
    { "mode clamps above", ParamSlot::mode, 9.0f, 5.0f, 5.0f },
    { "freeze at exactly 0.5 is off", ParamSlot::freeze, 0.5f, 0.0f, 0.0f },
    { "freeze just above 0.5 is on", ParamSlot::freeze, 0.51f, 1.0f, 1.0f },
    { "reverse on", ParamSlot::reverse, 1.0f, 1.0f, 1.0f },
    { "inhibit has no parameter", ParamSlot::autoTriggerInhibit, 1.0f, NAN, 1.0f },
    { "reserved 31", ParamSlot::reserved31, 7.5f, NAN, 7.5f },
    { "reserved 32", ParamSlot::reserved32, -2.0f, NAN, -2.0f },
    { "filter on", ParamSlot::filterOn, 1.0f, NAN, 1.0f },
    { "random trigger", ParamSlot::autoTrigger, 1.0f, NAN, 1.0f },
};
} // namespace

TEST (ValueTable, SetParameterValueStoresTheSlotAsGivenAndTheParameterAsItsRangeHoldsIt)
{
    // Each case gets a fresh harness, so no value carries over from the case before.
    for (const auto& c : roundTrips)
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness;
        harness.set (c.slot, c.value);

        // Exact equality: the slot keeps the written value unrounded, even when the parameter
        // snapped or clamped it (5.0 for amount stays 5.0 here).
        EXPECT_EQ (harness.slot (c.slot), c.value);
        const auto parameter = parameterValue (*harness, c.slot);
        // A NaN expectation means the slot has no parameter; NaN never compares equal, so that
        // case needs its own check.
        if (std::isnan (c.parameterAfter))
            EXPECT_TRUE (std::isnan (parameter));
        else
            EXPECT_FLOAT_EQ (parameter, c.parameterAfter);

        // The first block replaces the slot with the parameter's value, or leaves it alone when
        // there is no parameter.
        harness.runEmpty();
        EXPECT_FLOAT_EQ (harness.slot (c.slot), c.slotAfterBlock);
        if (! std::isnan (parameter))
        {
            EXPECT_EQ (harness.slot (c.slot), parameter); // the refresh copies the parameter exactly
        }

        // A second block must change nothing more, so the refresh settles after one pass.
        harness.runEmpty();
        EXPECT_FLOAT_EQ (harness.slot (c.slot), c.slotAfterBlock);
    }
}

TEST (ValueTable, SlotsOutsideTheTableChangeNothing)
{
    // Both sides just past the table, since menv sits at slot 35, plus values far outside it.
    for (const int slot : { -1, 36, 1000, -1000 })
    {
        ProcessorHarness harness;
        HostNotifications notifications;
        harness->addListener (&notifications);

        // Snapshot of every slot, so the test can prove no slot moved rather than just the one
        // named.
        std::vector<float> before;
        for (int i = 0; i < ParamSlot::count; ++i)
            before.push_back (harness.slot (i));

        harness.set (slot, 0.75f);

        for (int i = 0; i < ParamSlot::count; ++i)
            EXPECT_EQ (harness.slot (i), before[(size_t) i]) << "slot " << i;
        // An ignored slot must not reach the host either.
        EXPECT_TRUE (notifications.changed.empty());
        harness->removeListener (&notifications);
    }
}

TEST (ValueTable, HostIsNotifiedOnlyOfRealChanges)
{
    ProcessorHarness harness;
    HostNotifications notifications;
    harness->addListener (&notifications);

    // The host reports changes by parameter index, so the expected list is built from the
    // parameters' own indices.
    const auto modeIndex = harness->modeParam->getParameterIndex();
    harness.set (ParamSlot::mode, 2.9f);
    harness.set (ParamSlot::mode, 2.9f);
    harness.set (ParamSlot::mode, 2.1f); // still mode 2
    // Only the first write moves the mode parameter from 0 to 2; the repeat and 2.1 truncate to
    // the same 2, so there is exactly one notification.
    EXPECT_EQ (notifications.changed, std::vector<int> { modeIndex });
    // Even without a notification, the slot keeps the raw 2.1 as written.
    EXPECT_EQ (harness.slot (ParamSlot::mode), 2.1f);

    notifications.changed.clear();
    // Amount notifies once for the repeated 0.5. Freeze notifies once because 0.9 stays on after
    // 1.0. autoTrigger and filterOn have no parameter, so they add nothing.
    harness.set (ParamSlot::amount, 0.5f);
    harness.set (ParamSlot::amount, 0.5f);
    harness.set (ParamSlot::freeze, 1.0f);
    harness.set (ParamSlot::freeze, 0.9f);
    harness.set (ParamSlot::autoTrigger, 1.0f);
    harness.set (ParamSlot::filterOn, 1.0f);
    EXPECT_EQ (notifications.changed,
               (std::vector<int> { harness->amountParam->getParameterIndex(), harness->freezeParam->getParameterIndex() }));

    harness->removeListener (&notifications);
}

TEST (ValueTable, RefreshOverwritesSlotsWrittenWithoutTheirParameter)
{
    ProcessorHarness harness;
    // Writes straight into the slot table, bypassing the parameters, to show that the next block
    // overwrites them.
    harness->paramValues[ParamSlot::rate].store (3.0f);
    harness->paramValues[ParamSlot::mode].store (4.0f);
    harness->paramValues[ParamSlot::sfreq2].store (1234.0f);
    harness->paramValues[ParamSlot::freeze].store (1.0f);

    harness.runEmpty();

    // Each slot falls back to its parameter's current default: rate 1, mode 0, sfreq2 800, freeze
    // off.
    EXPECT_EQ (harness.slot (ParamSlot::rate), 1.0f);
    EXPECT_EQ (harness.slot (ParamSlot::mode), 0.0f);
    EXPECT_EQ (harness.slot (ParamSlot::sfreq2), 800.0f);
    EXPECT_EQ (harness.slot (ParamSlot::freeze), 0.0f);
}

TEST (ValueTable, BooleanParametersCountAsOnFromHalfway)
{
    // The value stored is the parameter's normalised value; slot is what the block must leave in
    // the table.
    struct Case { float stored; float slot; };
    // Normalised 0.5 counts as on here, while writing 0.5 into the slot (see roundTrips) counts as
    // off. The two thresholds differ at exactly half.
    for (const auto c : { Case { 0.5f, 1.0f }, Case { 0.49f, 0.0f }, Case { 1.0f, 1.0f }, Case { 0.0f, 0.0f } })
    {
        ProcessorHarness harness;
        // Goes through the parameter as a host would, so the slots only see it after the next
        // block.
        harness->freezeParam->setValueNotifyingHost (c.stored);
        harness->reverseParam->setValueNotifyingHost (c.stored);
        harness.runEmpty();
        EXPECT_EQ (harness.slot (ParamSlot::freeze), c.slot) << c.stored;
        EXPECT_EQ (harness.slot (ParamSlot::reverse), c.slot) << c.stored;
    }
}

TEST (ValueTable, HostAutomationReachesTheTableAtTheNextBlock)
{
    ProcessorHarness harness;
    // convertTo0to1 turns plain -12 dB into the normalised value the host sends.
    harness->gainParam->setValueNotifyingHost (harness->gainParam->convertTo0to1 (-12.0f));
    // Normalised 1.0 is the top of gtime's range, which the slot receives as its plain value 1000.
    harness->slotParams[ParamSlot::gtime]->setValueNotifyingHost (1.0f);
    harness->modeParam->setValueNotifyingHost (harness->modeParam->convertTo0to1 (4.0f));

    // Before any block, the gain slot still holds its default 0.
    EXPECT_EQ (harness.slot (ParamSlot::gain), 0.0f);
    harness.runEmpty();
    EXPECT_EQ (harness.slot (ParamSlot::gain), -12.0f);
    EXPECT_EQ (harness.slot (ParamSlot::gtime), 1000.0f);
    EXPECT_EQ (harness.slot (ParamSlot::mode), 4.0f);
}
