#include "Ovx/watch/handles/Handles.h"
#include "Ovx/watch/handles/PathParser.h"
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/handles/RecordTree.h"
#include "Ovx/watch/symbols/IecTypes.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

uint32_t ParseFlagsOf(const SymbolDescriptor& symbol)
{
    return (symbol.Has(SymbolFlag::Reference) ? uint32_t(TypeFlag::Reference) : 0) |
           (symbol.Has(SymbolFlag::InterfacePointer) ? uint32_t(TypeFlag::InterfacePointer) : 0) |
           (symbol.Has(SymbolFlag::DotSelectsMethods) ? uint32_t(TypeFlag::DotSelectsMethods) : 0);
}

/// Turns paths into handles, on the terms of one request.
struct HandleMaker
{
    /// 0 on failure, which may leave a redirect in the context.
    SymbolHandle Make(std::string_view path)
    {
        const std::span<SymbolElement* const> handles = context.block.handleTable;
        const SymbolElement* pFound = context.block.FindSymbolElement(path, [&](size_t nPlace) {
            // A download numbers its symbols in name order, and the request checks the handle next: its
            // entry comes while the symbol's name is compared.
            if (nPlace < handles.size())
                __builtin_prefetch(&handles[nPlace]);
        });
        if (pFound && !pFound->pEntry->Has(SymbolFlag::Reference))
            return pFound->nHandle;
        if (!pFound || !ReferencedType(*pFound))
            pFound = context.block.FindBaseSymbol(path);
        if (!pFound)
            return 0;

        const std::span<SymbolElement> symbols = context.block.Symbols();
        SymbolElement& symbol = symbols[size_t(pFound - symbols.data())];
        if (DynamicSymbolRecord* pShared = bNoSharing ? nullptr : AvlFind(symbol.pRecords, clientPath))
        {
            ++pShared->nRefCount;
            return pShared->nHandle;
        }
        return MakeChain(symbol, path);
    }

    SymbolHandle MakeChain(SymbolElement& symbol, std::string_view path)
    {
        HeapString text;
        if (!AllocHeapString(text, path))
        {
            context.error = OvxError::NoMemory;
            return 0;
        }
        const SymbolDescriptor& entry = *symbol.pEntry;
        entry.Name().copy(text.data(), path.size());
        context.path = {text.data(), path.size()};

        const ParseStep step{.pSymbol = &symbol,
                             .typeName = entry.TypeName(),
                             .nFlags = ParseFlagsOf(entry),
                             .rest = {text.data() + entry.nameLength, path.size() - entry.nameLength},
                             .nIndexGroup = entry.indexGroup,
                             .nIndexOffset = entry.indexOffset,
                             .pOldRecord = pOldRecord};
        DynamicSymbolRecord* pHead =
            step.rest.empty() ? MakeReferencePair(symbol) : server.OvxParseSymbol(context, step);
        if (!pHead)
            return 0;
        // A redirected chain keeps the client's path, which an online change resolves again: the redirect
        // that it leads to may change with the table.
        if (clientPath != path && !AllocHeapString(text, clientPath))
        {
            FreeChain(context.block, pHead);
            context.error = OvxError::NoMemory;
            return 0;
        }
        pHead->path = std::move(text);
        AvlInsert(symbol.pRecords, *pHead);
        return pHead->nHandle;
    }

    std::optional<std::string_view> ReferencedType(const SymbolElement& symbol) const
    {
        const auto name = context.block.FollowTypeAliases(REFERENCE_PREFIX, symbol.pEntry->TypeName());
        if (!name.starts_with(REFERENCE_PREFIX))
            return std::nullopt;
        return name.substr(REFERENCE_PREFIX.size());
    }

    /// The chain of a symbol that is a reference: the reference, and what it refers to.
    DynamicSymbolRecord* MakeReferencePair(SymbolElement& symbol)
    {
        const auto typeName = ReferencedType(symbol);
        DynamicSymbolRecord* pHead = typeName ? NewRecord(symbol, pOldRecord) : nullptr;
        DynamicSymbolRecord* pTarget = pHead ? NewRecord(symbol, nullptr) : nullptr;
        if (!pTarget)
        {
            FreeChain(context.block, pHead);
            return nullptr;
        }

        const TypeElement* pType = context.block.LookupDataType(*typeName, true);
        SetRecordAddress(*pHead, symbol.pEntry->indexGroup, symbol.pEntry->indexOffset);
        pHead->nSize = symbol.pEntry->size;
        pHead->pType = pType ? pType->pEntry : nullptr;
        pHead->pNext = pTarget;
        pTarget->nIndexGroup = IndexGroup::BehindReference;
        pTarget->nSize = pType ? BytesOfSize(*pType->pEntry, pType->pEntry->size) : GetIecTypeSize(*typeName);
        return pHead;
    }

    DynamicSymbolRecord* NewRecord(SymbolElement& symbol, const DynamicSymbolRecord* pOld)
    {
        DynamicSymbolRecord* pRecord = server.AllocDynSymbol(&context.block, pOld);
        if (pRecord)
        {
            pRecord->nRefCount = 1;
            pRecord->pSymbol = &symbol;
            server.UseDynSymbol(&context.block);
        }
        return pRecord;
    }

    IHandleServer& server;
    ParseContext context;
    std::string_view clientPath; ///< What the client asked for, before any redirect.
    const DynamicSymbolRecord* pOldRecord;
    bool bNoSharing;
};

} // namespace

SymbolHandle AcquireHandle(IHandleServer& server, SymbolDataBlock& block, std::string_view path,
                           OvxError& error, const DynamicSymbolRecord* pOldRecord, bool bNoSharing)
{
    if (path.empty() || (path.back() != '\0' && path.size() > MAX_PATH_LENGTH))
        return 0;
    path = path.substr(0, path.find('\0'));
    const std::string_view clientPath = path;

    decltype(ParseContext::redirect) redirect;
    for (uint32_t nRedirects = 0; nRedirects < MAX_WALK_DEPTH && !path.empty(); ++nRedirects)
    {
        HandleMaker maker{server, {.block = block, .error = error}, clientPath, pOldRecord, bNoSharing};
        if (const SymbolHandle nHandle = maker.Make(path))
            return nHandle;
        error = maker.context.error;
        redirect = maker.context.redirect;
        path = redirect.data();
    }
    return 0;
}

} // namespace km
