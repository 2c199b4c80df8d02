#include "ObjectFixture.h"

#include <cstring>
#include <map>

// A client that has no headers: it knows slot numbers, ids and the order of the fields in a record.

namespace km::classes
{
namespace
{

template <class Result = int32_t, class... Arguments>
Result Slot(void* pInterface, size_t nSlot, Arguments... arguments)
{
    using Function = Result (*)(void*, Arguments...);
    Function* pTable = nullptr;
    std::memcpy(&pTable, pInterface, sizeof pTable);
    return pTable[nSlot](pInterface, arguments...);
}

/// Fields one after the other, each at a multiple of its size. Eight zero bytes follow.
template <class... Fields>
std::vector<uint8_t> Laid(Fields... fields)
{
    std::vector<uint8_t> bytes;
    const auto append = [&](auto field) {
        const size_t nOffset = (bytes.size() + sizeof field - 1) / sizeof field * sizeof field;
        bytes.resize(nOffset + sizeof field);
        std::memcpy(&bytes[nOffset], &field, sizeof field);
    };
    (append(fields), ...);
    bytes.resize(bytes.size() + 8);
    return bytes;
}

template <class... Fields>
std::vector<uint8_t> RecordOf(Fields... head)
{
    return Laid(head..., SAMPLES, CHANNELS, uintptr_t(0), 0);
}

std::vector<uint8_t> Id(const char* pText)
{
    uint32_t n1 = 0;
    uint16_t n2 = 0;
    uint16_t n3 = 0;
    uint8_t b[8] = {};
    EXPECT_EQ(std::sscanf(pText, "%8x-%4hx-%4hx-%2hhx%2hhx-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx", &n1, &n2, &n3, b,
                          b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7),
              11);
    return Laid(n1, n2, n3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

void* Query(void* pObject, const char* pIid)
{
    void* pAnswer = nullptr;
    EXPECT_EQ(Slot(pObject, 1, Id(pIid).data(), &pAnswer), 0) << pIid;
    return pAnswer;
}

struct HandWritten
{
    const char* pClassId;
    const char* pIid;
    std::vector<uint8_t> record;
};

HandWritten HandWrittenClass(const std::string& name)
{
    const std::map<std::string, HandWritten> classes = {
        {"CPT1",
         {"05320101-0000-0000-F000-000000000064", "91428835-259F-4DDF-8869-17BF231A7914",
          RecordOf(GAIN, T1, RATE, 0)}},
        {"CIIRCoeff",
         {"05320102-0000-0000-F000-000000000064", "3F953237-23CC-48FB-B99E-1DCD2B5C39AE",
          RecordOf(A, 16, B, 16, 1)}},
        {"CIIRSpec",
         {"05320103-0000-0000-F000-000000000064", "FF706015-2CCC-49A5-AF7A-C71E5D69D5A3",
          RecordOf(1, 1, 0, ORDER, CUTOFF, 0.0, 0.0, 0.0, RATE, 0)}},
        {"CMovAvg",
         {"05320104-0000-0000-F000-000000000064", "A1C3BD94-DAFD-4408-BC8B-C24FFE3F331F",
          RecordOf(ORDER, 0)}},
        {"CPT2",
         {"05320105-0000-0000-F000-000000000064", "917FF183-9AAA-4997-9BF4-3B3A8E0F2F61",
          RecordOf(GAIN, T1, T2, RATE, 0)}},
        {"CPT3",
         {"05320106-0000-0000-F000-000000000064", "8303C44F-8123-48A1-8906-87C677891B48",
          RecordOf(GAIN, T1, T2, T3, RATE, 0)}},
        {"CPTn",
         {"05320107-0000-0000-F000-000000000064", "AF5C6D66-BBE6-4989-84A0-5C0768381FE0",
          RecordOf(GAIN, T1, ORDER, 0, RATE, 0)}},
        {"CIIRSos",
         {"05320108-0000-0000-F000-000000000064", "2E9DA714-6A65-4FB5-A456-227CF6887EFF",
          RecordOf(SECTION, 48, 1)}},
    };
    return classes.at(name);
}

struct SlotClientTest : ObjectFixture
{
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        ASSERT_EQ(Slot(server.ProviderOf(CLSID_CPT1).Get(), 3, Id(own.pClassId).data(),
                       Id("00000012-0000-0000-E000-000000000064").data(), &pObject),
                  0);
    }

    void TearDown() override { EXPECT_EQ(pObject ? Slot(pObject, 2) : 0, 0); }

    const HandWritten own = HandWrittenClass(GetParam().pName);
    IObjectServer* const pServer = &server;
    void* pObject = nullptr;
};
INSTANTIATE_TEST_SUITE_P(, SlotClientTest, testing::ValuesIn(CLASSES), NameOfClass);

TEST_P(SlotClientTest, FiltersLikeAClientWithHeaders)
{
    void* pFilter = Query(pObject, own.pIid);
    ASSERT_TRUE(pFilter);
    bool bConfigured = false;
    EXPECT_FALSE(Slot<bool>(pFilter, 6));
    if (GetParam().classId == CLSID_CIIRSpec)
        EXPECT_EQ(Slot(pFilter, 3, own.record.data(), &bConfigured, 0xDEADu, 0xBEEFu), 0);
    else
        EXPECT_EQ(Slot(pFilter, 3, own.record.data(), &bConfigured), 0);
    EXPECT_TRUE(bConfigured && Slot<bool>(pFilter, 6));

    Block expected{};
    EXPECT_EQ(filter->Configure(Record::Valid), S_OK);
    EXPECT_EQ(filter->Run(INPUT, expected), S_OK);
    for (int i = 0; i < 2; ++i)
    {
        Block out{};
        EXPECT_EQ(Slot(pFilter, 4, INPUT.data(), 48u, out.data(), 48u), 0);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Slot(pFilter, 5), 0);
    }
    EXPECT_EQ(Slot(pFilter, 0), 3);
    EXPECT_EQ(Slot(pFilter, 2), 2);
    EXPECT_EQ(Slot(pFilter, 2), 1);
}

TEST_P(SlotClientTest, NamesAndWalksTheObject)
{
    std::vector<uint8_t> classId(24);
    EXPECT_EQ(Slot(pObject, 3, classId.data()), 0);
    EXPECT_EQ(classId, Id(own.pClassId));

    char name[8] = "";
    EXPECT_EQ(Slot(pObject, 7, "Feed"), 0);
    EXPECT_EQ(Slot(pObject, 5, name, 8u), 0);
    EXPECT_STREQ(name, "Feed");

    const auto word = [&](size_t nSlot) {
        uint32_t nWord = 0;
        EXPECT_EQ(Slot(pObject, nSlot, &nWord), 0);
        return nWord;
    };
    EXPECT_EQ(Slot(pObject, 6, 17u), 0);
    EXPECT_EQ(Slot(pObject, 13, 23u), 0);
    EXPECT_EQ(Slot(pObject, 8, 8u, pServer, Laid(0, 1, 0, 0, 0x05320012, 2, 3).data()), 0);
    EXPECT_EQ(std::tuple(word(4), word(12), word(9)), std::tuple(17u, 23u, 8u));

    int16_t nLevel = 0;
    void* pLevel = &nLevel;
    uint32_t nLength = 2;
    EXPECT_EQ(Slot(pObject, 10, 0x05320012u, &nLength, &pLevel, 0u), 0);
    EXPECT_EQ(nLevel, 3);
    EXPECT_EQ(Slot(pObject, 11, 0x05320012u, 2u, pLevel, 0u), 0);
    EXPECT_EQ(Slot(pObject, 8, 1u, pServer, nullptr), 0);
}

TEST_P(SlotClientTest, ReachesTheOtherInterfaces)
{
    void* pAreas = Query(pObject, "03000012-0000-0000-E000-000000000064");
    void* pParameters = Query(pObject, "03000018-0000-0000-E000-000000000064");
    void* pMessages = Query(pObject, "1FA86DD0-45EC-4BCF-BE15-E602828246DB");
    void* pRoot = Query(pObject, "00000001-0000-0000-E000-000000000064");
    void* pBase = Query(pObject, "00000002-0000-0000-E000-000000000064");
    ASSERT_TRUE(pAreas && pParameters && pMessages && pRoot && pBase);

    void* pData = this;
    uint32_t nSize = 2;
    EXPECT_EQ(Slot<uint32_t>(pAreas, 3, 4u, 0u, 0u, &pData), 0x80004003);
    EXPECT_EQ(Slot<uint32_t>(pAreas, 4, pData), 0x98110712);
    EXPECT_EQ(Slot<uint32_t>(pAreas, 5, 0u, &nSize), 0x9811070B);

    const int16_t nWritten = 7;
    int16_t nRead = 0;
    EXPECT_EQ(Slot<uint32_t>(pParameters, 3, 0x05320012u, 2u), 0x98110703);
    EXPECT_EQ(Slot(pParameters, 5, 0x05320012u, 2u, &nWritten), 0);
    EXPECT_EQ(Slot(pParameters, 4, 0x05320012u, &nSize, &nRead), 0);
    EXPECT_EQ(nRead, 7);
    EXPECT_EQ(Slot<uint32_t>(pParameters, 6, 0x80000000u, &nSize, &pData), 0x9811070B);

    EXPECT_EQ(Slot(pMessages, 3, &pData), 0);
    EXPECT_EQ(pData, nullptr);
    for (void* pInterface : {pAreas, pParameters, pMessages, pRoot, pBase})
        Slot(pInterface, 2);
}

} // namespace
} // namespace km::classes
