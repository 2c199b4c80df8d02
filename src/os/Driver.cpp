#include "os/Driver.h"

#include "os/Memory.h"
#include "platform/Device.h"

#include <algorithm>
#include <cstring>

namespace km
{
namespace
{

using namespace platform;

template <class Input>
std::optional<uint32_t> Request(DriverCode code, const Input& in, void* pOut = nullptr, uint32_t nOutSize = 0)
{
    return DeviceIoControl(RUNTIME_DEVICE, code, &in, sizeof in, pOut, nOutSize);
}

uint32_t TransferByOffset(DriverCode code, const BusDataByOffsetRequest& in)
{
    uint32_t nCount = 0;
    return Request(code, in, &nCount, sizeof nCount) == sizeof nCount ? nCount : 0;
}

} // namespace

uint32_t DriverMapPhysical(uint32_t nPhysicalAddress, uint32_t nSize, void*& pMapped)
{
    const MapRequest in{nPhysicalAddress, nSize};
    return Request(DriverCode::MapPhysical, in, &pMapped, sizeof pMapped) ? DRIVER_OK : DRIVER_FAILED;
}

uint32_t DriverUnmapPhysical(void* pAddress, uint32_t nSize)
{
    return Request(DriverCode::UnmapPhysical, UnmapRequest{pAddress, nSize}) ? DRIVER_OK : DRIVER_FAILED;
}

uint32_t DriverGetBusData(uint32_t nBusDataType, PciSlot slot, void* pBuffer, uint32_t nLength)
{
    // The output is declared as the data and the count, and the driver may fill all of it: it gets a block
    // of that size, with the record at its start.
    const uint64_t nDeclared = uint64_t(nLength) + sizeof(BusDataAnswer::nCount);
    OsArray<uint8_t> out;
    if (nDeclared > UINT32_MAX || !out.Allocate(std::max<uint64_t>(nDeclared, sizeof(BusDataAnswer))))
        return 0;
    const BusDataAnswer answer{0, pBuffer};
    std::memcpy(out.data(), &answer, sizeof answer);

    const BusDataRequest in{nBusDataType, slot.nBus, slot.nSlot, nLength};
    const auto nReported = Request(DriverCode::GetBusData, in, out.data(), uint32_t(nDeclared));
    uint32_t nCount = 0;
    std::memcpy(&nCount, out.data(), sizeof nCount);
    return nReported && nCount == nLength ? *nReported - sizeof nCount : 0;
}

uint32_t DriverSetBusDataByOffset(uint32_t nBusDataType, PciSlot slot, const void* pBuffer, uint32_t nOffset,
                                  uint32_t nLength)
{
    return TransferByOffset(DriverCode::SetBusDataByOffset, {nBusDataType, slot.nBus, slot.nSlot,
                                                             const_cast<void*>(pBuffer), nOffset, nLength});
}

uint32_t DriverGetBusDataByOffset(uint32_t nBusDataType, PciSlot slot, void* pBuffer, uint32_t nOffset,
                                  uint32_t nLength)
{
    return TransferByOffset(DriverCode::GetBusDataByOffset,
                            {nBusDataType, slot.nBus, slot.nSlot, pBuffer, nOffset, nLength});
}

bool DriverTranslateBusAddress(uint32_t nInterfaceType, uint32_t nBus, uint64_t nAddress,
                               uint32_t& nAddressSpace, uint32_t& nTranslated)
{
    const TranslateRequest in{nInterfaceType,           nBus,           uint32_t(nAddress),
                              uint32_t(nAddress >> 32), &nAddressSpace, 0};
    uint32_t* pTranslated = &nTranslated;
    return Request(DriverCode::TranslateBusAddress, in, &pTranslated, sizeof(void*)) == sizeof(void*);
}

uint32_t DriverReadPair(uint32_t nWord, uint32_t& nFirst)
{
    uint32_t pair[2] = {};
    if (!Request(DriverCode::ReadPair, nWord, pair, sizeof pair))
        return 0;
    nFirst = pair[0];
    return pair[1];
}

void DriverSignal(uint32_t nWord)
{
    Request(DriverCode::Signal, nWord);
}

bool DriverReadBlock8(uint32_t nWord, std::span<uint8_t, 8> block)
{
    return Request(DriverCode::ReadBlock8, nWord, block.data(), block.size()) == block.size();
}

void* OsMapPhysicalMemory(uint32_t nPhysicalAddress, uint32_t nSize)
{
    void* pMapped = nullptr;
    return DriverMapPhysical(nPhysicalAddress, nSize, pMapped) == DRIVER_OK ? pMapped : nullptr;
}

void OsUnmapPhysicalMemory(void* pAddress, uint32_t nSize)
{
    if (pAddress)
        DriverUnmapPhysical(pAddress, nSize);
}

void* OsMapResource(std::span<const uint32_t, 3> record, uint32_t nSize)
{
    return OsMapPhysicalMemory(record[2], nSize);
}

} // namespace km
