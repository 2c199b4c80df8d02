/*
 * Maps class ids to the filter classes and answers the framework's requests about them from one
 * constant table. An enumeration goes by index; the other requests look up the row by class id. To
 * create an object, the row passes itself to its `Create`, which takes the id and the class name
 * from it and then queries the new object for the wanted interface.
 */
#include "filters/module/FilterModuleFactory.h"

#include "filters/core/IIRSpecCore.h"
#include "filters/core/LagCore.h"
#include "filters/core/MovAvgCore.h"
#include "filters/core/PTnCore.h"
#include "filters/module/Answer.h"
#include "filters/module/FilterClass.h"
#include "framework/ModuleCtrlObject.h"

#include <algorithm>

namespace km
{
namespace
{

using CPT1 = CFilterClass<IFilterPT1, CPT1Core>;
using CIIRCoeff = CFilterClass<IFilterIIRCoeff, CIIRCoeffCore>;
using CIIRSpec = CFilterClass<IFilterIIRSpec, CIIRSpecCore, uint32_t, uint32_t>;
using CMovAvg = CFilterClass<IFilterMovAvg, CMovAvgCore>;
using CPT2 = CFilterClass<IFilterPT2, CPT2Core>;
using CPT3 = CFilterClass<IFilterPT3, CPT3Core>;
using CPTn = CFilterClass<IFilterPTn, CPTnCore>;
using CIIRSos = CFilterClass<IFilterIIRSos, CIIRSosCore>;

/// In the order in which the classes are enumerated, and so registered.
constexpr ClassMapEntry CLASS_MAP[] = {
    {CLSID_CPT1, "KmFilter!CPT1", CPT1::Create},
    {CLSID_CIIRCoeff, "KmFilter!CIIRCoeff", CIIRCoeff::Create},
    {CLSID_CIIRSpec, "KmFilter!CIIRSpec", CIIRSpec::Create},
    {CLSID_CMovAvg, "KmFilter!CMovAvg", CMovAvg::Create},
    {CLSID_CPT2, "KmFilter!CPT2", CPT2::Create},
    {CLSID_CPT3, "KmFilter!CPT3", CPT3::Create},
    {CLSID_CPTn, "KmFilter!CPTn", CPTn::Create},
    {CLSID_CIIRSos, "KmFilter!CIIRSos", CIIRSos::Create},
};

} // namespace

CFilterModuleFactory::CFilterModuleFactory()
{
    SetModuleName("KmFilterW32.dll");
}

HRESULT CFilterModuleFactory::DispatchClassMap(ClassMapRequest request, uint32_t nIndex, GUID* pClassId,
                                               const GUID* pIid, void** ppOut, const char** ppName)
{
    // Has to come first, as the lines below dereference `pClassId` and `pIid` unchecked.
    if (LacksPointer(request, pClassId, pIid, ppName))
        return E_POINTER;
    // Here `pClassId` is an output, while the lookup below reads it. Indexes 0 to 7 name a class;
    // 8 gives `S_FALSE`, which ends the enumeration without being a failure.
    if (request == ClassMapRequest::Enumerate)
        return nIndex < std::size(CLASS_MAP) ? Answer(pClassId, CLASS_MAP[nIndex].id) : S_FALSE;

    const ClassMapEntry* pEntry = std::ranges::find(CLASS_MAP, *pClassId, &ClassMapEntry::id);
    if (pEntry == std::end(CLASS_MAP))
        return ToHResult(OvxError::InvalidClassId);
    switch (request)
    {
    case ClassMapRequest::Create:
        return pEntry->Create(*pEntry, *pIid, ppOut);
    case ClassMapRequest::Name:
        return Answer(ppName, pEntry->pName);
    case ClassMapRequest::Test:
        return S_OK;
    default:
        // A request of another kind gets this answer even though its class was found.
        return ToHResult(OvxError::InvalidClassId);
    }
}

HRESULT CreateModuleCtrlObject(const GUID* pIid, void** ppOut)
{
    return CModuleCtrlObject<CFilterModuleFactory>::Create(pIid, ppOut);
}

} // namespace km
