#include "Ovx/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace km
{
namespace
{

using namespace std::literals;

struct LogTest : testing::Test, COvxDefaultLogSink
{
    OvxError WriteLogRecord(COvxLogRecord& record) override
    {
        last = record;
        return OvxError::None;
    }

    COvxLogRecord last;
};

TEST_F(LogTest, TextIsLaidOutForTheLogger)
{
    ASSERT_EQ(LogText(this, 0x54, "%d", 7), OvxError::None);
    last.SetTime(0x0807060504030201);
    EXPECT_TRUE(last.SetSender("0123456789abcdef"));
    EXPECT_FALSE(last.SetSender("seventeen letters"));
    EXPECT_EQ(TextOf(last.GetData()), "\0\0\0\0\1\2\3\4\5\6\7\10\0\0\0\0\0\0\0\0\7\0\0\0\x14\0\0\0"
                                      "0123456789abcdef\0\0\0\0%d\0\7\0\0\0\0"sv);
    EXPECT_STREQ(last.GetArgTypes(), "%s%d");
}

TEST_F(LogTest, EventPacksEveryKindOfArgument)
{
    ASSERT_EQ(LogEvent(this, 0x54, 9, "%*c 100%% %5.2f %llx %q %a", 3, 'A', 2.0, -2LL, 5, "hi"),
              OvxError::None);
    EXPECT_EQ(TextOf(last.GetArgData()), "\3\0\0\0A\0\0\0\0\0\0\0\0\0\0\x40\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                         "\4\5\0\0\0hi\0"sv);
    EXPECT_STREQ(last.GetArgTypes(), "%d%d%f%p%q%s");
    EXPECT_EQ(uint32_t(last.GetHeader().logClass), 0x54u);
    EXPECT_EQ(uint32_t(last.GetHeader().eventId), 9u);
}

TEST_F(LogTest, RefusesBadFormatsAndWhatDoesNotFit)
{
    for (const char* pFormat :
         {"50%", "%5", "%l", "%lld", "%llli", "%n", "%hd", static_cast<const char*>(nullptr)})
        EXPECT_EQ(LogText(this, 0, pFormat), OvxError::InvalidParameter);
    EXPECT_EQ(LogText(this, 0, std::string(253, 'x').c_str()), OvxError::None);
    EXPECT_EQ(last.GetSize(), 303u);
    EXPECT_EQ(LogText(this, 0, std::string(254, 'x').c_str()), OvxError::NoMemory);
    EXPECT_EQ(LogEvent(this, 0, 1, std::string(256, 'x').c_str()), OvxError::None);
    EXPECT_EQ(LogText(this, 0, std::string(257, 'x').c_str()), OvxError::InvalidParameter);
    EXPECT_EQ(LogText(this, 0, "%s", std::string(300, 'x').c_str()), OvxError::NoMemory);
}

TEST_F(LogTest, HoldsSixteenArguments)
{
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(last.AddCharArg('x'));
    EXPECT_FALSE(last.AddInt64Arg(1));
    EXPECT_TRUE(last.AddIntArg(1));
    EXPECT_FALSE(last.AddIntArg(1));
    EXPECT_TRUE(last.AddRaw32(1));
    EXPECT_EQ(last.GetArgData().size(), 23u);

    LogLetters found;
    EXPECT_EQ(CheckLogFormat("%" + std::string(40, '*'), found), OvxError::None);
    EXPECT_EQ(found.nCount, 17u);
}

TEST_F(LogTest, GivesTheSinksAnswerAndNeedsNoSink)
{
    COvxDefaultLogSink refusing;
    EXPECT_EQ(LogEventInt2(&refusing, 0, 1, 2, 3), OvxError::ServiceNotSupported);
    EXPECT_EQ(LogText(nullptr, LOG_CLASS_ERROR, "lost"), OvxError::None);
}

} // namespace
} // namespace km
