#pragma once

#include "Ovx/Bytes.h"
#include "Ovx/Maps.h"
#include "kmfilter/HostInterface.h"
#include "os/InterfaceHolder.h"

namespace km
{

class COvxWatchServerR0;
class DataAnswer;

/// The levels at which clients have registered, and the host's interface, which is held on their behalf.
/// Serves `IndexGroup::ClientLevel`, whose index offset has a form in its second byte and a level in its
/// first.
class ClientLevels
{
public:
    OvxError Read(COvxWatchServerR0& server, const NqlAddr& client, uint32_t nIndexOffset,
                  DataAnswer& answer) const;
    OvxError Write(COvxWatchServerR0& server, const NqlAddr& client, uint32_t nIndexOffset, Bytes data);

    /// None for a client that has not registered.
    std::optional<uint32_t> Find(const NqlAddr& client) const { return m_levels.Find(client); }
    uint32_t DefaultLevel() const { return m_nDefaultLevel; }
    /// Held while levels are registered; else null.
    IHostInterface* HostInterface() const { return m_hostInterface.Get(); }

private:
    static constexpr uint32_t FIRST_CAPACITY = 4;

    bool HoldHostInterface(COvxWatchServerR0& server);

    CLockedHashMap<NqlAddr, uint32_t> m_levels{FIRST_CAPACITY};
    CInterfacePtr<IHostInterface> m_hostInterface;
    uint32_t m_nDefaultLevel = 0;
};

} // namespace km
