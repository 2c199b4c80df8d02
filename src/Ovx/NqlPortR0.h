#pragma once

#include "Ovx/NqlRegistration.h"
#include "kmfilter/Results.h"
#include "os/Memory.h"

#include <atomic>
#include <memory>
#include <optional>

namespace km
{

class CNqlPortR0;

/// Gives a packet back through the port whose memory it is: to the runtime's allocator, or to the router.
struct PacketFree
{
    CNqlPortR0* pPort = nullptr;
    void operator()(NqlHeader* pPacket) const;
};

/// A packet that the holder owns until it sends it, hands it on, or lets it go.
using PacketPtr = std::unique_ptr<NqlHeader, PacketFree>;

/// The base of every port: its address and name, and what all ports do with packets. A packet that a port
/// has received or allocated is held by a `PacketPtr`, until it is sent or let go. Sizes count header and
/// data.
class CNqlPortR0 : public OsAllocated
{
public:
    static constexpr size_t MAX_NAME_LENGTH = 30;

    CNqlPortR0() = default;
    CNqlPortR0(uint16_t nPort, const char* pName, int32_t nKind, int32_t nFlags);
    CNqlPortR0(const CNqlPortR0&) = delete;
    CNqlPortR0& operator=(const CNqlPortR0&) = delete;
    virtual ~CNqlPortR0() = default;

    /// Gives the packet to the router. False when the port has no router: the packet is then freed, and
    /// `GetLastError` answers `NotInitialized`.
    virtual bool SendPacket(PacketPtr packet);
    /// Takes a packet from the router, in any thread.
    virtual void ReceivePacket(PacketPtr packet) = 0;
    /// Serves a packet, and lets it go.
    virtual void OnPacket(PacketPtr packet);
    /// Answers that the packet is not served, unless it is such an answer itself.
    virtual void HandlePacket(NqlHeader* pPacket);

    /// Uninitialised memory from the runtime's allocator, or from the router where there is none. May be
    /// empty.
    [[nodiscard]] virtual PacketPtr AllocPacket(uint32_t nSize);
    /// Takes over a packet of this port's memory that comes in raw: from the router, or out of a queue.
    [[nodiscard]] PacketPtr Own(NqlHeader* pPacket) { return PacketPtr(pPacket, PacketFree{this}); }
    virtual void FreePacket(NqlHeader* pPacket);
    /// Without a router there is no memory, and nothing is freed.
    virtual void* RouterAllocPacket(uint32_t nSize, void* pPort) = 0;
    virtual void RouterFreePacket(void* pPacket, void* pPort) = 0;

    /// These give none when there is no memory or the size is less than a header.
    [[nodiscard]] PacketPtr DuplicatePacket(const NqlHeader* pPacket);
    /// Cuts the data, or extends them with zeros.
    [[nodiscard]] PacketPtr CopyPacketResized(const NqlHeader* pPacket, uint32_t nSize);
    /// The data are left for the caller to fill.
    [[nodiscard]] PacketPtr NewPacketWithHeader(const NqlHeader* pHeader, uint32_t nSize);
    [[nodiscard]] PacketPtr NewEmptyReply(const NqlHeader* pRequest);

    /// Writes the whole header, with this port as the source.
    void FillHeader(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength, const NqlNetId& targetNetId,
                    uint16_t nTargetPort, uint32_t nInvokeId, uint32_t nErrorCode,
                    uint16_t nStateFlags) const;
    void FillHeaderToAddr(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength, const NqlAddr& target,
                          uint32_t nInvokeId, uint32_t nErrorCode, uint16_t nStateFlags) const
    {
        *pPacket = {target, m_ownAddr, nCommand, nStateFlags, nDataLength, nErrorCode, nInvokeId};
    }

    static void CopyPacket(NqlHeader* pTarget, const NqlHeader* pPacket);
    static void CopyHeader(NqlHeader* pTarget, const NqlHeader* pSource) { *pTarget = *pSource; }
    static bool IsResponse(const NqlHeader* pPacket)
    {
        return (pPacket->stateFlags & NQL_FLAG_RESPONSE) != 0;
    }
    static void SetErrorCode(NqlHeader* pPacket, uint32_t nErrorCode) { pPacket->errorCode = nErrorCode; }
    /// Exchanges target and source, and marks the packet as a response.
    static void TurnIntoReply(NqlHeader* pPacket);
    static void MakeReplyFrom(NqlHeader* pReply, const NqlHeader* pRequest);

    /// Returns the packet itself to its sender, with its data.
    void ReplyWithError(PacketPtr packet, uint32_t nErrorCode);
    /// Disposes of a packet that found its queue full. One that carries an error is freed; any other goes
    /// back with `NQL_ERROR_QUEUE_FULL`, an Ovx command with at least the four bytes of a result.
    void ReplyQueueFull(PacketPtr packet);

    void SetAddress(const NqlAddr& address) { m_ownAddr = address; }
    NqlAddr GetAddress() const { return m_ownAddr; }
    NqlNetId GetNetId() const { return m_ownAddr.netId; }
    uint16_t GetPort() const { return m_ownAddr.port; }
    static int32_t GetPortReserved() { return -1; }
    bool IsRegistered() const { return m_bRegistered; }
    /// Why the last send that failed did so.
    OvxError GetLastError() const { return m_lastError; }

    const char* GetName() const { return m_portName; }
    /// Names are cut to `MAX_NAME_LENGTH`. Null changes nothing.
    void SetName(const char* pName);
    /// Puts a dot between a name that is not empty and the text.
    void AppendName(const char* pText);

protected:
    /// The record by which the router comes to call `ReceivePacket`.
    NqlPortRegistration MakeRegistration(int32_t nKind, int32_t nFlags,
                                         uint16_t nParam = NQL_DEFAULT_REGISTRATION_PARAM);

    NqlAddr m_ownAddr{};
    std::atomic<bool> m_bRegistered = false;
    int32_t m_nPortKind = NQL_KIND_NONE;
    int32_t m_nPortFlags = 0;

private:
    static void ReceiveTrampoline(void* pPort, NqlHeader* pPacket);

    std::atomic<OvxError> m_lastError{};
    char m_portName[MAX_NAME_LENGTH + 1]{};
    NqlPortReceiver m_rxRecord{this, ReceiveTrampoline, {}};
};

inline void PacketFree::operator()(NqlHeader* pPacket) const
{
    pPort->FreePacket(pPacket);
}

} // namespace km
