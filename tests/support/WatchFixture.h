#pragma once

#include "Ovx/watch/servers/InterfacePortServer.h"
#include "host/ClientPort.h"
#include "support/Connected.h"
#include "support/Machine.h"

namespace km
{

/// A watch server of the class `Base` that maps a machine's memory.
template <class Base>
class MachineServerOf : public Base
{
public:
    static constexpr uint16_t PORT = 851;

    explicit MachineServerOf(machine::Machine& machine) : Base(PORT, "Machine", 0), m_machine(machine) {}

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        return m_machine.Map(nGroup, nOffset, nLength);
    }

    void Lock() override { ++nLockDepth; }
    void Unlock() override { --nLockDepth; }

    int nLockDepth = 0;

private:
    machine::Machine& m_machine;
};

/// One that serves each packet at once.
class MachineServer : public MachineServerOf<COvxWatchServerInterfacePortR0>
{
public:
    using MachineServerOf::MachineServerOf;
};

/// A client, and a server on the router that has no symbols yet.
template <class Server = MachineServer>
struct WatchFixtureOf : Connected
{
    WatchFixtureOf() { EXPECT_EQ(server.Port().Attach(&runtime.objectServer), S_OK); }

    ~WatchFixtureOf() override
    {
        EXPECT_EQ(server.nLockDepth, 0);
        server.ResetSymbolData();
        server.Port().Detach();
    }

    NqlAddr Target() const { return {client.Address().netId, Server::PORT}; }

    // Requests by index group.
    host::Answer ReadAt(uint32_t nGroup, uint32_t nOffset, uint32_t nLength)
    {
        return client.Read(Target(), nGroup, nOffset, nLength);
    }

    OvxError WriteAt(uint32_t nGroup, uint32_t nOffset, Bytes data)
    {
        return client.Write(Target(), nGroup, nOffset, data).result;
    }

    host::Answer ReadWriteAt(uint32_t nGroup, uint32_t nOffset, uint32_t nLength, Bytes data)
    {
        return client.ReadWrite(Target(), nGroup, nOffset, nLength, data);
    }

    /// A ReadWrite request whose data is a path.
    host::Answer Ask(uint32_t nGroup, std::string_view path, uint32_t nLength)
    {
        return ReadWriteAt(nGroup, 0, nLength, table::Blob().Append(path));
    }

    OvxError Download(const table::Table& table = machine::Table())
    {
        return WriteAt(0xF00D, 0, table.Download());
    }

    host::Answer TryHandle(std::string_view path) { return Ask(0xF003, path, 4); }

    /// Expects the path to have one.
    uint32_t Handle(std::string_view path)
    {
        const host::Answer answer = TryHandle(path);
        EXPECT_EQ(answer.result, OvxError::None) << path;
        return answer.As<uint32_t>();
    }

    // Requests by handle.
    host::Answer Read(uint32_t nHandle, uint32_t nLength) { return ReadAt(0xF005, nHandle, nLength); }
    OvxError Write(uint32_t nHandle, Bytes data) { return WriteAt(0xF005, nHandle, data); }
    OvxError Release(uint32_t nHandle) { return WriteAt(0xF006, nHandle, {}); }

    host::Answer Call(uint32_t nHandle, uint32_t nOutputLength = 0, Bytes input = {})
    {
        return ReadWriteAt(0xF005, nHandle, nOutputLength, input);
    }

    /// Expects the read to succeed.
    template <class T>
    T Get(uint32_t nHandle)
    {
        const host::Answer answer = Read(nHandle, sizeof(T));
        EXPECT_EQ(answer.result, OvxError::None);
        return answer.As<T>();
    }

    template <class T>
    OvxError Set(uint32_t nHandle, const T& value)
    {
        return Write(nHandle, {reinterpret_cast<const uint8_t*>(&value), sizeof(T)});
    }

    machine::Machine memory;
    Server server{memory};
    host::ClientPort client{runtime.router};
};

using WatchFixture = WatchFixtureOf<>;

} // namespace km
