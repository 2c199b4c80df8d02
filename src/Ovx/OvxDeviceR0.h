#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/Ovx.h"
#include "os/Memory.h"

namespace km
{

/// The other side of one exchange: its address, and the number by which the requester knows the exchange.
struct OvxPeer
{
    NqlAddr addr;
    uint32_t nInvokeId;

    friend constexpr bool operator==(const OvxPeer&, const OvxPeer&) = default;
};

/// A device of the Ovx protocol: it builds and decodes the payloads of the nine commands. A request arrives
/// as an indication and a response as a confirmation, in the thread that delivers the packet; the views that
/// they are given last for the call only. The device has no lock and no port: a derived class sends the
/// packets and feeds the dispatchers.
///
/// A sender that takes data answers `LengthWithoutData` for a length at a null pointer, and `NoMemory` when
/// it gets no buffer or the data cannot fit a packet.
class COvxDeviceR0 : public OsAllocated
{
public:
    virtual ~COvxDeviceR0() = default;

    virtual OvxError SendReadDeviceInfoRequest(const OvxPeer& target);
    virtual OvxError SendWriteControlRequest(const OvxPeer& target, OvxState state, uint16_t nDeviceState,
                                             Bytes data);
    virtual OvxError SendReadStateRequest(const OvxPeer& target);
    virtual OvxError SendWriteRequest(const OvxPeer& target, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                      Bytes data);
    virtual OvxError SendReadRequest(const OvxPeer& target, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                     uint32_t nLength);
    virtual OvxError SendReadWriteRequest(const OvxPeer& target, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                          uint32_t nReadLength, Bytes data);
    virtual OvxError SendAddDeviceNotificationRequest(const OvxPeer& target, uint32_t nIndexGroup,
                                                      uint32_t nIndexOffset,
                                                      NotificationAttributes attributes);
    virtual OvxError SendDeleteDeviceNotificationRequest(const OvxPeer& target, uint32_t nHandle);
    virtual OvxError SendDeviceNotificationRequest(const OvxPeer& target, Bytes data);

    /// As they stand here, the indications read the state, set it to RUN, STOP or CONFIG, drop notifications
    /// and answer all else with `ServiceNotSupported`.
    virtual void OnReadDeviceInfoIndication(const OvxPeer& source);
    virtual void OnWriteControlIndication(const OvxPeer& source, OvxState state, uint16_t nDeviceState,
                                          Bytes data);
    virtual void OnReadStateIndication(const OvxPeer& source);
    virtual void OnWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                   Bytes data);
    virtual void OnReadIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                  uint32_t nLength);
    virtual void OnReadWriteIndication(const OvxPeer& source, uint32_t nIndexGroup, uint32_t nIndexOffset,
                                       uint32_t nReadLength, Bytes data);
    virtual void OnAddDeviceNotificationIndication(const OvxPeer& source, uint32_t nIndexGroup,
                                                   uint32_t nIndexOffset, NotificationAttributes attributes);
    virtual void OnDeleteDeviceNotificationIndication(const OvxPeer& source, uint32_t nHandle);
    virtual void OnDeviceNotificationIndication(const OvxPeer& source, Bytes data);

    /// The same requests in the name of `source`, which gets the responses.
    virtual OvxError SendReadDeviceInfoRequestFrom(const NqlAddr& source, const OvxPeer& target);
    virtual OvxError SendWriteControlRequestFrom(const NqlAddr& source, const OvxPeer& target, OvxState state,
                                                 uint16_t nDeviceState, Bytes data);
    virtual OvxError SendReadStateRequestFrom(const NqlAddr& source, const OvxPeer& target);
    virtual OvxError SendWriteRequestFrom(const NqlAddr& source, const OvxPeer& target, uint32_t nIndexGroup,
                                          uint32_t nIndexOffset, Bytes data);
    virtual OvxError SendReadRequestFrom(const NqlAddr& source, const OvxPeer& target, uint32_t nIndexGroup,
                                         uint32_t nIndexOffset, uint32_t nLength);
    virtual OvxError SendReadWriteRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                              uint32_t nIndexGroup, uint32_t nIndexOffset,
                                              uint32_t nReadLength, Bytes data);
    virtual OvxError SendAddDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                          uint32_t nIndexGroup, uint32_t nIndexOffset,
                                                          NotificationAttributes attributes);
    virtual OvxError SendDeleteDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                             uint32_t nHandle);
    virtual OvxError SendDeviceNotificationRequestFrom(const NqlAddr& source, const OvxPeer& target,
                                                       Bytes data);

    /// The name is cut to 15 characters. Without memory for the data of a Read or ReadWrite response, the
    /// requester is answered `NoMemory` in its place.
    virtual OvxError SendReadDeviceInfoResponse(const OvxPeer& target, OvxError result, std::string_view name,
                                                OvxVersion version);
    virtual OvxError SendWriteControlResponse(const OvxPeer& target, OvxError result);
    virtual OvxError SendReadStateResponse(const OvxPeer& target, OvxError result, OvxState state,
                                           uint16_t nDeviceState);
    virtual OvxError SendWriteResponse(const OvxPeer& target, OvxError result);
    virtual OvxError SendReadResponse(const OvxPeer& target, OvxError result, Bytes data);
    virtual OvxError SendReadWriteResponse(const OvxPeer& target, OvxError result, Bytes data);
    virtual OvxError SendAddDeviceNotificationResponse(const OvxPeer& target, OvxError result,
                                                       uint32_t nHandle);
    virtual OvxError SendDeleteDeviceNotificationResponse(const OvxPeer& target, OvxError result);

    virtual void OnReadDeviceInfoConfirmation(const OvxPeer&, OvxError, std::string_view /*name*/, OvxVersion)
    {
    }
    virtual void OnWriteControlConfirmation(const OvxPeer&, OvxError) {}
    virtual void OnReadStateConfirmation(const OvxPeer&, OvxError, OvxState, uint16_t /*nDeviceState*/) {}
    virtual void OnWriteConfirmation(const OvxPeer&, OvxError) {}
    virtual void OnReadConfirmation(const OvxPeer&, OvxError, Bytes) {}
    virtual void OnReadWriteConfirmation(const OvxPeer&, OvxError, Bytes) {}
    virtual void OnAddDeviceNotificationConfirmation(const OvxPeer&, OvxError, uint32_t /*nHandle*/) {}
    virtual void OnDeleteDeviceNotificationConfirmation(const OvxPeer&, OvxError) {}
    virtual void OnDeviceNotificationConfirmation(const OvxPeer&, OvxError) {}

    /// Room for one payload; null when there is none.
    virtual void* AllocDataBuffer(uint32_t nSize);
    virtual void FreeDataBuffer(void* pBuffer);

    /// Each copies the payload into a packet and sends it; `NoMemory` when there is no packet.
    virtual OvxError SendRequest(const OvxPeer& target, OvxCommand command, Bytes payload) = 0;
    virtual OvxError SendRequestFrom(const NqlAddr& source, const OvxPeer& target, OvxCommand command,
                                     Bytes payload) = 0;
    virtual OvxError SendResponse(const OvxPeer& target, OvxCommand command, Bytes payload) = 0;

    /// Calls the command's indication. A payload that is cut short reaches none and is answered
    /// `InvalidSize`, or dropped if it is a notification. Unknown commands are ignored.
    virtual void DispatchRequest(const OvxPeer& source, OvxCommand command, Bytes payload);
    /// Calls the command's confirmation. An error code from the header, or `InvalidSize` for a payload that
    /// is cut short, arrives as its result, with empty values. Unknown commands are ignored.
    virtual void DispatchResponse(const OvxPeer& source, OvxCommand command, uint32_t nErrorCode,
                                  Bytes payload);

protected:
    /// The size of the name field of a ReadDeviceInfo response.
    static constexpr size_t DEVICE_NAME_SIZE = 16;

    /// Tells the requester of a Read or ReadWrite that there is no memory for its data. Answers `NoMemory`.
    OvxError SendFallbackResponse(const OvxPeer& target, OvxCommand command);

    OvxState m_ovxState = OvxState::INVALID;
    OvxVersion m_version{};

private:
    OvxError SendDataResponse(const OvxPeer& target, OvxCommand command, OvxError result, Bytes data);
};

} // namespace km
