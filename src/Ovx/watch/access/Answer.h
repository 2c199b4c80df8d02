#pragma once

#include "Ovx/OvxDeviceR0.h"

#include <memory>
#include <optional>

namespace km
{

/// The start of a Read or ReadWrite response packet; the data follow.
struct ResponseBuffer
{
    NqlHeader header;
    OvxError result;
    uint32_t nLength;

    /// Lays a buffer with zeroed header and data into the block that `allocate` gives as an owning handle,
    /// and answers that handle. Empty when there is no block or the size would wrap.
    template <class Allocate>
    static auto Create(uint64_t nLength, OvxError result, Allocate allocate) -> decltype(allocate(0u))
    {
        if (nLength > UINT32_MAX - sizeof(ResponseBuffer))
            return {};
        auto block = allocate(uint32_t(sizeof(ResponseBuffer) + nLength));
        if (block)
        {
            auto* pBuffer = new (block.get()) ResponseBuffer{{}, result, uint32_t(nLength)};
            std::memset(pBuffer->Data().data(), 0, pBuffer->nLength);
        }
        return block;
    }

    /// The buffer that `Create` laid into a packet.
    static ResponseBuffer& In(NqlHeader& packet) { return *reinterpret_cast<ResponseBuffer*>(&packet); }

    MutableBytes Data() { return {reinterpret_cast<uint8_t*>(this + 1), nLength}; }
};
static_assert(sizeof(ResponseBuffer) == 40);

/// Gives a response buffer back to the device whose data buffer it is.
struct ResponseBufferFree
{
    COvxDeviceR0* pDevice = nullptr;
    void operator()(ResponseBuffer* pBuffer) const { pDevice->FreeDataBuffer(pBuffer); }
};

/// A response buffer that the holder owns until it sends it or lets it go.
using ResponseBufferPtr = std::unique_ptr<ResponseBuffer, ResponseBufferFree>;

struct IAnswerServer
{
    /// The data are zero. Empty when there is no memory or the size would wrap.
    virtual ResponseBufferPtr AllocResponseBuffer(uint32_t nLength, OvxError result) = 0;
    /// One whose result is a failure goes out without data.
    virtual OvxError SendResponseBuffer(bool bReadWrite, const OvxPeer& target, ResponseBufferPtr buffer) = 0;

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
    COvxDeviceR0& m_device;
    IAnswerServer& m_server;
    const OvxPeer m_client;
    const bool m_bReadWrite;
    const uint32_t m_nReadLength;
    ResponseBufferPtr m_buffer;
};

} // namespace km
