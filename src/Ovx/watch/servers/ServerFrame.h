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
        // A data buffer goes out by its pointer, and comes back through `FreeDataBuffer`.
        return pAllocator ? pAllocator->AllocatePacket(nSize, this) : Port().AllocPacket(nSize).release();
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

    ResponseBufferPtr AllocResponseBuffer(uint32_t nLength, OvxError result) override
    {
        return AsResponseBuffer(NewAnswerPacket(nLength, result));
    }

    OvxError SendResponseBuffer(bool bReadWrite, const OvxPeer& target, ResponseBufferPtr buffer) override
    {
        if (IsInternal(target.addr))
            return COvxWatchServerR0::SendResponseBuffer(bReadWrite, target, std::move(buffer));
        if (Failed(buffer->result))
            buffer->nLength = 0;
        return SendAnswerPacket(target, bReadWrite ? OvxCommand::ReadWrite : OvxCommand::Read,
                                AsPacket(std::move(buffer)));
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

    /// The packet goes when the dispatch has returned.
    void OnPacket(PacketPtr packet) override
    {
        // Its answer would end up in one of the server's own requests.
        if (IsInternal(packet->source))
            return;
        if (!(packet->stateFlags & NQL_FLAG_OVX_COMMAND))
            return PortClass::OnPacket(std::move(packet));

        const OvxPeer source{packet->source, packet->invokeId};
        const auto command = OvxCommand(packet->commandId);
        if (PortClass::IsResponse(packet.get()))
            DispatchResponse(source, command, packet->errorCode, DataOf(*packet));
        else
            DispatchRequest(source, command, DataOf(*packet));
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
        PacketPtr packet = Port().AllocPacket(uint32_t(sizeof(NqlHeader)) + nLength);
        if (!packet)
            return OvxError::NoMemory;
        Port().FillHeaderToAddr(packet.get(), uint16_t(command), nLength, target.addr, target.nInvokeId, 0,
                                nFlags);
        packet->source = source;
        ByteWriter(DataOf(*packet)).Bytes(head).Bytes(tail);
        return Post(std::move(packet));
    }

private:
    // The helpers that take a handle take it over. They take it by reference, so that the road from a request
    // to its answer moves no handle more often than it must.

    OvxError Post(PacketPtr&& packet)
    {
        return Port().SendPacket(std::move(packet)) ? OvxError::None : Port().GetLastError();
    }

    OvxError SendAnswer(const OvxPeer& target, OvxCommand command, OvxError result, Bytes data)
    {
        if (IsInternal(target.addr))
            return CompleteInternalRequest(target.nInvokeId, result, data);
        if (!data.empty() && !data.data())
            return OvxError::LengthWithoutData;
        PacketPtr packet = NewAnswerPacket(data.size(), result);
        if (!packet)
            return SendFallbackResponse(target, command);
        ByteWriter(ResponseBuffer::In(*packet).Data()).Bytes(data);
        return SendAnswerPacket(target, command, std::move(packet));
    }

    /// A packet that holds a `ResponseBuffer`.
    PacketPtr NewAnswerPacket(size_t nLength, OvxError result)
    {
        return ResponseBuffer::Create(nLength, result,
                                      [this](uint32_t nSize) { return Port().AllocPacket(nSize); });
    }

    // This frame's data buffers are packets of its port, and each of the two handles frees them the same way.
    ResponseBufferPtr AsResponseBuffer(PacketPtr&& packet)
    {
        return ResponseBufferPtr(packet ? &ResponseBuffer::In(*packet.release()) : nullptr, {this});
    }

    PacketPtr AsPacket(ResponseBufferPtr&& buffer) { return Port().Own(&buffer.release()->header); }

    OvxError SendAnswerPacket(const OvxPeer& target, OvxCommand command, PacketPtr&& packet)
    {
        constexpr uint32_t FIXED_SIZE = sizeof(ResponseBuffer) - sizeof(NqlHeader);
        const uint32_t nLength = ResponseBuffer::In(*packet).nLength;
        Port().FillHeaderToAddr(packet.get(), uint16_t(command), FIXED_SIZE + nLength, target.addr,
                                target.nInvokeId, 0, RESPONSE_FLAGS);
        return Post(std::move(packet));
    }
};

} // namespace km
