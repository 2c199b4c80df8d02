#include "Ovx/watch/persist/PersistentLayout.h"

#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/persist/BitMembers.h"
#include "Ovx/watch/persist/PersistentRecord.h"

#include <array>
#include <charconv>

namespace km
{
namespace
{

/// Room for the deepest element name that a path may carry.
constexpr size_t MAX_ELEMENT_NAME = 256;
/// An area larger than this could not be saved in one stream.
constexpr uint64_t MAX_AREA_BYTES = UINT32_MAX / 2;

struct Address
{
    uint32_t nIndexGroup = 0;
    uint32_t nIndexOffset = 0;
};

void Emit(PersistentCursor& cursor, uint16_t nFlags, std::string_view name, uint32_t nDataSize,
          const std::optional<GUID>& guid, Address address)
{
    const uint64_t nLength = RecordLength(nFlags, uint32_t(name.size()), nDataSize);
    if (cursor.bRefused || cursor.nRecords >= PersistentCursor::MAX_RECORDS || name.size() > UINT16_MAX ||
        cursor.nBytes + nLength > MAX_AREA_BYTES)
    {
        cursor.bRefused = true;
        return;
    }
    const bool bValue = (nFlags & RECORD_NODE) == 0;
    if (!cursor.Counting())
    {
        if (cursor.nRecords >= cursor.index.size() || cursor.nBytes + nLength > cursor.records.size() ||
            (bValue && cursor.nValues >= cursor.values.size()))
        {
            cursor.bRefused = true;
            return;
        }
        WriteRecord(cursor.records.subspan(size_t(cursor.nBytes), size_t(nLength)), nFlags, name, nDataSize,
                    guid);
        cursor.index[cursor.nRecords] = {address.nIndexGroup, address.nIndexOffset, nullptr};
        if (bValue)
            cursor.values[cursor.nValues] = {
                cursor.nRecords, uint32_t(cursor.nBytes + RecordDataOffset(uint32_t(name.size()))),
                nDataSize};
    }
    ++cursor.nRecords;
    cursor.nValues += bValue;
    cursor.nBytes += nLength;
}

void EmitNode(PersistentCursor& cursor, uint16_t nLevel, std::string_view name)
{
    Emit(cursor, RECORD_NODE | nLevel, name, 0, std::nullopt, {});
}

/// Refuses the layout when the address cannot be had, so that no record copies another variable's value. A
/// count needs no addresses.
std::optional<Address> Advance(PersistentCursor& cursor, Address address, uint32_t nUnits)
{
    if (AdvanceAddress(address.nIndexGroup, address.nIndexOffset, nUnits) || cursor.Counting())
        return address;
    cursor.bRefused = true;
    return std::nullopt;
}

/// The bit `nBits` behind a byte address, as a copy finds it.
std::optional<Address> BitBehind(PersistentCursor& cursor, Address address, uint32_t nBits)
{
    if (!IsBitAddress(address.nIndexGroup, address.nIndexOffset) &&
        !MapToBitAddress(address.nIndexGroup, address.nIndexOffset) && !cursor.Counting())
    {
        cursor.bRefused = true;
        return std::nullopt;
    }
    return Advance(cursor, address, nBits);
}

/// The bits of a bit member, each as a bit record of its own under a node of the member's name, named by its
/// element, so that each finds its bit again by its path wherever the member lies then.
void EmitBitElements(PersistentCursor& cursor, uint16_t nLevel, const TypeDescriptor& member,
                     const TypeDescriptor& elements, std::string_view name, Address owner)
{
    if (uint64_t(member.offs) + member.size > UINT32_MAX)
    {
        cursor.bRefused = true;
        return;
    }
    EmitNode(cursor, nLevel, name);
    const uint16_t nFlags =
        (nLevel + 1) | (member.Has(TypeFlag::NotRestoredFromMemory) ? RECORD_NOT_FROM_MEMORY : 0);
    std::array<char, MAX_ELEMENT_NAME> room{};
    for (uint32_t nBit = 0; nBit < member.size && !cursor.bRefused; ++nBit)
    {
        const std::string_view element = ElementName(room, elements.Dimensions(), nBit);
        const std::optional<Address> address = BitBehind(cursor, owner, member.offs + nBit);
        if (element.empty())
            cursor.bRefused = true;
        else if (address)
            Emit(cursor, nFlags, element, 0, std::nullopt, *address);
    }
}

/// A member with a value of its own. One of no size keeps nothing. A bit member keeps its bits one by one
/// where they have paths; one whose bits have none cannot be kept, which the area remembers.
void EmitMember(IPersistServer& server, const SymbolTable* pTable, PersistentCursor& cursor, uint16_t nLevel,
                const TypeDescriptor& member, std::string_view name, Address owner)
{
    const uint16_t nFlags = nLevel | (member.Has(TypeFlag::TypeGuid) ? RECORD_TYPE_GUID : 0) |
                            (member.Has(TypeFlag::NotRestoredFromMemory) ? RECORD_NOT_FROM_MEMORY : 0);
    const std::optional<GUID> guid =
        member.Has(TypeFlag::TypeGuid) ? std::optional(GetTypeGuid(member)) : std::nullopt;
    if (member.size == 0)
        return;
    if (!member.Has(TypeFlag::Bits))
    {
        if (const std::optional<Address> address = Advance(cursor, owner, member.offs))
            Emit(cursor, nFlags, name, member.size, guid, *address);
    }
    else if (member.size == 1)
    {
        if (const std::optional<Address> address = BitBehind(cursor, owner, member.offs))
            Emit(cursor, nFlags, name, 0, guid, *address);
    }
    else if (const TypeDescriptor* pElements =
                 BitElementsOf(member, server.FindDataType(member.TypeName(), pTable)))
    {
        EmitBitElements(cursor, nLevel, member, *pElements, name, owner);
    }
    else if (member.size % 8 == 0 && member.offs % 8 == 0)
    {
        // Bits that no path names one by one are kept as the bytes they fill, as they always were.
        if (const std::optional<Address> address = Advance(cursor, owner, member.offs / 8))
            Emit(cursor, nFlags, name, member.size / 8, guid, *address);
    }
    else
    {
        ++cursor.nLeftOut;
    }
}

/// "." and the member's name.
std::string_view MemberName(std::array<char, MAX_ELEMENT_NAME>& room, const TypeDescriptor& member,
                            PersistentCursor& cursor)
{
    if (member.Name().size() + 1 > room.size())
    {
        cursor.bRefused = true;
        return {};
    }
    room[0] = '.';
    std::copy(member.Name().begin(), member.Name().end(), room.begin() + 1);
    return {room.data(), member.Name().size() + 1};
}

void LayOutMembers(IPersistServer& server, uint16_t nLevel, const TypeDescriptor& type,
                   const SymbolTable* pTable, Address address, PersistentCursor& cursor)
{
    std::array<char, MAX_ELEMENT_NAME> room{};
    cursor.walk.EachMember(type, [&](const TypeDescriptor& member) {
        if (member.Has(TypeFlag::OwnerRedirect))
            return true;
        if (member.Has(TypeFlag::Persistent))
        {
            EmitMember(server, pTable, cursor, nLevel + 1, member, MemberName(room, member, cursor), address);
            return !cursor.bRefused;
        }
        const TypeDescriptor* pType = server.FindDataType(member.TypeName(), pTable);
        if (!pType || !pType->Has(TypeFlag::Persistent))
            return true;
        const std::string_view name = MemberName(room, member, cursor);
        const std::optional<Address> place = Advance(cursor, address, member.offs);
        EmitNode(cursor, nLevel + 1, name);
        if (place && !cursor.bRefused)
            server.WritePersistentData(nLevel + 1, ShapeOf(member, *pType), pTable, place->nIndexGroup,
                                       place->nIndexOffset, cursor);
        return !cursor.bRefused;
    });
}

void LayOutSymbol(IPersistServer& server, const SymbolTable& table, const SymbolDescriptor& symbol,
                  PersistentCursor& cursor)
{
    const Address address{symbol.indexGroup, symbol.indexOffset};
    if (symbol.Has(SymbolFlag::Persistent))
    {
        const bool bBit = symbol.Has(SymbolFlag::Bit);
        const bool bGuid = symbol.Has(SymbolFlag::TypeGuid);
        const uint16_t nFlags = (bGuid ? RECORD_TYPE_GUID : 0) |
                                (symbol.Has(SymbolFlag::NotRestoredFromMemory) ? RECORD_NOT_FROM_MEMORY : 0);
        // A variable of no size has no value to keep.
        if (bBit || symbol.size != 0)
            Emit(cursor, nFlags, symbol.Name(), bBit ? 0 : symbol.size,
                 bGuid ? std::optional(GetSymbolTypeGuid(symbol)) : std::nullopt, address);
        return;
    }
    const TypeDescriptor* pType = server.FindDataType(symbol.TypeName(), &table);
    if (!pType || !pType->Has(TypeFlag::Persistent))
        return;
    EmitNode(cursor, 0, symbol.Name());
    server.WritePersistentData(0, *pType, &table, address.nIndexGroup, address.nIndexOffset, cursor);
}

void LayOutSymbols(IPersistServer& server, const SymbolTable& table, PersistentCursor& cursor)
{
    const auto layOut = [&](const SymbolDescriptor& symbol) {
        if (!cursor.bRefused)
            LayOutSymbol(server, table, symbol, cursor);
    };
    // The records go in name order. Their count, their bytes and whether they are refused are sums, which
    // any order gives: a count walks the entries as they lie, which a large table reads many times quicker.
    if (cursor.Counting())
        table.ForEachSymbolEntryAsStored(layOut);
    else
        table.ForEachSymbolEntry(layOut);
}

/// One level deeper into the types for as long as it lives. A layout whose walk goes too deep or too far
/// is refused.
class LayoutLevel
{
public:
    explicit LayoutLevel(PersistentCursor& cursor) : m_cursor(cursor), m_level(cursor.walk) { Check(); }
    LayoutLevel(const LayoutLevel&) = delete;
    LayoutLevel& operator=(const LayoutLevel&) = delete;
    ~LayoutLevel() { Check(); }

private:
    void Check()
    {
        if (!m_level || m_cursor.walk.IsExhausted())
            m_cursor.bRefused = true;
    }

    PersistentCursor& m_cursor;
    const TypeWalk::Level m_level;
};

} // namespace

void LayOutPersistentType(IPersistServer& server, uint16_t nLevel, const TypeDescriptor& type,
                          const SymbolTable* pTable, uint32_t nIndexGroup, uint32_t nIndexOffset,
                          PersistentCursor& cursor)
{
    const LayoutLevel level(cursor);
    if (cursor.bRefused)
        return;
    if (type.arrayDimensions != 0)
    {
        server.WritePersistentArray(nLevel + 1, "[", type, type.Dimensions(), 0, pTable, nIndexGroup,
                                    nIndexOffset, cursor);
    }
    else if (type.subItemCount != 0)
    {
        LayOutMembers(server, nLevel, type, pTable, {nIndexGroup, nIndexOffset}, cursor);
    }
    else if (!NamesPointerOrReference(type.TypeName()))
    {
        const TypeDescriptor* pNamed = server.FindDataType(type.TypeName(), pTable);
        if (pNamed && pNamed != &type)
            server.WritePersistentData(nLevel, *pNamed, pTable, nIndexGroup, nIndexOffset, cursor);
    }
}

void LayOutPersistentArray(IPersistServer& server, uint16_t nLevel, std::string_view prefix,
                           const TypeDescriptor& array, std::span<const ArrayDimension> dimensions,
                           uint16_t nDimension, const SymbolTable* pTable, uint32_t nIndexGroup,
                           uint32_t nIndexOffset, PersistentCursor& cursor)
{
    const LayoutLevel level(cursor);
    // An array with a dimension of no elements has no elements at all.
    if (cursor.bRefused || nDimension >= dimensions.size() ||
        std::ranges::any_of(dimensions, [](const ArrayDimension& d) { return d.elements == 0; }))
        return;

    const bool bLast = nDimension + 1u == dimensions.size();
    const TypeDescriptor* pElement = bLast ? server.FindDataType(array.TypeName(), pTable) : nullptr;
    const uint32_t nStride = ElementStride(array.size, dimensions, nDimension);
    const ArrayDimension dimension = dimensions[nDimension];
    std::array<char, MAX_ELEMENT_NAME> room{};
    std::optional<Address> address = Address{nIndexGroup, nIndexOffset};
    cursor.walk.EachElement(dimension.elements, [&](uint64_t i) {
        ByteWriter name({reinterpret_cast<uint8_t*>(room.data()), room.size()});
        std::array<char, 12> number{};
        const auto converted =
            std::to_chars(number.begin(), number.end(), int64_t(dimension.lBound) + int64_t(i));
        name.Bytes(BytesOfText(prefix)).Bytes(BytesOfText({number.data(), converted.ptr}));
        name.U8(bLast ? ']' : ',');
        if (!name.Ok())
        {
            cursor.bRefused = true;
            return false;
        }
        const std::string_view text = TextOf(name.Written());
        if (bLast)
        {
            EmitNode(cursor, nLevel, text);
            if (pElement && !cursor.bRefused)
                server.WritePersistentData(nLevel, *pElement, pTable, address->nIndexGroup,
                                           address->nIndexOffset, cursor);
        }
        else
        {
            server.WritePersistentArray(nLevel, text, array, dimensions, nDimension + 1, pTable,
                                        address->nIndexGroup, address->nIndexOffset, cursor);
        }
        address = Advance(cursor, *address, nStride);
        return address && !cursor.bRefused;
    });
}

bool LayOutPersistentArea(IPersistServer& server, ServerMemory memory, SymbolTable& table)
{
    PersistentArea& area = table.Image().persistent;
    PersistentCursor count;
    LayOutSymbols(server, table, count);
    if (count.bRefused || !area.records.Allocate(count.nBytes, memory) ||
        !area.index.Allocate(count.nRecords, memory) || !area.values.Allocate(count.nValues, memory))
    {
        area.records.Free();
        area.index.Free();
        return false;
    }

    PersistentCursor write{.records = area.records, .index = area.index, .values = area.values};
    // Without records, writing them would walk the symbols for nothing.
    if (count.nRecords != 0)
        LayOutSymbols(server, table, write);
    if (write.bRefused || write.nRecords != count.nRecords || write.nValues != count.nValues ||
        write.nBytes != count.nBytes)
    {
        area.records.Free();
        area.index.Free();
        area.values.Free();
        return false;
    }
    area.nRecords = count.nRecords;
    area.nLeftOut = count.nLeftOut;
    for (const TypeDescriptor& type : table.Image().Types())
    {
        if (type.Has(TypeFlag::Marked))
        {
            ++area.nMarkedTypes;
            area.nMarkedTypeBytes += type.Length();
        }
    }
    return true;
}

} // namespace km
