#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

/** Uniform noise in [-1, 1) from a seeded generator, so every run feeds the same samples. */
inline std::vector<float> seededNoise (int length, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

/** A weight table must hold exactly the floats of the cosine evaluated sample by sample. */
inline void expectHannTable (const float* table, int length)
{
    for (int age = 0; age < length; ++age)
        ASSERT_EQ (table[age], (1.0f - std::cos ((float) age * 6.2831855f / (float) length)) * 0.5f) << "age " << age;
}
