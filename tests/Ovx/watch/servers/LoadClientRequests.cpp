/*
 * Makes up bursts of random requests that suit what the client holds at the moment, and posts
 * them. Add turns a drawn kind into exactly one queued request, switching to another kind when a
 * handle is missing or a limit is reached. Requests gather in m_burst until Post gives them invoke
 * ids and notes them in m_outstanding. Collect has to run before the next burst, since it brings
 * the new handles and notifications into the tables that Add chooses from. Finish gives back what
 * is still held.
 */
#include "support/LoadClient.h"

namespace km::load
{

void LoadClient::Send(uint32_t nRequests)
{
    m_burst.clear();
    // The distribution includes both ends, hence the 1 taken off to keep COUNT out.
    std::uniform_int_distribution<int> kinds(0, int(Kind::COUNT) - 1);
    for (uint32_t i = 0; i < nRequests; ++i)
        Add(Kind(kinds(m_random)));
    Post();
}

void LoadClient::Post()
{
    // Entries left from an abandoned burst would point at requests of the new one.
    m_outstanding.clear();
    for (size_t i = 0; i < m_burst.size(); ++i)
    {
        NqlHeader header = m_port.HeaderFor(m_server, m_burst[i].command);
        // The client sits in the top byte and the running number below it: client 0 with number 5
        // sends 0x01000005. The parts stay apart while the number is below 0x1000000.
        header.invokeId = (m_nIndex + 1) << 24 | m_nNextSeq++;
        m_outstanding.emplace(header.invokeId, i);
        EXPECT_TRUE(m_port.Send(header, m_burst[i].payload));
    }
}

// The first pass deletes the notifications and a later one releases the handles. What the server
// refuses is back in the tables after Collect and goes out again in the next pass; the limit of
// ten ends the loop if the tables never empty.
void LoadClient::Finish()
{
    for (uint32_t nPass = 0; nPass < 10 && !(m_notifications.empty() && m_handles.empty()); ++nPass)
    {
        m_burst.clear();
        // The handles stay until their notifications are gone.
        for (const auto& [nNotification, nHandle] : m_notifications)
            QueueDelete(nNotification);
        // m_handles is emptied before posting, so that Check can put refused handles back without
        // doubling them.
        if (m_notifications.empty())
            for (const Handle& handle : std::exchange(m_handles, {}))
                QueueRelease(handle);
        Post();
        Collect();
    }
    EXPECT_TRUE(m_notifications.empty());
    EXPECT_TRUE(m_handles.empty());
}

void LoadClient::Add(Kind kind)
{
    using namespace IndexGroup;
    const std::optional<Handle> own = Pick([](const Handle& handle) { return handle.path == Path::Own; });
    const bool bNeedsOwn = kind == Kind::WriteByHandle || kind == Kind::SumWrite || kind == Kind::SumRead ||
                           kind == Kind::AddNotification;
    // The new handle reaches m_handles only in Check, so it serves a later burst. Until then
    // further kinds that need one turn into creations too.
    if (bNeedsOwn && !own)
        return QueueCreate(Path::Own);

    switch (kind)
    {
    case Kind::CreateHandle:
        return QueueCreate(Path(std::uniform_int_distribution<int>(0, int(Path::COUNT) - 1)(m_random)));
    case Kind::ReleaseHandle:
        // A handle with a notification is passed over. The chosen one is queued first, while the
        // reference into m_handles is valid, and then erased so that no later request of this
        // burst uses it.
        if (const std::optional<size_t> nAt =
                PickIndex([&](const Handle& handle) { return !IsNoted(handle); }))
        {
            QueueRelease(m_handles[*nAt]);
            m_handles.erase(m_handles.begin() + std::ptrdiff_t(*nAt));
            return;
        }
        // Scratch handles are never read and never get a notification, so they remain free to be
        // released.
        return QueueCreate(Path::Scratch);
    case Kind::ReadByHandle:
        if (const std::optional<Handle> read =
                Pick([](const Handle& held) { return held.path != Path::Scratch; }))
        {
            const uint32_t nLength = read->path == Path::Small ? 2 : 4;
            return Queue(kind, OvxCommand::Read, ReadPayload(ValueByHandle, read->nHandle, nLength), *read);
        }
        return QueueCreate(Path::Counter);
    case Kind::WriteByHandle:
    {
        const int32_t nValue = NextValue();
        return Queue(kind, OvxCommand::Write,
                     WritePayload(ValueByHandle, own->nHandle, table::Blob().U32(uint32_t(nValue))), *own,
                     nValue);
    }
    case Kind::ReadByName:
        return Queue(kind, OvxCommand::ReadWrite,
                     ReadWritePayload(ValueByName, 0, 4, table::Blob().Append(PathText(Path::Own))),
                     {0, Path::Own});
    case Kind::WriteByName:
    {
        const int32_t nValue = NextValue();
        return Queue(kind, OvxCommand::ReadWrite,
                     ReadWritePayload(Json, 0, JSON_ROOM, table::Blob().Text(JsonWrite(nValue))), {}, nValue);
    }
    case Kind::SumWrite:
    {
        const int32_t nValue = NextValue();
        const table::Blob items =
            table::Blob().U32(ValueByHandle).U32(own->nHandle).U32(4).U32(uint32_t(nValue));
        return Queue(kind, OvxCommand::ReadWrite, ReadWritePayload(SumWrite, 1, 4, items), *own, nValue);
    }
    case Kind::SumRead:
    {
        // Two items, the own value and the one-byte symbol version. The read length is two pairs
        // of result and length, 16 bytes, plus 4 and 1, which gives the 21 that Check expects.
        const table::Blob items =
            table::Blob().U32(ValueByHandle).U32(own->nHandle).U32(4).U32(SymbolVersion).U32(0).U32(1);
        return Queue(kind, OvxCommand::ReadWrite, ReadWritePayload(SumReadPacked, 2, 8 * 2 + 4 + 1, items),
                     *own);
    }
    case Kind::AddNotification:
    {
        // Notifications asked for in this burst are not in m_notifications yet, so the pending
        // ones are added to keep the limit.
        if (m_notifications.size() + Pending(kind) >= MAX_NOTIFICATIONS)
            return Add(Kind::TableInfo);
        // On change, or every other task cycle.
        const bool bOnChange = std::bernoulli_distribution()(m_random);
        const NotificationAttributes attributes{4,
                                                bOnChange ? OvxTransMode::SERVERONCHANGE
                                                          : OvxTransMode::SERVERCYCLE,
                                                TASK_CYCLE,
                                                bOnChange ? 0 : 2 * TASK_CYCLE,
                                                {}};
        const table::Blob payload =
            table::Blob().U32(ValueByHandle).U32(own->nHandle).Append(BytesOf(attributes));
        return Queue(kind, OvxCommand::AddDeviceNotification, payload, *own);
    }
    case Kind::DeleteNotification:
        // m_deleting keeps one burst from deleting the same notification twice. If all are already
        // marked, a write is sent instead.
        for (const auto& [nNotification, nHandle] : m_notifications)
            if (!m_deleting.contains(nNotification))
                return QueueDelete(nNotification);
        return Add(Kind::WriteByName);
    case Kind::TableInfo:
    case Kind::COUNT:
        break;
    }
    Queue(Kind::TableInfo, OvxCommand::Read, ReadPayload(TableInfo, 0, 64));
}

void LoadClient::QueueCreate(Path path)
{
    // Creations of this burst count towards the limit, as their handles arrive only with Check. At
    // the limit a read by name, which needs no handle, fills the place.
    if (m_handles.size() + Pending(Kind::CreateHandle) >= MAX_HANDLES)
        return Add(Kind::ReadByName);
    Queue(Kind::CreateHandle, OvxCommand::ReadWrite,
          ReadWritePayload(IndexGroup::HandleByName, 0, 4, table::Blob().Append(PathText(path))), {0, path});
}

void LoadClient::QueueRelease(const Handle& handle)
{
    Queue(Kind::ReleaseHandle, OvxCommand::Write, WritePayload(IndexGroup::ReleaseHandle, handle.nHandle, {}),
          handle);
}

void LoadClient::QueueDelete(uint32_t nNotification)
{
    m_deleting.insert(nNotification);
    Queue(Kind::DeleteNotification, OvxCommand::DeleteDeviceNotification, table::Blob().U32(nNotification));
    // Queue has no parameter for the notification, so it is set on the request just added.
    // OnAnswer needs it to move the entry from m_notifications to m_deleted.
    m_burst.back().nNotification = nNotification;
}

void LoadClient::Queue(Kind kind, OvxCommand command, table::Blob payload, Handle handle, int32_t nValue)
{
    m_burst.push_back({.kind = kind,
                       .command = command,
                       .payload = std::move(payload),
                       .handle = handle,
                       .nValue = nValue});
}

size_t LoadClient::Pending(Kind kind) const
{
    return size_t(std::ranges::count(m_burst, kind, &Request::kind));
}

// Has to be called before its request is queued: m_nNextSeq plus the size of the burst is then the
// running number that Post will give that request, which makes the value new each time. Client 0
// with m_nNextSeq at 12 and 3 requests queued gets 1000015. The ranges of two clients stay apart
// for a million requests.
int32_t LoadClient::NextValue()
{
    const auto nValue = int32_t((m_nIndex + 1) * 1'000'000 + m_nNextSeq + m_burst.size());
    m_written.insert(nValue);
    return nValue;
}

// Not a pure lookup: for Scratch each call uses up a number, so two calls name two elements. With
// m_nScratch at 5, client 2 gets "many[20005]".
std::string LoadClient::PathText(Path path)
{
    switch (path)
    {
    case Path::Own:
        return "Main.values[" + std::to_string(m_nIndex + 1) + "]";
    case Path::Counter:
        return "Main.counter";
    case Path::Small:
        return "Main.small";
    case Path::PointX:
        return "Main.point.x";
    case Path::Scratch:
    case Path::COUNT:
        break;
    }
    return "many[" + std::to_string(m_nIndex * 10'000 + m_nScratch++) + "]";
}

std::string LoadClient::JsonWrite(int32_t nValue)
{
    return R"({"symbol":")" + PathText(Path::Own) + R"(","value":)" + std::to_string(nValue) + "}";
}

// Looks through the burst as well as the table, because a notification requested in this burst
// depends on its handle before its answer is in.
bool LoadClient::IsNoted(const Handle& handle) const
{
    const auto isIt = [&](uint32_t nHandle) { return nHandle == handle.nHandle; };
    return std::ranges::any_of(m_notifications, [&](const auto& entry) { return isIt(entry.second); }) ||
           std::ranges::any_of(m_burst, [&](const Request& request) {
               return request.kind == Kind::AddNotification && isIt(request.handle.nHandle);
           });
}

template <class Predicate>
std::optional<size_t> LoadClient::PickIndex(Predicate isFit)
{
    // Collecting the fitting indices first gives each the same chance. With none, m_random is not
    // touched.
    std::vector<size_t> fit;
    for (size_t i = 0; i < m_handles.size(); ++i)
        if (isFit(m_handles[i]))
            fit.push_back(i);
    if (fit.empty())
        return std::nullopt;
    return fit[std::uniform_int_distribution<size_t>(0, fit.size() - 1)(m_random)];
}

template <class Predicate>
std::optional<LoadClient::Handle> LoadClient::Pick(Predicate isFit)
{
    const std::optional<size_t> nAt = PickIndex(isFit);
    // Returns a copy, which stays good when m_handles changes afterwards.
    return nAt ? std::optional(m_handles[*nAt]) : std::nullopt;
}

} // namespace km::load
