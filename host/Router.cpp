#include "host/Router.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace km::host
{

Router::~Router()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_queued.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    for (NqlHeader* pPacket : m_queue)
        m_allocator.Free(pPacket);
}

HRESULT Router::QueryInterface(const GUID* pIid, void** ppOut)
{
    const bool bOffered = (*pIid == IAllocatorSource::IID && m_offer != AllocatorOffer::Nothing) ||
                          (*pIid == IAllocatorSource2::IID && m_offer == AllocatorOffer::WithReallocator);
    if (bOffered)
        return AnswerQuery(pIid, ppOut, {Offer<IAllocatorSource>(this), Offer<IAllocatorSource2>(this)});
    return Counted::QueryInterface(pIid, ppOut);
}

HRESULT Router::GetAllocator(IRtAllocator** ppOut)
{
    *ppOut = &m_allocator;
    return S_OK;
}

HRESULT Router::GetReallocator(IRtReallocator** ppOut)
{
    *ppOut = &m_allocator;
    return S_OK;
}

Router::Key Router::KeyOf(NqlAddr address)
{
    // The local form 0.0.0.0.e.f stands for this router's prefix with the suffix e.f.
    constexpr size_t PREFIX_SIZE = 4;
    auto& b = address.netId.b;
    if (std::count(b, b + PREFIX_SIZE, 0) == PREFIX_SIZE && b[4] != 0 && b[5] != 0)
        std::copy_n(NET_ID.b, PREFIX_SIZE, b);
    return std::bit_cast<Key>(address);
}

bool Router::Bind(const NqlAddr& address, const NqlPortReceiver& receiver)
{
    const Key key = KeyOf(address);
    const std::lock_guard lock(m_mutex);
    return m_routes.emplace(key, Route{receiver, key, std::nullopt}).second;
}

void Router::Unbind(const NqlAddr& address)
{
    const Key key = KeyOf(address);
    std::unique_lock lock(m_mutex);
    std::erase_if(m_routes, [&](const auto& entry) { return entry.second.owner == key; });
    m_delivered.wait(lock, [&] { return !IsVisitedByOthers(key); });
}

int32_t Router::RegisterPort(NqlPortRegistration* pRegistration)
{
    const std::lock_guard lock(m_mutex);
    const uint16_t nPort = pRegistration->port != 0 ? pRegistration->port : NextFreePort();
    const Key key = KeyOf({NET_ID, nPort});
    if (nPort == 0 || !pRegistration->receiver || m_routes.contains(key))
        return 0;

    pRegistration->port = nPort;
    // A record of the first form ends before the net id.
    NqlPortRegistration record{};
    std::memcpy(&record, pRegistration, offsetof(NqlPortRegistration, netId));
    m_routes.emplace(key, Route{*record.receiver, key, record});
    return 1;
}

void Router::UnregisterPort(uint16_t nPort)
{
    Unbind({NET_ID, nPort});
}

int32_t Router::RegisterSecondPort(NqlPortRegistration* pRegistration)
{
    const std::lock_guard lock(m_mutex);
    const auto first = m_routes.find(KeyOf({NET_ID, pRegistration->port}));
    if (first == m_routes.end())
        return 0;
    const Route route{first->second.receiver, first->first, *pRegistration};
    return m_routes.emplace(KeyOf({pRegistration->netId, pRegistration->port}), route).second;
}

void Router::UnregisterSecondPort(const NqlNetId* pNetId)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_routes, [&](const auto& entry) {
        const auto& [key, route] = entry;
        return key != route.owner && key == KeyOf({*pNetId, route.registration->port});
    });
}

uint16_t Router::GetFreePort()
{
    const std::lock_guard lock(m_mutex);
    return NextFreePort();
}

uint16_t Router::NextFreePort()
{
    for (uint32_t nLeft = UINT16_MAX - FIRST_FREE_PORT + 1; nLeft > 0; --nLeft)
    {
        const uint16_t nPort = m_nNextPort;
        m_nNextPort = nPort == UINT16_MAX ? FIRST_FREE_PORT : uint16_t(nPort + 1);
        if (!m_routes.contains(KeyOf({NET_ID, nPort})))
            return nPort;
    }
    return 0;
}

std::optional<NqlPortRegistration> Router::RegistrationOf(uint16_t nPort, const NqlNetId& netId) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_routes.find(KeyOf({netId, nPort}));
    return found != m_routes.end() ? found->second.registration : std::nullopt;
}

void Router::RegisterDeviceId(uint16_t nDeviceId, uint32_t nRegistrationWord)
{
    const std::lock_guard lock(m_mutex);
    m_deviceIds[nDeviceId] = nRegistrationWord;
}

void Router::UnregisterDeviceId(uint16_t nDeviceId)
{
    const std::lock_guard lock(m_mutex);
    m_deviceIds.erase(nDeviceId);
}

std::optional<uint32_t> Router::RegistrationWordOf(uint16_t nDeviceId) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_deviceIds.find(nDeviceId);
    return found != m_deviceIds.end() ? std::optional(found->second) : std::nullopt;
}

void Router::SetDelivery(Delivery delivery)
{
    const std::lock_guard lock(m_mutex);
    m_delivery = delivery;
    if (delivery == Delivery::OwnThread && !m_thread.joinable())
        m_thread = std::thread(&Router::DeliverQueued, this);
}

void Router::WaitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_delivered.wait(lock, [&] { return m_queue.empty() && !m_pVisits; });
}

int32_t Router::SendPacket(NqlHeader* pPacket)
{
    std::unique_lock lock(m_mutex);
    if (m_delivery == Delivery::Direct)
        Deliver(pPacket, lock);
    else
    {
        m_queue.push_back(pPacket);
        m_queued.notify_one();
    }
    return 0;
}

void Router::SendResponse(const NqlHeader& request, Bytes payload)
{
    const auto nLength = uint32_t(payload.size());
    RouterPacket reply = NewPacket(*this, sizeof(NqlHeader) + nLength);
    if (!reply)
        return;
    *reply = {.target = request.source,
              .source = request.target,
              .commandId = request.commandId,
              .stateFlags = NQL_FLAG_OVX_COMMAND | NQL_FLAG_RESPONSE,
              .dataLength = nLength,
              .errorCode = 0,
              .invokeId = request.invokeId};
    ByteWriter(DataOf(*reply)).Bytes(payload);
    host::SendPacket(*this, std::move(reply));
}

void Router::DeliverQueued()
{
    std::unique_lock lock(m_mutex);
    while (true)
    {
        m_queued.wait(lock, [&] { return m_bStopping || !m_queue.empty(); });
        if (m_bStopping)
            return;
        NqlHeader* pPacket = m_queue.front();
        m_queue.pop_front();
        Deliver(pPacket, lock);
    }
}

void Router::Deliver(NqlHeader* pPacket, std::unique_lock<std::mutex>& lock)
{
    auto found = m_routes.find(KeyOf(pPacket->target));
    if (found == m_routes.end() && !(pPacket->stateFlags & NQL_FLAG_RESPONSE))
    {
        std::swap(pPacket->target, pPacket->source);
        pPacket->stateFlags |= NQL_FLAG_RESPONSE;
        pPacket->dataLength = 0;
        pPacket->errorCode = ERROR_UNKNOWN_TARGET;
        found = m_routes.find(KeyOf(pPacket->target));
    }

    if (found == m_routes.end())
        m_allocator.Free(pPacket);
    else
    {
        const NqlPortReceiver receiver = found->second.receiver;
        Visit visit{found->second.owner, std::this_thread::get_id(), m_pVisits};
        m_pVisits = &visit;

        lock.unlock();
        receiver.Receive(receiver.pPort, pPacket);
        lock.lock();

        Visit** ppLink = &m_pVisits;
        while (*ppLink != &visit)
            ppLink = &(*ppLink)->pNext;
        *ppLink = visit.pNext;
    }
    m_delivered.notify_all();
}

bool Router::IsVisitedByOthers(Key owner) const
{
    for (const Visit* pVisit = m_pVisits; pVisit; pVisit = pVisit->pNext)
        if (pVisit->owner == owner && pVisit->thread != std::this_thread::get_id())
            return true;
    return false;
}

} // namespace km::host
