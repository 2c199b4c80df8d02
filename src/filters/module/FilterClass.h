#pragma once

#include "filters/core/GrowArray.h"
#include "filters/module/FilterObject.h"
#include "os/QueryInterface.h"

namespace km
{

/// A row of the class map.
struct ClassMapEntry
{
    GUID id;
    const char* pName; ///< "<module>!<class>"
    HRESULT (*Create)(const ClassMapEntry& entry, GUID iid, void** ppOut);

    constexpr std::string_view ClassName() const
    {
        const std::string_view name = pName;
        return name.substr(name.find('!') + 1);
    }
};

/// A filter object that offers an engine through its filter interface, and reports each failure as an event.
/// `Words` are the further arguments of that interface's `Configure`.
template <class Interface, class Engine, class... Words>
class CFilterClass final : public CFilterObject, public Interface
{
public:
    using Config = typename Engine::Config;

    /// Hands out an interface of a new object, with its first reference. Failure leaves no object.
    static HRESULT Create(const ClassMapEntry& entry, GUID iid, void** ppOut)
    {
        const CInterfacePtr<CFilterClass> object(new CFilterClass(entry));
        return object ? object->QueryInterface(&iid, ppOut) : ToHResult(OvxError::NoMemory);
    }

    uint32_t AddRef() override { return CFilterObject::AddRef(); }
    uint32_t Release() override { return CFilterObject::Release(); }

    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        const HRESULT hr = CFilterObject::QueryInterface(pIid, ppOut);
        return Succeeded(hr) ? hr : AnswerQuery(pIid, ppOut, {Offer<Interface>(this)});
    }

    HRESULT Configure(const Config* pConfig, bool* pConfigured, Words...) override
    {
        return ConfigureBaseClass(pConfig, pConfigured);
    }

    HRESULT Call(const double* pIn, uint32_t nInBytes, double* pOut, uint32_t nOutBytes) override
    {
        return Reported("Call", m_bConfigured ? m_engine.Call(pIn, nInBytes, pOut, nOutBytes)
                                              : FLT_E_OP_NOT_CONFIGURED);
    }

    HRESULT Reset() override
    {
        return Reported("Reset", m_bConfigured ? m_engine.Reset() : FLT_E_OP_NOT_CONFIGURED);
    }

    bool IsConfigured() override { return m_bConfigured && m_engine.IsConfigured(); }

private:
    explicit CFilterClass(const ClassMapEntry& entry) : CFilterObject(entry.id, entry.ClassName()) {}

    HRESULT ConfigureBaseClass(const Config* pConfig, bool* pConfigured)
    {
        m_bConfigured = false;
        const HRESULT hr =
            Reported("ConfigureBaseClass", pConfig ? ConfigureEngine(*pConfig) : FLT_E_CFG_NULL);
        m_bConfigured = Succeeded(hr) && m_engine.IsConfigured();
        if (pConfigured)
            *pConfigured = m_bConfigured;
        return hr;
    }

    HRESULT ConfigureEngine(const Config& config)
    {
        try
        {
            return m_engine.Configure(&config);
        }
        catch (const CNoMemoryException& exception)
        {
            return exception.hr;
        }
    }

    HRESULT Reported(std::string_view method, HRESULT hr)
    {
        if (Failed(hr)) [[unlikely]]
            ReportEvent(MakeEventRecord(hr), method);
        return hr;
    }

    /// Stands in front of the engine, which a null record leaves configured as it was.
    bool m_bConfigured = false;
    Engine m_engine;
};

} // namespace km
