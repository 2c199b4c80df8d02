#pragma once

#include "Ovx/watch/access/Place.h"
#include "os/Lock.h"

namespace km
{

/// Reads a variable, a bit or a property, or what a link stands for. Where the server maps no memory, its
/// `ReadValue` is asked. After success `buffer` is cut to the bytes delivered.
OvxError ReadPlace(IAccessServer& server, const Place& place, MutableBytes& buffer);

/// Copies a value from or to a variable's memory. Aligned values of 1, 2 and 4 bytes are copied whole; any
/// other under the value lock.
void CopyValue(IAccessServer& server, uint8_t* pTarget, Bytes source);

/// Reads a variable or a bit whose memory is at hand, and which is no call. After success `buffer` is cut to
/// the bytes delivered. Inline, for the notifications that read kept places.
inline OvxError ReadMemory(IAccessServer& server, const Place& place, MutableBytes& buffer)
{
    buffer = buffer.first(std::min(buffer.size(), size_t(place.nSize)));
    if (!place.bit)
        CopyValue(server, buffer.data(), {place.pData, buffer.size()});
    else if (buffer.empty())
        return OvxError::InvalidSize;
    else
        buffer[0] = (*place.pData >> *place.bit) & 1;
    return OvxError::None;
}

/// Writes the start of a variable that has memory and is neither a bit nor a call.
OvxError WriteBytes(IAccessServer& server, const Place& place, Bytes data);

/// Changes one bit of a place that has memory. The caller holds a lock for the byte's other bits.
void WriteBit(const Place& place, bool bValue);

/// Takes the bits of `data` that the copy mask selects, per word and then per byte. Both are at least as long
/// as the mask, and so is the target. The caller holds the value lock.
void MergeMasked(uint8_t* pTarget, Bytes data, Bytes mask);

// What `IAccessServer::ReadValue` and `WriteValue` do unless they are replaced.

OvxError ReadValueAt(IAccessServer& server, uint32_t nGroup, uint32_t nOffset, MutableBytes& buffer);
OvxError WriteValueAt(IAccessServer& server, CModeLock& bitLock, uint32_t nGroup, uint32_t nOffset,
                      Bytes data);

} // namespace km
