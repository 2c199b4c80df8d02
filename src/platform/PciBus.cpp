#include "platform/PciBus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace km::platform
{
namespace
{

constexpr uint32_t BAR_IS_IO = 0x1;

struct Card
{
    PciSpace space;
    std::array<std::vector<uint8_t>, PCI_BAR_COUNT> memory;
};

std::mutex g_mutex;
std::map<PciSlot, Card> g_cards;

/// The part of a space that a transfer reaches.
std::span<uint8_t> Reached(PciSpace& space, uint32_t nOffset, size_t nLength)
{
    const auto rest = std::span(reinterpret_cast<uint8_t*>(&space), sizeof space)
                          .subspan(std::min<size_t>(nOffset, sizeof space));
    return rest.first(std::min(nLength, rest.size()));
}

} // namespace

bool PlugPciCard(PciSlot slot, const PciSpace& space, const PciBars& sizes) noexcept
try
{
    Card card{space, {}};
    for (size_t i = 0; i < PCI_BAR_COUNT; ++i)
        card.memory[i].resize(sizes[i]);
    const std::lock_guard lock(g_mutex);
    return g_cards.emplace(slot, std::move(card)).second;
}
catch (const std::exception&)
{
    return false;
}

void UnplugPciCard(PciSlot slot)
{
    const std::lock_guard lock(g_mutex);
    g_cards.erase(slot);
}

uint32_t ReadPciSpace(PciSlot slot, uint32_t nOffset, std::span<uint8_t> data)
{
    PciSpace space;
    std::memset(static_cast<void*>(&space), 0xFF, sizeof space);

    const std::lock_guard lock(g_mutex);
    if (const auto found = g_cards.find(slot); found != g_cards.end())
        space = found->second.space;
    const auto reached = Reached(space, nOffset, data.size());
    std::ranges::copy(reached, data.begin());
    return uint32_t(reached.size());
}

uint32_t WritePciSpace(PciSlot slot, uint32_t nOffset, std::span<const uint8_t> data)
{
    const std::lock_guard lock(g_mutex);
    const auto found = g_cards.find(slot);
    if (found == g_cards.end())
        return 0;

    Card& card = found->second;
    PciSpace wanted = card.space;
    const auto reached = Reached(wanted, nOffset, data.size());
    std::ranges::copy(data.first(reached.size()), reached.begin());

    card.space.nInterruptLine = wanted.nInterruptLine;
    for (size_t i = 0; i < PCI_BAR_COUNT; ++i)
    {
        const uint32_t nWritable = 0 - uint32_t(card.memory[i].size());
        card.space.bars[i] = (wanted.bars[i] & nWritable) | (card.space.bars[i] & ~nWritable);
    }
    return uint32_t(reached.size());
}

void* FindPciMemory(uint32_t nAddress, uint32_t nSize)
{
    const std::lock_guard lock(g_mutex);
    for (auto& [slot, card] : g_cards)
    {
        for (size_t i = 0; i < PCI_BAR_COUNT; ++i)
        {
            const uint32_t nBar = card.space.bars[i];
            const uint32_t nOffset = nAddress - (nBar & ~PCI_BAR_KIND_BITS);
            if (!(nBar & BAR_IS_IO) && nSize > 0 && uint64_t(nOffset) + nSize <= card.memory[i].size())
                return card.memory[i].data() + nOffset;
        }
    }
    return nullptr;
}

} // namespace km::platform
