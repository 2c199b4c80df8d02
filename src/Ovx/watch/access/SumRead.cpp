/*
 * Answers one request for many variables, whose 12-byte addresses arrive back to back. ReadSum
 * checks the item count and the total length against the length the client asked for, then has the
 * server read the values one by one into the reserved answer. Result words, if wanted, come first
 * in the answer.
 */
#include "Ovx/watch/access/ValueRequests.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

static_assert(sizeof(VariableAddress) == 12, "an item of a sum read, as it is sent");

uint64_t TotalLength(Bytes items)
{
    // Added up in 64 bits: two items of 0x80000000 bytes would come to 0 in 32.
    uint64_t nTotal = 0;
    for (ByteReader in(items); !in.Rest().empty();)
        nTotal += in.Read<VariableAddress>().nSize;
    return nTotal;
}

} // namespace

OvxError ReadSum(IAccessServer& server, uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes items,
                 DataAnswer& answer)
{
    const bool bResults = nIndexOffset != 0;
    const bool bLengths = nIndexGroup == IndexGroup::SumReadWithLengths;
    if (bLengths && !bResults)
        return OvxError::InvalidIndexOffset;
    if (items.empty() || items.size() % sizeof(VariableAddress) != 0)
        return OvxError::InvalidSize;
    if (bResults && nIndexOffset != items.size() / sizeof(VariableAddress))
        return OvxError::InvalidIndexOffset;

    // Two items of 4 and 2 bytes need 6 bytes without results, 14 with them and 22 with lengths as
    // well.
    const uint64_t nResultBytes = uint64_t(nIndexOffset) * sizeof(uint32_t) * (bLengths ? 2 : 1);
    if (nResultBytes + TotalLength(items) != answer.ReadLength())
        return OvxError::InvalidSize;
    const std::optional<MutableBytes> room = answer.Reserve(answer.ReadLength());
    if (!room)
        return OvxError::NoMemory;

    ByteWriter values(*room);
    // Taken from the front of the same room, so that the values go on right behind the result
    // block.
    ByteWriter results(values.Reserve(nResultBytes));
    for (ByteReader in(items); !in.Rest().empty();)
    {
        const auto item = in.Read<VariableAddress>();
        const MutableBytes value = values.Reserve(item.nSize);
        uint32_t nLength = item.nSize;
        const OvxError result = server.ReadValue(item.nIndexGroup, item.nIndexOffset, nLength, value.data());
        if (Failed(result))
        {
            // Without result words the client could not tell which item failed, so the first
            // failure ends the request.
            if (!bResults)
                return result;
            std::fill(value.begin(), value.end(), 0);
            nLength = item.nSize;
        }
        if (bResults)
            results.Write(result);
        if (bLengths)
            results.U32(nLength);
    }
    return OvxError::None;
}

} // namespace km
