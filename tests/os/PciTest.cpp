#include "os/Pci.h"

#include "os/Lock.h"

#include <gtest/gtest.h>

#include <thread>

namespace km
{
namespace
{

constexpr PciSlot SLOT{1, 4};
constexpr PciIds IDS{0x1234, 0x5678};
constexpr platform::PciBars BARS{0xD0100008, 0xC041, 0, 0xD0200000};

struct Pci : testing::Test
{
    Pci()
    {
        const platform::PciSpace space{.nVendor = 0x1234,
                                       .nDevice = 0x5678,
                                       .bars = BARS,
                                       .nSubsystemVendor = 7,
                                       .nSubsystem = 8,
                                       .nInterruptLine = 11};
        EXPECT_TRUE(platform::PlugPciCard(SLOT, space, {0x100000, 0x40, 0, 0x1000}));
    }

    ~Pci() override { platform::UnplugPciCard(SLOT); }
};

TEST_F(Pci, FindsACardByItsIds)
{
    EXPECT_EQ(PciGetBar(SLOT, 0, {}), 0xD0100008);
    EXPECT_EQ(PciGetIoBase(SLOT, 1, IDS), 0xC040);
    EXPECT_EQ(PciGetInterruptLine(SLOT, {0x1234, 0, 7, 0}), 11);
    EXPECT_EQ(PciGetBar(SLOT, 0, {0x1234, 0x5679}), 0u);
    EXPECT_EQ(PciGetBar(SLOT, 7, IDS), 0u);
    EXPECT_EQ(PciGetBar({1, 5}, 0, {}), 0u);
}

TEST_F(Pci, MapsTheMemoryBehindABar)
{
    uint32_t nSize = 0;
    auto* pMemory = static_cast<uint8_t*>(PciMapMemoryBarSized(SLOT, 0, nSize, IDS));
    ASSERT_NE(pMemory, nullptr);
    EXPECT_EQ(nSize, 0x100000u);
    EXPECT_EQ(PciMapMemoryBar(SLOT, 0, 16, IDS), pMemory);
    EXPECT_EQ(OsMapPhysicalMemory(0xD01FFFFC, 4), pMemory + 0xFFFFC);
    EXPECT_EQ(OsMapPhysicalMemory(0xD01FFFFC, 5), nullptr);
    EXPECT_EQ(PciMapMemoryBarSized(SLOT, 0, nSize, {0x1234, 0x5678, 7, 0}), nullptr);
    EXPECT_EQ(PciMapMemoryBarSized(SLOT, 2, nSize, IDS), nullptr);
}

TEST_F(Pci, SizingLeavesTheBarsAsTheyWereAndIsNeverSeen)
{
    const std::jthread reader([] {
        for (int i = 0; i < 1000; ++i)
        {
            RunAsDevice = i >= 500;
            ASSERT_EQ(PciGetBar(SLOT, 3, IDS), 0xD0200000);
            ASSERT_NE(PciMapMemoryBar(SLOT, 3, 4, IDS), nullptr);
        }
        RunAsDevice = false;
        EXPECT_FALSE(OsInterruptsMasked());
    });
    std::array<uint32_t, 7> sizes{};
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(PciSizeBars(SLOT, std::span(BARS).first(4), sizes));
    EXPECT_EQ(sizes, (std::array<uint32_t, 7>{0x100000, 0x40, 0x10000000, 0x1000}));
    EXPECT_FALSE(PciSizeBars(SLOT, sizes, sizes));
}

} // namespace
} // namespace km
