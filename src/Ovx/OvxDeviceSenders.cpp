#include "Ovx/OvxDeviceR0.h"

#include <array>

namespace km
{
namespace
{

/// The fields one after the other, without padding.
template <class... Fields>
auto Pack(const Fields&... fields)
{
    std::array<uint8_t, (sizeof(Fields) + ...)> bytes{};
    ByteWriter out(bytes);
    (out.Write(fields), ...);
    return bytes;
}

/// Hands `send` a payload of the fields, the length of the data and the data.
template <class Send>
OvxError SendWithData(COvxDeviceR0& device, Bytes fields, Bytes data, Send send)
{
    if (!data.empty() && !data.data())
        return OvxError::LengthWithoutData;

    const size_t nFixed = fields.size() + sizeof(uint32_t);
    if (data.size() > UINT32_MAX - sizeof(NqlHeader) - nFixed)
        return OvxError::NoMemory;

    const auto nSize = uint32_t(nFixed + data.size());
    auto* pBuffer = static_cast<uint8_t*>(device.AllocDataBuffer(nSize));
    if (!pBuffer)
        return OvxError::NoMemory;

    ByteWriter out({pBuffer, nSize});
    const OvxError error = send(out.Bytes(fields).U32(uint32_t(data.size())).Bytes(data).Written());
    device.FreeDataBuffer(pBuffer);
    return error;
}

/// Lays out the nine requests and sends them, from the device's own address unless it is given another.
class Requester
{
public:
    Requester(COvxDeviceR0& device, const OvxPeer& target, const NqlAddr* pSource = nullptr)
        : m_device(device), m_target(target), m_pSource(pSource)
    {
    }

    OvxError ReadDeviceInfo() { return Send(OvxCommand::ReadDeviceInfo, {}); }

    OvxError WriteControl(OvxState state, uint16_t nDeviceState, Bytes data)
    {
        return Send(OvxCommand::WriteControl, Pack(state, nDeviceState), data);
    }

    OvxError ReadState() { return Send(OvxCommand::ReadState, {}); }

    OvxError Write(uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data)
    {
        return Send(OvxCommand::Write, Pack(nIndexGroup, nIndexOffset), data);
    }

    OvxError Read(uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nLength)
    {
        return Send(OvxCommand::Read, Pack(nIndexGroup, nIndexOffset, nLength));
    }

    OvxError ReadWrite(uint32_t nIndexGroup, uint32_t nIndexOffset, uint32_t nReadLength, Bytes data)
    {
        return Send(OvxCommand::ReadWrite, Pack(nIndexGroup, nIndexOffset, nReadLength), data);
    }

    OvxError AddDeviceNotification(uint32_t nIndexGroup, uint32_t nIndexOffset,
                                   NotificationAttributes attributes)
    {
        return Send(OvxCommand::AddDeviceNotification, Pack(nIndexGroup, nIndexOffset, attributes));
    }

    OvxError DeleteDeviceNotification(uint32_t nHandle)
    {
        return Send(OvxCommand::DeleteDeviceNotification, Pack(nHandle));
    }

    OvxError DeviceNotification(Bytes data) { return Send(OvxCommand::DeviceNotification, {}, data); }

private:
    OvxError Send(OvxCommand command, Bytes payload)
    {
        return m_pSource ? m_device.SendRequestFrom(*m_pSource, m_target, command, payload)
                         : m_device.SendRequest(m_target, command, payload);
    }

    OvxError Send(OvxCommand command, Bytes fields, Bytes data)
    {
        return SendWithData(m_device, fields, data, [&](Bytes payload) { return Send(command, payload); });
    }

    COvxDeviceR0& m_device;
    const OvxPeer& m_target;
    const NqlAddr* m_pSource;
};

} // namespace

OvxError COvxDeviceR0::SendReadDeviceInfoRequest(const OvxPeer& target)
{
    return Requester(*this, target).ReadDeviceInfo();
}

OvxError COvxDeviceR0::SendReadDeviceInfoRequestFrom(const NqlAddr& source, const OvxPeer& target)
{
    return Requester(*this, target, &source).ReadDeviceInfo();
}

OvxError COvxDeviceR0::SendWriteControlRequest(const OvxPeer& target, OvxState state, uint16_t nDeviceState,
                                               Bytes data)
{
    return Requester(*this, target).WriteControl(state, nDeviceState, data);
}

OvxError COvxDeviceR0::SendWriteControlRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                   OvxState state, uint16_t nDeviceState, Bytes data)
{
    return Requester(*this, target, &source).WriteControl(state, nDeviceState, data);
}

OvxError COvxDeviceR0::SendReadStateRequest(const OvxPeer& target)
{
    return Requester(*this, target).ReadState();
}

OvxError COvxDeviceR0::SendReadStateRequestFrom(const NqlAddr& source, const OvxPeer& target)
{
    return Requester(*this, target, &source).ReadState();
}

OvxError COvxDeviceR0::SendWriteRequest(const OvxPeer& target, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                        Bytes data)
{
    return Requester(*this, target).Write(nIndexGroup, nIndexOffset, data);
}

OvxError COvxDeviceR0::SendWriteRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                            uint32_t nIndexGroup, uint32_t nIndexOffset, Bytes data)
{
    return Requester(*this, target, &source).Write(nIndexGroup, nIndexOffset, data);
}

OvxError COvxDeviceR0::SendReadRequest(const OvxPeer& target, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                       uint32_t nLength)
{
    return Requester(*this, target).Read(nIndexGroup, nIndexOffset, nLength);
}

OvxError COvxDeviceR0::SendReadRequestFrom(const NqlAddr& source, const OvxPeer& target, uint32_t nIndexGroup,
                                           uint32_t nIndexOffset, uint32_t nLength)
{
    return Requester(*this, target, &source).Read(nIndexGroup, nIndexOffset, nLength);
}

OvxError COvxDeviceR0::SendReadWriteRequest(const OvxPeer& target, uint32_t nIndexGroup,
                                            uint32_t nIndexOffset, uint32_t nReadLength, Bytes data)
{
    return Requester(*this, target).ReadWrite(nIndexGroup, nIndexOffset, nReadLength, data);
}

OvxError COvxDeviceR0::SendReadWriteRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                uint32_t nReadLength, Bytes data)
{
    return Requester(*this, target, &source).ReadWrite(nIndexGroup, nIndexOffset, nReadLength, data);
}

OvxError COvxDeviceR0::SendAddDeviceNotificationRequest(const OvxPeer& target, uint32_t nIndexGroup,
                                                        uint32_t nIndexOffset,
                                                        NotificationAttributes attributes)
{
    return Requester(*this, target).AddDeviceNotification(nIndexGroup, nIndexOffset, attributes);
}

OvxError COvxDeviceR0::SendAddDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                            uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                            NotificationAttributes attributes)
{
    return Requester(*this, target, &source).AddDeviceNotification(nIndexGroup, nIndexOffset, attributes);
}

OvxError COvxDeviceR0::SendDeleteDeviceNotificationRequest(const OvxPeer& target, uint32_t nHandle)
{
    return Requester(*this, target).DeleteDeviceNotification(nHandle);
}

OvxError COvxDeviceR0::SendDeleteDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                               uint32_t nHandle)
{
    return Requester(*this, target, &source).DeleteDeviceNotification(nHandle);
}

OvxError COvxDeviceR0::SendDeviceNotificationRequest(const OvxPeer& target, Bytes data)
{
    return Requester(*this, target).DeviceNotification(data);
}

OvxError COvxDeviceR0::SendDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                         Bytes data)
{
    return Requester(*this, target, &source).DeviceNotification(data);
}

OvxError COvxDeviceR0::SendReadDeviceInfoResponse(const OvxPeer& target, OvxError result,
                                                  std::string_view name, OvxVersion version)
{
    std::array<char, DEVICE_NAME_SIZE> field{};
    name.copy(field.data(), field.size() - 1);
    return SendResponse(target, OvxCommand::ReadDeviceInfo, Pack(result, version, field));
}

OvxError COvxDeviceR0::SendWriteControlResponse(const OvxPeer& target, OvxError result)
{
    return SendResponse(target, OvxCommand::WriteControl, Pack(result));
}

OvxError COvxDeviceR0::SendReadStateResponse(const OvxPeer& target, OvxError result, OvxState state,
                                             uint16_t nDeviceState)
{
    return SendResponse(target, OvxCommand::ReadState, Pack(result, state, nDeviceState));
}

OvxError COvxDeviceR0::SendWriteResponse(const OvxPeer& target, OvxError result)
{
    return SendResponse(target, OvxCommand::Write, Pack(result));
}

OvxError COvxDeviceR0::SendReadResponse(const OvxPeer& target, OvxError result, Bytes data)
{
    return SendDataResponse(target, OvxCommand::Read, result, data);
}

OvxError COvxDeviceR0::SendReadWriteResponse(const OvxPeer& target, OvxError result, Bytes data)
{
    return SendDataResponse(target, OvxCommand::ReadWrite, result, data);
}

OvxError COvxDeviceR0::SendAddDeviceNotificationResponse(const OvxPeer& target, OvxError result,
                                                         uint32_t nHandle)
{
    return SendResponse(target, OvxCommand::AddDeviceNotification, Pack(result, nHandle));
}

OvxError COvxDeviceR0::SendDeleteDeviceNotificationResponse(const OvxPeer& target, OvxError result)
{
    return SendResponse(target, OvxCommand::DeleteDeviceNotification, Pack(result));
}

OvxError COvxDeviceR0::SendDataResponse(const OvxPeer& target, OvxCommand command, OvxError result,
                                        Bytes data)
{
    const OvxError error = SendWithData(
        *this, Pack(result), data, [&](Bytes payload) { return SendResponse(target, command, payload); });
    return error == OvxError::NoMemory ? SendFallbackResponse(target, command) : error;
}

OvxError COvxDeviceR0::SendFallbackResponse(const OvxPeer& target, OvxCommand command)
{
    SendResponse(target, command, Pack(OvxError::NoMemory, uint32_t{0}));
    return OvxError::NoMemory;
}

void* COvxDeviceR0::AllocDataBuffer(uint32_t nSize)
{
    return OsMemAllocate(nSize);
}

void COvxDeviceR0::FreeDataBuffer(void* pBuffer)
{
    OsMemFree(pBuffer);
}

} // namespace km
