#include "host/ArchiveService.h"
#include "host/ClientPort.h"
#include "host/Runtime.h"
#include "host/TempDirectory.h"

#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace km::host
{
namespace
{

using Data = std::vector<uint8_t>;
using Service = ArchiveService;
constexpr uint32_t HANDLE = Service::HANDLE_OFFSET;

Data DataOfText(std::string_view text)
{
    return {text.begin(), text.end()};
}

/// The first word of a response's payload.
uint32_t ResultWord(const Packet& packet)
{
    return ByteReader(packet.data).U32();
}

Data OnDisk(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class Archive : public testing::Test
{
protected:
    ~Archive() override
    {
        router.WaitUntilIdle();
        EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    }

    /// The result word: a handle or `NOT_OPENED`.
    uint32_t Open(uint32_t nGroup, uint32_t nKind, std::string_view name)
    {
        return uint32_t(client.Write(ADDRESS, nGroup, nKind, BytesOfText(name)).result);
    }
    OvxError Put(uint32_t nHandle, const Data& data)
    {
        return client.Write(ADDRESS, nHandle, HANDLE, data).result;
    }
    Answer Get(uint32_t nHandle, uint32_t nLength) { return client.Read(ADDRESS, nHandle, HANDLE, nLength); }
    OvxError Close(uint32_t nHandle) { return client.Write(ADDRESS, nHandle, HANDLE, {}).result; }

    void Save(std::string_view name, uint32_t nKind, const Data& data)
    {
        const uint32_t nHandle = Open(Service::OPEN_WRITE, nKind, name);
        ASSERT_NE(nHandle, Service::NOT_OPENED) << name;
        EXPECT_EQ(Put(nHandle, data), OvxError::None);
        EXPECT_EQ(Close(nHandle), OvxError::None);
    }

    /// The whole file, read in pieces of `nPiece` bytes; nothing when it is not found.
    std::optional<Data> Load(std::string_view name, uint32_t nKind, uint32_t nPiece = 5)
    {
        const uint32_t nHandle = Open(Service::OPEN_READ, nKind, name);
        if (nHandle == Service::NOT_OPENED)
            return std::nullopt;
        Data data;
        while (true)
        {
            const Answer piece = Get(nHandle, nPiece);
            EXPECT_EQ(piece.result, OvxError::None);
            EXPECT_LE(piece.data.size(), nPiece);
            if (piece.result != OvxError::None || piece.data.empty())
                break;
            data.insert(data.end(), piece.data.begin(), piece.data.end());
        }
        EXPECT_EQ(Close(nHandle), OvxError::None);
        return data;
    }

    static constexpr NqlAddr ADDRESS = Service::Address();
    const Data retain{1, 0, 0, 0, 42, 0, 0, 0};
    const Data other = DataOfText("another save, longer than the first");

    TempDirectory directory;
    Runtime runtime;
    Router& router = runtime.router;
    std::optional<Service> archive{std::in_place, router, directory.Path()};
    ClientPort client{router};
};

TEST_F(Archive, SavesAFileAndReadsItBackInPieces)
{
    Save("retain", Service::BOOT_DATA, retain);
    EXPECT_EQ(directory.Names(), std::set<std::string>{"retain.bootdata"});
    EXPECT_EQ(OnDisk(directory.Path() / "retain.bootdata"), retain);

    const uint32_t nHandle = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
    EXPECT_EQ(Get(nHandle, 3).data, (Data{1, 0, 0}));
    EXPECT_EQ(Get(nHandle, 3).data, (Data{0, 42, 0}));
    EXPECT_EQ(Get(nHandle, 3).data, (Data{0, 0}));
    const Answer end = Get(nHandle, 3);
    EXPECT_EQ(end.result, OvxError::None);
    EXPECT_TRUE(end.data.empty());
    EXPECT_EQ(Close(nHandle), OvxError::None);
    EXPECT_EQ(archive->OpenFiles(), 0u);
}

TEST_F(Archive, ASaveReplacesThePreviousFileWhole)
{
    Save("retain", Service::BOOT_DATA, other);
    Save("retain", Service::BOOT_DATA, retain);
    EXPECT_EQ(Load("retain", Service::BOOT_DATA), retain);
    EXPECT_EQ(directory.Names(), std::set<std::string>{"retain.bootdata"});
}

TEST_F(Archive, ASaveCutShortLeavesThePreviousFileWhole)
{
    Save("retain", Service::BOOT_DATA, retain);
    const uint32_t nHandle = Open(Service::OPEN_WRITE, Service::BOOT_DATA, "retain");
    ASSERT_EQ(Put(nHandle, other), OvxError::None);
    EXPECT_EQ(Load("retain", Service::BOOT_DATA), retain);

    archive.reset();
    EXPECT_EQ(directory.Names(), std::set<std::string>{"retain.bootdata"});
    EXPECT_EQ(OnDisk(directory.Path() / "retain.bootdata"), retain);
}

TEST_F(Archive, AWriteThatFailedKeepsTheCloseFromReplacingTheFile)
{
    Save("retain", Service::BOOT_DATA, retain);
    archive->SetFault(ArchiveStep::Write, ArchiveFault::Result(uint32_t(OvxError::InvalidSize)), 1);
    const uint32_t nHandle = Open(Service::OPEN_WRITE, Service::BOOT_DATA, "retain");
    EXPECT_EQ(Put(nHandle, other), OvxError::InvalidSize);
    EXPECT_EQ(Put(nHandle, other), OvxError::Generic);
    EXPECT_EQ(Close(nHandle), OvxError::Generic);

    EXPECT_EQ(Load("retain", Service::BOOT_DATA), retain);
    EXPECT_EQ(directory.Names(), std::set<std::string>{"retain.bootdata"});
    EXPECT_EQ(archive->OpenFiles(), 0u);
}

TEST_F(Archive, AReaderReadsTheFileAsItWasAtItsOpen)
{
    Save("retain", Service::BOOT_DATA, retain);
    const uint32_t nHandle = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
    Save("retain", Service::BOOT_DATA, other);
    EXPECT_EQ(Get(nHandle, 100).data, retain);
    EXPECT_EQ(Close(nHandle), OvxError::None);
}

TEST_F(Archive, KeepsTheTwoKindsOfFileApart)
{
    Save("cfg", Service::BOOT_PROJECT, other);
    Save("cfg", Service::BOOT_DATA, retain);
    // A name that ends like the other kind's file still gets a file of its own.
    Save("cfg.bootdata", Service::BOOT_PROJECT, DataOfText("third"));

    EXPECT_EQ(Load("cfg", Service::BOOT_PROJECT), other);
    EXPECT_EQ(Load("cfg", Service::BOOT_DATA), retain);
    EXPECT_EQ(Load("cfg.bootdata", Service::BOOT_DATA), std::nullopt);
    EXPECT_EQ(directory.Names(),
              (std::set<std::string>{"cfg.bootproject", "cfg.bootdata", "cfg.bootdata.bootproject"}));

    for (const uint32_t nGroup : {Service::OPEN_WRITE, Service::OPEN_READ})
        for (const uint32_t nKind : {0u, 1u, 4u, Service::HANDLE_OFFSET})
            EXPECT_EQ(Open(nGroup, nKind, "cfg"), Service::NOT_OPENED) << nGroup << " " << nKind;
}

TEST_F(Archive, RefusesNamesThatAreNotPlainFileNames)
{
    const std::string escape = "../" + directory.Path().filename().string() + "-escape";
    const std::string names[] = {"",
                                 ".",
                                 "..",
                                 escape,
                                 "a/b",
                                 "/tmp/",
                                 "a\\b",
                                 {"a\0b", 3},
                                 "a..b",
                                 {"name\0", 5},
                                 std::string(Service::MAX_NAME + 1, 'x')};
    for (const std::string& name : names)
    {
        EXPECT_EQ(Open(Service::OPEN_WRITE, Service::BOOT_DATA, name), Service::NOT_OPENED) << name;
        EXPECT_EQ(Open(Service::OPEN_READ, Service::BOOT_DATA, name), Service::NOT_OPENED) << name;
    }
    EXPECT_TRUE(directory.Names().empty());
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / (escape + ".bootdata")));

    const std::string longest(Service::MAX_NAME, 'x');
    Save(longest, Service::BOOT_DATA, retain);
    Save(".hidden name-1_2", Service::BOOT_DATA, retain);
    EXPECT_EQ(Load(longest, Service::BOOT_DATA), retain);
}

TEST_F(Archive, NeverFollowsALinkOutOfTheDirectory)
{
    const TempDirectory outside;
    const auto secret = outside.Path() / "secret";
    std::ofstream(secret) << "outside";
    std::filesystem::create_symlink(secret, directory.Path() / "leak.bootdata");

    EXPECT_EQ(Open(Service::OPEN_READ, Service::BOOT_DATA, "leak"), Service::NOT_OPENED);
    Save("leak", Service::BOOT_DATA, retain);
    EXPECT_EQ(OnDisk(secret), DataOfText("outside"));
    EXPECT_EQ(Load("leak", Service::BOOT_DATA), retain);
}

TEST_F(Archive, RefusesAFifoAtOnceAndServesOnAfterIt)
{
    const auto fifo = directory.Path() / "Device.bootdata";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    auto opened = std::async(std::launch::async,
                             [&] { return Open(Service::OPEN_READ, Service::BOOT_DATA, "Device"); });
    if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout)
    {
        // A writer lets the service's open return, so that the test ends.
        const int nWriter = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "The open of a FIFO blocks the service.";
        opened.wait();
        ::close(nWriter);
    }
    EXPECT_EQ(opened.get(), Service::NOT_OPENED);
    EXPECT_EQ(archive->OpenFiles(), 0u);

    Save("retain", Service::BOOT_DATA, retain);
    EXPECT_EQ(Load("retain", Service::BOOT_DATA), retain);
    Save("Device", Service::BOOT_DATA, other);
    EXPECT_EQ(Load("Device", Service::BOOT_DATA), other);
}

TEST_F(Archive, AnswersRequestsThatItCannotServeWithAnError)
{
    Save("retain", Service::BOOT_DATA, retain);
    const uint32_t nWrite = Open(Service::OPEN_WRITE, Service::BOOT_DATA, "next");
    const uint32_t nRead = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
    const uint32_t nClosed = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
    ASSERT_EQ(Close(nClosed), OvxError::None);

    EXPECT_EQ(Get(nClosed, 4).result, OvxError::InvalidIndexGroup);
    EXPECT_EQ(Close(nClosed), OvxError::InvalidIndexGroup);
    EXPECT_EQ(Get(Service::OPEN_READ, 4).result, OvxError::InvalidIndexGroup);
    EXPECT_EQ(Get(nWrite, 4).result, OvxError::AccessNotPermitted);
    EXPECT_EQ(Put(nRead, retain), OvxError::AccessNotPermitted);
    EXPECT_EQ(client.Read(ADDRESS, nRead, 0, 4).result, OvxError::InvalidIndexOffset);
    EXPECT_EQ(client.ReadWrite(ADDRESS, nRead, HANDLE, 4, {}).result, OvxError::ServiceNotSupported);

    // A write that announces more data than it carries.
    const Data cut{uint8_t(nWrite), 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 1, 2};
    const std::optional<Packet> answer = client.Request(client.HeaderFor(ADDRESS, OvxCommand::Write), cut);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ResultWord(*answer), uint32_t(OvxError::InvalidSize));
    EXPECT_EQ(Get(nRead, 100).data, retain);
}

TEST_F(Archive, GivesDistinctHandlesClearOfTheOpenGroupsAndTheFlag)
{
    Save("retain", Service::BOOT_DATA, retain);
    for (int i = 0; i < 300; ++i)
    {
        const uint32_t nHandle = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
        EXPECT_TRUE(nHandle != 0 && nHandle != Service::OPEN_WRITE && nHandle != Service::OPEN_READ &&
                    nHandle < Service::READ_FLAG)
            << nHandle;
        ASSERT_EQ(Close(nHandle), OvxError::None);
    }

    std::set<uint32_t> handles;
    for (size_t i = 0; i < Service::MAX_OPEN; ++i)
        handles.insert(Open(Service::OPEN_WRITE, Service::BOOT_DATA, "file" + std::to_string(i)));
    EXPECT_EQ(handles.size(), Service::MAX_OPEN);
    EXPECT_FALSE(handles.contains(Service::NOT_OPENED));
    EXPECT_EQ(Open(Service::OPEN_WRITE, Service::BOOT_DATA, "one more"), Service::NOT_OPENED);
}

TEST_F(Archive, SetsTheReadFlagWhenAsked)
{
    Save("retain", Service::BOOT_DATA, retain);
    archive->SetReadFlag(true);
    const uint32_t nFlagged = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
    ASSERT_NE(nFlagged, Service::NOT_OPENED);
    ASSERT_TRUE(nFlagged & Service::READ_FLAG);
    EXPECT_EQ(Get(nFlagged & ~Service::READ_FLAG, 100).data, retain);

    archive->SetReadFlag(false);
    EXPECT_FALSE(Open(Service::OPEN_READ, Service::BOOT_DATA, "retain") & Service::READ_FLAG);
    EXPECT_EQ(Open(Service::OPEN_READ, Service::BOOT_DATA, "missing"), Service::NOT_OPENED);
}

/// Each step, made to fail once in each way, and then run again as it is.
class ArchiveFaults : public Archive, public testing::WithParamInterface<ArchiveStep>
{
protected:
    /// Sends the request of the step under test, after the ones that lead up to it and after `fault` is set.
    std::optional<Packet> RunStep(std::optional<ArchiveFault> fault, uint32_t nTimes = Service::ALWAYS,
                                  std::chrono::milliseconds patience = ClientPort::PATIENCE)
    {
        const auto [command, payload] = Prepare();
        archive->SetFault(GetParam(), fault, nTimes);
        return Send(command, payload, patience);
    }

    std::optional<Packet> Send(OvxCommand command, const Data& payload,
                               std::chrono::milliseconds patience = ClientPort::PATIENCE)
    {
        const size_t nOpenBefore = archive->OpenFiles();
        std::optional<Packet> answer = client.Request(client.HeaderFor(ADDRESS, command), payload, patience);
        bStepDone = archive->OpenFiles() != nOpenBefore;
        return answer;
    }

    std::pair<OvxCommand, Data> Prepare()
    {
        Save("retain", Service::BOOT_DATA, retain);
        const uint32_t nWrite = Open(Service::OPEN_WRITE, Service::BOOT_DATA, "next");
        const uint32_t nRead = Open(Service::OPEN_READ, Service::BOOT_DATA, "retain");
        const Data name = DataOfText("retain");
        const auto [command, nGroup, nOffset,
                    data] = [&]() -> std::tuple<OvxCommand, uint32_t, uint32_t, Data> {
            switch (GetParam())
            {
            case ArchiveStep::OpenWrite:
                return {OvxCommand::Write, Service::OPEN_WRITE, Service::BOOT_DATA, name};
            case ArchiveStep::Write:
                return {OvxCommand::Write, nWrite, HANDLE, retain};
            case ArchiveStep::CloseWrite:
                return {OvxCommand::Write, nWrite, HANDLE, {}};
            case ArchiveStep::OpenRead:
                return {OvxCommand::Write, Service::OPEN_READ, Service::BOOT_DATA, name};
            case ArchiveStep::Read:
                return {OvxCommand::Read, nRead, HANDLE, {}};
            case ArchiveStep::CloseRead:
                return {OvxCommand::Write, nRead, HANDLE, {}};
            }
            return {};
        }();
        const uint32_t nLength = command == OvxCommand::Read ? 100 : uint32_t(data.size());
        Data payload(12);
        ByteWriter(payload).U32(nGroup).U32(nOffset).U32(nLength);
        payload.insert(payload.end(), data.begin(), data.end());
        return {command, payload};
    }

    bool bStepDone = false;
};

INSTANTIATE_TEST_SUITE_P(, ArchiveFaults,
                         testing::Values(ArchiveStep::OpenWrite, ArchiveStep::Write, ArchiveStep::CloseWrite,
                                         ArchiveStep::OpenRead, ArchiveStep::Read, ArchiveStep::CloseRead));

TEST_P(ArchiveFaults, AnswerAChosenResult)
{
    const std::optional<Packet> answer = RunStep(ArchiveFault::Result(0x1234), 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.errorCode, 0u);
    EXPECT_EQ(ResultWord(*answer), 0x1234u);
    EXPECT_FALSE(bStepDone);

    const std::optional<Packet> again = RunStep(std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_NE(ResultWord(*again), 0x1234u);
}

TEST_P(ArchiveFaults, AnswerAChosenHeaderErrorUntilHealed)
{
    const auto [command, payload] = Prepare();
    archive->SetFault(GetParam(), ArchiveFault::HeaderError(uint32_t(OvxError::NotReady)));
    for (int i = 0; i < 2; ++i)
    {
        const std::optional<Packet> answer = Send(command, payload);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->header.errorCode, uint32_t(OvxError::NotReady));
        EXPECT_TRUE(answer->data.empty());
        EXPECT_FALSE(bStepDone);
    }
    archive->SetFault(GetParam(), std::nullopt);
    const std::optional<Packet> healed = Send(command, payload);
    ASSERT_TRUE(healed);
    EXPECT_EQ(healed->header.errorCode, 0u);
}

TEST_P(ArchiveFaults, StaySilent)
{
    EXPECT_FALSE(RunStep(ArchiveFault::Silence(), 1, std::chrono::milliseconds(50)));
    EXPECT_FALSE(bStepDone);
    EXPECT_TRUE(RunStep(std::nullopt));
}

TEST_F(Archive, ServesManyThreadsAtOnce)
{
    router.SetDelivery(Router::Delivery::OwnThread);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(6);
    for (size_t i = 0; i < mismatches.size(); ++i)
        threads.emplace_back([&, i] {
            ClientPort port(router);
            const std::string name = "file" + std::to_string(i);
            for (uint8_t n = 0; n < 20; ++n)
            {
                const Data data(100 + n * i, n);
                const auto write = uint32_t(
                    port.Write(ADDRESS, Service::OPEN_WRITE, Service::BOOT_DATA, BytesOfText(name)).result);
                port.Write(ADDRESS, write, HANDLE, data);
                port.Write(ADDRESS, write, HANDLE, {});
                const auto read = uint32_t(
                    port.Write(ADDRESS, Service::OPEN_READ, Service::BOOT_DATA, BytesOfText(name)).result);
                mismatches[i] += port.Read(ADDRESS, read, HANDLE, Service::MAX_READ).data != data;
                port.Write(ADDRESS, read, HANDLE, {});
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
    EXPECT_EQ(archive->OpenFiles(), 0u);
}

} // namespace
} // namespace km::host
