#include "Ovx/watch/persist/PersistentRestore.h"

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/handles/Record.h"
#include "Ovx/watch/persist/BitMembers.h"
#include "Ovx/watch/symbols/IndexGroups.h"
#include "Ovx/watch/symbols/NameText.h"

#include <charconv>
#include <cstring>

namespace km
{
namespace
{

constexpr uint64_t MANY = uint64_t(1) << 40; ///< Leaf counts stop growing here.

/// a times b, but no more than `MANY`.
uint64_t Times(uint64_t a, uint64_t b)
{
    return b != 0 && a > MANY / b ? MANY : std::min(a * b, MANY);
}

/// A handle that is released at the end of its scope.
class HeldHandle
{
public:
    HeldHandle(IAccessServer& server, std::string_view path) : m_server(server)
    {
        OvxError error = OvxError::NotFound;
        m_nHandle = server.GetHandleByName(path, error);
    }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;
    ~HeldHandle()
    {
        if (m_nHandle != 0)
            m_server.ReleaseHandle(m_nHandle);
    }

    SymbolHandle Get() const { return m_nHandle; }
    /// The entry of the member or element that the handle's chain ends at, if it has one.
    const DynamicSymbolRecord* Record() const
    {
        return m_nHandle != 0 ? m_server.OvxGetDynSymbolArrayEntry(m_nHandle) : nullptr;
    }

private:
    IAccessServer& m_server;
    SymbolHandle m_nHandle = 0;
};

bool IsWithout(const TypeDescriptor& member)
{
    return member.Has(TypeFlag::OwnerRedirect) || member.Has(TypeFlag::NotRestored);
}

/// A member's or an element's own GUID, else that of its type.
std::optional<GUID> GuidOf(ISymbolServer& server, const TypeDescriptor& entry, const SymbolTable* pTable)
{
    if (entry.Has(TypeFlag::TypeGuid))
        return GetTypeGuid(entry);
    const TypeDescriptor* pType = server.FindDataType(entry.TypeName(), pTable);
    return pType && pType->Has(TypeFlag::TypeGuid) ? std::optional(GetTypeGuid(*pType)) : std::nullopt;
}

uint64_t ElementCount(const TypeDescriptor& array)
{
    uint64_t nCount = 1;
    for (const ArrayDimension dimension : array.Dimensions())
        nCount = Times(nCount, dimension.elements);
    return nCount;
}

/// The values that a whole value of the type consists of; `MANY` once the walk is exhausted.
uint64_t Leaves(ISymbolServer& server, const TypeDescriptor& type, const SymbolTable* pTable, TypeWalk& walk)
{
    const TypeWalk::Level level(walk);
    if (!level)
        return 0;
    if (type.arrayDimensions != 0)
    {
        const TypeDescriptor* pElement = server.FindDataType(type.TypeName(), pTable);
        const uint64_t nEach = !pElement                              ? 1
                               : pElement->Has(TypeFlag::NotRestored) ? 0
                               : walk.Step() ? Leaves(server, *pElement, pTable, walk)
                                             : MANY;
        return Times(ElementCount(type), nEach);
    }
    if (type.subItemCount == 0)
        return 1;
    uint64_t nSum = 0;
    const bool bWhole = walk.EachMember(type, [&](const TypeDescriptor& member) {
        const TypeDescriptor* pType =
            IsWithout(member) ? nullptr : server.FindDataType(member.TypeName(), pTable);
        if (!IsWithout(member))
            nSum += !pType ? 1
                    : pType->Has(TypeFlag::NotRestored)
                        ? 0
                        : Leaves(server, ShapeOf(member, *pType), pTable, walk);
        nSum = std::min(nSum, MANY);
        return true;
    });
    return bWhole ? nSum : MANY;
}

/// The leaves of a value of the type, in the installed table, for a saved value of `nBytes`.
uint64_t LeavesOf(ISymbolServer& server, const TypeDescriptor& type, uint64_t nBytes)
{
    TypeWalk walk = TypeWalk::OverRecord(nBytes);
    return Leaves(server, type, nullptr, walk);
}

/// Saved bytes into current bytes, as the type says. Both are as long as the value.
void CopyStructured(ISymbolServer& server, const TypeDescriptor& type, MutableBytes target, Bytes saved,
                    TypeWalk& walk);

/// A part whose type is unknown is taken whole; `pShape` is its type, or the member that has dimensions.
void CopyPart(ISymbolServer& server, const TypeDescriptor* pType, const TypeDescriptor* pShape,
              MutableBytes target, Bytes saved, TypeWalk& walk)
{
    if (!pType || !pShape)
        std::memcpy(target.data(), saved.data(), saved.size());
    else if (pType->Has(TypeFlag::NotRestored))
        return;
    else if (pType->Has(TypeFlag::CopyMask) && GetTypeCopyMask(*pType).size() <= saved.size())
        MergeMasked(target.data(), saved, GetTypeCopyMask(*pType));
    else
        CopyStructured(server, *pShape, target, saved, walk);
}

/// A bit member's bits, each where it lies in the value; the bits around them are other members'.
void CopyBits(const TypeDescriptor& member, MutableBytes target, Bytes saved)
{
    const uint64_t nEnd = uint64_t(member.offs) + member.size;
    if (nEnd > uint64_t(saved.size()) * 8)
        return;
    for (uint64_t nBit = member.offs; nBit < nEnd; ++nBit)
    {
        const auto mask = uint8_t(1u << (nBit % 8));
        uint8_t& byte = target[nBit / 8];
        byte = uint8_t((byte & ~mask) | (saved[nBit / 8] & mask));
    }
}

void CopyStructured(ISymbolServer& server, const TypeDescriptor& type, MutableBytes target, Bytes saved,
                    TypeWalk& walk)
{
    const TypeWalk::Level level(walk);
    if (!level)
        return;
    if (type.arrayDimensions != 0)
    {
        const TypeDescriptor* pElement = server.FindDataType(type.TypeName(), nullptr);
        const uint32_t nSize = pElement ? pElement->size : 0;
        const uint64_t nCount = nSize != 0 ? std::min<uint64_t>(ElementCount(type), saved.size() / nSize) : 0;
        walk.EachElement(nCount, [&](uint64_t i) {
            CopyPart(server, pElement, pElement, target.subspan(i * nSize, nSize),
                     saved.subspan(i * nSize, nSize), walk);
            return true;
        });
        return;
    }
    if (type.subItemCount == 0)
    {
        std::memcpy(target.data(), saved.data(), saved.size());
        return;
    }
    walk.EachMember(type, [&](const TypeDescriptor& member) {
        if (IsWithout(member))
            return true;
        if (member.Has(TypeFlag::Bits))
        {
            CopyBits(member, target, saved);
            return true;
        }
        // A part that does not fit is no part of this value.
        if (member.offs > saved.size() || member.size > saved.size() - member.offs)
            return true;
        const TypeDescriptor* pType = server.FindDataType(member.TypeName(), nullptr);
        CopyPart(server, pType, pType ? &ShapeOf(member, *pType) : nullptr,
                 target.subspan(member.offs, member.size), saved.subspan(member.offs, member.size), walk);
        return true;
    });
}

/// Writes a saved value where a handle leads, when the two are alike in size.
OvxError WriteSaved(IAccessServer& server, const HeldHandle& handle, Bytes value, bool bBit)
{
    const DynamicSymbolRecord* pRecord = handle.Record();
    if (!pRecord)
        return OvxError::NotFound;
    if (bBit != pRecord->IsBit() || (!bBit && value.size() != pRecord->nSize))
        return OvxError::InvalidSize;
    const uint8_t bit = value[0] & 1;
    return server.WriteValue(IndexGroup::MaskedValueByHandle, handle.Get(), bBit ? Bytes(&bit, 1) : value);
}

/// A member's or an element's name: with any other, the path would lead out of the symbol into another.
bool NamesPart(std::string_view name)
{
    return name.starts_with('.') || name.starts_with('[');
}

RestoreOutcome NotRestored(OvxError reason)
{
    return {Restored::None, reason};
}

} // namespace

PersistentRestore::PersistentRestore(IAccessServer& server, const SymbolTable* pOldTypes)
    : m_server(server), m_pOldTypes(pOldTypes)
{
}

RestoreOutcome PersistentRestore::Restore(const PersistentRecord& record)
{
    return record.Level() == 0 ? RestoreSymbol(record) : RestoreMember(record);
}

bool PersistentRestore::SetPath(size_t nKeep, std::string_view name)
{
    m_nPathLength = std::min(nKeep, m_nPathLength);
    if (name.size() > MAX_PATH - m_nPathLength)
        return false;
    std::copy(name.begin(), name.end(), m_path.begin() + m_nPathLength);
    m_nPathLength += name.size();
    return true;
}

RestoreOutcome PersistentRestore::RestoreSymbol(const PersistentRecord& record)
{
    m_pSymbol = nullptr;
    m_nLevel = 0;
    m_nPathLength = 0;
    const bool bPath = SetPath(0, record.name);
    const SymbolDescriptor* pSymbol = bPath ? m_server.FindSymbol(record.name, nullptr, false) : nullptr;
    if (!pSymbol || pSymbol->Has(SymbolFlag::InterfacePointer))
        return NotRestored(OvxError::NotFound);
    m_pSymbol = pSymbol;
    m_levelLengths[0] = uint16_t(m_nPathLength);
    if (record.IsNode())
        return {};
    if (!pSymbol->Has(SymbolFlag::Persistent))
        return NotRestored(OvxError::InvalidState);

    if (record.guid && pSymbol->Has(SymbolFlag::TypeGuid) && *record.guid != GetSymbolTypeGuid(*pSymbol))
    {
        const TypeDescriptor* pType = m_server.FindDataType(pSymbol->TypeName());
        return RestoreByMembers(*record.guid, record.Value(),
                                pType ? LeavesOf(m_server, *pType, record.Value().size()) : 1);
    }
    return RestoreValue(*pSymbol, record);
}

RestoreOutcome PersistentRestore::RestoreValue(const SymbolDescriptor& symbol, const PersistentRecord& record)
{
    const HeldHandle handle(m_server, symbol.Name());
    Place place;
    if (const OvxError error = FindPlace(m_server, handle.Get(), Purpose::Read, place); Failed(error))
        return NotRestored(error);
    if (!place.pData || place.IsCall())
        return NotRestored(OvxError::InvalidData);
    if (!ConfirmPlace(m_server, place, Purpose::Write))
        return NotRestored(OvxError::AccessNotPermitted);
    if (record.IsBit() != place.bit.has_value() ||
        (!record.IsBit() && (record.nDataSize != symbol.size || place.nSize < symbol.size)))
        return NotRestored(OvxError::InvalidSize);

    const CUnlockGuard lock(m_server);
    if (place.bit)
    {
        WriteBit(place, (record.data[0] & 1) != 0);
        return {};
    }
    const TypeDescriptor* pType = m_server.FindDataType(symbol.TypeName());
    TypeWalk walk = TypeWalk::OverRecord(symbol.size);
    CopyPart(m_server, pType, pType, {place.pData, symbol.size}, record.Value(), walk);
    // A walk cut short has left parts of the value as they were.
    return !walk.IsExhausted() ? RestoreOutcome{} : NotRestored(OvxError::InvalidData);
}

RestoreOutcome PersistentRestore::RestoreMember(const PersistentRecord& record)
{
    if (!m_pSymbol)
        return {Restored::Skipped};
    const uint16_t nLevel = record.Level();
    if (nLevel > m_nLevel + 1 || nLevel > MAX_LEVEL || !NamesPart(record.name))
        return NotRestored(OvxError::NotFound);
    if (!SetPath(m_levelLengths[nLevel - 1], record.name))
        return NotRestored(OvxError::NotFound);
    m_levelLengths[nLevel] = uint16_t(m_nPathLength);
    m_nLevel = nLevel;
    if (record.IsNode())
        return {};

    const HeldHandle handle(m_server, Path());
    const DynamicSymbolRecord* pTarget = handle.Record();
    if (!pTarget)
        return NotRestored(OvxError::NotFound);
    if (!pTarget->pType || !(pTarget->pType->Has(TypeFlag::Persistent) || IsKeptBit(record)))
        return NotRestored(OvxError::InvalidState);
    const TypeDescriptor& member = *pTarget->pType;
    if (record.guid && member.Has(TypeFlag::TypeGuid) && *record.guid != GetTypeGuid(member))
    {
        const TypeDescriptor* pType = m_server.FindDataType(member.TypeName());
        return RestoreByMembers(*record.guid, record.Value(),
                                pType ? LeavesOf(m_server, ShapeOf(member, *pType), record.Value().size())
                                      : 1);
    }
    const OvxError error = WriteSaved(m_server, handle, record.Value(), record.IsBit());
    return Failed(error) ? NotRestored(error) : RestoreOutcome{};
}

bool PersistentRestore::IsKeptBit(const PersistentRecord& record)
{
    if (!record.IsBit() || !record.name.starts_with('[') || m_nLevel < 2)
        return false;
    const size_t nOwner = m_levelLengths[m_nLevel - 2];
    const std::string_view name = Path().substr(nOwner, m_levelLengths[m_nLevel - 1] - nOwner);
    if (!name.starts_with('.'))
        return false;

    // The structure that holds the member is the symbol itself, or what the path up to it names.
    const TypeDescriptor* pOwner = nullptr;
    if (m_nLevel == 2)
    {
        pOwner = m_server.FindDataType(m_pSymbol->TypeName());
    }
    else
    {
        const HeldHandle owner(m_server, Path().substr(0, nOwner));
        const DynamicSymbolRecord* pRecord = owner.Record();
        pOwner = pRecord ? pRecord->pType : nullptr;
    }
    // A member, an element or an alias names the structure by its type name.
    for (TypeWalk walk; pOwner && pOwner->subItemCount == 0 && walk.Descend();)
        pOwner = m_server.FindDataType(pOwner->TypeName());
    if (!pOwner)
        return false;
    for (const TypeDescriptor& member : pOwner->SubItems())
        if (IsSameName(member.Name(), name.substr(1)))
            return member.Has(TypeFlag::Persistent) &&
                   BitElementsOf(member, m_server.FindDataType(member.TypeName()));
    return false;
}

RestoreOutcome PersistentRestore::RestoreByMembers(const GUID& saved, Bytes data, uint64_t nLeaves)
{
    if (!m_pOldTypes)
        return NotRestored(OvxError::InvalidData);
    const TypeDescriptor* pOld = FindOldType(saved);
    m_walk = TypeWalk::OverRecord(data.size());
    const uint64_t nRestored = pOld ? RestoreParts(*pOld, data) : 0;
    if (nRestored == 0)
        return NotRestored(OvxError::NotFound);
    // A walk cut short has left parts, however many leaves it counted.
    return {nRestored >= nLeaves && !m_walk.IsExhausted() ? Restored::All : Restored::Partly};
}

const TypeDescriptor* PersistentRestore::FindOldType(const GUID& guid) const
{
    for (const TypeDescriptor& type : m_pOldTypes->Image().Types())
        if (type.Has(TypeFlag::TypeGuid) && GetTypeGuid(type) == guid)
            return &type;
    return nullptr;
}

uint64_t PersistentRestore::RestoreParts(const TypeDescriptor& old, Bytes data)
{
    const TypeWalk::Level level(m_walk);
    if (!level)
        return 0;
    if (old.arrayDimensions != 0)
        return RestoreElements(old, data);
    // A value without parts whose type has changed has nothing that could be taken over.
    return old.subItemCount != 0 ? RestoreMembers(old, data) : 0;
}

uint64_t PersistentRestore::RestoreElements(const TypeDescriptor& old, Bytes data)
{
    const TypeDescriptor* pElement = m_server.FindDataType(old.TypeName(), m_pOldTypes);
    const uint32_t nSize = pElement ? pElement->size : 0;
    if (nSize == 0 || pElement->Has(TypeFlag::NotRestored))
        return 0;

    const std::span<const ArrayDimension> dimensions = old.Dimensions();
    const uint64_t nTotal = ElementCount(old);
    if (nTotal >= MANY)
        return 0;
    const uint64_t nCount = std::min<uint64_t>(nTotal, data.size() / nSize);
    const size_t nKeep = m_nPathLength;
    uint64_t nRestored = 0;
    m_walk.EachElement(nCount, [&](uint64_t i) {
        std::array<char, MAX_PATH + 1> room{};
        const std::string_view name = ElementName(room, dimensions, i);
        if (name.empty())
            return false;
        if (SetPath(nKeep, name))
            nRestored += RestorePart(*pElement, data.subspan(i * nSize, nSize));
        return true;
    });
    m_nPathLength = nKeep;
    return nRestored;
}

uint64_t PersistentRestore::RestoreMembers(const TypeDescriptor& old, Bytes data)
{
    const size_t nKeep = m_nPathLength;
    uint64_t nRestored = 0;
    m_walk.EachMember(old, [&](const TypeDescriptor& member) {
        if (IsWithout(member) || !SetPath(nKeep, ".") || !SetPath(m_nPathLength, member.Name()))
            return true;
        if (member.Has(TypeFlag::Bits))
            nRestored += RestoreBits(member, data);
        else if (member.offs <= data.size() && member.size <= data.size() - member.offs && member.size != 0)
            nRestored += RestorePart(member, data.subspan(member.offs, member.size));
        return true;
    });
    m_nPathLength = nKeep;
    return nRestored;
}

uint64_t PersistentRestore::RestoreBits(const TypeDescriptor& old, Bytes data)
{
    const TypeDescriptor* pElements =
        old.size > 1 ? BitElementsOf(old, m_server.FindDataType(old.TypeName(), m_pOldTypes)) : nullptr;
    if ((old.size != 1 && !pElements) || uint64_t(old.offs) + old.size > uint64_t(data.size()) * 8)
        return 0;
    const size_t nKeep = m_nPathLength;
    uint64_t nRestored = 0;
    m_walk.EachElement(old.size, [&](uint64_t i) {
        std::array<char, MAX_PATH + 1> room{};
        const std::string_view name = pElements ? ElementName(room, pElements->Dimensions(), i) : "";
        if (pElements && (name.empty() || !SetPath(nKeep, name)))
            return false;
        // A bit travels as one byte that holds it in bit 0.
        const uint64_t nBit = uint64_t(old.offs) + i;
        const uint8_t bit = (data[nBit / 8] >> (nBit % 8)) & 1;
        const HeldHandle handle(m_server, Path());
        nRestored += Failed(WriteSaved(m_server, handle, {&bit, 1}, true)) ? 0 : 1;
        return true;
    });
    m_nPathLength = nKeep;
    return nRestored;
}

uint64_t PersistentRestore::RestorePart(const TypeDescriptor& old, Bytes data)
{
    const HeldHandle handle(m_server, Path());
    const DynamicSymbolRecord* pTarget = handle.Record();
    if (!pTarget || !pTarget->pType)
        return 0;
    const TypeDescriptor& current = *pTarget->pType;
    const std::optional<GUID> was = GuidOf(m_server, old, m_pOldTypes);
    const std::optional<GUID> now = GuidOf(m_server, current, nullptr);
    if (!was || !now || *was == *now)
    {
        if (Failed(WriteSaved(m_server, handle, data, false)))
            return 0;
        const TypeDescriptor* pType = m_server.FindDataType(current.TypeName());
        return pType ? Leaves(m_server, ShapeOf(current, *pType), nullptr, m_walk) : 1;
    }
    const TypeDescriptor* pOld = FindOldType(*was);
    return pOld ? RestoreParts(*pOld, data) : 0;
}

} // namespace km
