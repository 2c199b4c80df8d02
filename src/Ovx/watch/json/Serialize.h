#pragma once

#include "Ovx/watch/symbols/SymbolServer.h"
#include "kmfilter/JsonWriter.h"

// After a failure the writer holds an unfinished document.

namespace km
{

/// Writes a value by its type, and reads nothing outside `data`. False for a type that is unknown, contains
/// itself or does not fit the data.
bool SerializeValueItems(ISymbolServer& server, IJsonValueWriter& writer, const TypeDescriptor& type,
                         Bytes data);

/// Writes those attributes of a type and of its members at any depth that the filter names, or null for none.
OvxError SerializeAttributes(ISymbolServer& server, IJsonValueWriter& writer, const TypeDescriptor& type,
                             std::string_view filter);

} // namespace km
