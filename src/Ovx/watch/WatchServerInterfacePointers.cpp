#include "Ovx/watch/WatchServerR0.h"
#include "kmfilter/FrameworkRoot.h"

namespace km
{
namespace
{

/// The place of each listed pointer that is mapped and set, with the interface that it holds.
template <class Act>
void ForEachInterface(COvxWatchServerR0& server, const SymbolDataBlock& block, Act act)
{
    for (const InterfacePointerAddress& address : block.interfacePointers)
    {
        uint32_t nLength = sizeof(void*);
        uint8_t* pPlace = server.GetDataAddress(address.nIndexGroup, address.nIndexOffset, nLength);
        auto* pInterface = pPlace && nLength >= sizeof(void*) ? Load<IFrameworkRoot*>(pPlace) : nullptr;
        if (pInterface)
            act(pPlace, *pInterface);
    }
}

} // namespace

void COvxWatchServerR0::CountInterfacePointersInArray(const TypeDescriptor& type,
                                                      std::span<const ArrayDimension> dimensions,
                                                      uint16_t nDimension, const SymbolTable* pTable,
                                                      uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointersInArray(type, dimensions, nDimension, pTable, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CountInterfacePointerArray(const TypeDescriptor& type,
                                                   std::span<const ArrayDimension> dimensions,
                                                   uint16_t nDimension, uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointerArray(type, dimensions, nDimension, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CountInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                               uint32_t& nCount)
{
    InterfacePointerCursor counter{.nCount = nCount};
    CollectInterfacePointers(type, pTable, 0, 0, counter);
    nCount = counter.nCount;
}

void COvxWatchServerR0::CollectInterfacePointersInArray(const TypeDescriptor& type,
                                                        std::span<const ArrayDimension> dimensions,
                                                        uint16_t nDimension, const SymbolTable* pTable,
                                                        uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                        InterfacePointerCursor& cursor)
{
    CollectPointersInArray(*this, type, dimensions, nDimension, pTable, nIndexGroup, nIndexOffset, cursor);
}

void COvxWatchServerR0::CollectInterfacePointerArray(const TypeDescriptor& type,
                                                     std::span<const ArrayDimension> dimensions,
                                                     uint16_t nDimension, uint32_t nIndexGroup,
                                                     uint32_t nIndexOffset, InterfacePointerCursor& cursor)
{
    CollectPointerArray(*this, type, dimensions, nDimension, nIndexGroup, nIndexOffset, cursor);
}

void COvxWatchServerR0::CollectInterfacePointers(const TypeDescriptor& type, const SymbolTable* pTable,
                                                 uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                 InterfacePointerCursor& cursor)
{
    CollectPointersOfType(*this, type, pTable, nIndexGroup, nIndexOffset, cursor);
}

bool COvxWatchServerR0::ListInterfacePointers(SymbolDataBlock& block)
{
    return MakeInterfacePointerList(*this, {this}, block, block.interfacePointers);
}

void COvxWatchServerR0::TransferInterfacePointers(const SymbolDataBlock& block,
                                                  const SymbolDataBlock& previous)
{
    ForEachInterface(*this, block, [](uint8_t*, IFrameworkRoot& object) { object.AddRef(); });
    ForEachInterface(*this, previous, [](uint8_t*, IFrameworkRoot& object) { object.Release(); });
}

HRESULT COvxWatchServerR0::ReleaseInterfacePointers(bool bClear)
{
    uint32_t nLast = 0;
    if (m_symbols.pData)
        ForEachInterface(*this, *m_symbols.pData, [&](uint8_t* pPlace, IFrameworkRoot& object) {
            nLast = object.Release();
            if (bClear)
                Store<IFrameworkRoot*>(pPlace, nullptr);
        });
    return HRESULT(nLast);
}

} // namespace km
