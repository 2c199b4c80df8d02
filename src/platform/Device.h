#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace km::platform
{

/// The runtime's driver, which maps physical memory and reaches PCI configuration space.
constexpr std::u16string_view RUNTIME_DEVICE = u"VKX1:";

enum class DriverCode : uint32_t
{
    MapPhysical = 0x150800,
    UnmapPhysical = 0x150804,
    GetBusData = 0x150808,
    TranslateBusAddress = 0x15080C,
    SetBusDataByOffset = 0x150810,
    GetBusDataByOffset = 0x150814,
    ReadPair = 0x150818,   ///< Gives the word and the number of signals so far.
    Signal = 0x15081C,     ///< Counts a signal.
    ReadBlock8 = 0x150880, ///< Gives what `ReadPair` gives.
};

constexpr uint32_t BUS_DATA_PCI_CONFIGURATION = 4;
constexpr uint32_t INTERFACE_PCI_BUS = 5;

/// Input of `MapPhysical`, whose output is the mapped address.
struct MapRequest
{
    uint32_t nPhysicalAddress;
    uint32_t nSize;
};

struct UnmapRequest
{
    void* pAddress;
    uint32_t nSize;
};

struct BusDataRequest
{
    uint32_t nBusDataType;
    uint32_t nBus;
    uint32_t nSlot;
    uint32_t nLength;
};

/// The start of the output of `GetBusData`, whose size is declared, and reported, as that of the data plus 4,
/// and is never below this record's.
struct BusDataAnswer
{
    uint32_t nCount;
    void* pBuffer;
};

/// Input of `TranslateBusAddress`, whose output holds the pointer through which the address is written.
struct TranslateRequest
{
    uint32_t nInterfaceType;
    uint32_t nBus;
    uint32_t nAddressLow;
    uint32_t nAddressHigh;
    uint32_t* pAddressSpace;
    uint32_t nUnused;
};

/// Input of the two requests by offset, whose output is the count of bytes moved.
struct BusDataByOffsetRequest
{
    uint32_t nBusDataType;
    uint32_t nBus;
    uint32_t nSlot;
    void* pBuffer;
    uint32_t nOffset;
    uint32_t nLength;
};

static_assert(sizeof(MapRequest) == 8 && sizeof(BusDataRequest) == 16);
static_assert(sizeof(void*) != 4 || (sizeof(UnmapRequest) == 8 && sizeof(BusDataAnswer) == 8 &&
                                     sizeof(TranslateRequest) == 24 && sizeof(BusDataByOffsetRequest) == 24));

/// Opens a device for one request. Gives the bytes of output, or nothing when either step fails.
std::optional<uint32_t> DeviceIoControl(std::u16string_view device, DriverCode code, const void* pIn,
                                        uint32_t nInSize, void* pOut, uint32_t nOutSize);

} // namespace km::platform
