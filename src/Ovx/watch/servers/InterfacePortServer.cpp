#include "Ovx/watch/servers/InterfacePortServer.h"

namespace km
{
namespace
{

constexpr int32_t DEFAULT_PORT_FLAGS = 0x0001;

} // namespace

COvxWatchServerInterfacePortR0::COvxWatchServerInterfacePortR0()
    : COvxWatchServerInterfacePortR0(0, "", DEFAULT_PORT_FLAGS)
{
}

COvxWatchServerInterfacePortR0::COvxWatchServerInterfacePortR0(uint16_t nPort, const char* pName,
                                                               int32_t nFlags)
    : ServerFrame(nPort, pName, NQL_KIND_INTERFACE, nFlags)
{
}

COvxWatchServerInterfacePortR0::~COvxWatchServerInterfacePortR0()
{
    StopDelivery();
    COvxWatchServerR0::ResetSymbolData();
    CNqlInterfacePortR0::Detach();
}

} // namespace km
