#include "platform/Thread.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace km::platform
{

Thread::Thread(void (*pStart)(void*), void* pParameter)
    : m_thread([pStart, pParameter, ended = m_ended] {
          pStart(pParameter);
          ended->Set();
      })
{
}

std::unique_ptr<Thread> Thread::Start(void (*pStart)(void*), void* pParameter) noexcept
try
{
    return std::unique_ptr<Thread>(new Thread(pStart, pParameter));
}
catch (const std::exception&)
{
    return nullptr;
}

Thread::~Thread()
{
    if (m_thread.joinable())
        m_thread.detach();
}

WaitResult Thread::Wait(uint32_t nMilliseconds)
{
    if (m_ended->Wait(0) != WaitResult::Signalled && IsCurrent())
        return WaitResult::Failed;

    const WaitResult result = m_ended->Wait(nMilliseconds);
    const std::lock_guard lock(m_joining);
    if (result == WaitResult::Signalled && m_thread.joinable())
        m_thread.join();
    return result;
}

void SetOwnThreadPriority(int nPriority)
{
    constexpr int ORDINARY = 251;
    constexpr int LEAST_URGENT = 255;
    constexpr int MOST_URGENT_NICE = -20;

    // Nice values keep the order of urgency without letting a runaway thread starve the machine.
    const int nBelowOrdinary = std::clamp(nPriority, 0, LEAST_URGENT) - ORDINARY;
    const int nNice = nBelowOrdinary >= 0 ? nBelowOrdinary : -nBelowOrdinary * MOST_URGENT_NICE / ORDINARY;
    setpriority(PRIO_PROCESS, id_t(gettid()), nNice);
}

uint32_t LastError()
{
    return uint32_t(errno);
}

SystemInfo GetSystemInfo()
{
    return {uint32_t(sysconf(_SC_PAGESIZE)), uint32_t(sysconf(_SC_NPROCESSORS_ONLN))};
}

} // namespace km::platform
