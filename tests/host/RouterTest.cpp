#include "host/ClientPort.h"
#include "host/Runtime.h"

#include <functional>
#include <future>
#include <gtest/gtest.h>

namespace km::host
{
namespace
{

using Data = std::vector<uint8_t>;
constexpr NqlAddr SERVICE{{{127, 0, 0, 1, 1, 1}}, 2};
constexpr auto UNKNOWN_TARGET = OvxError(Router::ERROR_UNKNOWN_TARGET);

class Routing : public testing::TestWithParam<Router::Delivery>
{
protected:
    Routing()
    {
        router.SetDelivery(GetParam());
        router.Bind(SERVICE, {this, Serve, {}});
    }

    ~Routing() override
    {
        router.WaitUntilIdle();
        EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    }

    /// Answers with result 0 and the request's payload, counted where the command's response counts it.
    static void Serve(void* pSelf, NqlHeader* pPacket)
    {
        auto& self = *static_cast<Routing*>(pSelf);
        self.onServe();
        const auto command = OvxCommand(pPacket->commandId);
        Data buffer(64);
        ByteWriter out(buffer);
        out.U32(0);
        if (command == OvxCommand::Read || command == OvxCommand::ReadWrite)
            out.U32(pPacket->dataLength);
        out.Bytes(DataOf(*pPacket));
        self.client.Send({pPacket->source, SERVICE, pPacket->commandId, 5, 0, 0, pPacket->invokeId},
                         out.Written());
        self.router.FreePacket(pPacket, nullptr);
    }

    Runtime runtime;
    Router& router = runtime.router;
    ClientPort client{router};
    std::function<void()> onServe = [] {};
};

INSTANTIATE_TEST_SUITE_P(, Routing, testing::Values(Router::Delivery::Direct, Router::Delivery::OwnThread),
                         [](const auto& test) { return test.index == 0 ? "Direct" : "OwnThread"; });

TEST_P(Routing, TheClientWritesEachCommandsPayload)
{
    const Data nine{9};
    EXPECT_EQ(client.Read(SERVICE, 1, 2, 3).data, (Data{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(client.Write(SERVICE, 3, 2, nine).data, (Data{3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9}));
    EXPECT_EQ(client.ReadWrite(SERVICE, 4, 3, 2, nine).data,
              (Data{4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9}));
    EXPECT_EQ(client.WriteControl(SERVICE, OvxState::RUN, 2, nine).data, (Data{5, 0, 2, 0, 1, 0, 0, 0, 9}));
    EXPECT_EQ(client.DeleteNotification(SERVICE, 7).data, (Data{7, 0, 0, 0}));
    Data add{1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5};
    add.resize(40);
    EXPECT_EQ(client.AddNotification(SERVICE, 1, 2, {8, OvxTransMode::SERVERCYCLE, 4, 5, {}}).data, add);

    router.WaitUntilIdle();
    runtime.allocator.FailOnce();
    EXPECT_EQ(client.Read(SERVICE, 1, 2, 3).result, OvxError::NoMemory);
}

TEST_P(Routing, OnlyARequestComesBackFromAnUnknownAddress)
{
    const NqlAddr nobody{Router::NET_ID, 1};
    EXPECT_EQ(client.Read(nobody, 1, 2, 3).result, UNKNOWN_TARGET);

    NqlHeader response = client.HeaderFor(nobody, OvxCommand::Read);
    response.stateFlags |= NQL_FLAG_RESPONSE;
    client.Send(response);
    router.WaitUntilIdle();
    EXPECT_TRUE(client.TakeAll().empty());
}

TEST_P(Routing, ASecondAddressLastsUntilItOrItsPortIsUnregistered)
{
    const NqlAddr second{{{10, 0, 0, 7, 2, 1}}, 851};
    NqlPortRegistration record{0, 851, 80, 5, 2, "Second", nullptr, second.netId};
    EXPECT_FALSE(router.RegisterSecondPort(&record));
    {
        ClientPort port(router, 851);
        EXPECT_THROW(ClientPort(router, 851), std::runtime_error);
        ASSERT_TRUE(router.RegisterSecondPort(&record));
        EXPECT_EQ(router.RegistrationOf(851, second.netId).value().portKind, 5);
        client.Send(second, OvxCommand::ReadState);
        client.Send({{{0, 0, 0, 0, 2, 1}}, 851}, OvxCommand::ReadState);
        router.WaitUntilIdle();
        EXPECT_EQ(port.TakeAll().size(), 2u);

        router.UnregisterSecondPort(&second.netId);
        EXPECT_EQ(client.Read(second, 1, 2, 3).result, UNKNOWN_TARGET);
        EXPECT_TRUE(router.RegistrationOf(851));
        EXPECT_TRUE(router.RegisterSecondPort(&record));
    }
    EXPECT_EQ(client.Read(second, 1, 2, 3).result, UNKNOWN_TARGET);
}

TEST_P(Routing, TheFunctionTableRecordsDeviceIds)
{
    const NqlRouterCallbacks& table = *runtime.Context();
    table.RegisterDeviceId(table.pUserData, 3, 77);
    EXPECT_EQ(router.RegistrationWordOf(3), 77u);
    table.UnregisterDeviceId(table.pUserData, 3);
    EXPECT_FALSE(router.RegistrationWordOf(3));
}

TEST_P(Routing, EachThreadGetsItsOwnAnswers)
{
    const auto ask = [&](uint32_t nGroup) {
        for (int i = 0; i < 200; ++i)
        {
            EXPECT_EQ(client.Read(SERVICE, nGroup, 0, 0).As<uint32_t>(), nGroup);
            EXPECT_TRUE(client.TakeAll().empty());
        }
    };
    const std::jthread other(ask, 1);
    ask(2);
}

TEST_P(Routing, UnbindingWaitsForTheDeliveriesOfOtherThreadsOnly)
{
    std::promise<void> entered;
    bool bFinished = false;
    onServe = [&] {
        router.Unbind(SERVICE);
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bFinished = true;
    };
    const std::jthread sender([&] { client.Send(SERVICE, OvxCommand::ReadState); });
    entered.get_future().wait();
    router.Unbind(SERVICE);
    EXPECT_TRUE(bFinished);
}

} // namespace
} // namespace km::host
