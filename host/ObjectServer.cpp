#include "host/ObjectServer.h"

#include <cstdarg>
#include <cstdio>

namespace km::host
{

HRESULT ObjectServer::RegisterClassProvider(const GUID* pClassId, IClassProvider* pProvider)
{
    return m_classes.Add(*pClassId, pProvider);
}

HRESULT ObjectServer::UnregisterClassProvider(const GUID* pClassId)
{
    return m_classes.Remove(*pClassId);
}

HRESULT ObjectServer::CreateInstance(const GUID& classId, const GUID& iid, void** ppOut)
{
    *ppOut = nullptr;
    const auto provider = m_classes.Find(classId);
    return provider ? provider->CreateInstance(&classId, &iid, ppOut) : ToHResult(OvxError::InvalidClassId);
}

HRESULT ObjectServer::RegisterObject(ObjectId id, IFrameworkRoot* pObject)
{
    return id != 0 ? m_objects.Add(id, pObject) : ToHResult(OvxError::InvalidObjectId);
}

HRESULT ObjectServer::UnregisterObject(ObjectId id)
{
    return m_objects.Remove(id);
}

HRESULT ObjectServer::GetObjectById(ObjectId id, const GUID* pIid, void** ppOut)
{
    *ppOut = nullptr;
    const auto object = m_objects.Find(id);
    return object ? object->QueryInterface(pIid, ppOut) : ToHResult(OvxError::InvalidObjectId);
}

HRESULT ObjectServer::RegisterItem(const GUID* pId, IItemProvider* pProvider)
{
    return m_items.Add(*pId, pProvider);
}

HRESULT ObjectServer::UnregisterItem(const GUID* pId)
{
    return m_items.Remove(*pId);
}

HRESULT ObjectServer::RegisterModule(IModuleInfo* pModule)
{
    return m_modules.Add(pModule, pModule);
}

HRESULT ObjectServer::UnregisterModule(IModuleInfo* pModule)
{
    return m_modules.Remove(pModule);
}

HRESULT ObjectServer::LogFormatted(uint32_t nLevel, const char* pFormat, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, pFormat);
    std::vsnprintf(text, sizeof text, pFormat, arguments);
    va_end(arguments);

    const std::lock_guard lock(m_logMutex);
    m_log.push_back({nLevel, text});
    return S_OK;
}

std::vector<ObjectServer::LogLine> ObjectServer::Log() const
{
    const std::lock_guard lock(m_logMutex);
    return m_log;
}

} // namespace km::host
