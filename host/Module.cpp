#include "host/Module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace km::host
{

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

Module::Module(Runtime& runtime, const std::string& path) : m_library(path)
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
}

} // namespace km::host
