#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

/** FNV-1a over the bit patterns of output samples: the processor's output, bit for bit, in one
    number that a stored table of expected runs can hold. */
struct OutputHash
{
    void add (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }

    static std::string text (std::uint64_t value)
    {
        std::ostringstream out;
        out << std::hex << value;
        return out.str();
    }

    /** The library functions the chain calls, over inputs across their ranges. glibc picks their
        code by processor (with or without fused multiply-add, for one), and a version may round the
        last bit of some results otherwise: a stored table then describes another machine, not a
        fault. */
    static std::string mathsLibrary()
    {
        OutputHash h;
        for (int i = -2000; i <= 2000; ++i)
        {
            const auto x = (float) i * 0.0137f;
            const auto d = (double) i * 0.00731;
            for (const auto value : { std::sin (x), std::cos (x), std::tan (x * 0.1f), std::tanh (x), std::exp (x * 0.1f),
                                      std::exp2 (x * 0.1f), std::pow (2.0f, x * 0.1f), std::pow (10.0f, x * 0.05f) })
                h.add (value);
            for (const auto value : { std::sin (d), std::cos (d), std::tan (d * 0.2), std::pow (10.0, d), std::sqrt (std::abs (d)) })
                h.add ((float) value);
        }
        return text (h.hash);
    }

    /** A stored table: one "name checksum" pair a line. */
    static std::map<std::string, std::string> readTable (const std::string& path)
    {
        std::map<std::string, std::string> table;
        std::ifstream file (path);
        std::string name, value;
        while (file >> name >> value)
            table[name] = value;
        return table;
    }

    static constexpr const char* otherMathsLibrary =
        "this machine's maths library rounds some results differently from the one the table was recorded with; "
        "re-record the table here to compare";

    std::uint64_t hash = 0xcbf29ce484222325ull;
};
