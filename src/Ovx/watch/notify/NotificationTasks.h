#pragma once

#include "Ovx/watch/notify/HandleCounter.h"
#include "Ovx/watch/notify/NotificationSampler.h"

namespace km
{

/// Checks the handle of a request by handle, and finds the array whose elements the sampler spreads over the
/// sub-cycles, if there is one. A request of another group passes.
OvxError CheckNotifiedHandle(IHandleServer& server, NotificationRequest& request);

/// The samplers of one task, at most one for each client. Owns them.
class CNotificationTaskList : public OsAllocated
{
public:
    /// -1 when the client has none, or one that is leaving.
    int32_t FindSampler(const NqlAddr& client) const;
    CNotificationSampler& SamplerAt(int32_t nIndex) { return *m_samplers[nIndex]; }
    bool HoldsSamplers() const { return m_samplers.GetCount() > 0; }
    /// Whether one of the samplers, leaving or not, has an entry with this handle.
    bool HoldsHandle(uint32_t nHandle) const;

    /// The index of the sampler, or -1 without memory, which deletes it.
    int32_t Append(std::unique_ptr<CNotificationSampler> pSampler);
    /// Deletes the sampler; while the samplers run it leaves when they are done.
    void RemoveSampler(int32_t nIndex);
    /// Runs each sampler's cycle; a time of 0 means now.
    void RunSamplers(INotifyServer& server, TimeFile100ns time);

private:
    CLockedArray<std::unique_ptr<CNotificationSampler>> m_samplers;
    bool m_bRunning = false;
};

/// The notification task lists of a server and the handles of their notifications. List i serves task
/// i - 1; list 0 is run only after a full download. Owns the lists, which exist from `Create` to `Clear`.
class NotificationTasks
{
public:
    bool Exist() const { return !m_lists.empty(); }

    /// Lists for `nTasks` tasks, unless there are some already.
    OvxError Create(uint32_t nTasks);
    /// Adds lists up to `nTasks` tasks; without memory the old ones stay as they were.
    OvxError Grow(uint32_t nTasks);
    OvxError Clear();

    /// A buffer for the client's samples has at least `nMinSize` bytes. `nHandle` is 0 on failure.
    OvxError Add(INotifyServer& server, const NqlAddr& client, const NotificationRequest& request,
                 const ClientLevel& level, uint32_t nMinSize, uint32_t& nHandle);
    OvxError Delete(const NqlAddr& client, uint32_t nHandle);
    /// The client did not take a notification: deletes its first sampler, or backs off when it is busy.
    void OnFailedDelivery(const NqlAddr& client, OvxError result);

    /// Runs the samplers of a task; a time of 0 means now.
    OvxError Dispatch(INotifyServer& server, TimeFile100ns time, uint32_t nTask);
    /// Runs the samplers of list 0 once.
    void SampleFirstList(INotifyServer& server);
    bool HasSampler(const NqlAddr& client) const;

private:
    /// For `Add`, once the list is known.
    OvxError AddTo(CNotificationTaskList& list, INotifyServer& server, const NqlAddr& client,
                   const NotificationRequest& request, const ClientLevel& level, uint32_t nMinSize,
                   uint32_t& nHandle);
    bool IsInUse(uint32_t nHandle) const;

    OsArray<std::unique_ptr<CNotificationTaskList>> m_lists;
    HandleCounter m_handles;
};

} // namespace km
