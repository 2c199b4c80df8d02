#include "platform/Processor.h"

#include <array>
#include <atomic>
#include <chrono>

#ifdef __arm__
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <unistd.h>
#endif

namespace km::platform
{
namespace
{

constexpr uint32_t MAIN_ID = 0x000F0000; // No implementer; the architecture field says ARMv7.

std::atomic<uint32_t>& Stored(CpuRegister id)
{
    static std::array<std::atomic<uint32_t>, size_t(CpuRegister::Count)> registers{};
    return registers[size_t(id)];
}

constexpr uint32_t MONITOR_ENABLE = 1;

#ifdef __arm__

// One try at a time, so that the handler, the way out and the former action are those of the try under way.
std::mutex g_tryMutex;
sigjmp_buf g_tryExit;
std::atomic<pid_t> g_nTryingThread{0};
struct sigaction g_formerAction;

void HandOn(int nSignal, siginfo_t* pInfo, void* pContext)
{
    if (g_formerAction.sa_flags & SA_SIGINFO)
        g_formerAction.sa_sigaction(nSignal, pInfo, pContext);
    else if (g_formerAction.sa_handler == SIG_DFL)
    {
        // The default ends the process: the instruction traps again, or the signal is raised again, once
        // this handler has returned.
        sigaction(SIGILL, &g_formerAction, nullptr);
        if (pInfo->si_code <= 0)
            raise(nSignal);
    }
    else if (g_formerAction.sa_handler != SIG_IGN)
        g_formerAction.sa_handler(nSignal);
}

/// Only an instruction that traps in the thread that tries is the refusal; a signal sent by anyone
/// (a code of 0 or below) is not.
void OnIllegalInstruction(int nSignal, siginfo_t* pInfo, void* pContext)
{
    if (pInfo->si_code > 0 && g_nTryingThread.load() == gettid())
        siglongjmp(g_tryExit, 1);
    HandOn(nSignal, pInfo, pContext);
}

/// Runs the accesses with SIGILL caught, and restores the former action after them. False when they trap.
template <class Accesses>
bool TryPrivileged(Accesses accesses)
{
    const std::lock_guard lock(g_tryMutex);
    // The former action is known before the guard is in place, so that a signal is never handed to a
    // stale one. A signal handed on blocks and restarts as it would have done.
    if (sigaction(SIGILL, nullptr, &g_formerAction) != 0)
        return false;
    struct sigaction guard = {};
    guard.sa_sigaction = OnIllegalInstruction;
    guard.sa_flags = SA_SIGINFO | (g_formerAction.sa_flags & SA_RESTART);
    guard.sa_mask = g_formerAction.sa_mask;
    if (sigaction(SIGILL, &guard, nullptr) != 0)
        return false;

    const auto end = [] {
        g_nTryingThread = 0;
        sigaction(SIGILL, &g_formerAction, nullptr);
    };
    // The way back from the trap restores the signal mask, and leaves nothing that needs destroying.
    if (sigsetjmp(g_tryExit, 1) == 0)
    {
        g_nTryingThread = gettid();
        accesses();
        end();
        return true;
    }
    end();
    return false;
}

#endif

} // namespace

uint32_t ReadCpuRegister(CpuRegister id)
{
    if (id == CpuRegister::MainId)
        return MAIN_ID;
    if (id == CpuRegister::CycleCount)
        return uint32_t(
            std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count());
    return Stored(id);
}

void WriteCpuRegister(CpuRegister id, uint32_t nValue)
{
    if (id == CpuRegister::CountEnableSet)
        Stored(id) |= nValue;
    else
        Stored(id) = nValue;
}

std::optional<uint32_t> EnableCycleCounter(uint32_t nCounters)
{
#ifdef __arm__
    uint32_t nMainId = 0;
    const bool bDone = TryPrivileged([&] {
        uint32_t nControl = 0;
        asm volatile("mrc p15, 0, %0, c0, c0, 0" : "=r"(nMainId));
        asm volatile("mrc p15, 0, %0, c9, c12, 0" : "=r"(nControl));
        asm volatile("mcr p15, 0, %0, c9, c12, 0" : : "r"(nControl | MONITOR_ENABLE));
        asm volatile("mcr p15, 0, %0, c9, c12, 1" : : "r"(nCounters));
    });
    return bDone ? std::optional(nMainId) : std::nullopt;
#else
    WriteCpuRegister(CpuRegister::MonitorControl,
                     ReadCpuRegister(CpuRegister::MonitorControl) | MONITOR_ENABLE);
    WriteCpuRegister(CpuRegister::CountEnableSet, nCounters);
    return ReadCpuRegister(CpuRegister::MainId);
#endif
}

void SyncCacheLine(void* pAddress)
{
    // The system widens the range to whole lines.
    char* pByte = static_cast<char*>(pAddress);
    __builtin___clear_cache(pByte, pByte + 1);
}

VectorInstructions WidestVectorInstructions()
{
#ifdef __x86_64__
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return VectorInstructions::Avx512f;
    return __builtin_cpu_supports("avx2") ? VectorInstructions::Avx2 : VectorInstructions::Sse2;
#else
    return VectorInstructions::None;
#endif
}

} // namespace km::platform
