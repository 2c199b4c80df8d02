#include "os/CreateGuid.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

TEST(CreateGuid, EachIsNewAndMarkedAsRandom)
{
    GUID previous{};
    for (int i = 0; i < 32; ++i)
    {
        GUID guid{};
        ASSERT_TRUE(OsCreateGuid(guid));
        EXPECT_NE(guid, previous);
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] >> 6, 2);
        previous = guid;
    }
}

} // namespace
} // namespace km
