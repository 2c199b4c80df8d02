#pragma once

#include "os/Driver.h"

// Finding PCI cards and mapping their base address registers. Each routine gives 0 or null when the slot
// holds no card with the ids, or the BAR's index is above 5. None of them sees a BAR while another is sizing
// it.

namespace km
{

/// An id of 0 matches any.
struct PciIds
{
    uint16_t nVendor = 0;
    uint16_t nDevice = 0;
    uint16_t nSubsystemVendor = 0;
    uint16_t nSubsystem = 0;
};

uint32_t PciGetBar(PciSlot slot, uint32_t nIndex, const PciIds& ids);
uint16_t PciGetIoBase(PciSlot slot, uint32_t nIndex, const PciIds& ids);
uint8_t PciGetInterruptLine(PciSlot slot, const PciIds& ids);
void* PciMapMemoryBar(PciSlot slot, uint32_t nIndex, uint32_t nSize, const PciIds& ids);

/// Finds out the BAR's size, at most 256 MiB, and maps all of it. Here the vendor and device ids must match
/// exactly, and so must both subsystem ids unless both are 0.
void* PciMapMemoryBarSized(PciSlot slot, uint32_t nIndex, uint32_t& nSize, const PciIds& ids);

/// Sizes as many of the first BARs as there are saved values, and writes those values back.
bool PciSizeBars(PciSlot slot, std::span<const uint32_t> saved, std::span<uint32_t> sizes);

} // namespace km
