#pragma once

#include "Ovx/watch/symbols/Descriptors.h"

namespace km
{

/// The size of an elementary type by its name in capitals. Any other name gives 4, or the size of a pointer
/// when it names a pointer or a reference.
uint32_t GetIecTypeSize(std::string_view name);
DataTypeCode GetIecTypeId(std::string_view name);

} // namespace km
