#pragma once

#include "Ovx/watch/symbols/Descriptors.h"
#include "kmfilter/JsonWriter.h"

namespace km
{

/// Writes the description of a type: its name, base type, comment, dimensions, members, size and attributes.
/// False when the writer refuses a token.
bool WriteDataTypeJson(IJsonValueWriter& writer, const TypeDescriptor& type);

/// Writes the key "attributes" and the list of the attributes, each {"name", "value"} with the value only
/// when it is not empty; nothing for no attributes. False when the writer refuses a token.
bool WriteAttributesJson(IJsonValueWriter& writer, EntryList<DescriptorAttribute> attributes);

} // namespace km
