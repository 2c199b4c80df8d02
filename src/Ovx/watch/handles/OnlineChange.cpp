#include "Ovx/watch/handles/OnlineChange.h"

#include "Ovx/watch/handles/Handles.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/NameText.h"

#include <string>

namespace km
{
namespace
{

bool IsReference(const SymbolElement& symbol)
{
    return symbol.pEntry->Has(SymbolFlag::Reference);
}

/// The element of that name in a block, if any.
SymbolElement* FindElement(SymbolDataBlock& block, std::string_view name)
{
    const SymbolElement* pFound = block.FindSymbolElement(name);
    return pFound ? &block.Symbols()[size_t(pFound - block.Symbols().data())] : nullptr;
}

/// Both indexes are in name order, so one walk pairs the symbols that keep their name.
void CarryStaticHandles(SymbolState& state, SymbolDataBlock& block, const SymbolDataBlock& previous)
{
    const std::span<const SymbolElement> old = previous.Symbols();
    const std::span<SymbolElement> symbols = block.Symbols();
    size_t nOld = 0;
    for (size_t i = 0; i < symbols.size(); ++i)
    {
        // The entries of both lie all over memory in a large table.
        if (i + ENTRIES_AHEAD < symbols.size())
            PrefetchEntry(symbols[i + ENTRIES_AHEAD].pEntry);
        if (nOld + ENTRIES_AHEAD < old.size())
            PrefetchEntry(old[nOld + ENTRIES_AHEAD].pEntry);
        SymbolElement& symbol = symbols[i];
        const std::string_view name = symbol.pEntry->Name();
        while (nOld < old.size() && CompareNames(name, old[nOld].pEntry->Name()) > 0)
            ++nOld;
        const bool bSameName = nOld < old.size() && CompareNames(name, old[nOld].pEntry->Name()) == 0;
        // A name that has become a reference is resolved to records now: its static number means nothing.
        const bool bKept =
            bSameName && old[nOld].nHandle != 0 && IsReference(old[nOld]) == IsReference(symbol);
        const uint32_t nNumber = bKept ? HandleNumber(old[nOld].nHandle) : state.nStaticHandleCount;
        // Numbers that reach the record bit are given to no symbol: the handle would name a record.
        state.nStaticHandleCount += !bKept && nNumber < HANDLE_DYNAMIC;
        nOld += bSameName;
        if (nNumber >= HANDLE_DYNAMIC || nNumber >= block.handleTable.size())
            continue; // The table was made for these counts; no handle rather than another's.
        symbol.nHandle = MakeHandle(state.nSymbolVersion, nNumber);
        block.handleTable[nNumber] = &symbol;
    }
}

bool HaveSameLayout(const DynamicSymbolRecord* pOld, const DynamicSymbolRecord* pNew)
{
    for (; pOld && pNew; pOld = pOld->pNext, pNew = pNew->pNext)
        if (pOld->nSize != pNew->nSize)
            return false;
    return !pOld && !pNew;
}

/// Carries one handle over, or keeps its number as an invalid head.
class HandleCarrier
{
public:
    HandleCarrier(IHandleServer& server, SymbolDataBlock& block) : m_server(server), m_block(block) {}

    /// Once a path could not be resolved for lack of memory, nothing more is carried.
    bool RanOutOfMemory() const { return m_bOutOfMemory; }

    void Carry(DynamicSymbolRecord& old)
    {
        if (m_bOutOfMemory)
            return;
        DynamicSymbolRecord* pNew = old.pSymbol ? Resolve(old) : nullptr;
        if (m_bOutOfMemory)
            return;
        if (!pNew)
            pNew = KeepInvalid(old);
        if (pNew)
        {
            pNew->nRefCount = old.nRefCount;
            pNew->nLinkCount = old.nLinkCount;
        }
    }

private:
    /// The new chain of an old head's path, when it has the old layout.
    DynamicSymbolRecord* Resolve(DynamicSymbolRecord& old)
    {
        const std::string_view path = m_server.GetSymbolPathByHandle(old);
        OvxError error = OvxError::SymbolNotFound;
        const SymbolHandle nHandle =
            path.empty() ? 0 : m_server.GetHandleByName(path, error, &m_block, &old, true);
        m_bOutOfMemory = nHandle == 0 && error == OvxError::NoMemory;
        if (m_bOutOfMemory)
            return nullptr;
        if (nHandle == 0 || !IsDynamicHandle(nHandle))
        {
            Log(nHandle == 0 ? "removed" : "changed from dynamic to static", old.Path());
            return nullptr;
        }
        DynamicSymbolRecord* pNew = m_server.OvxGetDynSymbolArrayEntry(nHandle, &m_block);
        if (HandleNumber(nHandle) == HandleNumber(old.nHandle) && HaveSameLayout(&old, pNew))
            return pNew;
        m_server.ReleaseHandle(nHandle, &m_block);
        return nullptr;
    }

    /// A head without a symbol, for the holders of the handle to release.
    DynamicSymbolRecord* KeepInvalid(DynamicSymbolRecord& old)
    {
        DynamicSymbolRecord* pHead = m_server.AllocDynSymbol(&m_block, &old);
        if (!pHead)
            return nullptr;
        pHead->path = std::move(old.path); // The previous block is done with it.
        m_server.UseDynSymbol(&m_block);
        m_block.pools.CountInvalid();
        return pHead;
    }

    void Log(const char* pChange, std::string_view path)
    {
        LogText(m_server.GetLogger(), LOG_CLASS_WARNING,
                "COvxWatchServerR0::OvxSymbolDownload2 (Online Change) Symbol '%s' %s",
                std::string(path).c_str(), pChange);
    }

    IHandleServer& m_server;
    SymbolDataBlock& m_block;
    bool m_bOutOfMemory = false;
};

/// Hands the paths that invalid heads have taken over back to the heads of the previous block.
void GiveBackPaths(SymbolDataBlock& block, SymbolDataBlock& previous)
{
    previous.pools.ForEach([&](DynamicSymbolRecord& old) {
        DynamicSymbolRecord* pTaker =
            old.nRefCount != 0 && !old.IsHead() ? block.pools.At(HandleNumber(old.nHandle)) : nullptr;
        if (pTaker && pTaker->IsHead() && !pTaker->pSymbol)
            old.path = std::move(pTaker->path);
    });
}

/// False when memory ran out, which leaves the previous block as it was.
bool CarryDynamicHandles(IHandleServer& server, SymbolDataBlock& block, SymbolDataBlock& previous)
{
    // Until every handle is carried, a record that a new chain needs must not take the number of one.
    const auto eachHead = [&](auto visit) {
        previous.pools.ForEach([&](DynamicSymbolRecord& old) {
            DynamicSymbolRecord* pRecord =
                old.IsHead() && old.nRefCount != 0 ? block.pools.At(HandleNumber(old.nHandle)) : nullptr;
            if (pRecord)
                visit(old, *pRecord);
        });
    };
    eachHead([&](DynamicSymbolRecord&, DynamicSymbolRecord& record) { block.pools.Reserve(record); });
    HandleCarrier carrier(server, block);
    eachHead([&](DynamicSymbolRecord& old, DynamicSymbolRecord&) { carrier.Carry(old); });
    eachHead([&](DynamicSymbolRecord&, DynamicSymbolRecord& record) { block.pools.Unreserve(record); });
    if (carrier.RanOutOfMemory())
        GiveBackPaths(block, previous);
    return !carrier.RanOutOfMemory();
}

void CarryLinks(IHandleServer& server, SymbolDataBlock& block, const SymbolDataBlock& previous)
{
    for (const SymbolElement& old : previous.Symbols())
    {
        if (old.nLinkTarget == 0)
            continue;
        SymbolElement* pLink = FindElement(block, old.pEntry->Name());
        if (pLink && pLink->nHandle == old.nHandle && pLink->pEntry->indexGroup == IndexGroup::Link)
        {
            pLink->nLinkTarget = old.nLinkTarget;
            continue;
        }
        // The link is gone, and with it its hold on the target.
        DynamicSymbolRecord* pTarget = IsDynamicHandle(old.nLinkTarget)
                                           ? server.OvxGetDynSymbolArrayEntry(old.nLinkTarget, &block)
                                           : nullptr;
        if (pTarget && pTarget->IsHead() && pTarget->nLinkCount != 0)
        {
            --pTarget->nLinkCount;
            server.ReleaseHandle(old.nLinkTarget, &block);
        }
    }
}

} // namespace

bool CarryHandlesOver(IHandleServer& server, SymbolDataBlock& previous)
{
    SymbolState& state = server.Symbols();
    SymbolDataBlock& block = *state.pData;
    block.bCarried = true;
    const uint32_t nStaticHandles = state.nStaticHandleCount;
    CarryStaticHandles(state, block, previous);
    if (!CarryDynamicHandles(server, block, previous))
    {
        state.nStaticHandleCount = nStaticHandles;
        return false;
    }
    CarryLinks(server, block, previous);
    return true;
}

} // namespace km
