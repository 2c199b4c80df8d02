#pragma once

#include "Ovx/NqlRegistration.h"
#include "kmfilter/Results.h"
#include "os/Memory.h"

#include <atomic>
#include <optional>

namespace km
{

/// The base of every port: its address and name, and what all ports do with packets. A packet that a port
/// has received or allocated is its own until it is sent or freed. Sizes count header and data.
class CNqlPortR0 : public OsAllocated
{
public:
    static constexpr size_t MAX_NAME_LENGTH = 30;

    CNqlPortR0() = default;
    CNqlPortR0(uint16_t nPort, const char* pName, int32_t nKind, int32_t nFlags);
    CNqlPortR0(const CNqlPortR0&) = delete;
    CNqlPortR0& operator=(const CNqlPortR0&) = delete;
    virtual ~CNqlPortR0() = default;

    /// Gives the packet away, whatever the result. False when the port has no router: the packet is then
    /// freed, and `GetLastError` answers `NotInitialized`.
    virtual bool SendPacket(NqlHeader* pPacket);
    /// Takes a packet from the router, in any thread.
    virtual void ReceivePacket(NqlHeader* pPacket) = 0;
    /// Serves a packet and frees it.
    virtual void OnPacket(NqlHeader* pPacket);
    /// Answers that the packet is not served, unless it is such an answer itself. Never frees it.
    virtual void HandlePacket(NqlHeader* pPacket);

    /// Uninitialised memory from the runtime's allocator, or from the router where there is none. May be
    /// null.
    [[nodiscard]] virtual NqlHeader* AllocPacket(uint32_t nSize);
    virtual void FreePacket(NqlHeader* pPacket);
    /// Without a router there is no memory, and nothing is freed.
    virtual void* RouterAllocPacket(uint32_t nSize, void* pPort) = 0;
    virtual void RouterFreePacket(void* pPacket, void* pPort) = 0;

    /// These give null when there is no memory or the size is less than a header.
    [[nodiscard]] NqlHeader* DuplicatePacket(const NqlHeader* pPacket);
    /// Cuts the data, or extends them with zeros.
    [[nodiscard]] NqlHeader* CopyPacketResized(const NqlHeader* pPacket, uint32_t nSize);
    /// The data are left for the caller to fill.
    [[nodiscard]] NqlHeader* NewPacketWithHeader(const NqlHeader* pHeader, uint32_t nSize);
    [[nodiscard]] NqlHeader* NewEmptyReply(const NqlHeader* pRequest);

    /// Writes the whole header, with this port as the source.
    void FillHeader(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength, const NqlNetId& targetNetId,
                    uint16_t nTargetPort, uint32_t nInvokeId, uint32_t nErrorCode,
                    uint16_t nStateFlags) const;
    void FillHeaderToAddr(NqlHeader* pPacket, uint16_t nCommand, uint32_t nDataLength, const NqlAddr& target,
                          uint32_t nInvokeId, uint32_t nErrorCode, uint16_t nStateFlags) const;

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
    void ReplyWithError(NqlHeader* pPacket, uint32_t nErrorCode);
    /// Disposes of a packet that found its queue full. One that carries an error is freed; any other goes
    /// back with `NQL_ERROR_QUEUE_FULL`, an Ovx command with at least the four bytes of a result.
    void ReplyQueueFull(NqlHeader* pPacket);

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

    /// Empties a ring of packets.
    template <class Queue>
    void FreeQueuedPackets(Queue& queue)
    {
        while (const std::optional<NqlHeader*> packet = queue.Pop())
            FreePacket(*packet);
    }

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

} // namespace km
