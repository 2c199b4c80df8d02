#pragma once

#include "Ovx/watch/notify/NotificationEntry.h"
#include "Ovx/watch/notify/NotificationStream.h"
#include "kmfilter/HostInterface.h"
#include "os/InterfaceHolder.h"
#include "os/LockedArray.h"

#include <optional>

namespace km
{

using CNotificationEntryList = CLockedEntryArray<CNotificationEntry>;

/// The level at which a client has registered, as its sampler takes it.
struct ClientLevel
{
    std::optional<uint32_t> nOwn; ///< None when the client has not registered.
    uint32_t nDefault = 0;        ///< For clients that have not registered.
    IHostInterface* pHost = nullptr;
};

/// The notifications of one client in one task: its entries, and the stream in which their samples gather
/// until they are sent. Runs in the task's thread, like everything that changes it.
class CNotificationSampler : public OsAllocated
{
public:
    enum class Deletion
    {
        Deleted,
        LastDeleted, ///< The sampler has no entries left.
        NotHere,
    };

    CNotificationSampler(const NqlAddr& client, INotifyServer& owner) : m_client(client), m_owner(owner) {}

    /// The stream's buffer, for samples of up to `nLength` bytes. False without memory.
    [[nodiscard]] bool Allocate(uint32_t nLength) { return m_stream.Allocate(nLength); }
    /// Keeps the samples collected so far. False without memory.
    [[nodiscard]] bool Grow(uint32_t nLength) { return m_stream.Grow(nLength, m_lock); }
    uint32_t RequestedLength() const { return m_stream.RequestedLength(); }
    const NqlAddr& Client() const { return m_client; }

    /// Takes the host's interface with a level, or keeps what it has when the client has no level.
    void TakeLevel(const ClientLevel& level);

    /// The index of the new entry, or -1 without memory. Cyclic entries that wait equally long keep one
    /// phase, so that their samples go out together.
    int32_t AddEntry(uint32_t nHandle, const NotificationRequest& request, uint32_t nLength);
    int32_t FindEntry(uint32_t nHandle) const;
    Deletion DeleteEntry(uint32_t nHandle);

    /// Samples the entries that are due and sends the stream when one of them asks for it or it is full.
    /// Gives the `Sampled` bits.
    uint32_t Cycle(TimeFile100ns time);

    /// After a delivery that the client could not take: true when the sampler is to stay. Each time makes
    /// the entry whose flush caused the delivery wait longer, and in the end gives up.
    bool BackOff();

    /// Marks the sampler to be deleted once the cycle that is running now is over.
    void Leave() { m_bLeaving = true; }
    bool IsLeaving() const { return m_bLeaving; }

private:
    struct CycleState;

    /// One pass over the entries; the first one finds the passes that follow.
    void RunPass(CycleState& state, TimeFile100ns time, uint32_t nPass);
    /// Samples the entry that the pass is at, and moves the pass on.
    void SampleEntry(CycleState& state, TimeFile100ns time, uint32_t nPass);
    /// The stream is full: sends it, and starts a new one.
    void Overflow(CycleState& state, TimeFile100ns time, uint32_t nPass);
    /// Closes the pass's stamp, and sends the stream when it is to be flushed.
    void EndPass(CycleState& state);
    void Send(CycleState& state, uint32_t nLength);
    void RemoveEntry(int32_t nEntry);

    const NqlAddr m_client;
    CNotificationEntryList m_entries;
    CNotificationStream m_stream;
    INotifyServer& m_owner;
    int32_t m_nFlushEntry = -1; ///< The entry that first asked for the last cycle's flush.
    int32_t m_nVisiting = -1;   ///< The entry that the running pass is at; -1 between passes.
    CInterfacePtr<IHostInterface> m_hostInterface;
    uint32_t m_nLevel = 0;
    CModeLock m_lock;
    bool m_bLeaving = false;
};

} // namespace km
