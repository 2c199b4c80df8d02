#pragma once

#include "host/Counted.h"
#include "os/InterfaceHolder.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace km::host
{

/// The runtime's directory of classes, objects, items and modules. It holds a reference to everything
/// that is registered, refuses an id that is taken, and may be called from any thread.
class ObjectServer final : public Counted<IObjectServer, IItemRegistry, IModuleRegistry>
{
public:
    struct LogLine
    {
        uint32_t nLevel;
        std::string text;
    };

    HRESULT RegisterClassProvider(const GUID* pClassId, IClassProvider* pProvider) override;
    HRESULT RegisterObject(ObjectId id, IFrameworkRoot* pObject) override;
    HRESULT GetObjectById(ObjectId id, const GUID* pIid, void** ppOut) override;
    HRESULT UnregisterClassProvider(const GUID* pClassId) override;
    HRESULT UnregisterObject(ObjectId id) override;
    HRESULT LogFormatted(uint32_t nLevel, const char* pFormat, ...) override;
    HRESULT RegisterItem(const GUID* pId, IItemProvider* pProvider) override;
    HRESULT UnregisterItem(const GUID* pId) override;
    HRESULT RegisterModule(IModuleInfo* pModule) override;
    HRESULT UnregisterModule(IModuleInfo* pModule) override;

    /// Creates an object through the provider of its class.
    HRESULT CreateInstance(const GUID& classId, const GUID& iid, void** ppOut);

    /// The same; empty on failure.
    template <class Interface>
    CInterfacePtr<Interface> Create(const GUID& classId)
    {
        void* pObject = nullptr;
        CInterfacePtr<Interface> object;
        if (Succeeded(CreateInstance(classId, Interface::IID, &pObject)))
            object.Attach(static_cast<Interface*>(pObject));
        return object;
    }

    CInterfacePtr<IClassProvider> ProviderOf(const GUID& classId) const { return m_classes.Find(classId); }

    /// What is registered, in the order of registration.
    std::vector<GUID> ClassIds() const { return m_classes.Keys(); }
    std::vector<ObjectId> ObjectIds() const { return m_objects.Keys(); }
    std::vector<GUID> ItemIds() const { return m_items.Keys(); }
    std::vector<IModuleInfo*> Modules() const { return m_modules.Keys(); }

    std::vector<LogLine> Log() const;

private:
    template <class Key, class Interface>
    class Directory
    {
    public:
        HRESULT Add(const Key& key, Interface* pEntry)
        {
            if (!pEntry)
                return E_POINTER;
            const std::lock_guard lock(m_mutex);
            if (Position(key) != m_entries.end())
                return ToHResult(OvxError::AlreadyExists);
            m_entries.emplace_back(key, CInterfacePtr<Interface>(pEntry));
            return S_OK;
        }

        HRESULT Remove(const Key& key)
        {
            // The last reference goes outside the lock, since a dying object may call the server.
            const CInterfacePtr<Interface> entry = Find(key);
            const std::lock_guard lock(m_mutex);
            const auto position = Position(key);
            if (position == m_entries.end())
                return ToHResult(OvxError::NotFound);
            m_entries.erase(position);
            return S_OK;
        }

        CInterfacePtr<Interface> Find(const Key& key) const
        {
            const std::lock_guard lock(m_mutex);
            const auto position = Position(key);
            return position != m_entries.end() ? position->second : CInterfacePtr<Interface>();
        }

        std::vector<Key> Keys() const
        {
            const std::lock_guard lock(m_mutex);
            std::vector<Key> keys;
            keys.reserve(m_entries.size());
            for (const Entry& entry : m_entries)
                keys.push_back(entry.first);
            return keys;
        }

    private:
        using Entry = std::pair<Key, CInterfacePtr<Interface>>;

        auto Position(const Key& key) const { return std::ranges::find(m_entries, key, &Entry::first); }

        mutable std::mutex m_mutex;
        std::vector<Entry> m_entries;
    };

    Directory<GUID, IClassProvider> m_classes;
    Directory<ObjectId, IFrameworkRoot> m_objects;
    Directory<GUID, IItemProvider> m_items;
    Directory<IModuleInfo*, IModuleInfo> m_modules;

    mutable std::mutex m_logMutex;
    std::vector<LogLine> m_log;
};

} // namespace km::host
