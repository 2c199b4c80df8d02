#pragma once

#include "Ovx/watch/access/Place.h"
#include "os/Lock.h"

namespace km
{

/// Reads a variable, a bit or a property, or what a link stands for. Where the server maps no memory, its
/// `ReadValue` is asked. After success `buffer` is cut to the bytes delivered.
OvxError ReadPlace(IAccessServer& server, const Place& place, MutableBytes& buffer);

/// Reads a variable or a bit whose memory is at hand, and which is no call: of the place only the memory, the
/// size and the bit count. After success `buffer` is cut to the bytes delivered.
OvxError ReadMemory(IAccessServer& server, const Place& place, MutableBytes& buffer);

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
