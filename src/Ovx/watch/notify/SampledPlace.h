#pragma once

#include "Ovx/watch/access/Place.h"
#include "Ovx/watch/notify/NotifyServer.h"

namespace km
{

/// Reads a handle's value for a notification, and keeps the handle's place for as long as it lasts (see
/// `FindLastingPlace`), so that the samples that follow read the memory without looking the handle up. A
/// kept place is read as the watch server's own `ReadValue` reads it, without asking `ReadValue`: a
/// replacement of it sees the first sample after each change of the server's places. Any other place,
/// behind a pointer, a reference or a call, or where the server maps nothing, is asked of `ReadValue` at
/// every sample. Owned by one entry, in the task's thread.
class CSampledPlace
{
public:
    /// `nLength` is the room at `pBuffer`, and after success the number of bytes delivered.
    OvxError Read(INotifyServer& server, SymbolHandle nHandle, uint32_t& nLength, uint8_t* pBuffer)
    {
        const bool bKept = m_place.pData && m_nGeneration == server.Symbols().nPlaceGeneration;
        return bKept ? ReadKept(server, nLength, pBuffer) : ReadAgain(server, nHandle, nLength, pBuffer);
    }

private:
    static constexpr uint64_t NEVER = UINT64_MAX;

    OvxError ReadKept(INotifyServer& server, uint32_t& nLength, uint8_t* pBuffer) const;
    /// Asks the server, and looks at the place again when the server's places have changed.
    OvxError ReadAgain(INotifyServer& server, SymbolHandle nHandle, uint32_t& nLength, uint8_t* pBuffer);
    /// Keeps the place, if it lasts.
    bool Keep(INotifyServer& server, SymbolHandle nHandle);

    Place m_place; ///< Without memory while none is kept.
    /// Of the server's places when the handle was last looked at: its place is kept then, or known not
    /// to last.
    uint64_t m_nGeneration = NEVER;
};

} // namespace km
