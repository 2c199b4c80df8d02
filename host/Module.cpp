#include "host/Module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace km::host
{
namespace
{

/// The level of the object server's log at which failures are reported.
constexpr uint32_t LOG_LEVEL_ERROR = 20;

} // namespace

Library::Library(std::string path)
    : m_path(std::move(path)), m_handle(dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL), dlclose)
{
    if (!m_handle)
        throw std::runtime_error(std::string("Cannot load ") + dlerror());
}

void* Library::FindAddress(const char* pName) const
{
    void* pAddress = dlsym(m_handle.get(), pName);
    if (!pAddress)
        throw std::runtime_error(m_path + " is no Kalmora module: it does not export " + pName);
    return pAddress;
}

bool Library::IsLoaded(const std::string& path)
{
    void* pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (pHandle)
        dlclose(pHandle);
    return pHandle != nullptr;
}

Module::Module(Runtime& runtime, const std::string& path)
    : m_runtime(runtime), m_path(path), m_nFirstRequest(runtime.allocator.Requests()), m_library(path)
{
    const auto getControl = m_library.Find<decltype(DllGetKmCtrl)>("DllGetKmCtrl");
    if (Failed(getControl(m_control.ReleaseAndGetAddress())))
        throw std::runtime_error(path + " gives no control object");

    m_control->Connect(runtime.Context());
    if (m_control->Attach(0) != S_OK)
    {
        m_control->Disconnect();
        throw std::runtime_error(path + " does not attach to the runtime");
    }
}

Module::~Module()
{
    m_control->Detach();
    m_control->Disconnect();
    m_control.AssignNull();

    // Unloading would take the code away from objects that outlive the module, and their next call would
    // crash; they hold memory that the module took from the runtime while it was connected.
    if (const size_t nBlocks = m_runtime.allocator.LiveBlocksSince(m_nFirstRequest))
    {
        m_runtime.objectServer.LogFormatted(
            LOG_LEVEL_ERROR,
            "%s cannot unload: objects that it created still hold %zu blocks of "
            "the runtime's memory. It stays loaded for them.",
            m_path.c_str(), nBlocks);
        m_library.Keep();
    }
}

} // namespace km::host
