#include "filters/module/ObjStateMachine.h"

#include <algorithm>
#include <utility>

namespace km
{

using enum ObjState;

template <class Change>
CObjStateMachine::Usage CObjStateMachine::ChangeUsage(Change change)
{
    Usage before = m_usage;
    Usage after;
    do
    {
        after = before;
        change(after);
    } while (!m_usage.compare_exchange_weak(before, after));
    return before;
}

CObjStateMachine::Usage CObjStateMachine::CountDown()
{
    return ChangeUsage([](Usage& usage) { usage.nCount -= usage.nCount > 0 ? 1 : 0; });
}

HRESULT CObjStateMachine::TryLockOp()
{
    const Usage before = ChangeUsage([](Usage& usage) { usage.nCount += usage.nCount > 0 ? 1 : 0; });
    return before.nCount > 0 ? S_OK : E_FAIL;
}

HRESULT CObjStateMachine::UnlockOp()
{
    // The count decides, not the state: a user may get in and out while the step into OP is still running.
    const Usage before = CountDown();
    if (before.nCount == 0 && State() != OP)
        return ToHResult(OvxError::InvalidState);
    if (before.nCount == 1 && before.IsStopRequested())
        RunStop();
    return S_OK;
}

HRESULT CObjStateMachine::LockOp()
{
    if (Succeeded(TryLockOp()))
        return S_OK;
    const HRESULT hr = WalkTo(OP, nullptr, nullptr);
    return Failed(hr) ? hr : TryLockOp();
}

HRESULT CObjStateMachine::WalkTo(ObjState target, IObjectServer* pServer, const ObjParaList* pList)
{
    target = std::clamp(target, INIT, OP);
    const ObjState state = State();
    if (target > state)
        return WalkUp(target, pServer, pList);
    return target < state ? RequestStop(target) : S_OK;
}

HRESULT CObjStateMachine::WalkUp(ObjState target, IObjectServer* pServer, const ObjParaList* pList)
{
    if (m_usage.load().IsStopRunning())
        return ToHResult(OvxError::AccessNotPermitted);

    HRESULT hr = S_OK;
    if (State() == INIT)
    {
        hr = SetObjStateIP(pServer, std::exchange(pList, nullptr));
        if (Succeeded(hr))
            Enter(PREOP);
    }
    if (State() == PREOP && target > PREOP)
    {
        hr = SetObjStatePS(pList);
        if (Succeeded(hr))
            Enter(SAFEOP);
    }
    if (State() == SAFEOP && target > SAFEOP)
        hr = EnterOp();
    return hr;
}

HRESULT CObjStateMachine::EnterOp()
{
    Usage unused{};
    if (!m_usage.compare_exchange_strong(unused, Usage{.nCount = 1, .pendingState = {}}))
        return ToHResult(OvxError::AccessNotPermitted);
    const HRESULT hr = SetObjStateSO();
    Enter(OP);
    return hr;
}

HRESULT CObjStateMachine::RequestStop(ObjState target)
{
    // The request counts as a user until the hook has run. The first one inherits the object's own count.
    const Usage before = ChangeUsage([target](Usage& usage) {
        if (usage.IsStopRequested() && usage.nCount > 0)
            ++usage.nCount;
        usage.pendingState = target;
    });
    if (before.nCount == 0)
        return before.IsStopRunning() ? S_OK : RunStop();

    if (before.IsStopRequested() || before.nCount > 1)
        OnStopPending();
    return CountDown().nCount == 1 ? RunStop() : S_OK;
}

HRESULT CObjStateMachine::RunStop()
{
    // A request that arrives meanwhile only replaces the target, which sends the walk on.
    Usage usage = m_usage;
    HRESULT hr = WalkDown(usage.pendingState);
    while (!m_usage.compare_exchange_strong(usage, Usage{}))
        hr = WalkDown(usage.pendingState);
    return hr;
}

HRESULT CObjStateMachine::WalkDown(ObjState target)
{
    HRESULT hr = S_OK;
    if (State() == OP)
    {
        Enter(SAFEOP);
        hr = SetObjStateOS();
    }
    if (State() == SAFEOP && target < SAFEOP)
    {
        Enter(PREOP);
        hr = SetObjStateSP();
    }
    if (State() == PREOP && target < PREOP)
    {
        Enter(INIT);
        hr = SetObjStatePI();
        if (Failed(hr))
            Enter(PREOP);
    }
    return hr;
}

} // namespace km
