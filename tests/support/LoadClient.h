#pragma once

#include "Ovx/watch/symbols/IndexGroups.h"
#include "support/WatchFixture.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>

/// A client that sends bursts of mixed requests to a watch server on the machine, and checks each answer.
namespace km::load
{

constexpr uint32_t ONLINE_CHANGE = 0x1;
constexpr uint32_t TASK_CYCLE = 100'000; ///< 10 ms
constexpr uint32_t RECORDS = 110;        ///< Few enough that the handles need further pools.

/// The machine with an array for handles of their own; the second form without "Main.small" and with
/// Point's members the other way round.
inline table::Table LoadTable(bool bSecond)
{
    table::Table table = machine::Table();
    table.types.push_back(table::Array("Many", "BYTE", 60000, {{0, 60000}}));
    table.symbols.push_back({"many", "Many", machine::MEMORY_GROUP, 0, 60000});
    table.nCapacity = RECORDS;
    if (bSecond)
    {
        std::erase_if(table.symbols, [](const table::Symbol& symbol) { return symbol.name == "Main.small"; });
        for (table::Type& type : table.types)
            if (type.name == "Point")
                std::swap(type.members[0].nOffset, type.members[1].nOffset);
    }
    return table;
}

inline table::Blob ReadPayload(uint32_t nGroup, uint32_t nOffset, uint32_t nLength)
{
    return table::Blob().U32(nGroup).U32(nOffset).U32(nLength);
}

inline table::Blob WritePayload(uint32_t nGroup, uint32_t nOffset, const table::Blob& data)
{
    return table::Blob().U32(nGroup).U32(nOffset).U32(data.size()).Append(data);
}

inline table::Blob ReadWritePayload(uint32_t nGroup, uint32_t nOffset, uint32_t nLength,
                                    const table::Blob& data)
{
    return table::Blob().U32(nGroup).U32(nOffset).U32(nLength).U32(data.size()).Append(data);
}

/// One thread's client. It keeps what it holds (handles, notifications) within bounds, and knows what its own
/// variable "Main.values[n]" holds, since nobody else writes it.
class LoadClient
{
public:
    static constexpr auto PATIENCE = std::chrono::seconds(60);

    LoadClient(host::Router& router, uint32_t nIndex, const NqlAddr& server)
        : m_port(router), m_nIndex(nIndex), m_server(server), m_random(nIndex)
    {
    }

    /// Sends a burst and checks its answers.
    void Round(uint32_t nRequests)
    {
        Send(nRequests);
        Collect();
    }

    /// Sends requests without waiting.
    void Send(uint32_t nRequests);
    /// Waits for the answers to what was sent, takes the notifications that come meanwhile, and checks both.
    void Collect();
    /// Deletes the notifications and releases the handles.
    void Finish();
    /// Expects no further answer to have come.
    void ExpectNothingMore();

    /// The requests so far that the server refused because its ring was full.
    uint32_t Refused() const { return m_nRefused; }

private:
    static constexpr size_t MAX_HANDLES = 12;
    static constexpr size_t MAX_NOTIFICATIONS = 2;
    static constexpr uint32_t JSON_ROOM = 256;
    static constexpr uint32_t DYNAMIC_HANDLE = 0x800000;

    enum class Kind
    {
        CreateHandle,
        ReleaseHandle,
        ReadByHandle,
        WriteByHandle,
        ReadByName,
        WriteByName,
        SumWrite,
        SumRead,
        AddNotification,
        DeleteNotification,
        TableInfo,
        COUNT
    };

    /// What a handle stands for. Only the task writes the counter.
    enum class Path
    {
        Own,
        Counter,
        Small, ///< Gone in the second table.
        PointX,
        Scratch, ///< An element of "many" for this client alone: a further record, never read.
        COUNT
    };

    struct Handle
    {
        uint32_t nHandle;
        Path path;
    };

    struct Request
    {
        Kind kind;
        OvxCommand command;
        table::Blob payload;
        Handle handle{};
        int32_t nValue = 0;
        uint32_t nNotification = 0;

        bool bAnswered = false;
        bool bRefused = false;
        OvxError result = OvxError::Timeout;
        std::vector<uint8_t> data{};
    };

    void Post();
    /// Adds a request of this kind to the burst, or another where it cannot be made.
    void Add(Kind kind);
    void QueueCreate(Path path);
    void QueueRelease(const Handle& handle);
    void QueueDelete(uint32_t nNotification);
    void Queue(Kind kind, OvxCommand command, table::Blob payload, Handle handle = {}, int32_t nValue = 0);
    size_t Pending(Kind kind) const;
    int32_t NextValue();
    std::string PathText(Path path);
    std::string JsonWrite(int32_t nValue);
    bool IsNoted(const Handle& handle) const;
    template <class Predicate>
    std::optional<size_t> PickIndex(Predicate isFit);
    template <class Predicate>
    std::optional<Handle> Pick(Predicate isFit);

    void OnAnswer(const host::Packet& packet);
    void OnNotification(const host::Packet& packet);
    /// In the order in which the server served them.
    void Check(const Request& request);
    void CheckValue(Path path, Bytes value);

    host::ClientPort m_port;
    const uint32_t m_nIndex;
    const NqlAddr m_server;
    std::mt19937 m_random;
    uint32_t m_nNextSeq = 0;
    uint32_t m_nRefused = 0;
    bool m_bAbandoned = false;

    std::vector<Request> m_burst;
    std::map<uint32_t, size_t> m_outstanding; ///< Invoke id to request.
    std::vector<Handle> m_handles;
    std::map<uint32_t, uint32_t> m_notifications; ///< Notification handle to symbol handle.
    std::set<uint32_t> m_deleting;
    std::set<uint32_t> m_deleted;
    uint32_t m_nScratch = 0;

    int32_t m_nOwnValue = 0;           ///< What the last write that was served left.
    std::set<int32_t> m_written = {0}; ///< Every value that the client may have written.
    uint32_t m_nCounter = 0;           ///< The latest counter value read.
};

} // namespace km::load
