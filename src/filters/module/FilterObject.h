#pragma once

#include "filters/module/FilterBase.h"
#include "filters/module/ObjStateMachine.h"
#include "os/Memory.h"

namespace km
{

enum class AreaMode : uint32_t
{
    Pointer = 0,
    Read = 1,
    Write = 2,
};

/// A filter object without its filter: identity, references, the steps between its states, and parameters.
///
/// It starts in INIT without a reference. The last `Release` destroys it in whatever state it is, so whoever
/// walked it up walks it down first.
class CFilterObject : public CFilterBase, public CObjStateMachine, public OsAllocated
{
public:
    uint32_t AddRef() override { return ++m_nReferences; }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t Release() override;

    HRESULT GetClassId(GUID* pClassId) override;
    HRESULT GetObjectId(ObjectId* pId) override;
    HRESULT GetObjectName(char* pBuffer, uint32_t nSize) override;
    HRESULT SetObjectId(ObjectId id) override;
    HRESULT SetObjectName(const char* pName) override;
    HRESULT SetObjState(ObjState target, IObjectServer* pServer, const ObjParaList* pList) override;
    HRESULT GetObjState(ObjState* pState) override;
    HRESULT GetObjPara(ObjParaId id, uint32_t* pLength, void** ppData, uint32_t nContext) override;
    HRESULT SetObjPara(ObjParaId id, uint32_t nLength, const void* pData, uint32_t nContext) override;
    HRESULT GetParentId(ObjectId* pId) override;
    HRESULT SetParentId(ObjectId id) override;

    HRESULT LockAreaPointer(uint32_t nSize, uint32_t nOffset, uint32_t nArea, void** ppData) override;
    HRESULT UnlockAreaPointer(void* pData) override;
    HRESULT GetAreaSize(uint32_t nArea, uint32_t* pSize) override;

    HRESULT CheckParaPointer(ObjParaId id, uint32_t nSize) override;
    HRESULT ReadPara(ObjParaId id, uint32_t* pLength, void* pData) override;
    HRESULT WritePara(ObjParaId id, uint32_t nLength, const void* pData) override;
    HRESULT GetParaPointer(ObjParaId id, uint32_t* pSize, void** ppData) override;

protected:
    /// The class name stays the caller's.
    CFilterObject(const GUID& classId, std::string_view className);
    virtual ~CFilterObject() = default;

    /// Finds `*pSize` bytes of a data area, and may cut the size to what is there. With a null `ppData` it
    /// gives the area's size. A filter has no area and refuses every request.
    virtual HRESULT GetAreaPointer(uint32_t nArea, uint32_t nOffset, uint32_t* pSize, void** ppData,
                                   AreaMode mode);

    HRESULT SetObjStateIP(IObjectServer* pServer, const ObjParaList* pList) override;
    HRESULT SetObjStatePS(const ObjParaList* pList) override;
    HRESULT SetObjStateSO() override { return TracedStep("SetObjStateSO"); }
    HRESULT SetObjStateOS() override { return TracedStep("SetObjStateOS"); }
    HRESULT SetObjStateSP() override { return TracedStep("SetObjStateSP_RT"); }
    HRESULT SetObjStatePI() override;

private:
    const char* GetObjectNamePtr() const { return m_name.empty() ? "" : m_name.data(); }

    /// Applies the list, if any, between an entry trace and an exit trace.
    HRESULT TracedStep(std::string_view method, const ObjParaList* pList = nullptr);
    /// Sets the entries in their order and stops at the first that fails. Null is an empty list.
    HRESULT ApplyObjParaList(const ObjParaList* pList);

    HRESULT ReadArea(ObjParaId id, uint32_t& nLength, void* pData);
    HRESULT WriteArea(ObjParaId id, uint32_t nLength, const void* pData);

    const GUID m_classId;
    std::atomic<uint32_t> m_nReferences = 0;
    ObjectId m_objectId = 0;
    ObjectId m_parentId = 0;
    HeapString m_name;
    CInterfacePtr<IObjectServer> m_objectServer;
};

} // namespace km
