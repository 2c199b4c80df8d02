#pragma once

#include "Ovx/Bytes.h"
#include "host/Router.h"
#include "kmfilter/Ovx.h"
#include "kmfilter/RouterMemory.h"

#include <vector>

namespace km::host
{

/// Lends memory to the ports that ask for it at `ROUTER_ADDRESS`. Only the borrower can give a block back;
/// what is never given back lasts as long as the service.
class MemoryService
{
public:
    explicit MemoryService(Router& router);
    ~MemoryService();

    /// The blocks that are out.
    size_t LiveGrants() const;
    /// Refuses every request above this size; 256 MiB at first.
    void SetLargestGrant(uint32_t nBytes);

private:
    struct Loan
    {
        NqlAddr borrower;
        std::vector<uint8_t> memory;
    };

    static void Receive(void* pService, NqlHeader* pPacket);
    void Serve(const NqlHeader& request);
    OvxError Lend(const NqlAddr& borrower, uint32_t nBytes, RouterMemoryGrant& grant);
    OvxError TakeBack(const NqlAddr& borrower, const void* pMemory);

    Router& m_router;
    mutable std::mutex m_mutex;
    std::vector<Loan> m_loans;
    uint32_t m_nLargestGrant = 256 << 20;
};

} // namespace km::host
