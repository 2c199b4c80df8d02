/*
 * Splits a cascade record into one CIIRCoeffCore per section and runs the block through them in
 * turn. Configure checks the record, creates the sections if needed and gives each its slice of
 * the coefficients and start values. Call feeds the output of one section to the next, in the
 * order of the record. While memory for the sections is missing, m_dimensions stays empty, which
 * makes the next Configure create them again.
 */
#include "filters/core/IIRSosCore.h"

namespace km
{
namespace
{

constexpr size_t SECTION_ORDER = 2;
constexpr size_t POLYNOMIAL_VALUES = SECTION_ORDER + 1;
constexpr size_t SECTION_VALUES = 2 * POLYNOMIAL_VALUES;
constexpr size_t SECTION_BYTES = SECTION_VALUES * sizeof(double);
constexpr size_t SECTION_STATE_VALUES = 2 * SECTION_ORDER;

HRESULT CheckRecord(const IIRSosConfig& config)
{
    if (const HRESULT hr = CheckBlockShape(config); Failed(hr))
        return hr;
    if (!config.pSections)
        return FLT_E_CFG_SOS_NULL;
    // A section takes six doubles, or 48 bytes, so 96 bytes hold two sections and 100 are refused.
    return config.nSectionsSize == 0 || config.nSectionsSize % SECTION_BYTES != 0 ? FLT_E_CFG_SOS_SIZE : S_OK;
}

IIRCoeffConfig SectionRecord(const IIRSosConfig& cascade, size_t nSection)
{
    IIRCoeffConfig section{};
    section.pCoeffB = cascade.pSections + nSection * SECTION_VALUES;
    section.pCoeffA = section.pCoeffB + POLYNOMIAL_VALUES;
    section.nCoeffBSize = section.nCoeffASize = POLYNOMIAL_VALUES * sizeof(double);
    section.bRebuild = cascade.bRebuild;
    // A single start value comes along unchanged. ConfigureSections replaces the start values when
    // the record holds sets.
    CopyTail(cascade, section);
    return section;
}

/// Picks one section's sets out of the cascade's, which hold the inputs of all sections before any output.
void PickSectionSets(const StartValues& start, size_t nSection, size_t nSections, std::span<double> sets)
{
    // With two sections a channel's set has eight values. Section 1 takes those at 2 and 3, its
    // past inputs, then those at (2 + 1) · 2 = 6 and 7, its past outputs.
    double* pNext = sets.data();
    for (size_t nChannel = 0; nChannel < sets.size() / SECTION_STATE_VALUES; ++nChannel)
        for (const size_t nFirst : {nSection * SECTION_ORDER, (nSections + nSection) * SECTION_ORDER})
            for (size_t i = 0; i < SECTION_ORDER; ++i)
                *pNext++ = start.At(nChannel, nFirst + i);
}

} // namespace

HRESULT CIIRSosCore::Configure(const IIRSosConfig* pConfig)
{
    if (const HRESULT hr = TakeConfig(pConfig); Failed(hr))
        return hr;
    if (const HRESULT hr = CheckRecord(m_config); Failed(hr))
        return Refuse(hr);

    const Dimensions dimensions{m_config.nSectionsSize / SECTION_BYTES, m_config.nSamples,
                                m_config.nChannels};
    const auto start = StartValues::Of(m_config, dimensions.nSections * SECTION_STATE_VALUES);
    if (!start)
        return Refuse(FLT_E_CFG_SOS_INIT_VALUES);

    const bool bRebuild = WantsRebuild(m_config) || !m_dimensions;
    if (!bRebuild && dimensions != *m_dimensions)
        return Refuse(FLT_E_CFG_SOS_DIMENSIONS);
    if (bRebuild)
        CreateSections(dimensions.nSections);

    const HRESULT hr = ConfigureSections(*start);
    // After any other error the dimensions are kept, although sections behind the refused one may
    // have no buffers yet. Those build them at the next Configure, since their own dimensions are
    // still empty.
    if (hr != FLT_EXC_NO_MEMORY)
        m_dimensions = dimensions;
    return Conclude(hr);
}

HRESULT CIIRSosCore::Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes)
{
    if (!IsConfigured())
        return FLT_E_OP_NOT_CONFIGURED;

    // No section refuses blocks that passed the cascade's checks. All but the first work in place.
    const auto filter = [&] {
        const double* pSource = pIn;
        for (CIIRCoeffCore& section : m_sections)
            section.Call(std::exchange(pSource, pOut), nInBytes, pOut, nOutBytes);
    };
    return CheckedCall(pIn, nInBytes, pOut, nOutBytes, filter);
}

HRESULT CIIRSosCore::Reset()
{
    if (!IsConfigured())
        return S_OK;
    for (CIIRCoeffCore& section : m_sections)
        section.Reset();
    return Conclude(S_OK);
}

void CIIRSosCore::CreateSections(size_t nSections)
{
    m_dimensions.reset();
    m_sections.clear();
    m_sections.resize(nSections);
    // resize constructs the sections with the default lanes, so each is replaced by one with the
    // lanes of this cascade.
    for (CIIRCoeffCore& section : m_sections)
        section = CIIRCoeffCore(m_lanes.eWidest, m_lanes.eGroups);
}

HRESULT CIIRSosCore::ConfigureSections(const StartValues& start)
{
    CGrowArray<double> sets(start.HasSets() ? m_config.nChannels * SECTION_STATE_VALUES : 0, 0.0);
    for (size_t nSection = 0; nSection < m_sections.size(); ++nSection)
    {
        IIRCoeffConfig record = SectionRecord(m_config, nSection);
        if (start.HasSets())
        {
            // One buffer serves the sections in turn, so a section has to take its values over
            // before its Configure returns.
            PickSectionSets(start, nSection, m_sections.size(), sets);
            record.pInitValues = sets.data();
            record.nInitValuesSize = uint32_t(sets.size() * sizeof(double));
        }
        if (const HRESULT hr = m_sections[nSection].Configure(&record); Failed(hr))
            return hr;
    }
    return S_OK;
}

} // namespace km
