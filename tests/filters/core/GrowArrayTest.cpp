/*
 * Checks how an array grows, what it still holds after a refused allocation, and how nested arrays
 * are copied. The fixture's allocator is told when to refuse, and the array is then read back.
 */
#include "filters/core/GrowArray.h"

#include "support/OnRuntimeMemory.h"

#include <vector>

namespace km
{
namespace
{

using GrowArray = OnRuntimeMemory;
using Values = std::vector<double>;

Values ValuesOf(const CGrowArray<double>& array)
{
    return {array.begin(), array.end()};
}

TEST_F(GrowArray, DoublesWhenAppendedToAndKeepsItsOrder)
{
    CGrowArray<double> array;
    array.push_back(1);
    for (const size_t nCapacity : {2, 4, 4, 8})
    {
        array.push_back(array[array.size() - 1] + 1);
        EXPECT_EQ(array.capacity(), nCapacity);
    }
    array.insert(1, Values{8, 9});
    array.assign(std::span(array).subspan(1));
    EXPECT_EQ(ValuesOf(array), (Values{1, 8, 9, 2, 3, 4, 5}));

    // Doubling 8 gives 16, too little for 17, so the capacity becomes exactly what was asked for.
    array.resize(17, 0);
    EXPECT_EQ(array.capacity(), 17u);
}

TEST_F(GrowArray, KeepsItsContentsWhenThereIsNoMemory)
{
    CGrowArray<double> array(2, 7);
    // 2^61 + 1 doubles take 2^64 + 8 bytes, which would wrap round to 8, so the count itself has
    // to be refused.
    EXPECT_THROW(array.resize(0x2000000000000001), CNoMemoryException);
    runtime.allocator.FailFrom();
    EXPECT_THROW(array.push_back(1), CNoMemoryException);
    EXPECT_THROW(array.assign(3, 1), CNoMemoryException);
    EXPECT_THROW(array.assign(Values{1, 2, 3}), CNoMemoryException);
    EXPECT_EQ(ValuesOf(array), (Values{7, 7}));
}

TEST_F(GrowArray, CopiesNestedArraysDeeplyAndLeaksNoneWhenThatFails)
{
    const CGrowArray<CGrowArray<double>> rows(3, CGrowArray<double>(2, 1));
    auto copy = rows;
    copy[1][0] = 5;
    EXPECT_EQ(rows[1][0], 1);

    runtime.allocator.FailOnce(2);
    EXPECT_THROW(CGrowArray<CGrowArray<double>>{rows}, CNoMemoryException);

    // A refusal is spent by one call and must be set anew for the next.
    runtime.allocator.FailOnce(2);
    EXPECT_THROW(copy = rows, CNoMemoryException);
    runtime.allocator.FailOnce(2);
    EXPECT_THROW(copy.append(rows), CNoMemoryException);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[1][0], 5);

    copy = rows;
    EXPECT_EQ(copy[1][0], 1);
}

} // namespace
} // namespace km
