#pragma once

#include "platform/PciBus.h"

// Requests to the runtime's driver. They take no lock.

namespace km
{

using platform::PciSlot;

constexpr uint32_t DRIVER_OK = 0;
constexpr uint32_t DRIVER_FAILED = 0xC0000001;

uint32_t DriverMapPhysical(uint32_t nPhysicalAddress, uint32_t nSize, void*& pMapped);
uint32_t DriverUnmapPhysical(void* pAddress, uint32_t nSize);

/// Gives the length when all of it was read, else 0.
uint32_t DriverGetBusData(uint32_t nBusDataType, PciSlot slot, void* pBuffer, uint32_t nLength);
/// Both give the count of bytes moved.
uint32_t DriverSetBusDataByOffset(uint32_t nBusDataType, PciSlot slot, const void* pBuffer, uint32_t nOffset,
                                  uint32_t nLength);
uint32_t DriverGetBusDataByOffset(uint32_t nBusDataType, PciSlot slot, void* pBuffer, uint32_t nOffset,
                                  uint32_t nLength);

bool DriverTranslateBusAddress(uint32_t nInterfaceType, uint32_t nBus, uint64_t nAddress,
                               uint32_t& nAddressSpace, uint32_t& nTranslated);

/// Gives the second word of the driver's answer, or 0 on failure.
uint32_t DriverReadPair(uint32_t nWord, uint32_t& nFirst);
void DriverSignal(uint32_t nWord);
bool DriverReadBlock8(uint32_t nWord, std::span<uint8_t, 8> block);

/// Null on failure.
void* OsMapPhysicalMemory(uint32_t nPhysicalAddress, uint32_t nSize);
/// Null is ignored.
void OsUnmapPhysicalMemory(void* pAddress, uint32_t nSize);
/// Maps the physical address in the third word of a resource record.
void* OsMapResource(std::span<const uint32_t, 3> record, uint32_t nSize);

} // namespace km
