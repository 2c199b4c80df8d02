#include "Ovx/watch/servers/SumCommands.h"

#include "Ovx/watch/servers/InternalRequest.h"
#include "Ovx/watch/symbols/IndexGroups.h"

namespace km
{
namespace
{

// An item of each kind as it lies in the request. Its result is followed by a second word, a length or a
// handle, where `RESULT_SIZE` has room for one.

struct WriteItem
{
    static constexpr size_t RESULT_SIZE = 4;

    uint32_t ReadLength() const { return 0; }
    uint32_t WriteLength() const { return nLength; }
    void Indicate(COvxDeviceR0& device, const OvxPeer& source, Bytes data) const
    {
        device.OnWriteIndication(source, nIndexGroup, nIndexOffset, data);
    }

    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    uint32_t nLength;
};

struct ReadWriteItem
{
    static constexpr size_t RESULT_SIZE = 8;

    uint32_t ReadLength() const { return nReadLength; }
    uint32_t WriteLength() const { return nWriteLength; }
    void Indicate(COvxDeviceR0& device, const OvxPeer& source, Bytes data) const
    {
        device.OnReadWriteIndication(source, nIndexGroup, nIndexOffset, nReadLength, data);
    }

    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    uint32_t nReadLength;
    uint32_t nWriteLength;
};

struct ReadItem
{
    static constexpr size_t RESULT_SIZE = 8;

    uint32_t ReadLength() const { return nLength; }
    uint32_t WriteLength() const { return 0; }
    void Indicate(COvxDeviceR0& device, const OvxPeer& source, Bytes) const
    {
        device.OnReadIndication(source, nIndexGroup, nIndexOffset, nLength);
    }

    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    uint32_t nLength;
};

struct ItemWithoutData
{
    uint32_t ReadLength() const { return 0; }
    uint32_t WriteLength() const { return 0; }
};

struct AddNotificationItem : ItemWithoutData
{
    static constexpr size_t RESULT_SIZE = 8;

    void Indicate(COvxDeviceR0& device, const OvxPeer& source, Bytes) const
    {
        device.OnAddDeviceNotificationIndication(source, nIndexGroup, nIndexOffset, attributes);
    }

    uint32_t nIndexGroup;
    uint32_t nIndexOffset;
    NotificationAttributes attributes;
};

struct DeleteNotificationItem : ItemWithoutData
{
    static constexpr size_t RESULT_SIZE = 4;

    void Indicate(COvxDeviceR0& device, const OvxPeer& source, Bytes) const
    {
        device.OnDeleteDeviceNotificationIndication(source, nHandle);
    }

    uint32_t nHandle;
};

static_assert(sizeof(WriteItem) == 12 && sizeof(ReadWriteItem) == 16 && sizeof(ReadItem) == 12);
static_assert(sizeof(AddNotificationItem) == 40 && sizeof(DeleteNotificationItem) == 4);

/// The most that the answer can take; nothing unless `data` is exactly the items and what they write.
template <class Item>
std::optional<uint64_t> MeasureAnswer(uint32_t nCount, Bytes data)
{
    ByteReader in(data);
    uint64_t nWritten = 0;
    uint64_t nAnswer = 0;
    for (uint32_t i = 0; i < nCount && in.Ok(); ++i)
    {
        const auto item = in.Read<Item>();
        nWritten += item.WriteLength();
        nAnswer += uint64_t(item.ReadLength()) + Item::RESULT_SIZE;
    }
    return in.Ok() && nWritten == in.Rest().size() ? std::optional(nAnswer) : std::nullopt;
}

template <class Item>
SumRecord ServeItem(COvxWatchServerR0& server, const NqlAddr& client, const Item& item, Bytes data,
                    MutableBytes room)
{
    InternalRequest request(server, client, room);
    if (!request.IsPending())
        return {.result = OvxError::Busy};
    item.Indicate(server, request.Source(), data);
    return request.Record();
}

template <class Item>
OvxError Serve(COvxWatchServerR0& server, uint32_t nCount, Bytes data, DataAnswer& answer)
{
    const std::optional<uint64_t> nSize = MeasureAnswer<Item>(nCount, data);
    if (!nSize || *nSize > answer.ReadLength())
        return OvxError::InvalidSize;
    // The items of a sum within a sum are made on behalf of the outer sum's client.
    const NqlAddr client = server.ClientOf(answer.Client());
    // This also bounds how deep sums can be nested.
    if (!InternalRequest(server, client).IsPending())
        return OvxError::Busy;
    const std::optional<MutableBytes> room = answer.Reserve(*nSize);
    if (!room)
        return OvxError::NoMemory;

    ByteReader written(data);
    ByteReader items(written.Bytes(nCount * sizeof(Item)));
    ByteWriter results(*room);
    size_t nUsed = nCount * Item::RESULT_SIZE;
    for (uint32_t i = 0; i < nCount; ++i)
    {
        const auto item = items.Read<Item>();
        const SumRecord record = ServeItem(server, client, item, written.Bytes(item.WriteLength()),
                                           room->subspan(nUsed, item.ReadLength()));
        results.Write(record.result);
        if constexpr (Item::RESULT_SIZE > sizeof(OvxError))
            results.U32(record.nLength);
        // The handle of a notification stands where a length would, and takes no room.
        nUsed += std::min(record.nLength, item.ReadLength());
    }
    answer.Shrink(nUsed);
    return OvxError::None;
}

/// This request may list more items than it counts.
OvxError ServeReads(COvxWatchServerR0& server, uint32_t nCount, Bytes data, DataAnswer& answer)
{
    if (data.empty() || data.size() % sizeof(ReadItem) != 0 || data.size() / sizeof(ReadItem) < nCount)
        return OvxError::InvalidSize;
    return Serve<ReadItem>(server, nCount, data.first(nCount * sizeof(ReadItem)), answer);
}

} // namespace

SumCommand FindSumCommand(uint32_t nIndexGroup)
{
    switch (nIndexGroup)
    {
    case IndexGroup::SumWrite:
        return Serve<WriteItem>;
    case IndexGroup::SumReadWrite:
        return Serve<ReadWriteItem>;
    case IndexGroup::SumReadPacked:
        return ServeReads;
    case IndexGroup::SumAddNotification:
        return Serve<AddNotificationItem>;
    case IndexGroup::SumDeleteNotification:
        return Serve<DeleteNotificationItem>;
    default:
        return nullptr;
    }
}

} // namespace km
