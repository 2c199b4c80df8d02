#pragma once

#include "kmfilter/Nql.h"

namespace km
{

/// Where the router answers Ovx requests itself.
constexpr NqlAddr ROUTER_ADDRESS{{127, 0, 0, 1, 1, 1}, 1};

/// A read in this index group asks the router for as many bytes as its index offset says, and is answered a
/// `RouterMemoryGrant`. A write of the pointer gives them back.
constexpr uint32_t ROUTER_MEMORY_GROUP = 4;

#pragma pack(push, 1)

struct RouterMemoryGrant
{
    void* pMemory;
    uint32_t nBytes;
};
static_assert(sizeof(RouterMemoryGrant) == sizeof(void*) + 4);

#pragma pack(pop)

} // namespace km
