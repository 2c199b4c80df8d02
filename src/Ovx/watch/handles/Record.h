#pragma once

#include "Ovx/watch/symbols/SymbolTable.h"

#include <array>

namespace km
{

constexpr SymbolHandle HANDLE_DYNAMIC = 0x800000;

constexpr bool IsDynamicHandle(SymbolHandle nHandle)
{
    return nHandle & HANDLE_DYNAMIC;
}

constexpr uint32_t HandleNumber(SymbolHandle nHandle)
{
    return nHandle & (HANDLE_DYNAMIC - 1);
}

constexpr uint8_t HandleVersion(SymbolHandle nHandle)
{
    return uint8_t(nHandle >> 24);
}

constexpr SymbolHandle MakeHandle(uint8_t nVersion, uint32_t nNumber)
{
    return uint32_t(nVersion) << 24 | nNumber;
}

/// One position in the chain that a path becomes: a record for each address that must be read at run time,
/// and one for the data. The first, the head, is what a dynamic handle names.
struct DynamicSymbolRecord
{
    static constexpr uint32_t WHOLE_DIMENSION = UINT32_MAX;

    bool IsHead() const { return !path.empty(); }
    /// A head's path, spelled as the table spells its names.
    std::string_view Path() const { return IsHead() ? std::string_view(path.data(), path.size() - 1) : ""; }

    /// Whether the data is a single bit: at a bit address, or of a type that is one bit. An array of bits
    /// is served as its bytes.
    bool IsBit() const
    {
        return !bCall && (bBitAddress || (pType && pType->Has(TypeFlag::Bits) && pType->size == 1));
    }

    const DynamicSymbolRecord& Last() const
    {
        const DynamicSymbolRecord* pLast = this;
        while (pLast->pNext)
            pLast = pLast->pNext;
        return *pLast;
    }

    /// The children in a symbol's tree, or the neighbours in a list.
    DynamicSymbolRecord* pLeft = nullptr;
    DynamicSymbolRecord* pRight = nullptr;
    int32_t nHeight = 0; ///< 0 outside a tree.
    SymbolHandle nHandle = 0;
    uint32_t nRefCount = 0;  ///< 0 while free.
    uint32_t nLinkCount = 0; ///< How many of the references are held by links, not by clients.
    HeapString path{};

    uint32_t nIndexGroup = 0;
    uint32_t nIndexOffset = 0;
    uint32_t nInnerOffset = 0; ///< In a symbol data group: bytes from the start of the symbol.
    uint32_t nSize = 0;
    uint8_t* pDataCache = nullptr;
    SymbolElement* pSymbol = nullptr; ///< Null in a head whose path has lost its meaning.
    const TypeDescriptor* pType = nullptr;
    DynamicSymbolRecord* pNext = nullptr;

    const MethodDescriptor* pMethod = nullptr; ///< Or a property's getter.
    const MethodDescriptor* pSetter = nullptr;
    const TypeDescriptor* pCastType = nullptr; ///< The interface through which the call is made.

    /// A dynamic array: the member of the previous position's structure that holds the extents, the indices
    /// less their lower bounds, and the bytes of one step of the last of them.
    DynamicSymbolRecord* pLengthRecord = nullptr;
    std::array<uint32_t, 3> dynamicIndices{};
    uint32_t nDynamicIndices = 0;
    uint32_t nElementSize = 0;

    /// The array behind a time index "[t]"; 0 without one.
    uint32_t nTimeElementCount = 0;
    uint32_t nTimeElementSize = 0;

    /// The data is one bit, even where the address is a byte's: the first bit of an array at a byte.
    bool bBitAddress = false;
    bool bCall = false;
    bool bObjectPointer = false; ///< The address holds a pointer to the object of the call.
    bool bProperty = false;
    /// Free, but kept for the handle of its number while an online change carries handles over.
    bool bReserved = false;
};

} // namespace km
