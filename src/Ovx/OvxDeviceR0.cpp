#include "Ovx/OvxDeviceR0.h"

#include <tuple>

namespace km
{
namespace
{

/// A text in a field of fixed size, which need not hold a NUL.
template <size_t SIZE>
struct FixedText
{
    std::string_view text;
};

template <class T>
void ReadField(ByteReader& in, T& value)
{
    value = in.Read<T>();
}

/// Data comes behind its length.
void ReadField(ByteReader& in, Bytes& data)
{
    data = in.Bytes(in.U32());
}

template <size_t SIZE>
void ReadField(ByteReader& in, FixedText<SIZE>& field)
{
    const std::string_view text = TextOf(in.Bytes(SIZE));
    field.text = text.substr(0, text.find('\0'));
}

/// False when the payload ends before the fields do.
template <class... Fields>
bool Decode(Bytes payload, std::tuple<Fields...>& fields)
{
    ByteReader in(payload);
    std::apply([&](Fields&... field) { (ReadField(in, field), ...); }, fields);
    return in.Ok();
}

/// A request's fields lie in the order of its indication's parameters. False when they are not all there.
template <class... Fields>
bool Indicate(COvxDeviceR0& device, void (COvxDeviceR0::*indication)(const OvxPeer&, Fields...),
              const OvxPeer& source, Bytes payload)
{
    std::tuple<Fields...> fields;
    if (!Decode(payload, fields))
        return false;
    std::apply([&](Fields... field) { (device.*indication)(source, field...); }, fields);
    return true;
}

/// The result and the values of a response; empty values when it has failed on its way or is cut short.
template <class... Values>
std::tuple<OvxError, Values...> DecodeResponse(uint32_t nErrorCode, Bytes payload)
{
    std::tuple<OvxError, Values...> fields;
    if (nErrorCode == 0 && Decode(payload, fields))
        return fields;
    return {nErrorCode != 0 ? OvxError(nErrorCode) : OvxError::InvalidSize, Values{}...};
}

} // namespace

void COvxDeviceR0::DispatchRequest(const OvxPeer& source, OvxCommand command, Bytes payload)
{
    const auto indicate = [&](auto indication) { return Indicate(*this, indication, source, payload); };

    switch (command)
    {
    case OvxCommand::ReadDeviceInfo:
        OnReadDeviceInfoIndication(source);
        break;
    case OvxCommand::WriteControl:
        if (!indicate(&COvxDeviceR0::OnWriteControlIndication))
            SendWriteControlResponse(source, OvxError::InvalidSize);
        break;
    case OvxCommand::ReadState:
        OnReadStateIndication(source);
        break;
    case OvxCommand::Write:
        if (!indicate(&COvxDeviceR0::OnWriteIndication))
            SendWriteResponse(source, OvxError::InvalidSize);
        break;
    case OvxCommand::Read:
        if (!indicate(&COvxDeviceR0::OnReadIndication))
            SendReadResponse(source, OvxError::InvalidSize, {});
        break;
    case OvxCommand::ReadWrite:
        if (!indicate(&COvxDeviceR0::OnReadWriteIndication))
            SendReadWriteResponse(source, OvxError::InvalidSize, {});
        break;
    case OvxCommand::AddDeviceNotification:
        if (!indicate(&COvxDeviceR0::OnAddDeviceNotificationIndication))
            SendAddDeviceNotificationResponse(source, OvxError::InvalidSize, 0);
        break;
    case OvxCommand::DeleteDeviceNotification:
        if (!indicate(&COvxDeviceR0::OnDeleteDeviceNotificationIndication))
            SendDeleteDeviceNotificationResponse(source, OvxError::InvalidSize);
        break;
    case OvxCommand::DeviceNotification:
        indicate(&COvxDeviceR0::OnDeviceNotificationIndication);
        break;
    }
}

void COvxDeviceR0::DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                                    Bytes payload)
{
    // Except for the device information, the fields lie in the order of the confirmation's parameters.
    const auto confirm =
        [&]<class... Values>(void (COvxDeviceR0::*confirmation)(const OvxPeer&, OvxError, Values...)) {
            std::apply([&](auto... field) { (this->*confirmation)(source, field...); },
                       DecodeResponse<Values...>(nErrorCode, payload));
        };

    switch (command)
    {
    case OvxCommand::ReadDeviceInfo:
    {
        const auto [result, version, name] =
            DecodeResponse<OvxVersion, FixedText<DEVICE_NAME_SIZE>>(nErrorCode, payload);
        return OnReadDeviceInfoConfirmation(source, result, name.text, version);
    }
    case OvxCommand::WriteControl:
        return confirm(&COvxDeviceR0::OnWriteControlConfirmation);
    case OvxCommand::ReadState:
        return confirm(&COvxDeviceR0::OnReadStateConfirmation);
    case OvxCommand::Write:
        return confirm(&COvxDeviceR0::OnWriteConfirmation);
    case OvxCommand::Read:
        return confirm(&COvxDeviceR0::OnReadConfirmation);
    case OvxCommand::ReadWrite:
        return confirm(&COvxDeviceR0::OnReadWriteConfirmation);
    case OvxCommand::AddDeviceNotification:
        return confirm(&COvxDeviceR0::OnAddDeviceNotificationConfirmation);
    case OvxCommand::DeleteDeviceNotification:
        return confirm(&COvxDeviceR0::OnDeleteDeviceNotificationConfirmation);
    case OvxCommand::DeviceNotification:
        return confirm(&COvxDeviceR0::OnDeviceNotificationConfirmation);
    }
}

void COvxDeviceR0::OnReadDeviceInfoIndication(const OvxPeer& source)
{
    SendReadDeviceInfoResponse(source, OvxError::ServiceNotSupported, "NO_NAME_DEVICE", {});
}

void COvxDeviceR0::OnWriteControlIndication(const OvxPeer& source, OvxState state, uint16_t, Bytes)
{
    const bool bSupported = state == OvxState::RUN || state == OvxState::STOP || state == OvxState::CONFIG;
    if (bSupported)
        m_ovxState = state;
    SendWriteControlResponse(source, bSupported ? OvxError::None : OvxError::ServiceNotSupported);
}

void COvxDeviceR0::OnReadStateIndication(const OvxPeer& source)
{
    SendReadStateResponse(source, OvxError::None, m_ovxState, 0);
}

void COvxDeviceR0::OnWriteIndication(const OvxPeer& source, uint32_t, uint32_t, Bytes)
{
    SendWriteResponse(source, OvxError::ServiceNotSupported);
}

void COvxDeviceR0::OnReadIndication(const OvxPeer& source, uint32_t, uint32_t, uint32_t)
{
    SendReadResponse(source, OvxError::ServiceNotSupported, {});
}

void COvxDeviceR0::OnReadWriteIndication(const OvxPeer& source, uint32_t, uint32_t, uint32_t, Bytes)
{
    SendReadWriteResponse(source, OvxError::ServiceNotSupported, {});
}

void COvxDeviceR0::OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t, uint32_t,
                                                     NotificationAttributes)
{
    SendAddDeviceNotificationResponse(source, OvxError::ServiceNotSupported, 0);
}

void COvxDeviceR0::OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t)
{
    SendDeleteDeviceNotificationResponse(source, OvxError::ServiceNotSupported);
}

void COvxDeviceR0::OnDeviceNotificationIndication(const OvxPeer&, Bytes) {}

} // namespace km
