#pragma once

#include "Ovx/watch/servers/DeviceServerBase.h"
#include "kmfilter/RtSystem.h"

namespace km
{

/// The device server. While it lives and no newer one does, it is the module instance, through which the
/// module's memory, clock and execution context reach the router by its port; it never reports the real-time
/// context, so its worker port serves every packet at once. The host registers the port, which announces the
/// device id, then calls `StartUp`, and in the end `ShutDown` and `Unregister`, all in its control thread.
class COvxDeviceServerR0 : public COvxDeviceServerBaseR0
{
public:
    static constexpr uint16_t ALLOCATOR_PORT = 500;
    /// `StartUp`'s results.
    static constexpr int32_t STARTED = 0;
    static constexpr int32_t NO_RT_SYSTEM = 2;

    COvxDeviceServerR0(uint16_t nDeviceId, uint16_t nPort, const char* pName);
    ~COvxDeviceServerR0() override;

    /// Counts the module's usage, sets "RunAsDevice" from the registry, fetches the runtime allocator on
    /// port 500 and creates the notification task lists. `NO_RT_SYSTEM`, and nothing done, without the
    /// real-time system.
    virtual void StartUp(uint32_t nWord, int32_t* pResult);
    virtual void GetVersion(uint32_t nWordA, uint32_t nWordB, uint8_t pVersion[4]);
    /// Stops the worker thread and the services, and on port 500 gives the allocator back.
    virtual int32_t ShutDown(uint32_t nWordA, uint32_t nWordB);
    virtual int32_t StopServices();
    virtual int32_t ReturnZero() { return 0; }
    virtual int32_t ReturnZeroToo() { return 0; }
    virtual void SetUserWord(uint32_t nWord) { m_nUserWord = nWord; }
    virtual uint32_t GetUserWord() { return m_nUserWord; }
    virtual uint8_t* GetDeviceVersion(uint8_t pOut[4]);
    /// Counts this server as one user of the real-time system, or no longer for null. 1 when that is so
    /// already, else the new count.
    virtual int32_t SetModuleUsage(const IFrameworkRoot* pRtSystem);
    virtual uint32_t GetRegistrationWord() { return 0; }

    bool StoresSymbolVersions() override { return true; }

    /// Registers the port, then the device id when the port is registered.
    void Register(const NqlRouterCallbacks* pTable) override;
    /// Withdraws the device id, then the port.
    void Unregister() override;

private:
    /// The module instance's operations, on this server's port.
    class InstanceTable final : public IModuleInstance
    {
    public:
        explicit InstanceTable(COvxDeviceServerR0& server) : m_server(server) {}
        void* RouterAllocPacket(uint32_t nSize, void* pPort) override;
        uintptr_t ForwardRouterCallB(uintptr_t a, uintptr_t b) override;
        void RouterFreePacket(void* pBlock, void* pPort) override;
        uintptr_t ForwardRouterCallC(uintptr_t a, uintptr_t b) override;
        uintptr_t ForwardRouterCallA(uintptr_t a, uintptr_t b) override;
        int32_t QueryExecContext() override { return EXEC_CONTEXT_ORDINARY; }
        TimeFile100ns GetCurrentTime() override;

    private:
        COvxDeviceServerR0& m_server;
    };

    CInterfacePtr<IObjectServer> FindObjectServer() const;
    void WithdrawDeviceId();

    InstanceTable m_instanceTable{*this};
    const uint16_t m_nDeviceId;
    uint32_t m_nUserWord = 0;
    bool m_bModuleUsageCounted = false;
    /// Whether this server counts as a module instance, which it does once however often it starts.
    bool m_bInstanceCounted = false;
    std::atomic<bool> m_bDeviceIdRegistered = false;
    CInterfaceHolderT<IRtSystem> m_rtSystem{OBJID_RT_SYSTEM};
    /// Last, so that the server stops being the module instance before any of its parts goes.
    ModuleInstanceEntry m_instanceEntry{m_instanceTable};
};

} // namespace km
