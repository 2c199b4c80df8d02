#pragma once

#include "Ovx/NqlInterfacePortR0.h"
#include "Ovx/PacketQueue.h"

namespace km
{

/// An interface port that can set packets aside in two queues. The class that derives from it turns queueing
/// on, and passes what it takes from the queues to `OnPacket`. A request that finds its queue full goes back
/// with the router's error for a full queue; a response is kept until the queue is emptied.
class CNqlQueuePortR0 : public CNqlInterfacePortR0
{
public:
    /// The commands from this one on go to the four `OnPortCommand` hooks.
    static constexpr uint16_t FIRST_PORT_COMMAND = 0x500;

    CNqlQueuePortR0() = default;
    CNqlQueuePortR0(uint16_t nPort, const char* pName, int32_t nFlags);
    ~CNqlQueuePortR0() override;

    void ReceivePacket(PacketPtr packet) override;
    void HandlePacket(NqlHeader* pPacket) override;
    /// Registers under the port number as it is, without a second address and without `OnConnected`.
    void Connect(INqlRouter* pRouter) override;
    /// Unregisters and frees the packets still queued. The router stays.
    void Disconnect() override;

protected:
    virtual bool ShouldQueuePacket(const NqlHeader* pPacket) = 0;
    /// Like `HandlePacket`, these do not free the packet.
    virtual void OnPortCommand0(NqlHeader*) {}
    virtual void OnPortCommand1(NqlHeader*) {}
    virtual void OnPortCommand2(NqlHeader*) {}
    virtual void OnPortCommand3(NqlHeader*) {}
    virtual void OnPacketQueued() {}

    CNqlMessageQueue m_firstQueue{*this};
    CNqlMessageQueue m_secondQueue{*this}; ///< For packets with `NQL_FLAG_SECOND_QUEUE`.
    std::atomic<bool> m_bQueueingEnabled = false;
};

} // namespace km
