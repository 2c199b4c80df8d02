#include "platform/Processor.h"

#include <array>
#include <atomic>
#include <chrono>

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

void SyncCacheLine(void* pAddress)
{
    // The system widens the range to whole lines.
    char* pByte = static_cast<char*>(pAddress);
    __builtin___clear_cache(pByte, pByte + 1);
}

} // namespace km::platform
