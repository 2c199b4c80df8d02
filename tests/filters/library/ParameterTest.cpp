#include "ObjectFixture.h"

namespace km::classes
{
namespace
{

constexpr ObjParaId UNKNOWN = 0x05320013;
constexpr ObjParaId IGNORABLE = 0x05328013;
constexpr ObjParaId AREA_BYTE = 0x80000010;
constexpr ObjParaId AREA_BIT = 0xC1008013;

using ParameterTest = ObjectFixture;
INSTANTIATE_TEST_SUITE_P(, ParameterTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(ParameterTest, TheLogLevelIsTwoBytes)
{
    using Bytes = std::array<uint8_t, 4>;
    EXPECT_EQ(Level(), 4);
    Bytes bytes = {0xAA, 0xFE, 0xFF, 0xAA};
    EXPECT_EQ(object->SetObjPara(PID_LogLevel, 2, &bytes[1], 0), S_OK);
    for (const uint32_t nLength : {0, 1, 3, 4})
        EXPECT_EQ(object->SetObjPara(PID_LogLevel, nLength, bytes.data(), 0), HRESULT(0x98110705));
    EXPECT_EQ(Level(), -2);

    bytes = {};
    void* pData = &bytes[1];
    uint32_t nLength = 1;
    EXPECT_EQ(object->GetObjPara(PID_LogLevel, &nLength, &pData, 0), HRESULT(0x98110705));
    EXPECT_EQ(bytes, Bytes{});
    nLength = 3;
    EXPECT_EQ(object->GetObjPara(PID_LogLevel, &nLength, &pData, 0), S_OK);
    EXPECT_EQ(nLength, 2u);
    EXPECT_EQ(bytes, (Bytes{0, 0xFE, 0xFF, 0}));
}

TEST_P(ParameterTest, OnlyTheSizeQueryWorksWithoutData)
{
    uint32_t nLength = 0;
    EXPECT_EQ(object->GetObjPara(PID_LogLevel, &nLength, nullptr, 0), HRESULT(0x98110705));
    EXPECT_EQ(std::exchange(nLength, 1), 2u);
    EXPECT_EQ(parameters->ReadPara(PID_LogLevel, &nLength, nullptr), HRESULT(0x98110705));
    EXPECT_EQ(nLength, 2u);

    int16_t nLevel = 0;
    EXPECT_EQ(object->GetObjPara(PID_LogLevel, &nLength, nullptr, 0), E_POINTER);
    EXPECT_EQ(parameters->ReadPara(PID_LogLevel, &nLength, nullptr), E_POINTER);
    EXPECT_EQ(parameters->ReadPara(PID_LogLevel, nullptr, &nLevel), E_POINTER);
    EXPECT_EQ(parameters->WritePara(PID_LogLevel, 2, nullptr), E_POINTER);
    EXPECT_EQ(areas->GetAreaSize(0, nullptr), E_POINTER);
}

TEST_P(ParameterTest, ServesNothingElse)
{
    const struct
    {
        ObjParaId id;
        uint32_t nContext, nGet, nSet, nPointer;
    } cases[] = {
        {PID_LogLevel, 1, 0x98110702, 0x98110702, 0x98110703},
        {IGNORABLE, 1, 0x98110702, 0x98110702, 0x98110703},
        {AREA_BYTE, 1, 0x98110702, 0x98110702, 0x9811070B},
        {UNKNOWN, 0, 0x98110703, 0x98110703, 0x98110703},
        {IGNORABLE, 0, 0x98110703, 1, 0x98110703},
        {AREA_BYTE, 0, 0x9811070B, 0x9811070B, 0x9811070B},
        {AREA_BIT, 0, 0x9811070B, 0x9811070B, 0x9811070B},
    };
    int16_t nValue = 1;
    uint32_t nLength = 2;
    void* pData = &nValue;
    for (const auto& row : cases)
    {
        SCOPED_TRACE(&row - cases);
        EXPECT_EQ(object->GetObjPara(row.id, &nLength, &pData, row.nContext), HRESULT(row.nGet));
        EXPECT_EQ(object->SetObjPara(row.id, nLength, pData, row.nContext), HRESULT(row.nSet));
        EXPECT_EQ(parameters->GetParaPointer(row.id, &nLength, &pData), HRESULT(row.nPointer));
        EXPECT_EQ(parameters->CheckParaPointer(row.id, nLength), HRESULT(row.nPointer));
    }
    EXPECT_EQ(areas->GetAreaSize(0, &nLength), HRESULT(0x9811070B));
    EXPECT_EQ(std::tuple(nValue, nLength, pData), std::tuple(1, 2u, &nValue));
    EXPECT_EQ(Level(), 4);
}

TEST_P(ParameterTest, ReadsAListAtAnOddAddressAndStepsOverFillBytes)
{
    // clang-format off
    alignas(4) const uint8_t bytes[] = {0,
        9, 9, 9, 9,  3, 0,  9, 9, 9, 9, 9, 9,
        0, 0, 0, 0,  0x00, 0x80, 0x00, 0x00,  5, 0, 0, 0,  1, 2, 3, 4, 5, 9, 9, 9,
        0, 0, 0, 0,  0x00, 0x80, 0x00, 0x00,  0, 0, 0, 0,
        0, 0, 0, 0,  0x12, 0x00, 0x32, 0x05,  2, 0, 0, 0,  0x03, 0x01};
    // clang-format on
    EXPECT_EQ(object->SetObjState(PREOP, &server, reinterpret_cast<const ObjParaList*>(bytes + 1)), S_OK);
    EXPECT_EQ(Level(), 0x0103);
}

TEST_P(ParameterTest, AListGoesToTheFirstTwoStepsUpwardOnly)
{
    const auto ignored = ParameterList().Add(IGNORABLE, 0);
    const auto refused = ParameterList().Add(UNKNOWN, 0);
    EXPECT_EQ(Walk(PREOP, ignored), S_FALSE);
    EXPECT_EQ(Walk(SAFEOP, ignored), S_FALSE);
    EXPECT_EQ(Walk(OP, refused), S_OK);
    EXPECT_EQ(Walk(INIT, refused), S_OK);
    // The answer is that of the second step, which no longer sees the list.
    EXPECT_EQ(Walk(SAFEOP, ignored), S_OK);
    EXPECT_EQ(Walk(INIT), S_OK);
    EXPECT_EQ(Walk(OP, ParameterList()), S_OK);
    EXPECT_EQ(State(), OP);
}

TEST_P(ParameterTest, AFailingEntryIsLoggedAndEndsTheListAndTheWalk)
{
    const auto list = ParameterList()
                          .Add(PID_LogLevel, int16_t(2))
                          .Add(PID_LogLevel, int32_t(1))
                          .Add(PID_LogLevel, int16_t(3));
    object->SetObjectId(OBJECT_ID);
    object->SetObjectName("100%s");
    for (const ObjState from : {INIT, PREOP})
    {
        ASSERT_EQ(Walk(from), S_OK);
        SetLevel(4);
        EXPECT_EQ(Walk(OP, list), HRESULT(0x98112705));
        EXPECT_EQ(State(), from);
        EXPECT_EQ(Level(), 2);
        EXPECT_EQ(std::ranges::count(server.ObjectIds(), OBJECT_ID), from == PREOP);
    }
    ASSERT_EQ(server.Log().size(), 2u);
    for (const auto& line : server.Log())
    {
        EXPECT_EQ(line.nLevel, 20u);
        EXPECT_EQ(line.text,
                  "KmSetObjPara failed ('100%s' OID 0x01010010) hr = 0x98110705, PID = 0x05320012, LEN = 4");
    }
}

TEST_P(ParameterTest, OnlyTheFirstFifteenEntriesAreNumbered)
{
    const std::pair<int, uint32_t> cases[] = {
        {0, 0x98111702}, {14, 0x9811F702}, {15, 0x98110702}, {19, 0x98110702}};
    for (const auto& [nBefore, nResult] : cases)
    {
        ParameterList list;
        for (int i = 0; i < nBefore; ++i)
            list.Add(IGNORABLE, i);
        EXPECT_EQ(Walk(OP, list.Add(PID_LogLevel, int16_t(0), 1)), HRESULT(nResult));
    }
}

} // namespace
} // namespace km::classes
