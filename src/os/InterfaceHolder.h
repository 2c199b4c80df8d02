#pragma once

#include "kmfilter/ObjectServer.h"

#include <utility>

namespace km
{

/// Holds one reference to an interface, or nothing. One holder is used by one thread at a time.
template <class Interface>
class CInterfacePtr
{
public:
    CInterfacePtr() = default;
    /// Adds a reference of its own.
    explicit CInterfacePtr(Interface* p) : m_p(p) { AddRefHeld(); }
    CInterfacePtr(const CInterfacePtr& other) : CInterfacePtr(other.m_p) {}
    CInterfacePtr(CInterfacePtr&& other) noexcept : m_p(other.Detach()) {}
    ~CInterfacePtr() { AssignNull(); }

    CInterfacePtr& operator=(CInterfacePtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    /// The new reference is added before the old one goes, so an object held by both stays alive.
    void Assign(Interface* p)
    {
        if (p != m_p)
            *this = CInterfacePtr(p);
    }

    void AssignNull() { Attach(nullptr); }

    /// Takes over a reference that the caller owns.
    void Attach(Interface* p)
    {
        if (Interface* pOld = std::exchange(m_p, p))
            pOld->Release();
    }

    /// Hands the reference over to the caller.
    [[nodiscard]] Interface* Detach() { return std::exchange(m_p, nullptr); }

    void AddRefHeld() const
    {
        if (m_p)
            m_p->AddRef();
    }

    /// For an out argument that delivers a reference.
    Interface** ReleaseAndGetAddress()
    {
        AssignNull();
        return &m_p;
    }

    /// Holds what `pSource` answers for this interface; nothing when it refuses or is null.
    template <class Source>
    HRESULT ConstructByQuery(Source* pSource)
    {
        void* pAnswer = nullptr;
        const HRESULT hr = pSource ? pSource->QueryInterface(&GetIid(), &pAnswer) : E_NOINTERFACE;
        return TakeAnswer(hr, pAnswer);
    }

    static const GUID& GetIid() { return Interface::IID; }
    Interface* Get() const { return m_p; }
    Interface* operator->() const { return m_p; }
    bool IsSet() const { return m_p != nullptr; }
    bool IsNull() const { return m_p == nullptr; }
    explicit operator bool() const { return IsSet(); }

protected:
    HRESULT TakeAnswer(HRESULT hr, void* pAnswer)
    {
        Attach(Succeeded(hr) ? static_cast<Interface*>(pAnswer) : nullptr);
        return hr;
    }

private:
    Interface* m_p = nullptr;
};

/// Another interface of the object behind `pSource`, or an empty holder.
template <class Interface, class Source>
CInterfacePtr<Interface> QueryAs(Source* pSource)
{
    CInterfacePtr<Interface> answer;
    answer.ConstructByQuery(pSource);
    return answer;
}

/// A reference to a runtime object, with the id under which the object server knows it.
template <class Interface>
class CInterfaceHolderT : public CInterfacePtr<Interface>
{
public:
    CInterfaceHolderT() = default;
    explicit CInterfaceHolderT(ObjectId id) : m_objectId(id) {}

    void SetObjectId(ObjectId id) { m_objectId = id; }
    ObjectId GetObjectId() const { return m_objectId; }

    /// Drops what is held and asks the server for the object; holds nothing when there is no server.
    HRESULT Fetch(IObjectServer* pServer)
    {
        this->AssignNull();
        void* pAnswer = nullptr;
        const HRESULT hr =
            pServer ? pServer->GetObjectById(m_objectId, &Interface::IID, &pAnswer) : E_POINTER;
        return this->TakeAnswer(hr, pAnswer);
    }

private:
    ObjectId m_objectId = 0;
};

using CInterfaceHolder = CInterfaceHolderT<IFrameworkRoot>;

} // namespace km
