#include "Ovx/watch/servers/CallbackPortServer.h"

namespace km
{

COvxWatchServerCallbackPortR0::COvxWatchServerCallbackPortR0(uint16_t nPort, const char* pName,
                                                             int32_t nFlags)
    : ServerFrame(nPort, pName, NQL_KIND_INTERFACE, nFlags)
{
}

COvxWatchServerCallbackPortR0::~COvxWatchServerCallbackPortR0()
{
    // The derived server's `Unregister` is gone by now; the table stays for the pools that go back.
    CNqlCallbackPortR0::LeaveRouter();
    COvxWatchServerR0::ResetSymbolData();
}

} // namespace km
