#pragma once

#include "support/WatchFixture.h"

namespace km
{

/// A device notification as its client received it: the stream, behind its length word.
struct Notification
{
    uint32_t nInvokeId;
    std::vector<uint8_t> stream;
};

/// Expects a notification, with a length word that matches.
inline Notification NotificationOf(const host::Packet& packet)
{
    EXPECT_EQ(packet.header.commandId, uint16_t(OvxCommand::DeviceNotification));
    ByteReader in(packet.data);
    const Bytes stream = in.Bytes(in.U32());
    EXPECT_TRUE(in.Ok() && in.Rest().empty());
    return {packet.header.invokeId, {stream.begin(), stream.end()}};
}

/// The notifications that have arrived so far. Expects nothing else.
inline std::vector<Notification> TakeNotifications(host::ClientPort& client)
{
    std::vector<Notification> notifications;
    for (const host::Packet& packet : client.TakeAll())
        notifications.push_back(NotificationOf(packet));
    return notifications;
}

/// A stream written out by hand: `Stream(1).Stamp(t, 1).Sample(h, table::Blob().U32(7))`.
struct Stream : table::Blob
{
    explicit Stream(uint32_t nStamps) { U32(nStamps); }

    Stream& Stamp(TimeFile100ns time, uint32_t nSamples)
    {
        Number(time, sizeof(time)).U32(nSamples);
        return *this;
    }

    Stream& Sample(uint32_t nHandle, const std::vector<uint8_t>& value)
    {
        U32(nHandle).U32(value.size()).Append(value);
        return *this;
    }
};

inline NotificationAttributes Attributes(OvxTransMode mode, uint32_t nMaxDelay = 0, uint32_t nCycleTime = 0,
                                         uint32_t cbLength = 4)
{
    return {cbLength, mode, nMaxDelay, nCycleTime, {}};
}

constexpr TimeFile100ns START_TIME = 0x01DA'0000'0000'0000;
constexpr uint32_t TASK_CYCLE = 100'000; ///< 10 ms

/// A server with two tasks' lists and the machine's symbols, on a stepped clock.
template <class Server = MachineServer>
struct NotificationFixtureOf : WatchFixtureOf<Server>
{
    NotificationFixtureOf()
    {
        this->runtime.rtSystem.SetTime(START_TIME);
        EXPECT_EQ(this->server.CreateNotificationTaskLists(TASK_CYCLE, 1), OvxError::None);
        EXPECT_EQ(this->Download(), OvxError::None);
    }

    host::Answer TryAdd(uint32_t nHandle, const NotificationAttributes& attributes, uint32_t nGroup = 0xF005)
    {
        return this->client.AddNotification(this->Target(), nGroup, nHandle, attributes);
    }

    /// Expects the add to succeed, and gives the notification's handle.
    uint32_t Add(std::string_view path, const NotificationAttributes& attributes)
    {
        const host::Answer answer = TryAdd(this->Handle(path), attributes);
        EXPECT_EQ(answer.result, OvxError::None) << path;
        return answer.As<uint32_t>();
    }

    /// Moves the clock on by a task cycle, and runs the task's samplers.
    TimeFile100ns Cycle(uint32_t nTask = 0)
    {
        this->runtime.rtSystem.Step(TASK_CYCLE);
        EXPECT_EQ(this->server.DispatchNotificationCycle(0, nTask), OvxError::None);
        return Now();
    }

    TimeFile100ns Now() { return this->server.GetCurrentTime(); }
    std::vector<Notification> Sent() { return TakeNotifications(this->client); }

    /// Whether the server holds a sampler for the address.
    uint32_t HasSampler(const NqlAddr& address)
    {
        return this->ReadWriteAt(0xF090, 0, 4, BytesOf(address)).template As<uint32_t>();
    }

    /// Answers a notification as a client would not.
    void Confirm(host::ClientPort& from, OvxError result)
    {
        NqlHeader header = from.HeaderFor(this->Target(), OvxCommand::DeviceNotification);
        header.stateFlags |= NQL_FLAG_RESPONSE;
        EXPECT_TRUE(from.Send(header, BytesOf(result)));
    }
};

using NotificationFixture = NotificationFixtureOf<>;

inline std::vector<uint8_t> BytesOfValue(int32_t nValue)
{
    return table::Blob().U32(uint32_t(nValue));
}

} // namespace km
