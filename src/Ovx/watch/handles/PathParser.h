#pragma once

#include "Ovx/watch/handles/Handles.h"

#include <optional>

namespace km
{

struct ChainDeleter
{
    void operator()(DynamicSymbolRecord* pFirst) const { FreeChain(*pBlock, pFirst); }

    SymbolDataBlock* pBlock = nullptr;
};

/// Records that go back to their pool unless they are passed on.
using Chain = std::unique_ptr<DynamicSymbolRecord, ChainDeleter>;

/// Turns the steps of a path into a chain of records, from the table alone. It handles the first step and
/// asks the server for the rest. A chain is built from its head on, so that no other record can take the
/// number that the head is to keep.
class PathParser
{
public:
    PathParser(IHandleServer& server, ParseContext& context) : m_server(server), m_context(context) {}

    /// Null on failure.
    Chain Parse(const ParseStep& step);

private:
    struct DynamicShape;

    // Pointers, references and calls. `step` stands at the pointer, with its "^" consumed.
    Chain ParseFirstStep(ParseStep step);
    Chain ParseIndirection(ParseStep step, std::string_view prefix);
    /// The position behind a pointer or a reference; none when the type lacks the prefix.
    std::optional<ParseStep> Dereference(const ParseStep& step, std::string_view prefix);
    /// Appends the records for a position that `Dereference` gave.
    bool AppendTarget(DynamicSymbolRecord& record, const ParseStep& target);
    Chain ParseCall(ParseStep step);
    Chain ParseProperty(const ParseStep& step, const TypeDescriptor& owner, const TypeDescriptor& property);

    // Members.
    Chain ParseMember(ParseStep step, const TypeElement& owner);
    Chain ParseIndirectMember(const ParseStep& structure, ParseStep step, const TypeElement& owner,
                              const TypeDescriptor& member);
    bool AppendDynamicArray(DynamicSymbolRecord& pointer, ParseStep target, const ParseStep& structure,
                            const TypeDescriptor* pLength);
    Chain NewWholeArray(const ParseStep& step);
    Chain ParseDataMember(ParseStep step, const TypeDescriptor& member);
    Chain Redirect(const TypeDescriptor& owner, const TypeDescriptor& member, std::string_view rest);

    // Arrays.
    Chain ParseArray(ParseStep step, const TypeDescriptor& array);
    Chain ParseTimeIndex(ParseStep step, const TypeDescriptor& array);
    Chain ParseDynamicArray(ParseStep step, const TypeDescriptor& array);
    bool Flatten(const TypeDescriptor& array, DynamicShape& shape);
    Chain ParseElement(const ParseStep& step, const TypeDescriptor& array, uint32_t nSize);
    /// Takes "[" and an index for each dimension, or for the first few at the end of a path. Divides the size
    /// down to the element's, whose offset comes in the same unit. Answers the number of indices, or 0.
    size_t SelectElement(std::string_view& rest, const TypeDescriptor& array, uint32_t& nSize,
                         uint32_t& nOffset);

    bool SelectFixed(std::span<const ArrayDimension> dimensions, std::span<const uint32_t> indices,
                     uint32_t& nSize, uint32_t& nOffset);

    // What all steps share.
    Chain ParseRest(const ParseStep& step);
    Chain NewRecord(const ParseStep& step, uint32_t nSize, const TypeDescriptor* pType,
                    const char* pComplaint = "no more unused handles!");
    /// Sets the error, logs the complaint if there is one, and answers null.
    Chain Fail(OvxError error, const char* pComplaint);
    const TypeDescriptor* FindType(std::string_view name) const;
    /// Consumes a name that the table has matched, and leaves the table's spelling in the path.
    void TakeName(std::string_view& rest, std::string_view spelling);
    /// Takes a type name in so many angle brackets, if the rest begins with one.
    std::optional<std::string_view> CutAngleToken(std::string_view& rest, size_t nBrackets = 1);
    /// Null for a text that is no part of the path.
    char* PlaceInPath(std::string_view text) const;

    IHandleServer& m_server;
    ParseContext& m_context;
};

inline bool HasFlag(const ParseStep& step, TypeFlag flag)
{
    return step.nFlags & uint32_t(flag);
}

/// The bytes that hold a size which is counted as `type` counts.
inline uint32_t BytesOfSize(const TypeDescriptor& type, uint32_t nSize)
{
    return type.Has(TypeFlag::Bits) ? nSize / 8 + (nSize % 8 != 0) : nSize;
}

/// Lets a pointer or a reference say whether the object that `rest` calls is reached through one more
/// pointer. A member of the target says that for itself.
void MarkObjectPointer(DynamicSymbolRecord& first, const ParseStep& pointer, std::string_view rest);

} // namespace km
