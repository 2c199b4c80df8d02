#pragma once

#include "Ovx/watch/WatchServerR0.h"

namespace km
{

/// One request of a server to itself, pending for as long as this object lives. Each has an invoke id of its
/// own, so an answer that comes too late finds nothing to fill.
class InternalRequest
{
public:
    /// The answer's data go to `room`. The request is made on behalf of `client`.
    InternalRequest(COvxWatchServerR0& server, const NqlAddr& client, MutableBytes room = {})
        : m_server(server), m_record{.nLength = uint32_t(room.size()),
                                     .pData = room.data(),
                                     .client = client},
          m_source{InternalRequestAddress, ++server.m_nInternalInvokeId},
          m_bPending(server.m_pendingRequests.Insert(m_source.nInvokeId, &m_record))
    {
    }

    InternalRequest(const InternalRequest&) = delete;
    InternalRequest& operator=(const InternalRequest&) = delete;
    ~InternalRequest() { m_server.m_pendingRequests.Remove(m_source.nInvokeId); }

    /// False when the server has too many of them already.
    bool IsPending() const { return m_bPending; }
    const OvxPeer& Source() const { return m_source; }
    const SumRecord& Record() const { return m_record; }

private:
    COvxWatchServerR0& m_server;
    SumRecord m_record;
    const OvxPeer m_source;
    const bool m_bPending;
};

} // namespace km
