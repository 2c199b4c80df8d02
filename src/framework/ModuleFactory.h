#pragma once

#include "framework/ModuleInfo.h"
#include "kmfilter/Router.h"
#include "os/InterfaceHolder.h"
#include "os/ModuleInstance.h"

#include <optional>

namespace km
{

enum class ClassMapRequest : uint32_t
{
    Enumerate = 0, ///< Writes the id of the class at the index; `S_FALSE` past the last.
    Create = 1,    ///< Hands out an interface of a new object of the class.
    Name = 2,      ///< Gives the class's name.
    Test = 3,      ///< `S_OK` for a class of this module.
};

/// What the requests after the first mean is agreed between the runtime and a module that has items.
enum class ItemMapRequest : uint32_t
{
    Enumerate = 0, ///< Writes the id of the item at the index, and its name if any; `S_FALSE` past the last.
    Request1 = 1,
    Request2 = 2,
    Request3 = 3,
    Request4 = 4,
    Request5 = 5,
};

/// The further words of an item request. Requests 2 to 5 each need the word of their number.
struct ItemMapWords
{
    void* pFirst = nullptr;
    const char** ppName = nullptr;
    void* pThird = nullptr;
    void* pFourth = nullptr;
    void* pFifth = nullptr;
};

/// Ties a module to the runtime, and answers the runtime's requests from the class map and the item map
/// that a derived factory supplies. It is the module instance from its construction on, while no newer one
/// lives.
///
/// `Connect`, `Attach`, `Detach` and `Disconnect` are for the runtime's control thread. Each may be repeated:
/// the factory is counted once. Its last `Release` deletes nothing; its owner disconnects and destroys it.
class CModuleFactoryBase : public IModuleInstance,
                           public IClassProvider,
                           public IClassCreator,
                           public IItemProvider,
                           public OsAllocated
{
public:
    static constexpr int32_t ATTACH_OK = 0;
    static constexpr int32_t ATTACH_NO_RT_SYSTEM = 2;

    CModuleFactoryBase();
    virtual ~CModuleFactoryBase();

    virtual void GetVersion(uint32_t nWord, uint8_t pVersion[4]);

    /// Registers the module's classes, items and information, and counts the instance, which routes module
    /// memory to the runtime. Without a router it only counts; without an object server it does nothing.
    virtual void Connect(const NqlRouterCallbacks* pContext);
    /// Undoes `Connect`. The real-time system object stays until `Detach`.
    virtual void Disconnect();

    /// Obtains the real-time system object. The result is `ATTACH_OK` or `ATTACH_NO_RT_SYSTEM`.
    virtual void Attach(uint32_t nWord, int32_t& nResult);
    virtual int32_t Detach(uint32_t nWordA, uint32_t nWordB);

    virtual void SetModuleWord(uint32_t nWord) { m_nModuleWord = nWord; }
    /// The text stays the caller's.
    void SetModuleName(const char* pName) { m_info.SetName(pName); }
    void SetModuleData(const CModuleInfo::DataWords& words) { m_info.SetData(words); }

    void* RouterAllocPacket(uint32_t nSize, void* pPort) override;
    uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b) override;
    void RouterFreePacket(void* pBlock, void* pPort) override;
    uintptr_t ForwardRouterCallC(uintptr_t a, uintptr_t b) override;
    uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b) override;
    int32_t QueryExecContext() override;
    TimeFile100ns GetCurrentTime() override;

    uint32_t AddRef() override { return ++m_nReferences; }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t Release() override { return --m_nReferences; }

    HRESULT CreateInstance(const GUID* pClassId, const GUID* pIid, void** ppOut) override;
    HRESULT GetNextClassId(uint32_t* pIndex, GUID* pClassId) override;
    HRESULT GetClassName(const GUID* pClassId, const char** ppName) override;
    HRESULT CreateInstanceChecked(const GUID* pClassId, const GUID* pIid, void** ppOut) override;
    HRESULT ItemRequest1(const GUID* pId, void* pX, void* pY, void* pZ) override;
    HRESULT ItemRequestNone() override { return S_OK; }
    HRESULT ItemRequest3(const GUID* pId, void* pOut) override;

protected:
    /// After each successful `Attach`.
    virtual void OnAttach() {}
    /// At the start of each `Detach`.
    virtual void OnDetach(uint32_t /*nWordA*/, uint32_t /*nWordB*/) {}

    /// The module's classes: none here. Only `Enumerate` may write the id.
    virtual HRESULT DispatchClassMap(ClassMapRequest request, uint32_t nIndex, GUID* pClassId,
                                     const GUID* pIid, void** ppOut, const char** ppName);
    /// The module's items: none here. Only `Enumerate` may write the id.
    virtual HRESULT DispatchItemMap(ItemMapRequest request, uint32_t nIndex, GUID* pId,
                                    const ItemMapWords& words);
    /// Gives the item at the index and raises the index; false past the last item.
    virtual bool GetNextItem(uint32_t& nIndex, GUID& id, const char*& pName);

    /// A map answers `E_POINTER` to a request that lacks a pointer which it needs.
    static bool LacksPointer(ClassMapRequest request, const GUID* pClassId, const GUID* pIid,
                             const char** ppName);
    static bool LacksPointer(ItemMapRequest request, const GUID* pId, const ItemMapWords& words);

private:
    void RegisterWithServer();
    void UnregisterFromServer();
    /// The id under which the runtime knows the item at the index, which is raised.
    std::optional<GUID> GetNextItemId(uint32_t& nIndex);

    std::atomic<uint32_t> m_nReferences = 0;
    CInterfaceHolderT<IObjectServer> m_objectServer;
    CInterfaceHolderT<INqlRouter> m_router{OBJID_NQL_ROUTER};
    CInterfaceHolderT<IRtSystem> m_rtSystem{OBJID_RT_SYSTEM};
    uint32_t m_nModuleWord = 0;
    CModuleInfo m_info{nullptr, 0};
    bool m_bConnected = false;
    bool m_bAttached = false;
    /// Last, so that the factory is the module instance until its parts begin to go.
    ModuleInstanceEntry m_instanceEntry{*this};
};

/// What a module's own factory derives from. As it is, the factory of a module without classes or items.
class CModuleFactoryImpl : public CModuleFactoryBase
{
};

} // namespace km
