#include "Ovx/Bytes.h"

#include <gtest/gtest.h>

#include <array>

namespace km
{
namespace
{

TEST(ByteReader, StaysFailedOncePastTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    ByteReader in(bytes);
    EXPECT_EQ(in.U32(), 0x04030201u);
    EXPECT_TRUE(in.Bytes(0x100000001).empty());
    EXPECT_EQ(in.U16(), 0);
    EXPECT_FALSE(in.Ok());
}

TEST(ByteWriter, WritesNothingThatDoesNotFit)
{
    std::array<uint8_t, 5> bytes{};
    EXPECT_FALSE(ByteWriter(bytes).U16(0x0201).U32(7).U8(7).Ok());
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{1, 2, 0, 0, 0}));
}

} // namespace
} // namespace km
