#pragma once

#include "kmfilter/ObjectServer.h"
#include "os/Memory.h"

#include <array>
#include <atomic>

namespace km
{

/// Describes a loaded module to the runtime. It is a member of its owner: its last `Release` deletes nothing.
class CModuleInfo final : public IModuleInfo, public IModuleInfoData, public IModuleFlags
{
public:
    using DataWords = std::array<uint32_t, 4>;

    /// The name, here and in `SetName`, may be null and stays the caller's.
    CModuleInfo(const char* pName, uint32_t nFlags);

    void SetName(const char* pName);
    void SetData(const DataWords& words) { m_data = words; }

    /// Looks the module's image up by its name. Without memory for the path, that stays empty.
    void Refresh();

    /// Both do nothing at a server without a module registry.
    void Register(IObjectServer* pServer);
    void Unregister(IObjectServer* pServer);

    uint32_t AddRef() override { return ++m_nReferences; }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t Release() override { return --m_nReferences; }

    HRESULT CheckName() override;
    HRESULT GetName(const char** ppName) override;
    HRESULT GetImage(const char** ppName, uintptr_t* pBase, uint32_t* pSize) override;
    HRESULT GetPath(char* pBuffer, uint32_t nLength) override;
    HRESULT GetData(uint32_t pWords[4]) override;
    HRESULT TestFlags(uint32_t nMask, bool* pSet) override;

private:
    std::atomic<uint32_t> m_nReferences = 0;
    const char* m_pName;
    uintptr_t m_nImageBase = 0;
    uint32_t m_nImageSize = 0;
    HeapString m_path;
    DataWords m_data{};
    uint32_t m_nFlags;
};

} // namespace km
