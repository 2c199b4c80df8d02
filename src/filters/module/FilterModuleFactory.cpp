#include "filters/module/FilterModuleFactory.h"

#include "framework/ModuleCtrlObject.h"

namespace km
{

CFilterModuleFactory::CFilterModuleFactory()
{
    SetModuleName("KmFilterW32.dll");
}

HRESULT CreateModuleCtrlObject(const GUID* pIid, void** ppOut)
{
    return CModuleCtrlObject<CFilterModuleFactory>::Create(pIid, ppOut);
}

} // namespace km
