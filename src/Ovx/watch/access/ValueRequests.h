#pragma once

#include "Ovx/watch/access/AccessServer.h"
#include "Ovx/watch/access/Answer.h"

// The requests of clients that read, write and call variables. Each makes all the checks of its index group.

namespace km
{

OvxError ReadByHandle(IAccessServer& server, SymbolHandle nHandle, DataAnswer& answer);
OvxError ReadByName(IAccessServer& server, std::string_view path, DataAnswer& answer);
OvxError WriteByHandle(IAccessServer& server, SymbolHandle nHandle, Bytes data);
OvxError CallByHandle(IAccessServer& server, SymbolHandle nHandle, Bytes input, DataAnswer& answer);
OvxError ReadDataAddress(IAccessServer& server, SymbolHandle nHandle, DataAnswer& answer);
/// The handle is the index offset or the data.
OvxError ReleaseClientHandle(IAccessServer& server, uint32_t nIndexOffset, Bytes data);
OvxError SetLinkTarget(IAccessServer& server, SymbolHandle nLink, Bytes data);
/// For `IndexGroup::SumRead` and `IndexGroup::SumReadWithLengths`.
OvxError ReadSum(IAccessServer& server, uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes items,
                 DataAnswer& answer);

} // namespace km
