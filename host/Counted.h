#pragma once

#include "os/QueryInterface.h"

#include <atomic>

namespace km::host
{

/// The root operations of an object that the host owns: references are counted, so that a test can see
/// them given back, but never delete. The first interface is the object's identity.
template <class Identity, class... Others>
class Counted : public Identity, public Others...
{
public:
    uint32_t AddRef() override { return ++m_nReferences; }
    uint32_t Release() override { return --m_nReferences; }

    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        return AnswerQuery(pIid, ppOut,
                           {OfferAsRoot<Identity>(this), Offer<Identity>(this), Offer<Others>(this)...});
    }

    IFrameworkRoot* Root() { return static_cast<Identity*>(this); }
    uint32_t References() const { return m_nReferences; }

protected:
    ~Counted() = default;

private:
    std::atomic<uint32_t> m_nReferences = 0;
};

} // namespace km::host
