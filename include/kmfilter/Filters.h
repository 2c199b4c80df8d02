#pragma once

#include "kmfilter/FilterConfig.h"
#include "kmfilter/FilterResults.h"
#include "kmfilter/FrameworkRoot.h"

namespace km
{

constexpr GUID CLSID_CPT1 = BuildClassId(0x05320101);
constexpr GUID CLSID_CIIRCoeff = BuildClassId(0x05320102);
constexpr GUID CLSID_CIIRSpec = BuildClassId(0x05320103);
constexpr GUID CLSID_CMovAvg = BuildClassId(0x05320104);
constexpr GUID CLSID_CPT2 = BuildClassId(0x05320105);
constexpr GUID CLSID_CPT3 = BuildClassId(0x05320106);
constexpr GUID CLSID_CPTn = BuildClassId(0x05320107);
constexpr GUID CLSID_CIIRSos = BuildClassId(0x05320108);

/// The class of the events that filter objects send to the runtime's logger.
constexpr GUID FilterEventClass{0x21CFE895, 0xDBB7, 0x4904, {0x88, 0x43, 0x2C, 0xBE, 0xF6, 0x4C, 0x02, 0x1C}};

/// The interface of a filter. It works in every object state, in the caller's thread, and for one thread at a
/// time. Each failure is also reported as an event. `Words` are further arguments that are not read.
template <class Record, class... Words>
struct IFilter : IFrameworkRoot
{
    using Config = Record;

    /// A failure leaves the filter unconfigured. `pConfigured` may be null.
    virtual HRESULT Configure(const Config* pConfig, bool* pConfigured, Words...) = 0;
    /// Filters one block of `nChannels * nSamples` values, channel after channel. `pOut` may be `pIn`.
    /// Success allocates nothing, so it may run in the real-time task. A refused call leaves the filter's
    /// state as it was. A NaN sample stays in that state until `Reset`.
    virtual HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes) = 0;
    /// Returns to the state that the last `Configure` started from.
    virtual HRESULT Reset() = 0;
    virtual bool IsConfigured() = 0;

protected:
    ~IFilter() = default;
};

struct IFilterPT1 : IFilter<PT1Config>
{
    static constexpr GUID IID{0x91428835, 0x259F, 0x4DDF, {0x88, 0x69, 0x17, 0xBF, 0x23, 0x1A, 0x79, 0x14}};

protected:
    ~IFilterPT1() = default;
};

struct IFilterIIRCoeff : IFilter<IIRCoeffConfig>
{
    static constexpr GUID IID{0x3F953237, 0x23CC, 0x48FB, {0xB9, 0x9E, 0x1D, 0xCD, 0x2B, 0x5C, 0x39, 0xAE}};

protected:
    ~IFilterIIRCoeff() = default;
};

struct IFilterIIRSpec : IFilter<IIRSpecConfig, uint32_t, uint32_t>
{
    static constexpr GUID IID{0xFF706015, 0x2CCC, 0x49A5, {0xAF, 0x7A, 0xC7, 0x1E, 0x5D, 0x69, 0xD5, 0xA3}};

protected:
    ~IFilterIIRSpec() = default;
};

struct IFilterMovAvg : IFilter<MovAvgConfig>
{
    static constexpr GUID IID{0xA1C3BD94, 0xDAFD, 0x4408, {0xBC, 0x8B, 0xC2, 0x4F, 0xFE, 0x3F, 0x33, 0x1F}};

protected:
    ~IFilterMovAvg() = default;
};

struct IFilterPT2 : IFilter<PT2Config>
{
    static constexpr GUID IID{0x917FF183, 0x9AAA, 0x4997, {0x9B, 0xF4, 0x3B, 0x3A, 0x8E, 0x0F, 0x2F, 0x61}};

protected:
    ~IFilterPT2() = default;
};

struct IFilterPT3 : IFilter<PT3Config>
{
    static constexpr GUID IID{0x8303C44F, 0x8123, 0x48A1, {0x89, 0x06, 0x87, 0xC6, 0x77, 0x89, 0x1B, 0x48}};

protected:
    ~IFilterPT3() = default;
};

struct IFilterPTn : IFilter<PTnConfig>
{
    static constexpr GUID IID{0xAF5C6D66, 0xBBE6, 0x4989, {0x84, 0xA0, 0x5C, 0x07, 0x68, 0x38, 0x1F, 0xE0}};

protected:
    ~IFilterPTn() = default;
};

struct IFilterIIRSos : IFilter<IIRSosConfig>
{
    static constexpr GUID IID{0x2E9DA714, 0x6A65, 0x4FB5, {0xA4, 0x56, 0x22, 0x7C, 0xF6, 0x88, 0x7E, 0xFF}};

protected:
    ~IFilterIIRSos() = default;
};

} // namespace km
