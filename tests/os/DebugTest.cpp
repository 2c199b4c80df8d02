#include "os/Debug.h"
#include "os/ModuleInstance.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <unistd.h>

namespace km
{
namespace
{

struct RealTimeInstance final : IModuleInstance
{
    void* RouterAllocPacket(uint32_t, void*) override { return nullptr; }
    void RouterFreePacket(void*, void*) override {}
    uintptr_t ForwardRouterCallA(uintptr_t, uintptr_t) override { return 0; }
    uintptr_t ForwardRouterCallB(uintptr_t, uintptr_t) override { return 0; }
    uintptr_t ForwardRouterCallC(uintptr_t, uintptr_t) override { return 0; }
    int32_t QueryExecContext() override { return EXEC_CONTEXT_REAL_TIME; }
    TimeFile100ns GetCurrentTime() override { return 0; }

    ModuleInstanceEntry entry{*this};
};

std::string Printed(const char16_t* pFormat, auto... arguments)
{
    testing::internal::CaptureStderr();
    OsDebugPrint(pFormat, arguments...);
    return testing::internal::GetCapturedStderr();
}

TEST(DebugPrint, NamesTheThreadOutsideTheRealTimeContext)
{
    std::ostringstream expected;
    expected << "0x" << std::hex << gettid() << ":up\n";
    EXPECT_EQ(Printed(u"up\n"), expected.str());
}

TEST(DebugPrint, FormatsLikePrintf)
{
    const RealTimeInstance instance;
    EXPECT_EQ(Printed(u"%d %#06x %llu %+.2f %hhu %zu%%", -1, 42, 1ull << 40, 0.5, 257, size_t(7)),
              "RT:-1 0x002a 1099511627776 +0.50 1 7%");
    EXPECT_EQ(Printed(u"[%4s|%-4hs|%.*s|%c|%*d]", u"\u00E4", "\u00F6", 2, u"abc", u'\u20AC', -3, 5),
              "RT:[   \u00E4|\u00F6   |ab|\u20AC|5  ]");
    EXPECT_EQ(Printed(u"%s \U0001F600", static_cast<const char16_t*>(nullptr)), "RT:(null) \U0001F600");
    EXPECT_EQ(Printed(u"%d %n %d", 1, nullptr, 2), "RT:1 %n %d");
    EXPECT_EQ(Printed(u"100%"), "RT:100%");
}

TEST(DebugPrint, ALongMessageIsCutEvenInsideASurrogatePair)
{
    const RealTimeInstance instance;
    EXPECT_EQ(Printed(u"%99999999999d%s", 1, u"lost"), "RT:" + std::string(1020, ' '));

    std::string expected = "RT:";
    for (int i = 0; i < 1019; ++i)
        expected += "\u20AC";
    EXPECT_EQ(Printed(u"%s\U0001F600", std::u16string(1019, u'\u20AC').c_str()), expected + "?");
}

TEST(DebugDump, AShortLastRowKeepsTheColumns)
{
    const uint8_t data[] = "/0123456789ABCD~\x7F\xFF";
    testing::internal::CaptureStderr();
    OsDebugDump(data);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "2f 30 31 32 33 34 35 36   37 38 39 41 42 43 44 7e  - .0123456789ABCD~\n"
              "7f ff 00                                           - ...\n");
}

} // namespace
} // namespace km
