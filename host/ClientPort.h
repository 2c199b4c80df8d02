#pragma once

#include "Ovx/Bytes.h"
#include "kmfilter/Ovx.h"
#include "kmfilter/Router.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace km::host
{

/// A packet as a value.
struct Packet
{
    NqlHeader header;
    std::vector<uint8_t> data;
};

/// What a device answered. `result` is the header's error code if there is one, else the payload's result;
/// `Timeout` without an answer, `NoMemory` when nothing was sent, `InvalidSize` for an answer cut short.
struct Answer
{
    OvxError result;
    std::vector<uint8_t> data;

    /// The start of the data as a `T`; `T{}` when there is too little.
    template <class T>
    T As() const
    {
        return ByteReader(data).Read<T>();
    }
};

/// A port that sends requests and hands back the answers. Any number of threads may use it at once.
class ClientPort
{
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration PATIENCE = std::chrono::seconds(30);

    /// Registers the port, or a free one for 0. Throws `std::runtime_error` when the router refuses.
    explicit ClientPort(INqlRouter& router, uint16_t nPort = 0);
    ~ClientPort();

    NqlAddr Address() const { return m_address; }

    /// How long the requests below wait for their answers; `PATIENCE` at first. Where packets are delivered
    /// inside the sender's call, an answer that is not there when the send returns will not come.
    void SetPatience(Duration patience) { m_patience = patience; }

    /// The header of a request from this port, with a fresh invoke id.
    NqlHeader HeaderFor(const NqlAddr& target, OvxCommand command);

    /// Sends the header as it is, but for `dataLength`, and does not wait. False without packet memory.
    bool Send(NqlHeader header, Bytes data = {});
    /// Sends a request and does not wait. Gives its invoke id, or nothing without packet memory.
    std::optional<uint32_t> Send(const NqlAddr& target, OvxCommand command, Bytes data = {});
    /// Takes the response with this invoke id, waiting for it if need be.
    std::optional<Packet> Await(uint32_t nInvokeId, Duration patience = PATIENCE);

    /// Sends and waits for the response. Nothing when it stays away, or without packet memory.
    std::optional<Packet> Request(const NqlHeader& header, Bytes data = {}, Duration patience = PATIENCE);
    std::optional<Packet> Request(const NqlAddr& target, OvxCommand command, Bytes data = {});

    /// Takes the oldest packet that no call is waiting for, such as a notification.
    std::optional<Packet> Take(Duration patience = PATIENCE);
    /// Takes all such packets that are here now.
    std::vector<Packet> TakeAll();

    Answer Read(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, uint32_t nLength);
    Answer Write(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, Bytes data);
    Answer ReadWrite(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset, uint32_t nReadLength,
                     Bytes data);
    /// The answer's data is the notification's handle.
    Answer AddNotification(const NqlAddr& target, uint32_t nGroup, uint32_t nOffset,
                           const NotificationAttributes& attributes);
    Answer DeleteNotification(const NqlAddr& target, uint32_t nHandle);
    Answer WriteControl(const NqlAddr& target, OvxState state, uint16_t nDeviceState = 0, Bytes data = {});

private:
    static void Receive(void* pPort, NqlHeader* pPacket);

    /// Sends and waits; `InvalidSize` and the device's own results are for `Ask` to find.
    OvxError Exchange(const NqlHeader& header, Bytes data, Duration patience,
                      std::optional<Packet>& response);
    Answer Ask(const NqlAddr& target, OvxCommand command, Bytes payload);
    /// Called with the lock held.
    bool IsAwaited(const Packet& packet) const;
    template <class Predicate>
    std::optional<Packet> TakeFirst(Duration patience, Predicate isWanted);

    INqlRouter& m_router;
    NqlPortReceiver m_receiver{this, Receive, {}};
    NqlAddr m_address{};
    std::atomic<uint32_t> m_nNextInvokeId = 1;
    std::atomic<Duration> m_patience = PATIENCE;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Packet> m_inbox;
    std::multiset<uint32_t> m_awaited;
};

} // namespace km::host
