#pragma once

#include "Ovx/NqlPortR0.h"
#include "Ovx/Ring.h"

namespace km
{

/// The packets that a port has received and sets aside for the thread that serves them, in a ring of type
/// `Ring`. A response answers one of the port's own requests, such as a pool for the symbol data or a step of
/// an archive: turned back, it would be lost to both sides, and its requester would wait for ever. So a
/// response that finds the ring full waits in a second ring of its own, and is taken after what the first
/// holds. Any thread may push or pop. The queue does not own the packets; whoever empties it frees them.
template <class Ring>
class CPacketQueue : public OsAllocated
{
public:
    /// False when the packet is not kept: the ring is full and the packet is a request, or both are full.
    [[nodiscard]] bool Push(NqlHeader* pPacket)
    {
        return m_packets.Push(pPacket) || (CNqlPortR0::IsResponse(pPacket) && m_responses.Push(pPacket));
    }

    /// The oldest packet of the first ring, and once that is empty, the oldest response of the second.
    std::optional<NqlHeader*> Pop()
    {
        if (std::optional<NqlHeader*> packet = m_packets.Pop())
            return packet;
        return m_responses.Pop();
    }

    /// The packets that each ring holds at a moment.
    struct Waiting
    {
        size_t nPackets;
        size_t nResponses;
    };

    Waiting CountWaiting() { return {m_packets.Count(), m_responses.Count()}; }

    /// As `Pop`, but only the packets counted in `waiting`, which it counts down: those that come later wait
    /// behind them.
    std::optional<NqlHeader*> PopWaiting(Waiting& waiting)
    {
        if (std::optional<NqlHeader*> packet = PopCounted(m_packets, waiting.nPackets))
            return packet;
        return PopCounted(m_responses, waiting.nResponses);
    }

private:
    static std::optional<NqlHeader*> PopCounted(Ring& ring, size_t& nLeft)
    {
        std::optional<NqlHeader*> packet = nLeft > 0 ? ring.Pop() : std::nullopt;
        nLeft = packet ? nLeft - 1 : 0;
        return packet;
    }

    Ring m_packets;
    Ring m_responses;
};

/// The queue of the queue port and of the worker port.
using CNqlMessageQueue = CPacketQueue<CRing<NqlHeader*, 512, CCriticalSection>>;

} // namespace km
