#include "platform/MemoryProbe.h"

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <unistd.h>

namespace km::platform
{
namespace
{

// A fault in a probe jumps back into it. Initial-exec, so that the handler's look at it allocates nothing.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* t_pLanding = nullptr;

struct sigaction g_segv
{
};
struct sigaction g_bus
{
};

/// Gives a fault that is none of ours to the handler that was there before.
void HandOn(int nSignal, siginfo_t* pInfo, void* pContext)
{
    const struct sigaction& previous = nSignal == SIGBUS ? g_bus : g_segv;
    if ((previous.sa_flags & SA_SIGINFO) != 0)
    {
        previous.sa_sigaction(nSignal, pInfo, pContext);
    }
    else if (previous.sa_handler == SIG_DFL)
    {
        // The process ends as it would have without us.
        signal(nSignal, SIG_DFL);
        raise(nSignal);
    }
    else if (previous.sa_handler != SIG_IGN)
    {
        previous.sa_handler(nSignal);
    }
}

void OnFault(int nSignal, siginfo_t* pInfo, void* pContext)
{
    // Only a fault that the processor raised while this thread probes is the probe's.
    if (sigjmp_buf* pLanding = t_pLanding; pLanding && pInfo->si_code > 0)
        siglongjmp(*pLanding, 1);
    HandOn(nSignal, pInfo, pContext);
}

bool InstallHandler()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = OnFault;
    // Not deferred, so that a jump back leaves the signal mask as it was, and the probe saves no mask.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, &g_segv) == 0 && sigaction(SIGBUS, &action, &g_bus) == 0;
}

/// A handler that ran with its signal blocked, as one under a sanitizer's wrapper may, leaves it blocked when
/// it jumps out. A fault while blocked would end the process, so unblocking takes nothing from anyone.
void UnblockFaults()
{
    sigset_t faults;
    sigemptyset(&faults);
    sigaddset(&faults, SIGSEGV);
    sigaddset(&faults, SIGBUS);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

/// Installs the handler once for all probes, and gives the mask of an address within its page; 0 when
/// there is no handler.
uintptr_t PageMask()
{
    static const bool bInstalled = InstallHandler();
    static const auto nPageMask = uintptr_t(sysconf(_SC_PAGESIZE)) - 1;
    return bInstalled ? nPageMask : 0;
}

// In assembly, so that neither the compiler nor a sanitizer takes the probe for an ordinary access.
void ReadByte(uintptr_t nAddress)
{
#if defined(__x86_64__) || defined(__i386__)
    uint8_t nByte;
    asm volatile("movb (%1), %0" : "=q"(nByte) : "r"(nAddress) : "memory");
#elif defined(__aarch64__)
    uint32_t nByte;
    asm volatile("ldrb %w0, [%1]" : "=r"(nByte) : "r"(nAddress) : "memory");
#elif defined(__arm__)
    uint32_t nByte;
    asm volatile("ldrb %0, [%1]" : "=r"(nByte) : "r"(nAddress) : "memory");
#else
#error "No memory probe for this processor"
#endif
}

void AddZero(uintptr_t nAddress)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("lock addb $0, (%0)" : : "r"(nAddress) : "memory", "cc");
#elif defined(__aarch64__)
    uint32_t nByte, nFailed;
    asm volatile("1: ldxrb %w0, [%2]\n"
                 "   stxrb %w1, %w0, [%2]\n"
                 "   cbnz %w1, 1b"
                 : "=&r"(nByte), "=&r"(nFailed)
                 : "r"(nAddress)
                 : "memory");
#elif defined(__arm__)
    uint32_t nByte, nFailed;
    asm volatile("1: ldrexb %0, [%2]\n"
                 "   strexb %1, %0, [%2]\n"
                 "   cmp %1, #0\n"
                 "   bne 1b"
                 : "=&r"(nByte), "=&r"(nFailed)
                 : "r"(nAddress)
                 : "memory", "cc");
#else
#error "No memory probe for this processor"
#endif
}

/// Touches one byte of each page from the first byte of the range to its last.
template <void (*Touch)(uintptr_t)>
bool ProbePages(const void* pStart, size_t nLength)
{
    if (nLength == 0)
        return true;
    const auto nFirst = reinterpret_cast<uintptr_t>(pStart);
    if (nFirst == 0 || nLength - 1 > UINTPTR_MAX - nFirst)
        return false;
    const uintptr_t nPageMask = PageMask();
    if (nPageMask == 0)
        return false;

    const uintptr_t nLast = nFirst + (nLength - 1);
    sigjmp_buf landing;
    if (sigsetjmp(landing, 0) != 0)
    {
        t_pLanding = nullptr;
        UnblockFaults();
        return false;
    }
    t_pLanding = &landing;
    for (uintptr_t nAddress = nFirst;; nAddress = (nAddress | nPageMask) + 1)
    {
        Touch(nAddress);
        if ((nAddress | nPageMask) >= nLast)
            break;
    }
    t_pLanding = nullptr;
    return true;
}

} // namespace

bool IsReadable(const void* pStart, size_t nLength)
{
    return ProbePages<ReadByte>(pStart, nLength);
}

bool IsWritable(const void* pStart, size_t nLength)
{
    return ProbePages<AddZero>(pStart, nLength);
}

} // namespace km::platform
