#include "filters/module/AreaObject.h"

namespace km
{
namespace
{

using Bytes = std::array<uint8_t, 4>;
using DataAreaTest = WithAreaObject;

/// Offset 0 of area 33.
constexpr ObjParaId BYTE = 0xA1000000;
constexpr ObjParaId BIT = 0xE1000000;

TEST_F(DataAreaTest, CopiesBytesAsFarAsTheAreaReaches)
{
    const Bytes written{1, 2, 3, 4};
    EXPECT_EQ(object->WritePara(BYTE + 1, 4, written.data()), S_OK);
    EXPECT_EQ(object->area, (Bytes{0, 1, 2, 3}));

    Bytes read{9, 9, 9, 9};
    uint32_t nLength = 4;
    EXPECT_EQ(object->ReadPara(BYTE + 2, &nLength, read.data()), S_OK);
    EXPECT_EQ(nLength, 2u);
    EXPECT_EQ(read, (Bytes{2, 3, 9, 9}));
}

TEST_F(DataAreaTest, ReadsAndWritesOneBitAndLeavesItsNeighbours)
{
    const struct
    {
        uint8_t nBefore, nWritten, nAfter, nRead;
    } cases[] = {{0x00, 0x80, 0x08, 1}, {0xFF, 0, 0xF7, 0}, {0x5A, 1, 0x5A, 1}};

    for (const auto& c : cases)
    {
        object->area = {7, 7, c.nBefore, 7};
        EXPECT_EQ(object->WritePara(BIT + 19, 1, &c.nWritten), S_OK);
        EXPECT_EQ(object->area, (Bytes{7, 7, c.nAfter, 7}));

        Bytes read{9, 9, 9, 9};
        uint32_t nLength = 4;
        EXPECT_EQ(object->ReadPara(BIT + 19, &nLength, read.data()), S_OK);
        EXPECT_EQ(read, (Bytes{c.nRead, 9, 9, 9}));
    }
}

TEST_F(DataAreaTest, RefusesACopyWithoutABufferOrWithoutRoomForTheBit)
{
    uint8_t nValue = 9;
    uint32_t nLength = 1;
    EXPECT_EQ(object->ReadPara(BYTE, &nLength, nullptr), E_POINTER);
    EXPECT_EQ(object->WritePara(BYTE, 1, nullptr), E_POINTER);
    nLength = 0;
    EXPECT_EQ(object->ReadPara(BIT, &nLength, &nValue), ToHResult(OvxError::InvalidSize));
    EXPECT_EQ(object->WritePara(BIT, 0, &nValue), ToHResult(OvxError::InvalidSize));
    EXPECT_EQ(nValue, 9);
    EXPECT_EQ(object->area, Bytes{});
}

TEST_F(DataAreaTest, HandsOutPointersAndALockedOneKeepsTheObjectInOp)
{
    uint32_t nSize = 0;
    void* pPlace = nullptr;
    EXPECT_EQ(object->GetAreaSize(AreaObject::AREA, &nSize), S_OK);
    EXPECT_EQ(nSize, 4u);
    EXPECT_EQ(object->GetParaPointer(BIT + 19, &nSize, &pPlace), S_OK);
    EXPECT_EQ(pPlace, &object->area[2]);

    ASSERT_EQ(Walk(ObjState::PREOP), S_OK);
    ASSERT_EQ(object->LockAreaPointer(1, 3, AreaObject::AREA, &pPlace), S_OK);
    EXPECT_EQ(pPlace, &object->area[3]);
    EXPECT_EQ(Walk(ObjState::INIT), S_OK);
    EXPECT_EQ(object->State(), ObjState::OP);
    EXPECT_EQ(object->UnlockAreaPointer(pPlace), S_OK);
    EXPECT_EQ(object->State(), ObjState::INIT);
}

} // namespace
} // namespace km
