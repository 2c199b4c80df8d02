#pragma once

#include "Ovx/watch/symbols/Descriptors.h"
#include "kmfilter/JsonWriter.h"

namespace km
{

/// Writes the description of a type: its name, base type, comment, dimensions, members, size and attributes.
/// False when the writer refuses a token.
bool WriteDataTypeJson(IJsonValueWriter& writer, const TypeDescriptor& type);

} // namespace km
