#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

// The simulated PCI bus behind the runtime's driver. It starts empty, and any thread may use it.

namespace km::platform
{

constexpr uint32_t PCI_BAR_COUNT = 6;
/// The bits of a memory BAR that say what kind it is, not where.
constexpr uint32_t PCI_BAR_KIND_BITS = 0xF;

using PciBars = std::array<uint32_t, PCI_BAR_COUNT>;

struct PciSlot
{
    uint32_t nBus;
    uint32_t nSlot;

    // NOLINTNEXTLINE(modernize-use-nullptr): mistakes the generated comparison with 0 for one with a pointer
    friend auto operator<=>(const PciSlot&, const PciSlot&) = default;
};

/// A card's configuration space.
struct PciSpace
{
    uint16_t nVendor;
    uint16_t nDevice;
    uint8_t reserved1[12] = {};
    PciBars bars;
    uint8_t reserved2[4] = {};
    uint16_t nSubsystemVendor;
    uint16_t nSubsystem;
    uint8_t reserved3[12] = {};
    uint8_t nInterruptLine;
    uint8_t reserved4[195] = {};
};
static_assert(sizeof(PciSpace) == 256 && offsetof(PciSpace, bars) == 0x10 &&
              offsetof(PciSpace, nSubsystemVendor) == 0x2C && offsetof(PciSpace, nInterruptLine) == 0x3C);

/// Puts a card into a free slot, with zeroed memory behind each BAR. A size is a power of two, or 0 for a BAR
/// that the card lacks. False when the slot is taken or there is no memory.
bool PlugPciCard(PciSlot slot, const PciSpace& space, const PciBars& sizes) noexcept;
void UnplugPciCard(PciSlot slot);

/// Both give the count of bytes moved. An empty slot reads as all ones. Only the interrupt line and those
/// bits of a BAR that lie above its size take a write.
uint32_t ReadPciSpace(PciSlot slot, uint32_t nOffset, std::span<uint8_t> data);
uint32_t WritePciSpace(PciSlot slot, uint32_t nOffset, std::span<const uint8_t> data);

/// The card memory at a physical address; null unless one BAR covers the whole range.
void* FindPciMemory(uint32_t nAddress, uint32_t nSize);

} // namespace km::platform
