#pragma once

#include "Ovx/NqlCallbackPortR0.h"
#include "Ovx/PacketQueue.h"
#include "os/Event.h"
#include "os/Thread.h"

namespace km
{

/// A callback port that passes packets which arrive in the real-time context to a thread of its own, and
/// serves all others at once. A request that finds the thread's queue full goes back with the router's error
/// for a full queue; a response is kept until the thread has served the queue. That thread calls `OnPacket`,
/// so the destructor of a class that replaces it, or what it calls, begins with `EndWorkerThread`.
class CNqlWorkerPortR0 : public CNqlCallbackPortR0
{
public:
    /// Neither command is answered.
    static constexpr uint16_t COMMAND_SET_PORT_FLAG = 251;
    static constexpr uint16_t COMMAND_CLEAR_PORT_FLAG = 252;

    CNqlWorkerPortR0(uint16_t nPort, const char* pName, int32_t nKind, int32_t nFlags);
    ~CNqlWorkerPortR0() override;

    void ReceivePacket(PacketPtr packet) override;
    /// Starts the thread too, and leaves the port unregistered if it cannot. Does nothing when registered.
    void Register(const NqlRouterCallbacks* pTable) override;
    void Unregister() override;
    /// Waits up to 20 s for the thread and frees the packets still queued. Later ones are served at once. A
    /// thread that is still busy after that keeps the port from starting another one until it has ended.
    void StopWorkerThread();

    virtual const char* GetServerName() = 0;

    void SetPortFlag() { m_bPortFlag = true; }
    void ClearPortFlag() { m_bPortFlag = false; }
    bool GetPortFlag() const { return m_bPortFlag; }

protected:
    virtual void RunWorkerThread();

    /// Stops the thread, and returns only once it has left the port's code, however long that takes. In the
    /// thread itself it does not wait.
    void EndWorkerThread();

    bool m_bStartThread = true;
    uint16_t m_nOwnRegistrationParam = 0; ///< 0 stands for the default.

private:
    enum class Handover
    {
        Queued,
        QueueFull,
        NoWorker,
    };

    static void WorkerThreadStart(void* pPort);
    bool StartWorkerThread();
    /// Leaves the packet with the caller unless it is queued.
    Handover HandToWorker(PacketPtr& packet);

    CNqlMessageQueue m_queue;
    OsThread m_workerThread;
    /// Guards the event, which exists for as long as the worker takes packets.
    CCriticalSection m_eventLock;
    std::optional<COsEvent> m_newCommandEvent;
    std::atomic<bool> m_bStopRequested = false;
    std::atomic<bool> m_bPortFlag = false;
};

} // namespace km
