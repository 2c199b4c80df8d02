#include "platform/Device.h"

#include "platform/PciBus.h"

#include <atomic>
#include <cstring>

namespace km::platform
{
namespace
{

using Reported = std::optional<uint32_t>;

std::atomic<uint32_t> g_nSignals;

struct Output
{
    template <class T>
    Reported Put(T value) const
    {
        if (nSize < sizeof value) // NOLINT(bugprone-sizeof-expression): T may be a pointer
            return std::nullopt;
        std::memcpy(pData, &value, sizeof value); // NOLINT(bugprone-sizeof-expression)
        return uint32_t(sizeof value);            // NOLINT(bugprone-sizeof-expression)
    }

    void* pData;
    uint32_t nSize;
};

Reported Map(const MapRequest& in, Output out)
{
    void* pMemory = FindPciMemory(in.nPhysicalAddress, in.nSize);
    return pMemory ? out.Put(pMemory) : std::nullopt;
}

/// A card's memory stays where it is, mapped or not.
Reported Unmap(const UnmapRequest& in, Output)
{
    return in.pAddress ? Reported(0) : std::nullopt;
}

Reported GetBusData(const BusDataRequest& in, Output out)
{
    if (in.nBusDataType != BUS_DATA_PCI_CONFIGURATION || out.nSize != uint64_t(in.nLength) + 4 ||
        out.nSize < sizeof(BusDataAnswer))
        return std::nullopt;
    BusDataAnswer answer{};
    std::memcpy(&answer, out.pData, sizeof answer);
    // The whole of the declared output belongs to the driver, which clears what the record leaves.
    std::memset(static_cast<uint8_t*>(out.pData) + sizeof answer, 0, out.nSize - sizeof answer);
    answer.nCount = ReadPciSpace({in.nBus, in.nSlot}, 0, {static_cast<uint8_t*>(answer.pBuffer), in.nLength});
    std::memcpy(out.pData, &answer, sizeof answer);
    return answer.nCount + 4;
}

/// The bus lies in the processor's address space as it is.
Reported Translate(const TranslateRequest& in, Output out)
{
    if (in.nInterfaceType != INTERFACE_PCI_BUS || in.nAddressHigh != 0 || out.nSize != sizeof(void*))
        return std::nullopt;
    **static_cast<uint32_t**>(out.pData) = in.nAddressLow;
    return out.nSize;
}

template <auto Transfer>
Reported TransferByOffset(const BusDataByOffsetRequest& in, Output out)
{
    if (in.nBusDataType != BUS_DATA_PCI_CONFIGURATION)
        return std::nullopt;
    return out.Put(
        Transfer({in.nBus, in.nSlot}, in.nOffset, {static_cast<uint8_t*>(in.pBuffer), in.nLength}));
}

Reported ReadPair(const uint32_t& nWord, Output out)
{
    return out.Put(std::array<uint32_t, 2>{nWord, g_nSignals});
}

Reported Signal(const uint32_t&, Output)
{
    ++g_nSignals;
    return 0;
}

} // namespace

Reported DeviceIoControl(std::u16string_view device, DriverCode code, const void* pIn, uint32_t nInSize,
                         void* pOut, uint32_t nOutSize)
{
    if (device != RUNTIME_DEVICE)
        return std::nullopt;

    const auto serve = [&]<class Request>(Reported (*handler)(const Request&, Output)) {
        return nInSize == sizeof(Request) ? handler(*static_cast<const Request*>(pIn), {pOut, nOutSize})
                                          : Reported();
    };
    switch (code)
    {
    case DriverCode::MapPhysical:
        return serve(Map);
    case DriverCode::UnmapPhysical:
        return serve(Unmap);
    case DriverCode::GetBusData:
        return serve(GetBusData);
    case DriverCode::TranslateBusAddress:
        return serve(Translate);
    case DriverCode::SetBusDataByOffset:
        return serve(&TransferByOffset<WritePciSpace>);
    case DriverCode::GetBusDataByOffset:
        return serve(&TransferByOffset<ReadPciSpace>);
    case DriverCode::ReadPair:
    case DriverCode::ReadBlock8:
        return serve(ReadPair);
    case DriverCode::Signal:
        return serve(Signal);
    }
    return std::nullopt;
}

} // namespace km::platform
