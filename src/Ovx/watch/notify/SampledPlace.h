#pragma once

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/access/Values.h"
#include "Ovx/watch/notify/NotifyServer.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{

/// Reads a handle's value for a notification, and keeps the handle's place for as long as it lasts (see
/// `FindLastingPlace`), so that the samples that follow read the memory without looking the handle up.
/// Every sample asks the server's `ReadValue`, so that a replacement of it acts on every sample; the watch
/// server's own `ReadValue` takes the sample's place (`Take`) and reads it. Any other place, behind a
/// pointer, a reference or a call, or where the server maps nothing, is looked up at every sample. Owned by
/// one entry, in the task's thread.
class CSampledPlace
{
public:
    /// `nLength` is the room at `pBuffer`, and after success the number of bytes delivered.
    OvxError Read(INotifyServer& server, SymbolHandle nHandle, uint32_t& nLength, uint8_t* pBuffer)
    {
        m_nHandle = nHandle;
        t_pReading = this;
        const OvxError error = server.ReadValue(IndexGroup::ValueByHandle, nHandle, nLength, pBuffer);
        // A replaced `ReadValue` may have answered without the watch server's own.
        t_pReading = nullptr;
        return error;
    }

    /// The place of the sample that this thread is reading, if `ReadValue` was asked for its handle; taken
    /// once, so that the reads `ReadValue` makes on its way ask for their own places.
    static CSampledPlace* Take(uint32_t nGroup, uint32_t nOffset)
    {
        CSampledPlace* pReading = t_pReading;
        if (!pReading || nGroup != IndexGroup::ValueByHandle || nOffset != pReading->m_nHandle)
            return nullptr;
        t_pReading = nullptr;
        return pReading;
    }

    /// What the watch server's own `ReadValue` reads for a sample: the kept place, or the handle looked up.
    /// `nGeneration` is the server's `SymbolState::nPlaceGeneration`.
    OvxError ReadOwn(IAccessServer& server, uint64_t nGeneration, uint32_t& nLength, uint8_t* pBuffer)
    {
        return m_place.pData && m_nGeneration == nGeneration
                   ? ReadKept(server, nLength, pBuffer)
                   : ReadAgain(server, nGeneration, nLength, pBuffer);
    }

private:
    static constexpr uint64_t NEVER = UINT64_MAX;

    /// The sample this thread is reading through `ReadValue`, until the watch server's own takes it.
    static constinit thread_local CSampledPlace* t_pReading;

    OvxError ReadKept(IAccessServer& server, uint32_t& nLength, uint8_t* pBuffer) const
    {
        MutableBytes buffer(pBuffer, nLength);
        const OvxError error = ReadMemory(server, m_place, buffer);
        if (!Failed(error))
            nLength = uint32_t(buffer.size());
        return error;
    }
    /// Looks at the place again when the server's places have changed, and reads it.
    OvxError ReadAgain(IAccessServer& server, uint64_t nGeneration, uint32_t& nLength, uint8_t* pBuffer);
    OvxError ReadLookedUp(IAccessServer& server, uint32_t& nLength, uint8_t* pBuffer) const;
    /// Keeps the place, if it lasts.
    bool Keep(IAccessServer& server);

    SymbolHandle m_nHandle = 0; ///< Of the sample being read.
    Place m_place;              ///< Without memory while none is kept.
    /// Of the server's places when the handle was last looked at: its place is kept then, or known not
    /// to last.
    uint64_t m_nGeneration = NEVER;
};

} // namespace km
