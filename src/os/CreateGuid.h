#pragma once

#include "platform/CreateGuid.h"

namespace km
{

/// Makes a new GUID. Failure leaves `guid` as it was.
[[nodiscard]] inline bool OsCreateGuid(GUID& guid)
{
    const std::optional<GUID> created = platform::CreateGuid();
    guid = created.value_or(guid);
    return created.has_value();
}

} // namespace km
