#pragma once

#include "kmfilter/Logger.h"
#include "os/Memory.h"

#include <atomic>

namespace km
{

/// Carries a message's source text to the logger. It lives on the stack of whoever creates the message, so
/// its last `Release` frees its blocks only.
class CArgumentList final : public IArgumentList
{
public:
    /// A list of one item, the text with its NUL. It is empty for a null text or when there is no memory.
    explicit CArgumentList(const char* pText);

    static void* operator new(size_t) = delete;

    uint32_t AddRef() override { return ++m_nReferences; }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override;
    uint32_t Release() override;

    HRESULT GetCount(uint32_t* pCount) override;
    HRESULT GetItems(ArgumentItem** ppItems) override;
    HRESULT GetDataSize(uint32_t* pSize) override;
    HRESULT GetData(void** ppData) override;

private:
    void Clear();

    std::atomic<uint32_t> m_nReferences = 0;
    OsArray<ArgumentItem> m_items;
    HeapString m_data;
};

} // namespace km
