#pragma once

#include "Ovx/watch/WatchServerR0.h"

// The requests of clients that load the symbol table or ask about it. Each makes all the checks of its index
// group.

namespace km
{

OvxError Download(COvxWatchServerR0& server, Bytes data);
OvxError DownloadV3(COvxWatchServerR0& server, Bytes data);
OvxError ReadSymbolCount(COvxWatchServerR0& server, DataAnswer& answer);
OvxError ReadTableInfo(COvxWatchServerR0& server, DataAnswer& answer);
OvxError ReadTypeByName(COvxWatchServerR0& server, std::string_view name, DataAnswer& answer);

} // namespace km
