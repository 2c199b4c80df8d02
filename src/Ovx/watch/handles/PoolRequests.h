#pragma once

#include "Ovx/OvxDeviceR0.h"
#include "Ovx/watch/handles/HandleServer.h"

namespace km
{

/// Asks the router for further record pools of the installed block, and takes its grants. One request is
/// outstanding at a time. Memory that no block can take goes back to the router.
class PoolRequests
{
public:
    /// Whether a confirmation is about pool memory, asked for or given back.
    static bool IsAbout(const OvxPeer& source);

    /// Asks for the block's next pool, unless a request is outstanding or the block can take no more. The
    /// answer may come inside.
    void Request(COvxDeviceR0& device, IHandleServer& server);
    /// Adds the pool that the router grants to the installed block.
    void TakeAnswer(COvxDeviceR0& device, IHandleServer& server, const OvxPeer& source, OvxError result,
                    Bytes data);
    /// Frees a block, and then hands the memory of its granted pools back. Null is ignored.
    static void Free(COvxDeviceR0& device, std::unique_ptr<SymbolDataBlock>& pBlock);

private:
    uint32_t m_nBytesRequested = 0; ///< 0 while no request is outstanding.
};

} // namespace km
