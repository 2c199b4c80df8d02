#include "host/ClientPort.h"
#include "host/Runtime.h"

#include <gtest/gtest.h>

namespace km::host
{
namespace
{

using Data = std::vector<uint8_t>;

/// A record of the log layout with one argument byte, written out field by field.
Data Record(uint8_t nArgLength = 1)
{
    Data record{0, 0, 0, 0, 8, 7, 6,          5, 4, 3, 2,    1, 0, 0,
                0, 0, 0, 0, 0, 0, nArgLength, 0, 0, 0, 0x12, 0, 0, 0};
    for (const char c : std::string_view("Sender\0\0\0\0\0\0\0\0\0\0", 16))
        record.push_back(uint8_t(c));
    record.insert(record.end(), {0x11, 0x47, 0, 0, 0x2A, 0});
    return record;
}

Data WithLength(const Data& data, Data head = {})
{
    const auto nLength = uint32_t(data.size());
    head.insert(head.end(), {uint8_t(nLength), uint8_t(nLength >> 8), 0, 0});
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

struct LoggerPortsTest : testing::Test
{
    NqlAddr At(uint16_t nPort) const { return {Router::NET_ID, nPort}; }

    Runtime runtime;
    ClientPort client{runtime.router};
};

TEST_F(LoggerPortsTest, KeepAndDecodeTheRecordsOfNotificationsWithoutAnswering)
{
    const uint32_t nInvokeId =
        *client.Send(At(LoggerPorts::LOGGER), OvxCommand::DeviceNotification, WithLength(Record()));
    client.Send(At(LoggerPorts::LOGGER), OvxCommand::DeviceNotification, WithLength(Record(2)));
    ASSERT_TRUE(runtime.loggerPorts.AwaitCount(2));
    const std::vector<LoggedMessage> messages = runtime.loggerPorts.MessagesAt(LoggerPorts::LOGGER);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].header.invokeId, nInvokeId);
    EXPECT_EQ(messages[0].header.source, client.Address());
    EXPECT_EQ(messages[0].data, Record());
    ASSERT_TRUE(messages[0].record);
    EXPECT_EQ(messages[0].record->nTime, 0x0102030405060708u);
    EXPECT_EQ(messages[0].record->nLogClass, 0x12u);
    EXPECT_EQ(messages[0].record->sender, "Sender");
    EXPECT_EQ(messages[0].record->nEventId, 0x4711u);
    EXPECT_EQ(messages[0].record->arguments, Data{0x2A});
    // Its arguments leave no room for the closing zero.
    EXPECT_FALSE(messages[1].record);
    EXPECT_TRUE(client.TakeAll().empty());
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

TEST_F(LoggerPortsTest, AnswerWriteRequestsAndKeepTheirPlace)
{
    const Data head{2, 0, 0, 0, 6, 0, 0, 0};
    EXPECT_EQ(client.Write(At(LoggerPorts::EVENT_LOGGER), 2, 6, Data{1, 2, 3}).result, OvxError::None);
    EXPECT_EQ(client.Write(At(LoggerPorts::RECORD_LOGGER), 100, 810, Record()).result, OvxError::None);
    const std::optional<Packet> cut = client.Request(At(LoggerPorts::RECORD_LOGGER), OvxCommand::Write,
                                                     Data{100, 0, 0, 0, 0x2A, 3, 0, 0, 9});
    EXPECT_EQ(cut->data, (Data{5, 7, 0, 0}));
    client.Send(At(LoggerPorts::LOGGER), OvxCommand::Read, Data(12));

    const std::vector<LoggedMessage> messages = runtime.loggerPorts.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].header.target, At(LoggerPorts::EVENT_LOGGER));
    EXPECT_EQ(messages[0].nIndexGroup, 2u);
    EXPECT_EQ(messages[0].nIndexOffset, 6u);
    EXPECT_EQ(messages[0].data, (Data{1, 2, 3}));
    EXPECT_FALSE(messages[0].record);
    EXPECT_EQ(messages[1].nIndexOffset, 810u);
    EXPECT_EQ(messages[1].record->sender, "Sender");
    EXPECT_FALSE(messages[2].record);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
}

} // namespace
} // namespace km::host
