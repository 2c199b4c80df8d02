#pragma once

#include "Ovx/OvxDeviceR0.h"

#include <optional>

namespace km
{

/// The start of a Read or ReadWrite response packet; the data follow.
struct ResponseBuffer
{
    NqlHeader header;
    OvxError result;
    uint32_t nLength;

    /// A buffer with zeroed header and data in a block from `allocate`. Null when that gives none or the size
    /// would wrap.
    template <class Allocate>
    static ResponseBuffer* Create(uint64_t nLength, OvxError result, Allocate allocate)
    {
        if (nLength > UINT32_MAX - sizeof(ResponseBuffer))
            return nullptr;
        void* pBlock = allocate(uint32_t(sizeof(ResponseBuffer) + nLength));
        if (!pBlock)
            return nullptr;
        auto* pBuffer = new (pBlock) ResponseBuffer{{}, result, uint32_t(nLength)};
        std::memset(pBuffer->Data().data(), 0, pBuffer->nLength);
        return pBuffer;
    }

    MutableBytes Data() { return {reinterpret_cast<uint8_t*>(this + 1), nLength}; }
};
static_assert(sizeof(ResponseBuffer) == 40);

struct IAnswerServer
{
    /// The data are zero. Null when there is no memory or the size would wrap.
    virtual ResponseBuffer* AllocResponseBuffer(uint32_t nLength, OvxError result) = 0;
    /// Takes the buffer over. One whose result is a failure goes out without data.
    virtual OvxError SendResponseBuffer(bool bReadWrite, const OvxPeer& target, ResponseBuffer* pBuffer) = 0;

protected:
    ~IAnswerServer() = default;
};

/// The one answer to a Read or ReadWrite request. Whoever serves the request puts the data here, straight
/// into the packet, and returns a result; whoever received the request then calls `Send`.
class DataAnswer
{
public:
    DataAnswer(COvxDeviceR0& device, IAnswerServer& server, const OvxPeer& client, bool bReadWrite,
               uint32_t nReadLength);
    DataAnswer(const DataAnswer&) = delete;
    DataAnswer& operator=(const DataAnswer&) = delete;
    ~DataAnswer() { Discard(); }

    /// Who gets the answer.
    const OvxPeer& Client() const { return m_client; }
    /// The most that the client wants.
    uint32_t ReadLength() const { return m_nReadLength; }

    /// Zeroed room for the data, in place of any earlier; nothing when there is no memory.
    std::optional<MutableBytes> Reserve(uint64_t nLength);
    /// Keeps no more than the first `nLength` bytes.
    void Shrink(size_t nLength);
    /// Answers these bytes: `InvalidSize` when they exceed the read length, `NoMemory` without room.
    OvxError Set(Bytes data);
    /// The same, whatever the read length is.
    OvxError SetWhole(Bytes data);

    /// A failure goes out without data.
    void Send(OvxError result);

private:
    void Discard();

    COvxDeviceR0& m_device;
    IAnswerServer& m_server;
    const OvxPeer m_client;
    const bool m_bReadWrite;
    const uint32_t m_nReadLength;
    ResponseBuffer* m_pBuffer = nullptr;
};

} // namespace km
