/*
 * Gives a filter object its identity, its lifetime and its steps between states. `SetObjStateIP`
 * stores the server and registers the object, `SetObjStatePS` fetches the logger from that server,
 * and `SetObjStatePI` unregisters the object and lets the server go. The steps therefore depend on
 * their order through `m_objectServer`.
 */
#include "filters/module/FilterObject.h"

#include "filters/module/Answer.h"
#include "os/CopyText.h"
#include "os/QueryInterface.h"

#include <algorithm>

namespace km
{

CFilterObject::CFilterObject(const GUID& classId, std::string_view className)
    : CFilterBase(className), m_classId(classId)
{
    AllocEmptyHeapString(m_name);
}

HRESULT CFilterObject::QueryInterface(const GUID* pIid, void** ppOut)
{
    // The root is offered through one fixed base, since the object has several interface bases.
    // `CFilterClass` asks here first and adds its own interface after a failure.
    return AnswerQuery(pIid, ppOut,
                       {OfferAsRoot<IRuntimeObject>(this), Offer<IObjectBase>(this),
                        Offer<IRuntimeObject>(this), Offer<IDataAreaAccess>(this),
                        Offer<IParameterAccess>(this), Offer<ILastMessageSource>(this)});
}

uint32_t CFilterObject::Release()
{
    // The local copy is needed because the member is gone after `delete this`.
    const uint32_t nLeft = --m_nReferences;
    if (nLeft == 0)
        delete this;
    return nLeft;
}

HRESULT CFilterObject::GetClassId(GUID* pClassId)
{
    return Answer(pClassId, m_classId);
}

HRESULT CFilterObject::GetObjectId(ObjectId* pId)
{
    return Answer(pId, m_objectId);
}

HRESULT CFilterObject::SetObjectId(ObjectId id)
{
    m_objectId = id;
    return S_OK;
}

HRESULT CFilterObject::GetParentId(ObjectId* pId)
{
    return Answer(pId, m_parentId);
}

HRESULT CFilterObject::SetParentId(ObjectId id)
{
    m_parentId = id;
    return S_OK;
}

HRESULT CFilterObject::GetObjectName(char* pBuffer, uint32_t nSize)
{
    if (pBuffer)
    {
        // Zeroing the whole buffer leaves no old bytes behind the name. A null buffer is accepted
        // and ignored.
        std::fill_n(pBuffer, nSize, '\0');
        CopyText({pBuffer, nSize}, GetObjectNamePtr());
    }
    return S_OK;
}

HRESULT CFilterObject::SetObjectName(const char* pName)
{
    if (!pName)
        return E_POINTER;
    return AllocHeapString(m_name, pName) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterObject::SetObjState(ObjState target, IObjectServer* pServer, const ObjParaList* pList)
{
    return WalkTo(target, pServer, pList);
}

HRESULT CFilterObject::GetObjState(ObjState* pState)
{
    return Answer(pState, State());
}

HRESULT CFilterObject::SetObjStateIP(IObjectServer* pServer, const ObjParaList* pList)
{
    m_objectServer.Assign(pServer);
    if (!pServer)
        return E_POINTER;
    // An object with id 0 is never registered and only takes its parameters.
    if (m_objectId == 0)
        return ApplyObjParaList(pList);

    HRESULT hr = pServer->RegisterObject(m_objectId, QueryAs<IFrameworkRoot>(this).Get());
    if (Failed(hr) || !pList)
        return hr;
    hr = ApplyObjParaList(pList);
    // Undoes the registration so that a failed step leaves none behind. The caller gets the
    // parameters' error, not the result of this call.
    if (Failed(hr))
        pServer->UnregisterObject(m_objectId);
    return hr;
}

HRESULT CFilterObject::SetObjStatePS(const ObjParaList* pList)
{
    // The logger must be there before the step, or its traces would be dropped.
    FetchLogger(m_objectServer.Get());
    return TracedStep("SetObjStatePS_RT", pList);
}

HRESULT CFilterObject::SetObjStatePI()
{
    // After a failed attempt the object is back in PREOP, but without its server.
    const HRESULT hr =
        m_objectId != 0 && m_objectServer ? m_objectServer->UnregisterObject(m_objectId) : S_OK;
    // The server is dropped even if unregistering failed, so a second attempt skips that call and
    // succeeds.
    m_objectServer.AssignNull();
    return hr;
}

HRESULT CFilterObject::TracedStep(std::string_view method, const ObjParaList* pList)
{
    // `TraceEvent` ignores the log level, so it is checked here, and again after the step in case
    // it has changed.
    if (m_logLevel.Get() == LOG_LEVEL_TRACE)
        TraceEvent(FLT_EVT_TRACE, method, ">>> ");
    const HRESULT hr = ApplyObjParaList(pList);
    if (m_logLevel.Get() == LOG_LEVEL_TRACE)
        TraceEvent(FLT_EVT_TRACE, method, Succeeded(hr) ? "<<< Succeeded" : "<<< Failed");
    return hr;
}

} // namespace km
