#pragma once

#include "host/Allocator.h"
#include "host/Logger.h"
#include "host/LoggerPorts.h"
#include "host/MemoryService.h"
#include "host/ObjectServer.h"
#include "host/Router.h"
#include "host/RtSystem.h"

namespace km::host
{

/// A small Kalmora runtime inside this process. It must outlive the modules and ports connected to it.
class Runtime
{
public:
    Runtime();

    /// What a module is connected with, and what a callback port registers with.
    const NqlRouterCallbacks* Context() const { return &m_context; }

    /// References to the runtime's own objects that are held outside it.
    uint32_t ForeignReferences() const;

    Allocator allocator;
    Router router{allocator};
    MemoryService memoryService{router};
    LoggerPorts loggerPorts{router};
    RtSystem rtSystem;
    Logger logger{allocator};
    ObjectServer objectServer;

private:
    static void* QueryService(void* pUserData, uint32_t nServiceId);

    ObjectServerService m_service{};
    NqlRouterCallbacks m_context{};
};

} // namespace km::host
