#pragma once

#include <cstddef>
#include <cstdint>

// The configuration records of the eight filters. Frequencies are in Hz, times in seconds and the sizes of
// arrays in bytes. The arrays stay the caller's and are read during `Configure` only. Reserved fields are
// never read.
//
// Every record ends in the same four fields:
//   nSamples         samples per channel in one `Call`
//   nChannels        1 to `FLT_MAX_CHANNELS`; channel c of a block starts at index c * nSamples
//   pInitValues      the state before the first sample, or null with size 0 for zeros
//   nInitValuesSize  8 for one value, the steady state of that constant input; or the size of one set, for
//                    all channels alike; or that of one set for each channel
//
// A designated initializer may leave out the reserved fields, these four (and set them later), `bRebuild`,
// `fBandwidth` and `fRipple`: they start at 0. The other fields have no default, so that a compiler's warning
// of missing field initializers names one that is left out.

namespace km
{

constexpr uint32_t FLT_MAX_CHANNELS = 100;

/// H(z) = (b0 + b1/z + ...) / (a0 + a1/z + ...). A set of start values is the last inputs, one for each b
/// after b0, then the last outputs, one for each a after a0, both newest first.
struct IIRCoeffConfig
{
    const double* pCoeffA;
    uint32_t nCoeffASize;
    const double* pCoeffB;
    uint32_t nCoeffBSize;
    /// With a low byte of 0, a filter that was configured before must keep its orders and block shape, and
    /// carries its running state over unless start values are given.
    uint32_t bRebuild = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(IIRCoeffConfig) == 36 && offsetof(IIRCoeffConfig, pCoeffB) == 8 &&
               offsetof(IIRCoeffConfig, bRebuild) == 16 && offsetof(IIRCoeffConfig, nSamples) == 20 &&
               offsetof(IIRCoeffConfig, pInitValues) == 28));

/// A cascade of second-order sections. A set of start values is the last two inputs of every section, then
/// the last two outputs of every section. A single start value goes to every section as it is, not scaled by
/// the gain of the sections before it.
struct IIRSosConfig
{
    const double* pSections; ///< b0, b1, b2, a0, a1, a2 of each section.
    uint32_t nSectionsSize;
    uint32_t bRebuild = 0; ///< As in `IIRCoeffConfig`.
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(IIRSosConfig) == 28 && offsetof(IIRSosConfig, bRebuild) == 8 &&
               offsetof(IIRSosConfig, nSamples) == 12 && offsetof(IIRSosConfig, pInitValues) == 20));

enum class IIRCharacteristic : uint32_t
{
    Butterworth = 1,
    ChebyshevI = 2,
};

enum class IIRFilterType : uint32_t
{
    LowPass = 1,
    HighPass = 2,
    BandPass = 3,
    BandStop = 4,
};

/// A filter designed from a specification. It runs as a cascade, and takes start values like one:
/// (nOrder + 1) / 2 sections for a low or high pass, nOrder sections for a band.
struct IIRSpecConfig
{
    IIRCharacteristic eCharacteristic;
    IIRFilterType eFilterType;
    uint32_t nReserved1 = 0;
    uint32_t nOrder; ///< 1 to 20; 1 to 10 for a band.
    double fCutoff;
    double fBandwidth = 0; ///< A band reaches from `fCutoff` to `fCutoff + fBandwidth`.
    double fRipple = 0;    ///< In dB; Chebyshev only.
    double fReserved2 = 0;
    double fSampleRate;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
    uint32_t nReservedEnd = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(IIRSpecConfig) == 80 && offsetof(IIRSpecConfig, nOrder) == 12 &&
               offsetof(IIRSpecConfig, fCutoff) == 16 && offsetof(IIRSpecConfig, fSampleRate) == 48 &&
               offsetof(IIRSpecConfig, nSamples) == 60 && offsetof(IIRSpecConfig, pInitValues) == 68));

/// The mean of the last `nWindowLength` samples. A set of start values is the window, newest first. A channel
/// whose start values are all 0 gives the mean of the samples seen so far until its window is full.
struct MovAvgConfig
{
    uint32_t nWindowLength;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
};
static_assert(sizeof(void*) != 4 || (sizeof(MovAvgConfig) == 24 && offsetof(MovAvgConfig, nSamples) == 8 &&
                                     offsetof(MovAvgConfig, pInitValues) == 16));

/// K / (1 + sT). A set of start values is the last input, then the last output.
struct PT1Config
{
    double fGain;
    double fT;
    double fSampleRate;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
    uint32_t nReservedEnd = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(PT1Config) == 48 && offsetof(PT1Config, fSampleRate) == 16 &&
               offsetof(PT1Config, nSamples) == 28 && offsetof(PT1Config, pInitValues) == 36));

/// Two lags in series. A set of start values is the last two inputs, then the last two outputs, newest first.
struct PT2Config
{
    double fGain;
    double fT1;
    double fT2;
    double fSampleRate;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
    uint32_t nReservedEnd = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(PT2Config) == 56 && offsetof(PT2Config, fSampleRate) == 24 &&
               offsetof(PT2Config, nSamples) == 36 && offsetof(PT2Config, pInitValues) == 44));

/// Three lags in series, with start values like two. Lags of very many samples lose their gain to rounding
/// and are refused; `PTnConfig` and `IIRSosConfig` have no such limit.
struct PT3Config
{
    double fGain;
    double fT1;
    double fT2;
    double fT3;
    double fSampleRate;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
    uint32_t nReservedEnd = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(PT3Config) == 64 && offsetof(PT3Config, fSampleRate) == 32 &&
               offsetof(PT3Config, nSamples) == 44 && offsetof(PT3Config, pInitValues) == 52));

/// K / (1 + sT)^n. A set of start values is the last input of every stage, then the last output of every
/// stage.
struct PTnConfig
{
    double fGain;
    double fT;
    uint32_t nOrder; ///< 1 to 10.
    uint32_t nReserved1 = 0;
    double fSampleRate;
    uint32_t nReserved = 0;
    uint32_t nSamples = 0;
    uint32_t nChannels = 0;
    const double* pInitValues = nullptr;
    uint32_t nInitValuesSize = 0;
    uint32_t nReservedEnd = 0;
};
static_assert(sizeof(void*) != 4 ||
              (sizeof(PTnConfig) == 56 && offsetof(PTnConfig, nOrder) == 16 &&
               offsetof(PTnConfig, fSampleRate) == 24 && offsetof(PTnConfig, nSamples) == 36 &&
               offsetof(PTnConfig, pInitValues) == 44));

} // namespace km
