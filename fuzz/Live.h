#pragma once

#include "Ovx/watch/servers/InterfacePortServer.h"
#include "framework/ModuleFactory.h"
#include "host/ClientPort.h"
#include "host/Runtime.h"
#include "support/TableBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/// What the fuzz targets share: a module connected to a host runtime, a watch server on its router, and a
/// way to stop at the first broken promise.
namespace km::fuzz
{

/// Stops the run, so that the fuzzer keeps the input, when a promise does not hold.
inline void Require(bool bHolds, const char* pWhat)
{
    if (bHolds)
        return;
    std::fprintf(stderr, "broken: %s\n", pWhat);
    std::abort();
}

/// A watch server whose one index group, 0x4020, maps `nSize` bytes of memory that the caller owns.
class MemoryServer : public COvxWatchServerInterfacePortR0
{
public:
    static constexpr uint16_t PORT = 851;
    static constexpr uint32_t GROUP = 0x4020;

    MemoryServer(uint8_t* pMemory, uint32_t nSize)
        : COvxWatchServerInterfacePortR0(PORT, "Fuzz", 0), m_pMemory(pMemory), m_nSize(nSize)
    {
    }

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        // The bit group addresses the same bytes by bit.
        const uint32_t nByte = nGroup == GROUP + 1 ? nOffset / 8 : nOffset;
        if ((nGroup != GROUP && nGroup != GROUP + 1) || nByte >= m_nSize)
            return nullptr;
        nLength = std::min(nLength, m_nSize - nByte);
        return m_pMemory + nByte;
    }

    void Lock() override { ++nLockDepth; }
    void Unlock() override { --nLockDepth; }

    int nLockDepth = 0;

private:
    uint8_t* m_pMemory;
    uint32_t m_nSize;
};

/// The module, connected and attached; at the end every block, packet and reference must be back.
struct Module
{
    Module()
    {
        int32_t nResult = 0;
        factory.Connect(runtime.Context());
        factory.Attach(0, nResult);
    }

    ~Module()
    {
        factory.Detach(0, 0);
        factory.Disconnect();
        Require(runtime.allocator.LiveBlocks() == 0, "every block is freed");
        Require(runtime.allocator.LivePackets() == 0, "every packet is freed");
        Require(runtime.ForeignReferences() == 0, "every reference is released");
    }

    host::Runtime runtime;
    CModuleFactoryImpl factory;
};

/// A server over the memory, attached to the module's router, and a client that talks to it.
template <class Server = MemoryServer>
struct Live : Module
{
    template <class... Args>
    explicit Live(Args&&... args) : server(std::forward<Args>(args)...)
    {
        Require(server.Port().Attach(&runtime.objectServer) == S_OK, "the server attaches");
    }

    ~Live()
    {
        Require(server.nLockDepth == 0, "every lock is undone");
        server.ResetSymbolData();
        server.Port().Detach();
    }

    NqlAddr Target() const { return {client.Address().netId, Server::PORT}; }

    /// Sends one request and expects exactly one response to it. Returns that response's data.
    host::Packet Exchange(OvxCommand command, Bytes data)
    {
        const std::optional<uint32_t> nInvokeId = client.Send(Target(), command, data);
        Require(nInvokeId.has_value(), "the request is sent");
        // The router delivers inside the sender's call, so any answer is here by now.
        std::optional<host::Packet> response;
        for (host::Packet& packet : client.TakeAll())
        {
            if (!(packet.header.stateFlags & NQL_FLAG_RESPONSE))
                continue;
            // Earlier requests were answered in their own calls, so any other answer is one too many.
            Require(packet.header.invokeId == *nInvokeId, "no request gets a late answer");
            Require(!response, "a request gets no second answer");
            response = std::move(packet);
        }
        Require(response.has_value(), "a request gets an answer");
        return std::move(*response);
    }

    /// Takes what arrived unasked, such as notifications, and expects no answer among it.
    void ExpectNoAnswers()
    {
        for (const host::Packet& packet : client.TakeAll())
            Require(!(packet.header.stateFlags & NQL_FLAG_RESPONSE), "no answer comes without a request");
    }

    /// Downloads a symbol table, as a client would.
    OvxError Download(Bytes table)
    {
        const host::Packet answer =
            Exchange(OvxCommand::Write, table::Blob().U32(0xF00D).U32(0).U32(table.size()).Append(table));
        return OvxError(ByteReader(answer.data).U32());
    }

    Server server;
    host::ClientPort client{runtime.router};
};

} // namespace km::fuzz
