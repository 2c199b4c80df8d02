#pragma once

#include "Ovx/watch/symbols/DownloadHeaders.h"
#include "Ovx/watch/symbols/NameKeys.h"
#include "Ovx/watch/symbols/SymbolServer.h"
#include "os/InterfaceHolder.h"

#include <atomic>

namespace km
{

struct DynamicSymbolRecord;

/// Bits 0 to 22 are a symbol's or a record's number, bit 23 is set for a record, and bits 24 to 31 are the
/// symbol version that it was issued under. 0 is no handle.
using SymbolHandle = uint32_t;

/// Where the value of a persistent-data record lives; a node has none. The pointer is a cache that each copy
/// of the values fills and clears.
struct PersistentIndexEntry
{
    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    uint8_t* pData;
};

/// A record that holds a value of its own, as the copy of the values wants it.
struct PersistentValue
{
    uint32_t nRecord;   ///< Its number, which is that of its index entry.
    uint32_t nData;     ///< Where its data area begins in the records.
    uint32_t nDataSize; ///< 0 for a bit.
};

/// The persistent-data records of a download's symbols, back to back, with one index entry per record.
struct PersistentArea
{
    uint32_t nRecords = 0;
    ServerArray<uint8_t> records;
    ServerArray<PersistentIndexEntry> index;
    /// The records that are no nodes, in their order, listed as they are laid out, so that a copy of the
    /// values need not read the records.
    ServerArray<PersistentValue> values;
    /// Persistent members that have no records, so that a restore cannot have restored all.
    uint32_t nLeftOut = 0;
    /// The types that the records depend on, flagged `TypeFlag::Marked`.
    uint32_t nMarkedTypes = 0;
    uint32_t nMarkedTypeBytes = 0;
};

/// The entries of a download, as they came. The tables that are derived from it share it, and with it the
/// persistent area of the download's symbols.
struct SymbolImage final : OsAllocated
{
    void AddRef() { ++nReferences; }

    void Release()
    {
        if (--nReferences == 0)
            delete this;
    }

    uint32_t nReferences = 0;
    uint32_t nSymbols = 0;
    uint32_t nTypes = 0;
    ServerArray<uint8_t> symbols;
    ServerArray<uint8_t> types;
    PersistentArea persistent;

    EntryList<TypeDescriptor> Types() const { return {types.data(), nTypes}; }
};

struct SymbolElement
{
    const SymbolDescriptor* pEntry;
    SymbolHandle nHandle;
    SymbolHandle nLinkTarget;
    uint8_t* pDataCache;
    DynamicSymbolRecord* pRecords; ///< The tree of the chains that start at this symbol.
};

/// The lists are in name order, and empty for a type with so few entries that they are searched in turn.
struct TypeElement
{
    const TypeDescriptor* pEntry;
    std::span<const TypeDescriptor*> sortedSubItems;
    std::span<const MethodDescriptor*> sortedMethods;
};

/// How many entries and bytes make up a table: the download's and its groups'.
struct TableSize
{
    uint32_t nSymbols = 0;
    uint32_t nSymbolBytes = 0;
    uint32_t nTypes = 0;
    uint32_t nTypeBytes = 0;
};

/// How many entries ahead of its visit a walk asks for one: enough to cover the wait for memory.
constexpr size_t ENTRIES_AHEAD = 16;

/// Asks for the memory of an entry of a few dozen bytes: its fixed part and the texts behind it.
inline void PrefetchEntry(const void* pEntry)
{
    constexpr size_t CACHE_LINE = 64;
    __builtin_prefetch(pEntry);
    __builtin_prefetch(static_cast<const uint8_t*>(pEntry) + CACHE_LINE);
}

/// The entries that follow a group's header: its symbols, then its types.
Bytes GroupSymbolBytes(const SymbolBlockHeader& group);
Bytes GroupTypeBytes(const SymbolBlockHeader& group);

/// Checked symbol and type entries with their indexes. Names are looked up whatever their case.
class SymbolTable
{
public:
    /// Checks the entries whole, copies and indexes them. On failure, which is logged, the table is of no
    /// use.
    [[nodiscard]] bool Load(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols,
                            Bytes types);
    /// Indexes the download of another table together with symbol data groups, whose entries stay in their
    /// owner's memory and must have been checked. Same-name types of one layout become one; of two layouts,
    /// or with two symbols of one name, the table is of no use, which is logged.
    [[nodiscard]] bool Combine(ISymbolServer& server, const SymbolTable& download,
                               std::span<const SymbolBlockHeader* const> groups);

    std::span<const SymbolBlockHeader* const> Groups() const { return m_groups; }
    /// True when groups brought types that the table had already.
    bool TypesMerged() const { return m_bTypesMerged; }
    /// Of the download and the groups; the types as the index has them once they were merged.
    TableSize Size() const;

    SymbolImage& Image() const { return *m_image.Get(); }
    /// Both in name order.
    std::span<SymbolElement> Symbols() { return m_symbolIndex; }
    std::span<const SymbolElement> Symbols() const { return m_symbolIndex; }
    std::span<const TypeElement> Types() const { return m_types; }

    /// Visits the entry of each symbol in name order. The entries lie in the order in which they came, all
    /// over memory in a large table, so each is fetched a few symbols ahead of its visit.
    template <class Visit>
    void ForEachSymbolEntry(Visit visit) const
    {
        const std::span<const SymbolElement> symbols = Symbols();
        for (size_t i = 0; i < symbols.size(); ++i)
        {
            if (i + ENTRIES_AHEAD < symbols.size())
                PrefetchEntry(symbols[i + ENTRIES_AHEAD].pEntry);
            visit(*symbols[i].pEntry);
        }
    }

    /// Visits the entry of each symbol in the order in which they lie in memory: the download's, then each
    /// group's. Far quicker than name order in a large table, for a walk whose result does not depend on the
    /// order, such as a count.
    template <class Visit>
    void ForEachSymbolEntryAsStored(Visit visit) const
    {
        for (const SymbolDescriptor& entry : ImageSymbols())
            visit(entry);
        for (const SymbolBlockHeader* pGroup : m_groups)
            for (const SymbolDescriptor& entry :
                 EntryList<SymbolDescriptor>(GroupSymbolBytes(*pGroup).data(), pGroup->nSymbols))
                visit(entry);
    }

    const SymbolElement* FindSymbolElement(std::string_view name) const;
    /// As `FindSymbolElement`. `candidate` hears the place in the index that may be found before any name is
    /// read, so that a caller may ask for what it will read next.
    template <class Candidate>
    const SymbolElement* FindSymbolElement(std::string_view name, Candidate candidate) const
    {
        return m_symbolKeys.Find(Symbols(), name, candidate);
    }
    /// The symbol named by the shortest start of the path that ends before a step.
    const SymbolElement* FindBaseSymbol(std::string_view path) const;

    const TypeDescriptor* FindDataTypeInBlock(std::string_view name) const;
    /// Aliases are followed while the size stays the same, but not through a pointer. Null for a ring of
    /// them.
    const TypeElement* LookupDataType(std::string_view name, bool bFollowAliases) const;
    /// Replaces the name by the one it is an alias of until it begins with `prefix`, as far as that goes.
    std::string_view FollowTypeAliases(std::string_view prefix, std::string_view typeName) const;
    /// Falls back on the elementary types.
    uint32_t GetDataTypeSize(std::string_view name) const;
    /// The size of an array type's fixed part; 0 when it is unknown or too large. Counts the dynamic
    /// dimensions.
    uint32_t GetDynamicArrayElementSize(std::string_view name, uint32_t& nDynamic) const;

private:
    bool CopyImage(ISymbolServer& server, const SymbolDownloadHeaderV3& header, Bytes symbols, Bytes types);
    EntryList<SymbolDescriptor> ImageSymbols() const;
    EntryList<TypeDescriptor> ImageTypes() const;
    bool IndexSymbols(ISymbolServer& server, std::span<const EntryList<SymbolDescriptor>> images);
    bool IndexTypes(ISymbolServer& server, std::span<const EntryList<TypeDescriptor>> images, bool bMerge);
    const TypeElement* FindType(std::string_view name) const;

    CInterfacePtr<SymbolImage> m_image;
    ServerArray<const SymbolBlockHeader*> m_groups;
    ServerArray<SymbolElement> m_symbolIndex;
    NameKeys<SymbolElement> m_symbolKeys;
    ServerArray<TypeElement> m_typeIndex;
    std::span<TypeElement> m_types; ///< The part of the index that merging has left.
    /// The type found last: walks over many symbols ask for one type again and again. Lookups may come from
    /// more than one thread.
    mutable std::atomic<const TypeElement*> m_pLastType = nullptr;
    bool m_bTypesMerged = false;
    ServerArray<const TypeDescriptor*> m_sortedSubItems;
    ServerArray<const MethodDescriptor*> m_sortedMethods;
};

/// Both look for the name that `cursor` begins with.
const TypeDescriptor* FindSubItemByName(const TypeElement& type, std::string_view cursor);
const MethodDescriptor* FindMethodByName(const TypeElement& type, std::string_view cursor);

/// The array type without the first dimension of `array`, as the server finds it by name.
const TypeDescriptor* FindSubArrayType(ISymbolServer& server, const TypeDescriptor& array,
                                       const SymbolTable* pTable);

/// 0 when the two types have the same layout.
int CompareDataTypeLayouts(const TypeDescriptor& a, const TypeDescriptor& b);

} // namespace km
