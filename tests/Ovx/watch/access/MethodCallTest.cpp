/*
 * Calls hand-built method descriptors through CallMethod and checks the bytes that come back, from
 * plain values to arrays whose length is settled by the call itself. Describe writes a descriptor
 * into `entry`, Call puts a plain function into slot 1 of a function table and runs it, and the
 * packed answer ends up in `result`. The functions use fixed offsets in the frame and so pin down
 * its layout too. A descriptor refers to `entry` and lasts only until the next Describe.
 */
#include "Ovx/watch/access/MethodCall.h"

#include "support/OnRuntimeMemory.h"

#include <vector>

namespace km
{
namespace
{

using Data = std::vector<uint8_t>;

// A SIZED parameter is passed in the frame as a pointer to its data. With a dimension flag, the
// input also carries a lower and an upper bound of four bytes for each dimension.
constexpr uint32_t IN = 0x1, OUT = 0x2, SIZED = 0x4, ONE_DIMENSION = 0x10, TWO_DIMENSIONS = 0x20;
constexpr size_t WORD = sizeof(void*);

struct Parameter
{
    uint32_t nSize;
    uint32_t nFlags;
    // Counts from 1, so that 0 can mean none: 1 names the first parameter as the one that holds
    // the number of elements.
    uint16_t nLengthIs = 0;
};

struct MethodCall : OnRuntimeMemory
{
    /// A callable method in slot 1, with empty texts, whose parameters align to their sizes.
    const MethodDescriptor& Describe(uint32_t nReturnSize, const std::vector<Parameter>& parameters)
    {
        entry.assign(59 + 50 * parameters.size(), 0);
        Store<uint32_t>(&entry[0], entry.size());
        Store<uint32_t>(&entry[8], 1);
        Store(&entry[12], nReturnSize);
        Store(&entry[16], nReturnSize);
        Store<uint32_t>(&entry[44], 1);
        Store<uint16_t>(&entry[54], parameters.size());
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            uint8_t* p = &entry[59 + 50 * i];
            Store<uint32_t>(p, 50);
            Store(p + 4, parameters[i].nSize);
            Store(p + 8, parameters[i].nSize);
            Store(p + 16, parameters[i].nFlags);
            Store(p + 40, parameters[i].nLengthIs);
        }
        return *reinterpret_cast<const MethodDescriptor*>(entry.data());
    }

    OvxError Call(const MethodDescriptor& method, void (*function)(uint8_t*), Data input, size_t nRoom)
    {
        // The object is a word that points to its function table, so &pObject stands for the
        // object. With slot 0 null, a call through the wrong slot cannot pass unnoticed.
        void* table[] = {nullptr, reinterpret_cast<void*>(function)};
        void* pObject = table;
        result.assign(nRoom, 0xEE);
        MutableBytes output = result;
        const OvxError error = CallMethod(method, &pObject, input, output, {});
        // CallMethod narrows `output` to the bytes it produced. It is a view into `result`, which
        // may therefore be resized only after the call.
        result.resize(output.size());
        return error;
    }

    Data entry;
    Data result;
};

TEST_F(MethodCall, TheFrameHoldsInputsThenTheReturnValueThenOutputs)
{
    // Behind the object's word, the input lies at +0, the in/out value at +4 for its alignment,
    // the return value at +8 and the output at +12. The answer is packed instead: the return
    // value, then the outputs as declared, 2 + 4 + 4 = 10 bytes.
    const auto& method = Describe(2, {{1, IN}, {4, OUT}, {4, IN | OUT}});
    const auto function = [](uint8_t* pFrame) {
        Store<uint32_t>(pFrame + WORD + 4, Load<uint32_t>(pFrame + WORD + 4) + pFrame[WORD]);
        Store<uint16_t>(pFrame + WORD + 8, 0x0201);
        Store<uint32_t>(pFrame + WORD + 12, 7);
    };
    EXPECT_EQ(Call(method, function, {5, 10, 0, 0, 0}, 16), OvxError::None);
    EXPECT_EQ(result, (Data{1, 2, 7, 0, 0, 0, 15, 0, 0, 0}));

    EXPECT_EQ(Call(method, function, {5, 10, 0, 0}, 16), OvxError::InvalidSize);
    EXPECT_EQ(Call(method, function, {5, 10, 0, 0, 0, 0}, 16), OvxError::InvalidSize);
    EXPECT_EQ(Call(method, function, {5, 10, 0, 0, 0}, 9), OvxError::InvalidSize);
    EXPECT_EQ(Call(method, nullptr, {5, 10, 0, 0, 0}, 16), OvxError::InvalidState);
}

TEST_F(MethodCall, ASizedOutputShrinksWithItsCountButNeverGrows)
{
    // The method fills three elements, sets the count to its last input, and gives 9 behind them.
    const auto& method = Describe(0, {{1, IN | OUT | SIZED}, {2, OUT | SIZED, 1}, {1, OUT}, {1, IN}});
    const auto function = [](uint8_t* pFrame) {
        *Load<uint8_t*>(pFrame + WORD) = pFrame[3 * WORD];
        std::memcpy(Load<uint8_t*>(pFrame + 2 * WORD), "\1\2\3\4\5\6", 6);
        pFrame[3 * WORD + 1] = 9;
    };
    // Room is needed for the count that goes in: 1 + 3 x 2 + 1 = 8 bytes. A returned count of 1
    // cuts the array to one element and 9 moves up behind it, while 200 leaves all three. Four
    // elements would need ten bytes.
    EXPECT_EQ(Call(method, function, {3, 1}, 8), OvxError::None);
    EXPECT_EQ(result, (Data{1, 1, 2, 9}));
    EXPECT_EQ(Call(method, function, {3, 200}, 8), OvxError::None);
    EXPECT_EQ(result, (Data{200, 1, 2, 3, 4, 5, 6, 9}));
    EXPECT_EQ(Call(method, function, {4, 1}, 8), OvxError::InvalidSize);
}

TEST_F(MethodCall, BoundsAreCheckedAgainstBothBuffers)
{
    const auto& method = Describe(0, {{1, OUT | SIZED | TWO_DIMENSIONS}});
    const auto call = [&](std::vector<int32_t> bounds, size_t nRoom) {
        const auto* pBounds = reinterpret_cast<const uint8_t*>(bounds.data());
        return Call(
            method, [](uint8_t* pFrame) { Load<uint8_t*>(pFrame + WORD)[3] = 9; },
            Data(pBounds, pBounds + bounds.size() * 4), nRoom);
    };
    // Bounds 0..1 and 3..4 give 2 x 2 elements, which follow the 16 bytes of bounds, so 20 bytes
    // are needed.
    EXPECT_EQ(call({0, 1, 3, 4}, 30), OvxError::None);
    EXPECT_EQ(result, (Data{0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(call({0, 1, 3, 4}, 19), OvxError::InvalidSize);
    EXPECT_EQ(call({0, 1, 3}, 30), OvxError::InvalidSize);
    // 65536 x 65536 is 0 in 32 bits, and the reversed bounds give -2 x -2, which would pass for
    // four elements.
    EXPECT_EQ(call({1, 0x10000, 1, 0x10000}, 30), OvxError::InvalidSize);
    EXPECT_EQ(call({3, 0, 3, 0}, 30), OvxError::InvalidSize);
}

TEST_F(MethodCall, AnOutputFollowsTheBoundsThatComeBackButNeverGrows)
{
    // The method takes its last input as the upper bound, and gives 9 behind the array.
    const auto& method = Describe(0, {{1, OUT | SIZED | ONE_DIMENSION}, {1, OUT}, {4, IN}});
    const auto function = [](uint8_t* pFrame) {
        std::memcpy(Load<uint8_t*>(pFrame + WORD), "\5\6\7", 3);
        // The bounds lie behind the last input, the lower at +4 and the upper at +8, and are
        // copied back from there.
        pFrame[2 * WORD + 8] = pFrame[2 * WORD];
        pFrame[2 * WORD + 12] = 9;
    };
    EXPECT_EQ(Call(method, function, {1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}, 12), OvxError::None);
    EXPECT_EQ(result, (Data{1, 0, 0, 0, 1, 0, 0, 0, 5, 9}));
    EXPECT_EQ(Call(method, function, {1, 0, 0, 0, 3, 0, 0, 0, 200, 0, 0, 0}, 12), OvxError::None);
    EXPECT_EQ(result, (Data{1, 0, 0, 0, 200, 0, 0, 0, 5, 6, 7, 9}));
}

TEST_F(MethodCall, ALayoutCanOwnItsDataAndKnowsWhatIsMissing)
{
    const auto& method = Describe(4, std::vector<Parameter>(9, {2, IN}));
    CMethodCallLayout layout(method);
    runtime.allocator.FailOnce();
    EXPECT_EQ(layout.AllocateDataAreas(), OvxError::NoMemory);
    ASSERT_EQ(layout.AllocateDataAreas(), OvxError::None);
    // Nine inputs of two bytes take 18, and the return value follows at once, although 18 is no
    // multiple of its size.
    EXPECT_EQ(layout.InputOf(layout.Slots()[8]).data() + 2, layout.ReturnValue().data());

    // Inputs start out as missing, so clearing the first moves the answer on to the second.
    layout.Slots()[0].bInputMissing = false;
    EXPECT_EQ(layout.FirstMissingInput(), method.Parameters().At(1));
}

} // namespace
} // namespace km
