#pragma once

#include "Ovx/watch/symbols/SymbolServer.h"

#include <optional>

namespace km
{

/// A symbol entry that is made up for a path which is no symbol of the table.
struct SymbolDraft
{
    /// Takes over the data type, the comment, the GUID and the attributes.
    void TakeFrom(const TypeDescriptor& type);

    uint32_t Length() const;
    /// Into `Length` bytes.
    void Write(MutableBytes entry) const;

    VariableAddress address{};
    DataTypeCode dataType = DataTypeCode::None;
    bool bPersistent = false;
    std::string_view name{}; ///< At most 65535 characters.
    std::string_view typeName{};
    std::string_view comment{};
    std::optional<GUID> typeGuid{};
    EntryList<DescriptorAttribute> attributes{};
};

} // namespace km
