#include "os/Call.h"

#include <gtest/gtest.h>

#include <array>

namespace km
{
namespace
{

template <class Function>
void* Address(Function* pFunction)
{
    return reinterpret_cast<void*>(pFunction);
}

void DoubleEightBytes(void* pFrame)
{
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pFrame) % 8, 0u);
    for (uint8_t& nByte : std::span(static_cast<uint8_t*>(pFrame), 8))
        nByte = uint8_t(nByte * 2);
}

template <class... Words>
uint32_t Digits(Words... digits)
{
    uint32_t nNumber = 9;
    ((nNumber = nNumber * 10 + digits), ...);
    return nNumber;
}

TEST(Call, AnUnalignedBlockTravelsBothWaysAndNoFurther)
{
    using Bytes = std::array<uint8_t, 9>;
    alignas(8) Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(CallWithParamBlock(Address(DoubleEightBytes), &bytes[1], 6), 0u);
    EXPECT_EQ(bytes, (Bytes{1, 4, 6, 8, 10, 12, 14, 8, 9}));
}

TEST(Call, OnlyAnEmptyBlockMayBeNull)
{
    static int nCalls;
    nCalls = 0;
    void* pCount = Address(+[](void*) { ++nCalls; });
    EXPECT_EQ(CallWithParamBlock(nullptr, &nCalls, 4), 2u);
    EXPECT_EQ(CallWithParamBlock(pCount, nullptr, 4), 2u);
    EXPECT_EQ(CallWithParamBlock(pCount, nullptr, 0), 0u);
    EXPECT_EQ(nCalls, 1);
}

TEST(Call, WordsArriveInOrderInRegistersAndInMemory)
{
    using W = uint32_t;
    const std::array<W, 7> words{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(CallWithArgs(Address(Digits<>), {}), 9u);
    EXPECT_EQ(CallWithArgs(Address(Digits<W, W, W>), std::span(words).first(3)), 9123u);
    EXPECT_EQ(CallWithArgs(Address(Digits<W, W, W, W, W, W, W>), words), 91234567u);
    EXPECT_FALSE(CallWithArgs(nullptr, words));
}

#ifdef __arm__
// Both add the first two words at the stack pointer into the third.
#define ADD_ON_STACK "ldr r1, [sp]; ldr r2, [sp, #4]; add r1, r1, r2; str r1, [sp, #8]; bx lr"

[[gnu::naked, gnu::target("arm")]] void AddInArm()
{
    asm(ADD_ON_STACK);
}

[[gnu::naked, gnu::target("thumb")]] void AddInThumb()
{
    asm(ADD_ON_STACK);
}

TEST(Call, TheCopyLiesAtTheStackPointer)
{
    for (void* pFunction : {reinterpret_cast<void*>(AddInArm), reinterpret_cast<void*>(AddInThumb)})
    {
        std::array<uint32_t, 3> frame{40, 2, 0};
        EXPECT_EQ(CallWithParamBlock(pFunction, frame.data(), sizeof(frame)), 0u);
        EXPECT_EQ(frame[2], 42u);
    }
}
#endif

} // namespace
} // namespace km
