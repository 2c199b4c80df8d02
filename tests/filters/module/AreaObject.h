#pragma once

#include "filters/module/FilterObject.h"
#include "support/OnRuntimeMemory.h"

#include <array>
#include <functional>
#include <string>

namespace km
{

/// A runtime object with one data area, which no filter has. It notes the steps that it takes downward.
class AreaObject final : public CFilterObject
{
public:
    static constexpr uint32_t AREA = 33;

    AreaObject() : CFilterObject(GUID{}, "AreaObject") {}

    std::array<uint8_t, 4> area{};
    /// Not atomic, so that ThreadSanitizer sees two threads walk at once.
    std::string steps;
    std::function<void()> onStopPending;
    std::function<void()> onEnteringOp;
    std::function<void()> onLeavingOp;

private:
    HRESULT GetAreaPointer(uint32_t nArea, uint32_t nOffset, uint32_t* pSize, void** ppData,
                           AreaMode) override
    {
        if (nArea != AREA || nOffset >= area.size())
            return ToHResult(OvxError::InvalidParameter);
        const auto nLeft = uint32_t(area.size() - nOffset);
        *pSize = ppData ? std::min(*pSize, nLeft) : nLeft;
        if (ppData)
            *ppData = &area[nOffset];
        return S_OK;
    }

    HRESULT OnStopPending() override { return Run(onStopPending); }
    HRESULT SetObjStateSO() override { return Run(onEnteringOp); }

    HRESULT SetObjStateOS() override
    {
        steps += "OS ";
        return Run(onLeavingOp);
    }

    HRESULT SetObjStateSP() override
    {
        steps += "SP ";
        return S_OK;
    }

    HRESULT SetObjStatePI() override
    {
        steps += "PI ";
        return CFilterObject::SetObjStatePI();
    }

    static HRESULT Run(const std::function<void()>& hook)
    {
        if (hook)
            hook();
        return S_OK;
    }
};

struct WithAreaObject : OnRuntimeMemory
{
    HRESULT Walk(ObjState target) { return object->SetObjState(target, &runtime.objectServer, nullptr); }

    const CInterfacePtr<AreaObject> object{new AreaObject};
};

} // namespace km
