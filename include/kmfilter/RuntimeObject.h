#pragma once

#include "kmfilter/ObjectServer.h"

namespace km
{

enum class ObjState : int32_t
{
    INIT = 1,
    PREOP = 2,
    SAFEOP = 4,
    OP = 8,
};

/// Bit 31 clear: a plain parameter, which an object may ignore when bit 15 is set. Bit 31 set: a place in
/// the data area of bits 24 to 29, at the offset of bits 0 to 23, counted in bits when bit 30 is set.
using ObjParaId = uint32_t;

/// Two bytes, signed: the severity from which an object sends its events. 0 adds traces; 4, the default,
/// sends nothing.
constexpr ObjParaId PID_LogLevel = 0x05320012;

#pragma pack(push, 1)

/// The head of a parameter list. Its entries follow it, and the caller vouches that they are all there.
struct ObjParaList
{
    uint32_t nReserved1;
    uint16_t nCount;
    uint8_t reserved2[6];
};
static_assert(sizeof(ObjParaList) == 12);

/// The head of an entry. Its data follow it, filled up to a multiple of 4 bytes.
struct ObjParaEntry
{
    uint32_t nContext; ///< Must be 0.
    ObjParaId id;
    uint32_t nLength;
};
static_assert(sizeof(ObjParaEntry) == 12);

#pragma pack(pop)

/// An object is asked for this only to see that it is one.
struct IObjectBase : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x00000002);

protected:
    ~IObjectBase() = default;
};

/// How the object server names an object and walks it through its states, one call at a time.
struct IRuntimeObject : IObjectBase
{
    static constexpr GUID IID = BuildInterfaceId(0x00000012);

    virtual HRESULT GetClassId(GUID* pClassId) = 0;
    virtual HRESULT GetObjectId(ObjectId* pId) = 0;
    /// The name, cut to fit and always terminated.
    virtual HRESULT GetObjectName(char* pBuffer, uint32_t nSize) = 0;
    /// An object with an id other than 0 registers under it on its way to PREOP.
    virtual HRESULT SetObjectId(ObjectId id) = 0;
    virtual HRESULT SetObjectName(const char* pName) = 0;
    /// Walks towards `target` until a step fails. The list, if any, goes to the first step upward. An object
    /// that is in use stays in OP, and finishes the walk down when its last user lets go.
    virtual HRESULT SetObjState(ObjState target, IObjectServer* pServer, const ObjParaList* pList) = 0;
    virtual HRESULT GetObjState(ObjState* pState) = 0;
    /// Copies the value to `*ppData`, which has room for `*pLength` bytes, and sets the length.
    virtual HRESULT GetObjPara(ObjParaId id, uint32_t* pLength, void** ppData, uint32_t nContext) = 0;
    virtual HRESULT SetObjPara(ObjParaId id, uint32_t nLength, const void* pData, uint32_t nContext) = 0;
    virtual HRESULT GetParentId(ObjectId* pId) = 0;
    virtual HRESULT SetParentId(ObjectId id) = 0;

protected:
    ~IRuntimeObject() = default;
};

/// Pointers into an object's data areas. While one is locked the object stays in OP.
struct IDataAreaAccess : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x03000012);

    /// In OP any thread may lock. Below OP this walks the object up first, so it must not overlap with
    /// `SetObjState` or with another lock.
    virtual HRESULT LockAreaPointer(uint32_t nSize, uint32_t nOffset, uint32_t nArea, void** ppData) = 0;
    virtual HRESULT UnlockAreaPointer(void* pData) = 0;
    virtual HRESULT GetAreaSize(uint32_t nArea, uint32_t* pSize) = 0;

protected:
    ~IDataAreaAccess() = default;
};

struct IParameterAccess : IFrameworkRoot
{
    static constexpr GUID IID = BuildInterfaceId(0x03000018);

    virtual HRESULT CheckParaPointer(ObjParaId id, uint32_t nSize) = 0;
    virtual HRESULT ReadPara(ObjParaId id, uint32_t* pLength, void* pData) = 0;
    virtual HRESULT WritePara(ObjParaId id, uint32_t nLength, const void* pData) = 0;
    virtual HRESULT GetParaPointer(ObjParaId id, uint32_t* pSize, void** ppData) = 0;

protected:
    ~IParameterAccess() = default;
};

} // namespace km
