#include "Ovx/NqlWorkerPortR0.h"

#include "os/ModuleInstance.h"

#include <cstdio>

namespace km
{
namespace
{

constexpr int32_t WORKER_PRIORITY = 128;
constexpr uint32_t STOP_TIMEOUT_MS = 20000;

} // namespace

CNqlWorkerPortR0::CNqlWorkerPortR0(uint16_t nPort, const char* pName, int32_t nKind, int32_t nFlags)
    : CNqlCallbackPortR0(nPort, pName, nKind, nFlags | NQL_PORT_FLAG_COMMON | NQL_PORT_FLAG_QUEUED),
      m_queue(*this)
{
}

CNqlWorkerPortR0::~CNqlWorkerPortR0()
{
    CNqlWorkerPortR0::Unregister();
    EndWorkerThread();
}

void CNqlWorkerPortR0::Register(const NqlRouterCallbacks* pTable)
{
    if (!pTable || IsRegistered())
        return;
    const uint16_t nParam =
        m_nOwnRegistrationParam ? m_nOwnRegistrationParam : NQL_DEFAULT_REGISTRATION_PARAM;
    if (!RegisterWith(*pTable, MakeRegistration(NQL_KIND_WORKER, m_nPortFlags, nParam)) || !m_bStartThread)
        return;
    if (StartWorkerThread())
        m_pRouterService = static_cast<const ObjectServerService*>(QueryRouterService(SERVICE_OBJECT_SERVER));
    else
        CNqlWorkerPortR0::Unregister();
}

void CNqlWorkerPortR0::Unregister()
{
    if (!IsRegistered())
        return;
    LeaveRouter();
    StopWorkerThread();
    m_pRouterService = nullptr;
    m_pRouterTable = nullptr;
}

void CNqlWorkerPortR0::ReceivePacket(PacketPtr packet)
{
    if (packet->commandId == COMMAND_SET_PORT_FLAG || packet->commandId == COMMAND_CLEAR_PORT_FLAG)
    {
        m_bPortFlag = packet->commandId == COMMAND_SET_PORT_FLAG;
        return;
    }

    const bool bRealTime = ModuleQueryExecContext() == EXEC_CONTEXT_REAL_TIME;
    const Handover handover = bRealTime ? HandToWorker(packet) : Handover::NoWorker;
    if (handover == Handover::Queued)
        return;
    if (handover == Handover::NoWorker)
        OnPacket(std::move(packet));
    // One that carries an error is let go unanswered.
    else if (packet->errorCode == 0)
        ReplyWithError(std::move(packet), NQL_ERROR_QUEUE_FULL);
}

CNqlWorkerPortR0::Handover CNqlWorkerPortR0::HandToWorker(PacketPtr& packet)
{
    const std::lock_guard guard(m_eventLock);
    if (!m_newCommandEvent)
        return Handover::NoWorker;
    packet = m_queue.Push(std::move(packet));
    m_newCommandEvent->Set();
    return packet ? Handover::QueueFull : Handover::Queued;
}

bool CNqlWorkerPortR0::StartWorkerThread()
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d_NEW_NQLCMD_ARRIVED", EVENT_NAME_PREFIX, GetPort());
    COsEvent event(name);
    if (!event.IsValid())
        return false;

    const std::lock_guard guard(m_eventLock);
    // One that outlasted its stop would serve beside the new one.
    if (m_workerThread && OsWaitForObject(m_workerThread, 0) != WaitResult::Signalled)
        return false;
    m_bStopRequested = false;
    m_workerThread = OsCreateThread(WorkerThreadStart, this);
    if (!m_workerThread)
        return false;
    m_newCommandEvent = std::move(event);
    return true;
}

void CNqlWorkerPortR0::StopWorkerThread()
{
    std::unique_lock guard(m_eventLock);
    std::optional<COsEvent> event = std::exchange(m_newCommandEvent, std::nullopt);
    guard.unlock();
    if (!event)
        return;

    m_bStopRequested = true;
    event->Set();
    // A thread that is still busy keeps its handle, so that the port is not freed under it.
    if (OsWaitForObject(m_workerThread, STOP_TIMEOUT_MS) == WaitResult::Signalled)
        m_workerThread = {};
    m_queue.Clear();
}

void CNqlWorkerPortR0::EndWorkerThread()
{
    StopWorkerThread();
    if (m_workerThread && !m_workerThread.IsCurrent())
        OsWaitForObject(m_workerThread, WAIT_FOREVER);
    m_workerThread = {};
}

void CNqlWorkerPortR0::WorkerThreadStart(void* pPort)
{
    static_cast<CNqlWorkerPortR0*>(pPort)->RunWorkerThread();
}

void CNqlWorkerPortR0::RunWorkerThread()
{
    OsThreadStartHook();
    // Getting the lock is the start signal. The thread has a hold of its own on the event, because whoever
    // stops it does not wait for ever.
    std::unique_lock guard(m_eventLock);
    std::optional<COsEvent> event = m_newCommandEvent;
    guard.unlock();
    OsSetOwnThreadPriority(WORKER_PRIORITY);

    while (event && !m_bStopRequested)
    {
        if (PacketPtr packet = m_queue.Pop())
            OnPacket(std::move(packet));
        else
            event->WaitInfinite();
    }
}

} // namespace km
