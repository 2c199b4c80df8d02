/*
 * Reads PCI configuration space, checks the card's ids, and maps or sizes its base address
 * registers. Lookups go through `ReadSpace`, which copies the configuration under the guard and
 * releases it, so later steps work on a snapshot. Sizing overwrites the live BARs for a moment;
 * `PciSizeBars` therefore holds one guard from the first write until the old values are back.
 * Mapping takes the same guard, and each step's guard ends before the next step takes its own.
 */
#include "os/Pci.h"

#include "os/Lock.h"
#include "platform/Device.h"

#include <algorithm>

namespace km
{
namespace
{

using namespace platform;

// An empty slot reads as all ones, so this vendor id means that there is no card.
constexpr uint16_t NO_VENDOR = 0xFFFF;
constexpr uint32_t BARS_OFFSET = offsetof(PciSpace, bars);

CCriticalSection g_pciSection;

/// The PCI lock is older than `RunAsDevice`, so the mode is chosen at each use. The section is taken
/// in both modes, to exclude a holder that came before the flag changed. Guards must not nest: an inner
/// one might mask interrupts with the section held, which is the wrong order.
class PciGuard
{
public:
    PciGuard() { g_pciSection.lock(); }
    PciGuard(const PciGuard&) = delete;
    PciGuard& operator=(const PciGuard&) = delete;

    // Undoes the constructor in reverse: the member initialiser masked interrupts before the
    // section was taken, so the section is released before they are restored.
    ~PciGuard()
    {
        g_pciSection.unlock();
        OsUnlockInterrupts(m_bUnmask);
    }

private:
    // Remembers what this guard did, so the destructor restores correctly even if `RunAsDevice`
    // changes meanwhile. Outside device mode interrupts are not touched here.
    const bool m_bUnmask = RunAsDevice && OsDisableInterruptsSaved();
};

std::optional<PciSpace> ReadSpace(PciSlot slot, uint32_t nLength)
{
    PciSpace space{};
    const PciGuard guard;
    if (DriverGetBusData(BUS_DATA_PCI_CONFIGURATION, slot, &space, nLength) != nLength ||
        space.nVendor == NO_VENDOR)
        return std::nullopt;
    return space;
}

std::optional<PciSpace> FindCard(PciSlot slot, const PciIds& ids)
{
    const auto matches = [](uint16_t nWanted, uint16_t nFound) { return nWanted == 0 || nWanted == nFound; };
    const auto space = ReadSpace(slot, sizeof(PciSpace));
    const bool bFound =
        space && matches(ids.nVendor, space->nVendor) && matches(ids.nDevice, space->nDevice) &&
        matches(ids.nSubsystemVendor, space->nSubsystemVendor) && matches(ids.nSubsystem, space->nSubsystem);
    return bFound ? space : std::nullopt;
}

bool MatchesExactly(const PciSpace& space, const PciIds& ids)
{
    const bool bAnySubsystem = ids.nSubsystemVendor == 0 && ids.nSubsystem == 0;
    return space.nVendor == ids.nVendor && space.nDevice == ids.nDevice &&
           (bAnySubsystem ||
            (space.nSubsystemVendor == ids.nSubsystemVendor && space.nSubsystem == ids.nSubsystem));
}

void* MapBar(PciSlot slot, uint32_t nBar, uint32_t nSize)
{
    uint32_t nAddressSpace = 0;
    uint32_t nAddress = 0;
    // A BAR of 0 stands for no matching card, an index out of range or a register the card leaves
    // unset, so callers need not tell these apart.
    if (nBar == 0 || !DriverTranslateBusAddress(INTERFACE_PCI_BUS, slot.nBus, nBar, nAddressSpace, nAddress))
        return nullptr;
    // A card that is being sized does not answer at its address.
    const PciGuard guard;
    return OsMapPhysicalMemory(nAddress & ~PCI_BAR_KIND_BITS, nSize);
}

/// What a BAR gives back after all ones were written to it has zeros below its size.
uint32_t SizeOf(uint32_t nReadBack)
{
    constexpr uint32_t TOP_BITS = 0xF0000000;
    return 0 - ((nReadBack & ~PCI_BAR_KIND_BITS) | TOP_BITS);
}

} // namespace

uint32_t PciGetBar(PciSlot slot, uint32_t nIndex, const PciIds& ids)
{
    const auto space = FindCard(slot, ids);
    return space && nIndex < PCI_BAR_COUNT ? space->bars[nIndex] : 0;
}

uint16_t PciGetIoBase(PciSlot slot, uint32_t nIndex, const PciIds& ids)
{
    return uint16_t(PciGetBar(slot, nIndex, ids) & ~PCI_BAR_KIND_BITS);
}

uint8_t PciGetInterruptLine(PciSlot slot, const PciIds& ids)
{
    const auto space = FindCard(slot, ids);
    return space ? space->nInterruptLine : 0;
}

void* PciMapMemoryBar(PciSlot slot, uint32_t nIndex, uint32_t nSize, const PciIds& ids)
{
    return MapBar(slot, PciGetBar(slot, nIndex, ids), nSize);
}

void* PciMapMemoryBarSized(PciSlot slot, uint32_t nIndex, uint32_t& nSize, const PciIds& ids)
{
    constexpr uint32_t HEADER_LENGTH = 148;

    const auto space = ReadSpace(slot, HEADER_LENGTH);
    PciBars sizes;
    if (!space || !MatchesExactly(*space, ids) || nIndex >= PCI_BAR_COUNT ||
        !PciSizeBars(slot, space->bars, sizes))
        return nullptr;
    // Set before mapping, so the caller's size changes even when the mapping then fails.
    nSize = sizes[nIndex];
    return MapBar(slot, space->bars[nIndex], nSize);
}

// The two spans must not overlap: `sizes` is zeroed before `saved` is written back, so shared
// storage would put zeros into the card's BARs. Once the span sizes are accepted, a failure leaves
// those entries of `sizes` at 0.
bool PciSizeBars(PciSlot slot, std::span<const uint32_t> saved, std::span<uint32_t> sizes)
{
    if (saved.size() > PCI_BAR_COUNT || sizes.size() < saved.size())
        return false;
    std::fill_n(sizes.begin(), saved.size(), 0);

    const auto nLength = uint32_t(saved.size_bytes());
    const auto write = [&](const uint32_t* pValues) {
        return DriverSetBusDataByOffset(BUS_DATA_PCI_CONFIGURATION, slot, pValues, BARS_OFFSET, nLength) ==
               nLength;
    };
    PciBars bars;
    bars.fill(UINT32_MAX);

    const PciGuard guard;
    if (!write(bars.data()))
        return false;
    // The result is kept rather than acted on at once, because the saved values must be written
    // back even when this read fails.
    const bool bRead = DriverGetBusDataByOffset(BUS_DATA_PCI_CONFIGURATION, slot, bars.data(), BARS_OFFSET,
                                                nLength) == nLength;
    if (!write(saved.data()) || !bRead)
        return false;
    std::ranges::transform(std::span(bars).first(saved.size()), sizes.begin(), SizeOf);
    return true;
}

} // namespace km
