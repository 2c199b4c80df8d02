/*
 * Checks the address arithmetic on bare values, without a server: adding a bit offset to a
 * record's address, converting array indices to offsets and back, and parsing and formatting the
 * text of an index.
 */
#include "Ovx/watch/handles/RecordAddress.h"
#include "Ovx/watch/handles/ArrayIndex.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

TEST(RecordAddress, ABitOffsetGivesTheFormThatHoldsIt)
{
    const struct
    {
        // A byte address becomes a bit address where that fits: 3 * 8 + 5 = 29. At 0x20000000 the
        // product would pass 32 bits, so the bit number moves into the group: 0xF028 + 5.
        uint32_t nGroup, nOffset, nBits, nNewGroup, nNewOffset;
    } cases[] = {{0xF020, 3, 5, 0xF021, 29},
                 {0xF020, 0x20000000, 5, 0xF02D, 0x20000000},
                 {0x4040, 0x1FFFFFFF, 10, 0x404A, 0x20000000},
                 {0x4031, 9, 4, 0x4031, 13},
                 {0x402E, 9, 4, 0x402A, 10},
                 {0xF014, 2, 1, 0xF01A, 17},
                 {0xF016, 2, 1, 0xF01B, 17},
                 {0x100000, 0x81000010, 3, 0x100000, 0xC1000083},
                 {0x100000, 0x81200000, 0, 0xF019, 0},
                 {0x100000, 0x40000000, 0, 0xF019, 0},
                 {0xF014, 0x20000000, 0, 0xF019, 0},
                 {0x4021, 0xFFFFFFFF, 1, 0xF019, 0},
                 {0x1234, 0, 0, 0xF019, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        DynamicSymbolRecord record;
        SetRecordAddress(record, c.nGroup, c.nOffset);
        // In the table 0xF019 marks a refusal, which also leaves the record with that group and
        // offset 0.
        EXPECT_EQ(AddBitOffset(record, c.nBits), c.nNewGroup != 0xF019);
        EXPECT_EQ(record.nIndexGroup, c.nNewGroup);
        EXPECT_EQ(record.nIndexOffset, c.nNewOffset);
        EXPECT_EQ(record.bBitAddress, c.nNewGroup != 0xF019);
    }
    EXPECT_EQ(BitNumberOf(0xF02D, 2), 5);
    EXPECT_EQ(BitNumberOf(0xF021, 26), 2);
}

TEST(ArrayIndex, IndicesAndOffsetsAreInverse)
{
    const ArrayDimension dimensions[] = {{-1, 3}, {5, 4}};
    const uint32_t indices[] = {1, 2};
    uint32_t nStride = 2;
    uint32_t nOffset = 100;
    // Indices count from zero here: (1 * 4 + 2) * 2 = 12 bytes are added, and the stride grows to
    // the whole array, 2 * 3 * 4 = 24.
    ASSERT_TRUE(IndexToOffset(dimensions, indices, nStride, nOffset));
    EXPECT_EQ(nOffset, 112u);
    EXPECT_EQ(nStride, 24u);

    std::array<int32_t, 2> found{};
    // Offset 13 lies inside element 6 of two bytes, which is 1 * 4 + 2, or (-1 + 1, 5 + 2) with
    // the lower bounds.
    ASSERT_TRUE(OffsetToIndex(13, 24, dimensions, found));
    EXPECT_EQ(found, (std::array{0, 7}));
    EXPECT_FALSE(OffsetToIndex(24, 24, dimensions, found));
    EXPECT_FALSE(OffsetToIndex(0, 0, dimensions, found));
}

TEST(ArrayIndex, AnIndexTextKeepsItsForm)
{
    for (const auto& [pText, pShown] :
         {std::pair{"-12]", "{-12}"}, {"16#fF]", "{16#ff}"}, {"16#00A]", "{16#00a}"}, {"16#00]", "{16#00}"}})
    {
        std::string_view cursor = pText;
        int32_t nValue = 0;
        uint32_t nForm = 0;
        char text[9];
        ASSERT_TRUE(ParseIndexText(cursor, nValue, nForm));
        EXPECT_EQ(cursor, "]");
        EXPECT_EQ(FormatIndexText(text, nValue, nForm), strlen(pShown));
        EXPECT_STREQ(text, pShown);
        // Without room for the NUL nothing is counted as written.
        EXPECT_EQ(FormatIndexText({text, strlen(pShown)}, nValue, nForm), 0u);
    }
}

} // namespace
} // namespace km
