/*
 * Gives the tests one common view of eight filter interfaces that differ in their configuration
 * types. `FilterOf` wraps an object's own interface and its configuration behind `Filter`, and
 * `Row` ties both to a class id, a name and the expected steady gain. Tests take a row of
 * `CLASSES`, create an object by its class id and hand it to `Open`, which returns the wrapper.
 * The coefficient arrays and configurations have static storage, because wrappers and rows refer
 * to them for as long as the program runs.
 */
#pragma once

#include "kmfilter/Filters.h"
#include "os/InterfaceHolder.h"

#include <array>
#include <memory>

// The eight classes as a client with the module's headers sees them.

namespace km::classes
{

constexpr uint32_t CHANNELS = 2;
// A block holds all samples of the first channel, then all of the second: indices 0 to 2 and 3 to
// 5, which is 48 bytes.
constexpr uint32_t SAMPLES = 3;
using Block = std::array<double, CHANNELS * SAMPLES>;

constexpr double GAIN = 2;
constexpr double RATE = 1000;
constexpr double T1 = 0.002;
constexpr double T2 = 0.003;
constexpr double T3 = 0.004;
constexpr double CUTOFF = 100;
constexpr uint32_t ORDER = 4;
// For a steady input the output is the sum of B over the sum of A: 1.5 / 0.5 = 3, the gain in the
// table below. Change both together.
inline constexpr double A[] = {1, -0.5};
inline constexpr double B[] = {1, 0.5};
// Three forward coefficients, then three feedback ones: (1 + 0.5 + 0.5) / (1 - 0.75 + 0.25) = 4.
inline constexpr double SECTION[] = {1, 0.5, 0.5, 1, -0.75, 0.25};

enum class Record
{
    Valid,
    WithoutChannels,
    Null,
};

/// Any of the eight filter interfaces.
struct Filter
{
    virtual ~Filter() = default;
    // The default argument belongs to this declaration alone. A call on a `FilterOf` directly has
    // to pass `pConfigured` itself.
    virtual HRESULT Configure(Record record, bool* pConfigured = nullptr) = 0;
    virtual HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes) = 0;
    virtual HRESULT Reset() = 0;
    virtual bool IsConfigured() = 0;

    HRESULT Run(const Block& in, Block& out) { return Call(in.data(), sizeof in, out.data(), sizeof out); }
};

template <class Interface>
class FilterOf final : public Filter
{
public:
    using Config = typename Interface::Config;

    // The queried interface holds its own reference, so the object lives on until the wrapper is
    // gone. Destroy the wrapper before memory or references are counted.
    FilterOf(IFrameworkRoot* pObject, const Config& config)
        : m_filter(QueryAs<Interface>(pObject)), m_config(config)
    {
    }

    HRESULT Configure(Record record, bool* pConfigured) override
    {
        // Works on a copy, so a spoilt record does not affect the next `Configure` with
        // `Record::Valid`. The copy lasts for this call, but the arrays it points to are static.
        Config config = m_config;
        if (record == Record::WithoutChannels)
            config.nChannels = 0;
        const Config* pConfig = record == Record::Null ? nullptr : &config;
        // This interface takes two more arguments. The test must be `if constexpr`, since neither
        // call compiles for the other's interface.
        if constexpr (std::is_same_v<Interface, IFilterIIRSpec>)
            return m_filter->Configure(pConfig, pConfigured, 0, 0);
        else
            return m_filter->Configure(pConfig, pConfigured);
    }

    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes) override
    {
        return m_filter->Call(pIn, nInBytes, pOut, nOutBytes);
    }

    HRESULT Reset() override { return m_filter->Reset(); }
    bool IsConfigured() override { return m_filter->IsConfigured(); }

private:
    CInterfacePtr<Interface> m_filter;
    Config m_config;
};

struct FilterClass
{
    const char* pName;
    GUID classId;
    GUID iid;
    double fSteadyGain;
    std::unique_ptr<Filter> (*Open)(IFrameworkRoot* pObject);
};

// CONFIG is a reference parameter, so it must name an object with static storage. That lets the
// lambda go without captures, which it needs to convert to the plain function pointer in `Open`.
template <class Interface, const typename Interface::Config& CONFIG>
constexpr FilterClass Row(const char* pName, const GUID& classId, double fSteadyGain)
{
    return {pName, classId, Interface::IID, fSteadyGain,
            [](IFrameworkRoot* pObject) -> std::unique_ptr<Filter> {
                return std::make_unique<FilterOf<Interface>>(pObject, CONFIG);
            }};
}

inline constexpr PT1Config PT1{GAIN, T1, RATE, 0, SAMPLES, CHANNELS, nullptr, 0, 0};
inline constexpr IIRCoeffConfig COEFF{A, sizeof A, B, sizeof B, 1, SAMPLES, CHANNELS, nullptr, 0};
inline constexpr IIRSpecConfig SPEC{IIRCharacteristic::Butterworth,
                                    IIRFilterType::LowPass,
                                    0,
                                    ORDER,
                                    CUTOFF,
                                    0,
                                    0,
                                    0,
                                    RATE,
                                    0,
                                    SAMPLES,
                                    CHANNELS,
                                    nullptr,
                                    0,
                                    0};
inline constexpr MovAvgConfig AVERAGE{ORDER, 0, SAMPLES, CHANNELS, nullptr, 0};
inline constexpr PT2Config PT2{GAIN, T1, T2, RATE, 0, SAMPLES, CHANNELS, nullptr, 0, 0};
inline constexpr PT3Config PT3{GAIN, T1, T2, T3, RATE, 0, SAMPLES, CHANNELS, nullptr, 0, 0};
inline constexpr PTnConfig PTN{GAIN, T1, ORDER, 0, RATE, 0, SAMPLES, CHANNELS, nullptr, 0, 0};
inline constexpr IIRSosConfig SOS{SECTION, sizeof SECTION, 1, SAMPLES, CHANNELS, nullptr, 0};

/// In the order of the class map.
inline constexpr FilterClass CLASSES[] = {
    Row<IFilterPT1, PT1>("CPT1", CLSID_CPT1, GAIN),
    Row<IFilterIIRCoeff, COEFF>("CIIRCoeff", CLSID_CIIRCoeff, 3),
    Row<IFilterIIRSpec, SPEC>("CIIRSpec", CLSID_CIIRSpec, 1),
    Row<IFilterMovAvg, AVERAGE>("CMovAvg", CLSID_CMovAvg, 1),
    Row<IFilterPT2, PT2>("CPT2", CLSID_CPT2, GAIN),
    Row<IFilterPT3, PT3>("CPT3", CLSID_CPT3, GAIN),
    Row<IFilterPTn, PTN>("CPTn", CLSID_CPTn, GAIN),
    Row<IFilterIIRSos, SOS>("CIIRSos", CLSID_CIIRSos, 4),
};

} // namespace km::classes
