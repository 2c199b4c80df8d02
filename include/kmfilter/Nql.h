#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace km
{

static_assert(std::endian::native == std::endian::little, "Wire records are used as they lie in memory.");

constexpr uint16_t NQL_FLAG_RESPONSE = 0x0001;
constexpr uint16_t NQL_FLAG_OVX_COMMAND = 0x0004;
constexpr uint16_t NQL_FLAG_SECOND_QUEUE = 0x0010;

/// Errors of the routing layer, in a header's `errorCode`.
constexpr uint32_t NQL_ERROR_QUEUE_FULL = 4;
constexpr uint32_t NQL_ERROR_NOT_SERVED = 11;
constexpr uint32_t NQL_ERROR_DATA_LENGTH = 14;

#pragma pack(push, 1)

/// Names a router, written a.b.c.d.e.f: a prefix of four bytes and a suffix of two.
struct NqlNetId
{
    uint8_t b[6];

    friend constexpr auto operator<=>(const NqlNetId&, const NqlNetId&) = default;
};
static_assert(sizeof(NqlNetId) == 6);

struct NqlAddr
{
    NqlNetId netId;
    uint16_t port;

    friend constexpr bool operator==(const NqlAddr&, const NqlAddr&) = default;
};
static_assert(sizeof(NqlAddr) == 8);

/// The start of every packet; `dataLength` bytes follow it.
struct NqlHeader
{
    NqlAddr target;
    NqlAddr source;
    uint16_t commandId;
    uint16_t stateFlags;
    uint32_t dataLength;
    uint32_t errorCode; ///< 0, an `OvxError` or an `NQL_ERROR_`.
    uint32_t invokeId;  ///< Chosen by the requester and copied into the reply.
};
static_assert(sizeof(NqlHeader) == 32 && offsetof(NqlHeader, commandId) == 16);

#pragma pack(pop)

/// How the router delivers a packet, in any thread. The packet then belongs to the port.
struct NqlPortReceiver
{
    void* pPort;
    void (*Receive)(void* pPort, NqlHeader* pPacket);
    uint32_t reserved[2] = {};
};
static_assert(sizeof(void*) != 4 || sizeof(NqlPortReceiver) == 16);

#pragma pack(push, 1)

struct NqlPortRegistration
{
    int32_t form; ///< 1 for a port, 0 for a second address of a port.
    uint16_t port;
    uint16_t registrationParam;
    int32_t portKind;
    int32_t portFlags;
    char portName[32];
    NqlPortReceiver* receiver; ///< Null for a second address.
    NqlNetId netId;            ///< Read for a second address only.
};
static_assert(offsetof(NqlPortRegistration, receiver) == 48);
static_assert(sizeof(void*) != 4 || sizeof(NqlPortRegistration) == 58);

#pragma pack(pop)

} // namespace km
