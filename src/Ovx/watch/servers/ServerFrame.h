#pragma once

#include "Ovx/NqlPortR0.h"
#include "Ovx/watch/servers/SumCommands.h"
#include "os/ModuleInstance.h"

namespace km
{

/// Joins a watch server with a port: packets go in to its dispatchers, and what it sends is built straight in
/// a packet. It adds the clock and the sum commands. A derived server may replace the port's operations too.
template <class PortClass>
class ServerFrame : public COvxWatchServerR0, protected PortClass
{
public:
    using COvxWatchServerR0::operator new;
    using COvxWatchServerR0::operator delete;

    /// For the host to register with the router.
    PortClass& Port() { return *this; }

    TimeFile100ns GetCurrentTime() override { return ModuleGetCurrentTime(); }
    /// The time with which log records are stamped.
    virtual TimeFile100ns QueryCurrentTime() { return ModuleGetCurrentTime(); }

    void* AllocDataBuffer(uint32_t nSize) override
    {
        IRtAllocator* pAllocator = GetRuntimeAllocator();
        return pAllocator ? pAllocator->AllocatePacket(nSize, this) : Port().AllocPacket(nSize);
    }

    void FreeDataBuffer(void* pBuffer) override { Port().FreePacket(static_cast<NqlHeader*>(pBuffer)); }

    void OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                               uint32_t nReadLength, Bytes data) override
    {
        const SumCommand serve = FindSumCommand(nIndexGroup);
        if (!serve)
            return COvxWatchServerR0::OnReadWriteIndication(source, nIndexGroup, nIndexOffset, nReadLength,
                                                            data);
        DataAnswer answer(*this, *this, source, true, nReadLength);
        answer.Send(serve(*this, nIndexOffset, data, answer));
    }

    OvxError SendRequest(const OvxPeer& target, OvxCommand command, Bytes payload) override
    {
        return SendCopy(Port().GetAddress(), target, command, REQUEST_FLAGS, payload);
    }

    OvxError SendRequestFrom(const NqlAddr& source, const OvxPeer& target, OvxCommand command,
                             Bytes payload) override
    {
        return SendCopy(source, target, command, REQUEST_FLAGS, payload);
    }

    OvxError SendResponse(const OvxPeer& target, OvxCommand command, Bytes payload) override
    {
        return SendCopy(Port().GetAddress(), target, command, RESPONSE_FLAGS, payload);
    }

    /// Built straight in the packet: a notification cycle allocates nothing but what it sends.
    OvxError SendDeviceNotificationRequest(const OvxPeer& target, Bytes data) override
    {
        if (!data.empty() && !data.data())
            return OvxError::LengthWithoutData;
        // Data too long for a packet are refused by the send, whatever the length field says.
        const auto nLength = uint32_t(data.size());
        return SendCopy(Port().GetAddress(), target, OvxCommand::DeviceNotification, REQUEST_FLAGS,
                        BytesOf(nLength), data);
    }

    OvxError SendReadResponse(const OvxPeer& target, OvxError result, Bytes data) override
    {
        return SendAnswer(target, OvxCommand::Read, result, data);
    }

    OvxError SendReadWriteResponse(const OvxPeer& target, OvxError result, Bytes data) override
    {
        return SendAnswer(target, OvxCommand::ReadWrite, result, data);
    }

    OvxError SendAddDeviceNotificationResponse(const OvxPeer& target, OvxError result,
                                               uint32_t nHandle) override
    {
        return IsInternal(target.addr)
                   ? CompleteInternalAddNotification(target.nInvokeId, result, nHandle)
                   : COvxWatchServerR0::SendAddDeviceNotificationResponse(target, result, nHandle);
    }

    OvxError SendDeleteDeviceNotificationResponse(const OvxPeer& target, OvxError result) override
    {
        return IsInternal(target.addr)
                   ? CompleteInternalRequest(target.nInvokeId, result, {})
                   : COvxWatchServerR0::SendDeleteDeviceNotificationResponse(target, result);
    }

    ResponseBuffer* AllocResponseBuffer(uint32_t nLength, OvxError result) override
    {
        return NewAnswerPacket(nLength, result);
    }

    OvxError SendResponseBuffer(bool bReadWrite, const OvxPeer& target, ResponseBuffer* pBuffer) override
    {
        if (IsInternal(target.addr))
            return COvxWatchServerR0::SendResponseBuffer(bReadWrite, target, pBuffer);
        if (Failed(pBuffer->result))
            pBuffer->nLength = 0;
        return SendAnswerPacket(target, bReadWrite ? OvxCommand::ReadWrite : OvxCommand::Read, pBuffer);
    }

    /// Stores the answer to an AddDeviceNotification that the server has sent to itself.
    virtual OvxError CompleteInternalAddNotification(uint32_t nInvokeId, OvxError result, uint32_t nHandle)
    {
        SumRecord* pRecord = m_pendingRequests.Find(nInvokeId).value_or(nullptr);
        if (!pRecord)
            return OvxError::InvalidContext;
        pRecord->result = result;
        pRecord->nLength = Failed(result) ? 0 : nHandle;
        // The handle is no room for a further answer's data.
        pRecord->pData = nullptr;
        return OvxError::None;
    }

protected:
    /// The arguments are the port's.
    template <class... Arguments>
    explicit ServerFrame(Arguments... arguments) : PortClass(arguments...)
    {
    }

    void OnPacket(NqlHeader* pPacket) override
    {
        // Its answer would end up in one of the server's own requests.
        if (IsInternal(pPacket->source))
            return Port().FreePacket(pPacket);
        if (!(pPacket->stateFlags & NQL_FLAG_OVX_COMMAND))
            return PortClass::OnPacket(pPacket);

        const OvxPeer source{pPacket->source, pPacket->invokeId};
        const auto command = OvxCommand(pPacket->commandId);
        if (PortClass::IsResponse(pPacket))
            DispatchResponse(source, command, pPacket->errorCode, DataOf(*pPacket));
        else
            DispatchRequest(source, command, DataOf(*pPacket));
        Port().FreePacket(pPacket);
    }

    static constexpr uint16_t REQUEST_FLAGS = NQL_FLAG_OVX_COMMAND;
    static constexpr uint16_t RESPONSE_FLAGS = NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE;

    /// Sends a packet whose payload is `head` followed by `tail`, copied once.
    OvxError SendCopy(const NqlAddr& source, const OvxPeer& target, OvxCommand command, uint16_t nFlags,
                      Bytes head, Bytes tail = {})
    {
        if (tail.size() > UINT32_MAX - sizeof(NqlHeader) - head.size())
            return OvxError::NoMemory;
        const auto nLength = uint32_t(head.size() + tail.size());
        NqlHeader* pPacket = Port().AllocPacket(uint32_t(sizeof(NqlHeader)) + nLength);
        if (!pPacket)
            return OvxError::NoMemory;
        Port().FillHeaderToAddr(pPacket, uint16_t(command), nLength, target.addr, target.nInvokeId, 0,
                                nFlags);
        pPacket->source = source;
        ByteWriter(DataOf(*pPacket)).Bytes(head).Bytes(tail);
        return Post(pPacket);
    }

private:
    OvxError Post(NqlHeader* pPacket)
    {
        return Port().SendPacket(pPacket) ? OvxError::None : Port().GetLastError();
    }

    OvxError SendAnswer(const OvxPeer& target, OvxCommand command, OvxError result, Bytes data)
    {
        if (IsInternal(target.addr))
            return CompleteInternalRequest(target.nInvokeId, result, data);
        if (!data.empty() && !data.data())
            return OvxError::LengthWithoutData;
        ResponseBuffer* pBuffer = NewAnswerPacket(data.size(), result);
        if (!pBuffer)
            return SendFallbackResponse(target, command);
        ByteWriter(pBuffer->Data()).Bytes(data);
        return SendAnswerPacket(target, command, pBuffer);
    }

    ResponseBuffer* NewAnswerPacket(size_t nLength, OvxError result)
    {
        return ResponseBuffer::Create(nLength, result,
                                      [this](uint32_t nSize) { return Port().AllocPacket(nSize); });
    }

    OvxError SendAnswerPacket(const OvxPeer& target, OvxCommand command, ResponseBuffer* pBuffer)
    {
        constexpr uint32_t FIXED_SIZE = sizeof(ResponseBuffer) - sizeof(NqlHeader);
        Port().FillHeaderToAddr(&pBuffer->header, uint16_t(command), FIXED_SIZE + pBuffer->nLength,
                                target.addr, target.nInvokeId, 0, RESPONSE_FLAGS);
        return Post(&pBuffer->header);
    }
};

} // namespace km
