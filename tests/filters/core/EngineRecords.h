/*
 * Builds small filter configurations and checks what an engine makes of them. Record fills in
 * whichever known fields a Config type has, while DirectFormRecord and CascadeRecord take their
 * coefficients from the caller. SetStartValues can add a starting state, and Filtered and SameBits
 * turn a call into a bitwise comparison. Records only borrow their arrays, so the vectors behind
 * them must outlive every use of the record.
 */
#pragma once

#include "ReferenceFilters.h"
#include "filters/core/IIRCoeffCore.h"
#include "filters/core/IIRSosCore.h"
#include "filters/core/LagCore.h"
#include "filters/core/MovAvgCore.h"
#include "filters/core/PTnCore.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

// Valid records for the engines' tests. They point into the arrays that they are made of.

namespace km::records
{

using reference::Values;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();
constexpr double GAIN = 1.7;
constexpr double RATE = 1000;
constexpr double T1 = 0.011;
constexpr double T2 = 0.0037;
constexpr double T3 = 0.029;

inline const Values B = {0.3, -0.7, 0.11};
inline const Values A = {1.3, -0.9, 0.37};
// Four sections of six values, each b0, b1, b2, a0, a1, a2. The third has no second-order terms
// and is the only one with a0 = 1, so the others show whether a0 is divided out.
inline const Values SECTIONS = {0.3, 0.7, 0.11, 1.3, -0.9, 0.37, 1.1, -0.3, 0.9,  0.7, 0.1, 0.23,
                                0.6, 0.1, 0,    1,   -0.6, 0,    0.2, 0.45, 0.21, -3,  1.9, -0.8};

inline uint32_t BytesOf(const Values& values)
{
    return uint32_t(values.size() * sizeof(double));
}

/// Two channels of three samples.
template <class Config>
Config Record()
{
    Config config{};
    config.nChannels = 2;
    config.nSamples = 3;
    // Each check asks at compile time whether Config has the field, so a body may name members
    // that other configurations lack.
    if constexpr (requires { config.fGain; })
    {
        config.fGain = GAIN;
        config.fSampleRate = RATE;
    }
    if constexpr (requires { config.fT; })
        config.fT = T1;
    if constexpr (requires { config.fT2; })
    {
        config.fT1 = T1;
        config.fT2 = T2;
    }
    if constexpr (requires { config.fT3; })
        config.fT3 = T3;
    if constexpr (requires { config.nOrder; })
        config.nOrder = 3;
    if constexpr (requires { config.nWindowLength; })
        config.nWindowLength = 4;
    if constexpr (requires { config.pSections; })
    {
        config.pSections = SECTIONS.data();
        config.nSectionsSize = BytesOf(SECTIONS);
    }
    if constexpr (requires { config.pCoeffA; })
    {
        config.pCoeffB = B.data();
        config.nCoeffBSize = BytesOf(B);
        config.pCoeffA = A.data();
        config.nCoeffASize = BytesOf(A);
    }
    return config;
}

inline IIRCoeffConfig DirectFormRecord(const Values& b, const Values& a)
{
    // The list is positional: a comes before b here, though the parameters are the other way
    // round.
    return {a.data(), BytesOf(a), b.data(), BytesOf(b), 0, 3, 2, nullptr, 0};
}

inline IIRSosConfig CascadeRecord(const Values& sections)
{
    return {sections.data(), BytesOf(sections), 0, 3, 2, nullptr, 0};
}

template <class Config>
void SetStartValues(Config& config, const Values& values)
{
    // No values means a null pointer together with a size of 0.
    config.pInitValues = values.empty() ? nullptr : values.data();
    config.nInitValuesSize = BytesOf(values);
}

/// Every value is the same to the bit, but that any NaN matches any other.
inline testing::AssertionResult SameBits(const Values& actual, const Values& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        // Comparing bits tells 0.0 from -0.0, which == would not.
        if (std::bit_cast<uint64_t>(actual[i]) != std::bit_cast<uint64_t>(expected[i]) &&
            !(std::isnan(actual[i]) && std::isnan(expected[i])))
            return testing::AssertionFailure()
                   << "value " << i << " is " << actual[i] << ", not " << expected[i];
    }
    return testing::AssertionSuccess();
}

/// The output of a call that is expected to succeed.
template <class Engine>
Values Filtered(Engine& engine, const Values& in)
{
    Values out(in.size());
    EXPECT_EQ(engine.Call(in.data(), BytesOf(in), out.data(), BytesOf(out)), S_OK);
    return out;
}

} // namespace km::records
