/*
 * Checks the parameter list a new TorvaneProcessor shows a host against a fixed table of ids,
 * names, kinds, ranges and defaults in registration order, and checks which pointer the processor
 * uses to reach each parameter. Each row carries the slot that its parameter feeds. Named pointers
 * cover nine slots and slotParams covers the rest, and no slot may be reached both ways. A further
 * test checks that the atomic per-slot paramValues start at slotDefaults and stay there through a
 * first processBlock.
 */
#include "TorvaneProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Picks the JUCE parameter class that the row's parameter must cast to, and so which range checks
// apply.
enum class Kind { Float, Int, Bool };

// The row's position in the table is the parameter index it must have.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    // For Bool rows only the default is checked, and it must be off. Int rows are compared after a
    // cast to int, so mode's 0.0f to 5.0f means 0 to 5.
    float minimum, maximum, defaultValue;
    // Index into the slot-indexed arrays. Slots do not follow registration order: drywet is the
    // fifth parameter but feeds slot 19.
    int slot;
};

// What a host must see, in registration order.
const Row table[] {
    { "amount", "Amount", Kind::Float, 0.0f, 1.0f, 0.0f, 0 },
    { "rate", "Rate", Kind::Float, 0.1f, 10.0f, 1.0f, 1 },
    { "crush", "Crush", Kind::Float, 0.0f, 1.0f, 0.0f, 2 },
    { "pitch", "Pitch", Kind::Float, -12.0f, 12.0f, 0.0f, 3 },
    { "drywet", "Dry/Wet", Kind::Float, 0.0f, 1.0f, 1.0f, 19 },
    { "gain", "Gain", Kind::Float, -40.0f, 40.0f, 0.0f, 17 },
    { "mode", "Mode", Kind::Int, 0.0f, 5.0f, 0.0f, 18 },
    { "freeze", "Freeze", Kind::Bool, 0.0f, 1.0f, 0.0f, 20 },
    { "reverse", "Reverse", Kind::Bool, 0.0f, 1.0f, 0.0f, 21 },
    { "sfreq1", "Low Freq", Kind::Float, 20.0f, 20000.0f, 200.0f, 4 },
    { "sfreq2", "Mid Freq", Kind::Float, 20.0f, 20000.0f, 800.0f, 5 },
    { "sfreq3", "High Freq", Kind::Float, 20.0f, 20000.0f, 3000.0f, 6 },
    { "sfreq4", "Air Freq", Kind::Float, 20.0f, 20000.0f, 8000.0f, 7 },
    { "swid1", "Low Width", Kind::Float, 0.0f, 1.0f, 0.5f, 8 },
    { "swid2", "Mid Width", Kind::Float, 0.0f, 1.0f, 0.5f, 9 },
    { "swid3", "High Width", Kind::Float, 0.0f, 1.0f, 0.5f, 10 },
    { "swid4", "Air Width", Kind::Float, 0.0f, 1.0f, 0.5f, 11 },
    { "mfreq", "Filter Cutoff", Kind::Float, 20.0f, 20000.0f, 1000.0f, 12 },
    { "mres", "Filter Reso", Kind::Float, 0.1f, 10.0f, 0.707f, 13 },
    { "mlfo", "Filter LFO", Kind::Float, 0.1f, 10.0f, 0.5f, 14 },
    { "mdepth", "Filter Depth", Kind::Float, 0.0f, 1.0f, 0.0f, 15 },
    { "mtype", "Filter Mode", Kind::Float, 0.0f, 1.0f, 0.0f, 16 },
    { "menv", "Filter Env", Kind::Float, 0.0f, 1.0f, 0.0f, 35 },
    { "gmix", "Grain Mix", Kind::Float, 0.0f, 1.0f, 0.0f, 23 },
    { "gtime", "Grain Time", Kind::Float, 10.0f, 1000.0f, 250.0f, 24 },
    { "gfb", "Grain Fbk", Kind::Float, 0.0f, 0.95f, 0.3f, 25 },
    { "gpitch", "Grain Pitch", Kind::Float, -12.0f, 12.0f, 0.0f, 26 },
    { "gspray", "Grain Spray", Kind::Float, 0.0f, 1.0f, 0.2f, 27 },
    { "pan", "Pan", Kind::Float, -1.0f, 1.0f, 0.0f, 28 },
    { "panrate", "Auto Pan Rate", Kind::Float, 0.0f, 10.0f, 0.0f, 29 },
    { "pandep", "Auto Pan Depth", Kind::Float, 0.0f, 1.0f, 0.0f, 30 },
};

// Slot defaults, including the slots without a host parameter.
const float slotDefaults[ParamSlot::count] {
    // Indexed by slot, so each parameter's default must appear at its row's slot, e.g. mres's
    // 0.707 at index 13 and gtime's 250 at index 24; index 31 holds 60, a slot with no row.
    0.0f, 1.0f, 0.0f, 0.0f, 200.0f, 800.0f, 3000.0f, 8000.0f, 0.5f, 0.5f, 0.5f, 0.5f,
    1000.0f, 0.707f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    250.0f, 0.3f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 60.0f, 0.0f, 0.0f, 0.0f, 0.0f,
};

/** The parameter a processor reaches through its named pointers for this slot, if any. */
juce::AudioProcessorParameter* namedPointerFor (TorvaneProcessor& p, int slot)
{
    // A null result means the slot has no named pointer, and the caller then expects slotParams to
    // hold the parameter.
    switch (slot)
    {
        case ParamSlot::amount:  return p.amountParam;
        case ParamSlot::rate:    return p.rateParam;
        case ParamSlot::crush:   return p.crushParam;
        case ParamSlot::pitch:   return p.pitchParam;
        case ParamSlot::drywet:  return p.dryWetParam;
        case ParamSlot::gain:    return p.gainParam;
        case ParamSlot::mode:    return p.modeParam;
        case ParamSlot::freeze:  return p.freezeParam;
        case ParamSlot::reverse: return p.reverseParam;
        default:                 return nullptr;
    }
}
} // namespace

// The size is asserted first so that table[index] stays in bounds for every parameter index.
TEST (ParameterTable, ThirtyOneParametersWithIdsNamesRangesAndDefaultsInOrder)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (table));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = table[index];
        SCOPED_TRACE (row.id);
        auto* parameter = parameters[index];

        // A failed cast ends the test, because every later check dereferences the pointer.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterIndex(), index);
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getLabel(), juce::String());
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::Float:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->range.start, row.minimum);
                EXPECT_EQ (p->range.end, row.maximum);
                // Every float parameter shares the 0.01 step and a linear mapping (skew 1),
                // whatever its range.
                EXPECT_EQ (p->range.interval, 0.01f);
                EXPECT_EQ (p->range.skew, 1.0f);
                EXPECT_EQ (p->get(), row.defaultValue); // unsnapped: "mres" stays 0.707
                break;
            }
            case Kind::Int:
            {
                auto* p = dynamic_cast<juce::AudioParameterInt*> (parameter);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->getRange().getStart(), (int) row.minimum);
                EXPECT_EQ (p->getRange().getEnd(), (int) row.maximum);
                EXPECT_EQ (p->getNormalisableRange().interval, 1.0f);
                EXPECT_EQ (p->get(), (int) row.defaultValue);
                break;
            }
            case Kind::Bool:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (parameter);
                ASSERT_NE (p, nullptr);
                // Both the plain value and the normalised default must be off.
                EXPECT_FALSE (p->get());
                EXPECT_EQ (parameter->getDefaultValue(), 0.0f);
                break;
            }
        }

        // The processor reaches each parameter through exactly one pointer: a named one for the
        // nine with names, the slot's entry in slotParams for the others.
        if (auto* named = namedPointerFor (processor, row.slot))
        {
            EXPECT_EQ (named, parameter);
            EXPECT_EQ (processor.slotParams[(size_t) row.slot], nullptr);
        }
        else
        {
            EXPECT_EQ (processor.slotParams[(size_t) row.slot], parameter);
        }
    }
}

// The slots with entries are exactly the 22 float parameters without a named pointer: 31
// parameters minus the nine named ones.
TEST (ParameterTable, SlotsWithoutFloatParameterEntryStayNull)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    int entries = 0;
    for (int slot = 0; slot < ParamSlot::count; ++slot)
    {
        // 13 slots in 4 to 16, 8 in 23 to 30, and slot 35 make 22, which must match the count
        // below.
        const bool expected = (slot >= 4 && slot <= 16) || (slot >= 23 && slot <= 30) || slot == 35;
        EXPECT_EQ (processor.slotParams[(size_t) slot] != nullptr, expected) << "slot " << slot;
        entries += processor.slotParams[(size_t) slot] != nullptr ? 1 : 0;
    }
    EXPECT_EQ (entries, 22);
}

// Exact float equality is used, so a default stored with any rounding or snapping fails here.
TEST (ParameterTable, NewProcessorTableHoldsEveryDefaultAndTheFirstBlockKeepsThem)
{
    auto owner = std::make_unique<TorvaneProcessor>();
    auto& processor = *owner;
    for (int slot = 0; slot < ParamSlot::count; ++slot)
        EXPECT_EQ (processor.paramValues[(size_t) slot].load(), slotDefaults[slot]) << "slot " << slot;

    // Table and parameters agree from the start, so the first refresh changes nothing.
    juce::AudioBuffer<float> none (0, 0);
    // A buffer with no channels and no samples lets processBlock run with no audio at all; the
    // table must still equal slotDefaults afterwards.
    juce::MidiBuffer midi;
    processor.processBlock (none, midi);
    for (int slot = 0; slot < ParamSlot::count; ++slot)
        EXPECT_EQ (processor.paramValues[(size_t) slot].load(), slotDefaults[slot]) << "slot " << slot;
}
