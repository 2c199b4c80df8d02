#pragma once

#include "Ovx/NqlPortR0.h"
#include "Ovx/Ring.h"

namespace km
{

/// The packets that a port has received and sets aside for the thread that serves them, in a ring of type
/// `Ring`. A response answers one of the port's own requests, such as a pool for the symbol data or a step of
/// an archive: turned back, it would be lost to both sides, and its requester would wait for ever. So a
/// response that finds the ring full waits in a second ring of its own, and is taken after what the first
/// holds. Any thread may push or pop. The queue owns what it holds, and frees what is left when it goes.
template <class Ring>
class CPacketQueue : public OsAllocated
{
public:
    /// The packets are of `port`'s memory.
    explicit CPacketQueue(CNqlPortR0& port) : m_port(port) {}
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;
    ~CPacketQueue() { Clear(); }

    /// Gives the packet back when it is not kept: the ring is full and the packet is a request, or both are
    /// full.
    [[nodiscard]] PacketPtr Push(PacketPtr packet)
    {
        NqlHeader* pPacket = packet.get();
        if (m_packets.Push(pPacket) || (CNqlPortR0::IsResponse(pPacket) && m_responses.Push(pPacket)))
            // A ring holds it now, and another thread may already have taken it.
            static_cast<void>(packet.release());
        return packet;
    }

    /// The oldest packet of the first ring, and once that is empty, the oldest response of the second.
    PacketPtr Pop()
    {
        std::optional<NqlHeader*> packet = m_packets.Pop();
        if (!packet)
            packet = m_responses.Pop();
        return m_port.Own(packet.value_or(nullptr));
    }

    /// Frees every packet that the queue holds.
    void Clear()
    {
        while (Pop())
        {
        }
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
    PacketPtr PopWaiting(Waiting& waiting)
    {
        std::optional<NqlHeader*> packet = PopCounted(m_packets, waiting.nPackets);
        if (!packet)
            packet = PopCounted(m_responses, waiting.nResponses);
        return m_port.Own(packet.value_or(nullptr));
    }

private:
    static std::optional<NqlHeader*> PopCounted(Ring& ring, size_t& nLeft)
    {
        std::optional<NqlHeader*> packet = nLeft > 0 ? ring.Pop() : std::nullopt;
        nLeft = packet ? nLeft - 1 : 0;
        return packet;
    }

    CNqlPortR0& m_port;
    Ring m_packets;
    Ring m_responses;
};

/// The queue of the queue port and of the worker port.
using CNqlMessageQueue = CPacketQueue<CRing<NqlHeader*, 512, CCriticalSection>>;

} // namespace km
