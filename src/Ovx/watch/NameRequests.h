#pragma once

#include "Ovx/watch/access/Answer.h"
#include "Ovx/watch/handles/HandleServer.h"

// The requests of clients that ask about a path. Each makes all the checks of its index group.

namespace km
{

/// The handle stays with the client.
OvxError ReadHandleByName(IHandleServer& server, std::string_view path, DataAnswer& answer);
OvxError ReadAddressByName(IHandleServer& server, std::string_view path, DataAnswer& answer);
OvxError ReadSymbolByName(IHandleServer& server, std::string_view path, DataAnswer& answer);

} // namespace km
