#include "Ovx/watch/symbols/AddressLookup.h"

#include "os/CopyText.h"

#include <charconv>
#include <climits>

namespace km
{
namespace
{

/// The bytes that a member takes in its parent.
struct Extent
{
    uint32_t nBegin;
    uint64_t nEnd;
};

Extent ExtentOf(const TypeDescriptor& item)
{
    const uint32_t nUnitsPerByte = item.Has(TypeFlag::Bits) ? CHAR_BIT : 1;
    return {item.offs / nUnitsPerByte, (uint64_t(item.offs) + item.size + nUnitsPerByte - 1) / nUnitsPerByte};
}

/// The bytes of one step of a dimension that spans `nSize` bytes.
uint32_t StrideOf(ArrayDimension dimension, uint32_t nSize)
{
    return dimension.elements != 0 ? nSize / dimension.elements : nSize;
}

/// The type name of the element or member at an offset, which then counts from the start of that part.
std::optional<std::string_view> EnterPart(const TypeDescriptor& type, uint32_t& nOffset)
{
    if (type.arrayDimensions != 0)
    {
        uint32_t nStride = type.size;
        for (const ArrayDimension dimension : type.Dimensions())
            nStride = StrideOf(dimension, nStride);
        if (nStride == 0)
            return std::nullopt;
        nOffset %= nStride;
        return type.TypeName();
    }
    if (type.subItemCount <= 1)
        return std::nullopt;
    for (const TypeDescriptor& item : type.SubItems())
    {
        const Extent extent = ExtentOf(item);
        if (nOffset == extent.nBegin || (nOffset > extent.nBegin && nOffset < extent.nEnd))
        {
            nOffset -= extent.nBegin;
            return item.TypeName();
        }
    }
    return std::nullopt;
}

/// Walks from a type down to a target and writes the steps.
class PathWriter
{
public:
    PathWriter(const PathTarget& target, std::span<char> text) : m_target(target), m_text(text) {}

    bool Walk(const SymbolTable& table, const TypeDescriptor& start)
    {
        const TypeDescriptor* pType = &start;
        for (TypeWalk walk; walk.Descend();)
        {
            if (NamesPointerOrReference(pType->Name()))
                return true;
            const TypeDescriptor* pReached = pType;
            if (!WriteIndices(*pType) || !WriteMember(*pType, pReached))
                return false;

            pType = table.FindDataTypeInBlock(pReached->TypeName());
            if (!pType)
                return true;
            if (m_target.bExact && pType->size < m_target.nSize)
                return false;
            if (EndsAt(*pType))
                return true;
        }
        return false;
    }

    uint32_t Length() const { return uint32_t(m_nLength); }

private:
    bool EndsAt(const TypeDescriptor& type) const
    {
        if (type.TypeName().empty() && type.subItemCount == 0)
            return true;
        return m_target.bExact ? type.size == m_target.nSize
                               : type.size < m_target.nSize || &type == m_target.pStopType;
    }

    bool Write(std::string_view piece)
    {
        if (m_text.data())
        {
            if (m_nLength + piece.size() >= m_text.size())
                return false;
            CopyText(m_text.subspan(m_nLength), piece);
        }
        m_nLength += piece.size();
        return true;
    }

    bool WriteNumber(int32_t nNumber)
    {
        char digits[sizeof("-2147483648")];
        return Write({digits, std::to_chars(digits, std::end(digits), nNumber).ptr});
    }

    bool WriteIndices(const TypeDescriptor& type)
    {
        std::string_view separator = "[";
        uint32_t nStride = type.size;
        for (const ArrayDimension dimension : type.Dimensions())
        {
            nStride = StrideOf(dimension, nStride);
            if (nStride == 0)
                return false;
            const uint32_t nIndex = m_target.nOffset / nStride;
            m_target.nOffset %= nStride;
            if (!Write(std::exchange(separator, ",")) ||
                !WriteNumber(int32_t(nIndex + uint32_t(dimension.lBound))))
                return false;
        }
        return type.arrayDimensions == 0 || Write("]");
    }

    /// Padding counts as the start of the member behind it.
    bool WriteMember(const TypeDescriptor& type, const TypeDescriptor*& pReached)
    {
        if (&type == m_target.pStopType && type.subItemCount == 1)
            return true;
        for (const TypeDescriptor& item : type.SubItems())
        {
            const Extent extent = ExtentOf(item);
            if (extent.nEnd <= m_target.nOffset)
                continue;
            if (m_target.bExact && extent.nEnd < uint64_t(m_target.nOffset) + m_target.nSize)
                return false;
            m_target.nOffset -= std::min(m_target.nOffset, extent.nBegin);
            pReached = &item;
            return Write(".") && Write(item.Name());
        }
        return true;
    }

    PathTarget m_target;
    std::span<char> m_text;
    size_t m_nLength = 0;
};

} // namespace

const SymbolDescriptor* FindSymbolByAddress(const SymbolTable& table, const VariableAddress& address)
{
    for (const SymbolElement& element : table.Symbols())
    {
        const SymbolDescriptor& symbol = *element.pEntry;
        if ((address.nIndexGroup == 0 || address.nIndexGroup == symbol.indexGroup) &&
            address.nIndexOffset >= symbol.indexOffset &&
            address.nIndexOffset - symbol.indexOffset < symbol.size)
            return &symbol;
    }
    return nullptr;
}

const TypeDescriptor* FindSubItemByOffset(ISymbolServer& server, const TypeDescriptor& type, uint32_t nOffset,
                                          uint32_t nSize, bool bSecondSizeWord)
{
    const TypeDescriptor* pType = &type;
    for (TypeWalk walk; walk.Descend();)
    {
        const std::optional<std::string_view> partType = EnterPart(*pType, nOffset);
        pType = partType ? server.FindDataType(*partType) : nullptr;
        if (!pType)
            return nullptr;
        const uint32_t nPartSize = bSecondSizeWord ? uint32_t(pType->offs) : uint32_t(pType->size);
        if (nOffset == 0 && nPartSize <= nSize)
            return nPartSize == nSize ? pType : nullptr;
    }
    return nullptr;
}

uint32_t AppendTypeItemPath(const SymbolTable& table, const TypeDescriptor& type, const PathTarget& target,
                            std::span<char> text)
{
    const std::span<char> room =
        text.subspan(size_t(std::find(text.begin(), text.end(), '\0') - text.begin()));
    PathWriter writer(target, room);
    if (writer.Walk(table, type))
        return writer.Length();
    CopyText(room, "");
    return 0;
}

uint32_t FindSymbolPathByAddress(const SymbolTable& table, const VariableAddress& address,
                                 std::span<char> text)
{
    const SymbolDescriptor* pSymbol = FindSymbolByAddress(table, address);
    if (!pSymbol || (text.data() && pSymbol->nameLength >= text.size()))
        return 0;
    CopyText(text, pSymbol->Name());

    const TypeDescriptor* pType = table.FindDataTypeInBlock(pSymbol->TypeName());
    if (!pType || address.nSize >= pSymbol->size)
        return pSymbol->nameLength;
    const uint32_t nAdded =
        AppendTypeItemPath(table, *pType, {address.nIndexOffset - pSymbol->indexOffset, address.nSize}, text);
    return nAdded != 0 ? pSymbol->nameLength + nAdded : 0;
}

} // namespace km
