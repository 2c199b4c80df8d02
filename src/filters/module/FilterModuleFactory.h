#pragma once

#include "framework/ModuleFactory.h"

namespace km
{

/// The class factory of the filter module. Its class map may be asked at any time and from any thread, and
/// keeps no track of the objects that it creates.
class CFilterModuleFactory final : public CModuleFactoryImpl
{
public:
    CFilterModuleFactory();

protected:
    HRESULT DispatchClassMap(ClassMapRequest request, uint32_t nIndex, GUID* pClassId, const GUID* pIid,
                             void** ppOut, const char** ppName) override;
};

} // namespace km
