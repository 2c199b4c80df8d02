#pragma once

#include "kmfilter/RuntimeObject.h"
#include "os/Values.h"

#include <atomic>

namespace km
{

/// Walks a runtime object through its states, and keeps it in OP while it has users.
///
/// `WalkTo` is for one thread at a time. `TryLockOp` and `UnlockOp` may come from any thread at any moment;
/// nothing here waits. A stop that has to be deferred runs in the thread of the last `UnlockOp`.
class CObjStateMachine
{
public:
    ObjState State() const { return ObjState(m_state.Get()); }

    /// Takes steps until the target is reached or passed, or one fails, and returns the result of the last.
    /// The list goes to the first step upward. While another thread is carrying out a stop, a lower target is
    /// left to that thread and a higher one is refused with `OvxError::AccessNotPermitted`.
    HRESULT WalkTo(ObjState target, IObjectServer* pServer, const ObjParaList* pList);

    /// Adds a user. `E_FAIL` unless the object is in OP.
    virtual HRESULT TryLockOp();
    /// Removes a user; the last one completes a deferred stop. `OvxError::InvalidState` outside OP.
    virtual HRESULT UnlockOp();
    /// Adds a user, after walking up to OP if need be.
    virtual HRESULT LockOp();

protected:
    ~CObjStateMachine() = default;

    /// OP is to be left while users remain. The stop does not start before this returns.
    virtual HRESULT OnStopPending() { return S_OK; }

    /// The steps, named by the initials of their two states. Upward the state is set after a step that
    /// succeeds. Downward it is set before the step, and only a failure of the last one puts it back.
    virtual HRESULT SetObjStateIP(IObjectServer* pServer, const ObjParaList* pList) = 0;
    virtual HRESULT SetObjStatePS(const ObjParaList* pList) = 0;
    virtual HRESULT SetObjStateSO() = 0;
    virtual HRESULT SetObjStateOS() = 0;
    virtual HRESULT SetObjStateSP() = 0;
    virtual HRESULT SetObjStatePI() = 0;

private:
    /// The two change as one, so that exactly one thread finds itself the last user of a stopping object.
    struct alignas(uint64_t) Usage
    {
        uint32_t nCount; ///< The users, and the object itself from entering OP until it is asked to stop.
        ObjState pendingState; ///< Where a stop leads, from its request to the end of its walk; else 0.

        bool IsStopRequested() const { return pendingState != ObjState{}; }
        bool IsStopRunning() const { return IsStopRequested() && nCount == 0; }
    };
    static_assert(std::atomic<Usage>::is_always_lock_free);

    void Enter(ObjState state) { m_state.Assign(uint32_t(state)); }
    /// Replaces the usage by what `change` makes of it, atomically, and returns what it was.
    template <class Change>
    Usage ChangeUsage(Change change);
    Usage CountDown();

    HRESULT WalkUp(ObjState target, IObjectServer* pServer, const ObjParaList* pList);
    HRESULT EnterOp();
    HRESULT RequestStop(ObjState target);
    HRESULT RunStop();
    HRESULT WalkDown(ObjState target);

    CObjStateValue m_state;
    std::atomic<Usage> m_usage{};
};

} // namespace km
