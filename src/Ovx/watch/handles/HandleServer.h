#pragma once

#include "Ovx/watch/handles/SymbolDataBlock.h"

namespace km
{

/// The longest path that a request may carry without a NUL.
constexpr size_t MAX_PATH_LENGTH = 499;

/// What the steps of one parse share.
struct ParseContext
{
    SymbolDataBlock& block;
    /// The whole path. The parser respells the names that it finds as the table spells them.
    std::span<char> path{};
    /// Written only by the failures that have a code of their own.
    OvxError error = OvxError::SymbolNotFound;
    /// A parse that fails with a text here, NUL-terminated, wants that path resolved in place of its own.
    std::array<char, 256> redirect{};
    uint32_t nDepth = 0;
};

/// Where a parse stands.
struct ParseStep
{
    SymbolElement* pSymbol = nullptr; ///< Null behind a pointer, a reference or a property.
    std::string_view typeName{};
    uint32_t nFlags = 0;     ///< The `TypeFlag` bits that describe the position.
    std::string_view rest{}; ///< The end of the context's path that is not consumed yet.
    uint32_t nIndexGroup = 0;
    uint32_t nIndexOffset = 0;
    /// The head of an earlier block's chain whose number the first record of this step's chain takes over.
    const DynamicSymbolRecord* pOldRecord = nullptr;
};

/// The replaceable operations of a watch server that code about handles calls. A null block means the
/// installed one.
struct IHandleServer : ISymbolServer
{
    virtual SymbolState& Symbols() = 0;
    virtual bool HasSymbolData() = 0;

    /// The record with a dynamic handle's number, in use or not; null when there is none.
    virtual DynamicSymbolRecord* OvxGetDynSymbolArrayEntry(SymbolHandle nHandle,
                                                           SymbolDataBlock* pBlock = nullptr) = 0;
    /// A free record, cleared but for its handle: any, or the one with the old record's number. The caller
    /// sets its reference count and calls `UseDynSymbol`.
    virtual DynamicSymbolRecord* AllocDynSymbol(SymbolDataBlock* pBlock,
                                                const DynamicSymbolRecord* pOldRecord) = 0;
    /// Counts a record as used, and asks for another pool when few are left.
    virtual void UseDynSymbol(SymbolDataBlock* pBlock) = 0;
    virtual void OvxIncreaseDynSymPool() = 0;

    /// The handle of a path, which may end in NULs, for `ReleaseHandle`. On failure 0, with `error` as the
    /// caller preset it or more telling. Equal paths share their handle unless told not to.
    virtual SymbolHandle GetHandleByName(std::string_view path, OvxError& error,
                                         SymbolDataBlock* pBlock = nullptr,
                                         const DynamicSymbolRecord* pOldRecord = nullptr,
                                         bool bNoSharing = false) = 0;
    /// Takes only handles that `GetHandleByName` gave out.
    virtual OvxError ReleaseHandle(SymbolHandle nHandle, SymbolDataBlock* pBlock = nullptr) = 0;
    virtual std::string_view GetSymbolPathByHandle(const DynamicSymbolRecord& head) = 0;

    /// The chain for the rest of a path, for `FreeChain`. A failure gives null and keeps no record.
    virtual DynamicSymbolRecord* OvxParseSymbol(ParseContext& context, const ParseStep& step) = 0;
    /// Adds the offset of an element, whose indices count from 0, and multiplies the stride by the element
    /// counts. False for an index out of range.
    virtual bool IndexToOffset(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                               uint32_t& nStride, uint32_t& nOffset) = 0;

protected:
    ~IHandleServer() = default;
};

} // namespace km
