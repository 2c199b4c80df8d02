#include "platform/Interrupts.h"

#include <mutex>
#include <utility>

namespace km::platform
{
namespace
{

std::mutex g_core;
thread_local bool t_bMasked = false;

} // namespace

bool SetInterruptsMasked(bool bMasked)
{
    if (bMasked && !t_bMasked)
        g_core.lock();
    else if (!bMasked && t_bMasked)
        g_core.unlock();
    return std::exchange(t_bMasked, bMasked);
}

bool InterruptsMasked()
{
    return t_bMasked;
}

} // namespace km::platform
