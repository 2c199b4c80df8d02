#include "host/Runtime.h"

namespace km::host
{
namespace
{

/// The entry of the function table that stands for one of the router's operations.
template <auto Operation, class... Arguments>
auto CallRouter(void* pUserData, Arguments... arguments)
{
    return (static_cast<Runtime*>(pUserData)->router.*Operation)(arguments...);
}

uintptr_t CallService(void* pUserData, uintptr_t nArgument)
{
    return static_cast<Runtime*>(pUserData)->router.ForwardRouterCallC(nArgument, 0);
}

} // namespace

Runtime::Runtime()
{
    objectServer.RegisterObject(OBJID_NQL_ROUTER, router.Root());
    objectServer.RegisterObject(OBJID_RT_SYSTEM, rtSystem.Root());
    objectServer.RegisterObject(OBJID_EVENT_LOGGER, logger.Root());

    m_service = {CallService, OBJECT_SERVER_SERVICE_VERSION, objectServer.Root()};

    m_context.netId = Router::NET_ID;
    m_context.pUserData = this;
    m_context.RegisterDeviceId = CallRouter<&Router::RegisterDeviceId, uint16_t, uint32_t>;
    m_context.UnregisterDeviceId = CallRouter<&Router::UnregisterDeviceId, uint16_t>;
    m_context.RegisterPort = CallRouter<&Router::RegisterPort, NqlPortRegistration*>;
    m_context.UnregisterPort = CallRouter<&Router::UnregisterPort, uint16_t>;
    m_context.SendPacket = CallRouter<&Router::SendPacket, NqlHeader*>;
    m_context.AllocPacket = CallRouter<&Router::AllocPacket, uint32_t, void*>;
    m_context.FreePacket = CallRouter<&Router::FreePacket, void*, void*>;
    m_context.ForwardRouterCallA = CallRouter<&Router::ForwardRouterCallA, uintptr_t, uintptr_t>;
    m_context.ForwardRouterCallB = CallRouter<&Router::ForwardRouterCallB, uintptr_t, uintptr_t>;
    m_context.QueryService = QueryService;
}

void* Runtime::QueryService(void* pUserData, uint32_t nServiceId)
{
    return nServiceId == SERVICE_OBJECT_SERVER ? &static_cast<Runtime*>(pUserData)->m_service : nullptr;
}

uint32_t Runtime::ForeignReferences() const
{
    // The object server holds one reference to each of the runtime's objects that is still registered.
    const auto isOwn = [](ObjectId id) {
        return id == OBJID_NQL_ROUTER || id == OBJID_RT_SYSTEM || id == OBJID_EVENT_LOGGER;
    };
    const auto nOwn = uint32_t(std::ranges::count_if(objectServer.ObjectIds(), isOwn));
    return objectServer.References() + router.References() + rtSystem.References() + logger.References() -
           nOwn;
}

} // namespace km::host
