#include "Ovx/NqlInterfacePortR0.h"
#include "Ovx/OvxDeviceR0.h"
#include "host/ClientPort.h"
#include "support/Connected.h"

#include <functional>
#include <vector>

namespace km
{
namespace
{

using Data = std::vector<uint8_t>;

Data Hex(std::string text)
{
    std::erase(text, ' ');
    Data data;
    for (size_t i = 0; i < text.size(); i += 2)
        data.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return data;
}

/// The base device on a port. It keeps every packet that it receives.
struct Device : COvxDeviceR0, CNqlInterfacePortR0
{
    Device(host::Runtime& runtime, uint16_t nPort) { EXPECT_EQ(Attach(&runtime.objectServer, nPort), S_OK); }

    void ReceivePacket(PacketPtr packet) override
    {
        const uint8_t* pStart = BytesOf(*packet).data();
        packets.emplace_back(pStart, pStart + sizeof(NqlHeader) + packet->dataLength);
        const OvxPeer source{packet->source, packet->invokeId};
        if (IsResponse(packet.get()))
            DispatchResponse(source, OvxCommand(packet->commandId), packet->errorCode, DataOf(*packet));
        else
            DispatchRequest(source, OvxCommand(packet->commandId), DataOf(*packet));
    }

    OvxError SendRequest(const OvxPeer& target, OvxCommand command, Bytes payload) override
    {
        return Send(GetAddress(), target, command, 4, payload);
    }
    OvxError SendRequestFrom(const NqlAddr& source, const OvxPeer& target, OvxCommand command,
                             Bytes payload) override
    {
        return Send(source, target, command, 4, payload);
    }
    OvxError SendResponse(const OvxPeer& target, OvxCommand command, Bytes payload) override
    {
        return Send(GetAddress(), target, command, 5, payload);
    }

    OvxError Send(const NqlAddr& source, const OvxPeer& target, OvxCommand command, uint16_t nFlags,
                  Bytes payload)
    {
        PacketPtr packet = AllocPacket(uint32_t(sizeof(NqlHeader) + payload.size()));
        if (!packet)
            return OvxError::NoMemory;
        FillHeaderToAddr(packet.get(), uint16_t(command), uint32_t(payload.size()), target.addr,
                         target.nInvokeId, 0, nFlags);
        packet->source = source;
        ByteWriter(DataOf(*packet)).Bytes(payload);
        return SendPacket(std::move(packet)) ? OvxError::None : GetLastError();
    }

    std::vector<Data> packets;
};

/// Writes down its indications and confirmations, numbers in hexadecimal, and answers with telling values.
struct Witness : Device
{
    using Device::Device;
    using Peer = const OvxPeer&;
    static constexpr OvxError RESULT = OvxError::Warning;

    template <class... Values>
    void Note(const char* pName, Peer source, Values... values)
    {
        std::ostringstream out;
        out << std::hex << pName;
        const auto print = [&]<class T>(T value) {
            if constexpr (std::is_same_v<T, Bytes>)
                out << " '" << TextOf(value) << "'";
            else
                out << ' ' << uint32_t(value);
        };
        (print(values), ...);
        (void)print;
        notes += out.str();
        peer = source;
    }

    void OnReadDeviceInfoIndication(Peer p) override
    {
        Note("info", p);
        SendReadDeviceInfoResponse(p, RESULT, "ABCDEFGHIJKLMNOPQ", {1, 2, 0x304});
    }
    void OnWriteControlIndication(Peer p, OvxState state, uint16_t nDevice, Bytes data) override
    {
        Note("control", p, state, nDevice, data);
        SendWriteControlResponse(p, RESULT);
    }
    void OnReadStateIndication(Peer p) override
    {
        Note("state", p);
        SendReadStateResponse(p, RESULT, OvxState::STOP, 0x102);
    }
    void OnWriteIndication(Peer p, uint32_t nGroup, uint32_t nOffset, Bytes data) override
    {
        Note("write", p, nGroup, nOffset, data);
        SendWriteResponse(p, RESULT);
    }
    void OnReadIndication(Peer p, uint32_t nGroup, uint32_t nOffset, uint32_t nLength) override
    {
        Note("read", p, nGroup, nOffset, nLength);
        SendReadResponse(p, RESULT, BytesOfText("xy"));
    }
    void OnReadWriteIndication(Peer p, uint32_t nGroup, uint32_t nOffset, uint32_t nLength,
                               Bytes data) override
    {
        Note("both", p, nGroup, nOffset, nLength, data);
        SendReadWriteResponse(p, RESULT, BytesOfText("z"));
    }
    void OnAddDeviceNotificationIndication(Peer p, uint32_t nGroup, uint32_t nOffset,
                                           NotificationAttributes a) override
    {
        Note("add", p, nGroup, nOffset, a.cbLength, a.nTransMode, a.nMaxDelay, a.nCycleTime);
        SendAddDeviceNotificationResponse(p, RESULT, 0xA1B2C3D4);
    }
    void OnDeleteDeviceNotificationIndication(Peer p, uint32_t nHandle) override
    {
        Note("delete", p, nHandle);
        SendDeleteDeviceNotificationResponse(p, RESULT);
    }
    void OnDeviceNotificationIndication(Peer p, Bytes data) override { Note("notify", p, data); }

    void OnReadDeviceInfoConfirmation(Peer p, OvxError e, std::string_view name, OvxVersion v) override
    {
        Note("Info", p, e, BytesOfText(name), v.nMajor, v.nMinor, v.nBuild);
    }
    void OnWriteControlConfirmation(Peer p, OvxError e) override { Note("Control", p, e); }
    void OnReadStateConfirmation(Peer p, OvxError e, OvxState state, uint16_t nDevice) override
    {
        Note("State", p, e, state, nDevice);
    }
    void OnWriteConfirmation(Peer p, OvxError e) override { Note("Write", p, e); }
    void OnReadConfirmation(Peer p, OvxError e, Bytes data) override { Note("Read", p, e, data); }
    void OnReadWriteConfirmation(Peer p, OvxError e, Bytes data) override { Note("Both", p, e, data); }
    void OnAddDeviceNotificationConfirmation(Peer p, OvxError e, uint32_t nHandle) override
    {
        Note("Add", p, e, nHandle);
    }
    void OnDeleteDeviceNotificationConfirmation(Peer p, OvxError e) override { Note("Delete", p, e); }
    void OnDeviceNotificationConfirmation(Peer p, OvxError e) override { Note("Notify", p, e); }

    std::string notes;
    OvxPeer peer{};
};

struct Exchange
{
    uint8_t nCommand;
    /// Sends from the device's own address, or from the one given.
    std::function<OvxError(Device&, const OvxPeer&, const NqlAddr*)> send;
    std::string request, indication, response, confirmation;
    std::string emptyValues; ///< What a confirmation shows behind the result when the response has failed.
    std::string refusal;     ///< What follows the result in a response that refuses.
};

template <class Plain, class From, class... Arguments>
auto Sender(Plain plain, From from, Arguments... arguments)
{
    return [=](Device& device, const OvxPeer& target, const NqlAddr* pSource) {
        return pSource ? (device.*from)(*pSource, target, arguments...)
                       : (device.*plain)(target, arguments...);
    };
}

const Bytes ABC = BytesOfText("abc");
const Exchange EXCHANGES[] = {
    {1, Sender(&Device::SendReadDeviceInfoRequest, &Device::SendReadDeviceInfoRequestFrom), "", "info",
     "20070000 01020403 4142434445464748494a4b4c4d4e4f00", "Info 720 'ABCDEFGHIJKLMNO' 1 2 304", " '' 0 0 0",
     ""},
    {2, Sender(&Device::SendReadRequest, &Device::SendReadRequestFrom, 0xF005u, 0x11223344u, 9u),
     "05f00000 44332211 09000000", "read f005 11223344 9", "20070000 02000000 7879", "Read 720 'xy'", " ''",
     "00000000"},
    {3, Sender(&Device::SendWriteRequest, &Device::SendWriteRequestFrom, 0xF005u, 7u, ABC),
     "05f00000 07000000 03000000 616263", "write f005 7 'abc'", "20070000", "Write 720", "", ""},
    {4, Sender(&Device::SendReadStateRequest, &Device::SendReadStateRequestFrom), "", "state",
     "20070000 0600 0201", "State 720 6 102", " 0 0", ""},
    {5,
     Sender(&Device::SendWriteControlRequest, &Device::SendWriteControlRequestFrom, OvxState::CONFIG,
            uint16_t{0x809}, ABC),
     "0f00 0908 03000000 616263", "control f 809 'abc'", "20070000", "Control 720", "", ""},
    {6,
     Sender(&Device::SendAddDeviceNotificationRequest, &Device::SendAddDeviceNotificationRequestFrom, 1u, 2u,
            NotificationAttributes{8, OvxTransMode::SERVERONCHANGE, 5, 6, {0xEE}}),
     "01000000 02000000 08000000 04000000 05000000 06000000 ee000000 00000000 00000000 00000000",
     "add 1 2 8 4 5 6", "20070000 d4c3b2a1", "Add 720 a1b2c3d4", " 0", "00000000"},
    {7,
     Sender(&Device::SendDeleteDeviceNotificationRequest, &Device::SendDeleteDeviceNotificationRequestFrom,
            0xA1B2C3D4u),
     "d4c3b2a1", "delete a1b2c3d4", "20070000", "Delete 720", "", ""},
    {8, Sender(&Device::SendDeviceNotificationRequest, &Device::SendDeviceNotificationRequestFrom, ABC),
     "03000000 616263", "notify 'abc'", "", "", "", ""},
    {9, Sender(&Device::SendReadWriteRequest, &Device::SendReadWriteRequestFrom, 1u, 2u, 9u, ABC),
     "01000000 02000000 09000000 03000000 616263", "both 1 2 9 'abc'", "20070000 01000000 7a", "Both 720 'z'",
     " ''", "00000000"},
};

/// The packets that a device holds after one with this payload, invoke id 0x01020304 and no error.
std::vector<Data> Wire(const std::string& addresses, uint8_t nCommand, uint8_t nFlags,
                       const std::string& payload)
{
    Data packet = Hex(addresses + "0000 0000 00000000 00000000 04030201" + payload);
    packet[16] = nCommand;
    packet[18] = nFlags;
    packet[20] = uint8_t(Hex(payload).size());
    return {packet};
}

const std::string CLIENT = "0a0000070101 0102", SERVER = "0a0000070101 0304", OTHER = "0a0000070101 0506";

struct OvxDevice : Connected
{
    void Forget()
    {
        for (Witness* pDevice : {&client, &server, &other})
        {
            pDevice->packets.clear();
            pDevice->notes.clear();
        }
    }

    Witness client{runtime, 0x201}, server{runtime, 0x403}, other{runtime, 0x605};
    const OvxPeer toServer{server.GetAddress(), 0x01020304}, toClient{client.GetAddress(), 0x01020304};
};

TEST_F(OvxDevice, TwoDevicesExchangeAllNineCommands)
{
    const NqlAddr otherAddress = other.GetAddress();
    for (const auto delivery : {host::Router::Delivery::Direct, host::Router::Delivery::OwnThread})
        for (const bool bFrom : {false, true})
            for (const Exchange& x : EXCHANGES)
            {
                SCOPED_TRACE(x.indication);
                Forget();
                runtime.router.SetDelivery(delivery);
                EXPECT_EQ(x.send(client, toServer, bFrom ? &otherAddress : nullptr), OvxError::None);
                runtime.router.WaitUntilIdle();

                const Witness& requester = bFrom ? other : client;
                const std::string source = bFrom ? OTHER : CLIENT;
                EXPECT_EQ(server.packets, Wire(SERVER + source, x.nCommand, 4, x.request));
                EXPECT_EQ(server.notes, x.indication);
                EXPECT_EQ(requester.packets, x.response.empty()
                                                 ? std::vector<Data>()
                                                 : Wire(source + SERVER, x.nCommand, 5, x.response));
                EXPECT_EQ(requester.notes, x.confirmation);
                EXPECT_EQ(requester.peer, toServer);
            }
}

TEST_F(OvxDevice, ARequestCutAnywhereIsRefusedWithoutIndication)
{
    for (const Exchange& x : EXCHANGES)
        for (Data request = Hex(x.request); !request.empty();)
        {
            request.pop_back();
            Forget();
            client.SendRequest(toServer, OvxCommand(x.nCommand), request);
            EXPECT_EQ(server.notes, "");
            EXPECT_EQ(client.packets, x.response.empty()
                                          ? std::vector<Data>()
                                          : Wire(CLIENT + SERVER, x.nCommand, 5, "05070000" + x.refusal));
        }

    Forget();
    client.SendRequest(toServer, OvxCommand::Write, Hex("01000000 02000000 f8ffffff 61626364"));
    EXPECT_EQ(server.notes + client.notes, "Write 705");
}

TEST_F(OvxDevice, AFailedOrCutResponseIsConfirmedWithEmptyValues)
{
    for (const Exchange& x : EXCHANGES)
    {
        const std::string name =
            x.response.empty() ? "Notify" : x.confirmation.substr(0, x.confirmation.find(' '));
        Forget();
        client.DispatchResponse(toServer, OvxCommand(x.nCommand), 0x706, Hex(x.response));
        EXPECT_EQ(client.notes, name + " 706" + x.emptyValues);

        for (Data response = Hex(x.response); !response.empty();)
        {
            response.pop_back();
            Forget();
            server.SendResponse(toClient, OvxCommand(x.nCommand), response);
            EXPECT_EQ(client.notes, name + " 705" + x.emptyValues);
        }
    }
}

TEST_F(OvxDevice, ANameWithoutNulEndsWithItsField)
{
    server.SendResponse(toClient, OvxCommand::ReadDeviceInfo,
                        Hex("00000000 00000000 4142434445464748494a4b4c4d4e4f50 5152"));
    EXPECT_EQ(client.notes, "Info 0 'ABCDEFGHIJKLMNOP' 0 0 0");
}

TEST_F(OvxDevice, UnknownCommandsAreIgnored)
{
    client.SendRequest(toServer, OvxCommand(10), Data(40));
    client.SendResponse(toServer, OvxCommand(0), Data(40));
    EXPECT_EQ(server.notes, "");
    EXPECT_TRUE(client.packets.empty());
}

TEST_F(OvxDevice, DataThatCannotBeSentIsReported)
{
    const Bytes missing(static_cast<const uint8_t*>(nullptr), 5);
    EXPECT_EQ(client.SendWriteRequest(toServer, 1, 2, missing), OvxError::LengthWithoutData);
    EXPECT_EQ(client.SendReadResponse(toServer, OvxError::None, missing), OvxError::LengthWithoutData);

    const uint64_t nRequests = runtime.allocator.Requests();
    for (const size_t nLength : {0xFFFFFFFFu, 0xFFFFFFF4u, 0xFFFFFFD4u})
        EXPECT_EQ(client.SendWriteRequest(toServer, 1, 2, {ABC.data(), nLength}), OvxError::NoMemory);
    EXPECT_EQ(runtime.allocator.Requests(), nRequests);

    runtime.allocator.FailOnce();
    EXPECT_EQ(client.SendWriteRequest(toServer, 1, 2, ABC), OvxError::NoMemory);
    EXPECT_TRUE(server.packets.empty());
}

TEST_F(OvxDevice, AReadIsAnsweredEvenWithoutMemoryForItsData)
{
    // First the payload's buffer is refused, then the packet.
    for (const uint64_t nGranted : {0, 1})
    {
        Forget();
        runtime.allocator.FailOnce(nGranted);
        EXPECT_EQ(server.SendReadResponse(toClient, OvxError::None, ABC), OvxError::NoMemory);
        EXPECT_EQ(client.packets, Wire(CLIENT + SERVER, 2, 5, "0a070000 00000000"));
    }
    Forget();
    EXPECT_EQ(server.SendReadWriteResponse(toClient, OvxError::None, {ABC.data(), 0xFFFFFFF8u}),
              OvxError::NoMemory);
    EXPECT_EQ(client.packets, Wire(CLIENT + SERVER, 9, 5, "0a070000 00000000"));
}

TEST_F(OvxDevice, ThePlainDeviceKeepsItsStateAndRefusesTheRest)
{
    Device plain(runtime, 0x807);
    host::ClientPort port(runtime.router);
    const auto ask = [&](int nCommand, const std::string& request) {
        return port.Request(plain.GetAddress(), OvxCommand(nCommand), Hex(request)).value().data;
    };

    EXPECT_EQ(ask(1, ""), Hex("01070000 00000000 4e4f5f4e414d455f4445564943450000"));
    for (const int nCommand : {2, 3, 6, 7, 9})
        EXPECT_EQ(ask(nCommand, EXCHANGES[nCommand - 1].request),
                  Hex("01070000" + EXCHANGES[nCommand - 1].refusal));
    port.Send(plain.GetAddress(), OvxCommand::DeviceNotification, Hex("00000000"));
    EXPECT_TRUE(port.TakeAll().empty());

    EXPECT_EQ(ask(4, ""), Hex("00000000 0000 0000"));
    for (const std::string state : {"0500", "0600", "0f00"})
    {
        EXPECT_EQ(ask(5, state + "0900 00000000"), Hex("00000000"));
        EXPECT_EQ(ask(5, "0700 0000 00000000"), Hex("01070000"));
        EXPECT_EQ(ask(4, ""), Hex("00000000" + state + "0000"));
    }
}

} // namespace
} // namespace km
