/*
 * Checks how the server turns persistent values into one stream of records and the marked types
 * into a second one. Most tests download a table, put known bytes where the server reads its
 * values, copy and save, then compare the result with bytes built by hand. A save writes what the
 * latest copy took, not what memory holds at that moment, so the order is download, set values,
 * copy, save. Some tables are refused by the download itself because walking their persistent data
 * would take too much.
 */
#include "support/PersistFixture.h"

namespace km
{
namespace
{

using namespace table;

/// "A" DINT at 0; "B" the bit 2 of byte 4; "S" of type ST at 8; "Arr" of two ST at 16. ST has a persistent
/// DINT a, a persistent bit on at its byte 4 and an INT c that is not kept.
Table Layout()
{
    // The position and size of "on" count bits, so 32 is bit 0 of byte 4, while "a" and "c" count
    // bytes.
    const Type st = Struct(
        "ST", 8,
        {Member("a", "DINT", 0, 4, 0x100), Member("on", "BIT", 32, 1, 0x120), Member("c", "INT", 6, 2)});
    Type persistentSt = st;
    persistentSt.nFlags |= 0x100;
    // "Arr" and "S" have no flags of their own and are saved because their types carry 0x100; "A"
    // and "B" are kept by their symbol flags. An array dimension is a lower bound and a number of
    // elements, so {1, 2} stands for [1..2].
    return {{{"A", "DINT", BYTES, 0, 4, 0x1, 3},
             {"Arr", "ARRAY [1..2] OF ST", BYTES, 16, 16},
             {"B", "BIT", BITS, 4 * 8 + 2, 1, 0x3, 33},
             {"S", "ST", BYTES, 8, 8}},
            {Array("ARRAY [1..2] OF ST", "ST", 16, {{1, 2}}, 0x100), Elementary("BIT", 1, 33),
             Elementary("DINT", 4, 3), Elementary("INT", 2, 2), persistentSt}};
}

using PersistTest = PersistFixture;

TEST_F(PersistTest, SavesEveryRecordWithTheValuesCopiedLast)
{
    ASSERT_EQ(Download(Layout()), OvxError::None);
    PersistServer& s = *server;
    s.Set<int32_t>(0, -2);
    // In each byte holding a tested bit, the other bits have the opposite value, so a wrong mask
    // or shift would change the saved result.
    s.memory[4] = 0xFB; // All but bit 2.
    s.Set<int32_t>(8, 0x01020304);
    s.memory[12] = 0x01;
    s.Set<int16_t>(14, 77); // Not kept.
    s.Set<int32_t>(16, 5);
    s.memory[20] = 0xFE;
    s.Set<int32_t>(24, 6);
    s.memory[28] = 0x01;
    Save();

    // The stream starts with the number of records and the bytes that follow. The first argument
    // of a record is its depth, and children come right after their parent. A node has no data and
    // takes 16 bytes here; a value takes 20, a bit too, as its single byte is padded to four: 4 *
    // 16 + 8 * 20 = 224.
    const Blob expected = Blob()
                              .U32(12)
                              .U32(20 + 16 + 16 + 20 + 20 + 16 + 20 + 20 + 20 + 16 + 20 + 20)
                              .Append(Record(0, "A", 4, Blob().U32(0xFFFFFFFE)))
                              .Append(Node(0, "Arr"))
                              .Append(Node(1, "[1]"))
                              .Append(Record(2, ".a", 4, Blob().U32(5)))
                              .Append(Record(2, ".on", 0, Blob().U8(0)))
                              .Append(Node(1, "[2]"))
                              .Append(Record(2, ".a", 4, Blob().U32(6)))
                              .Append(Record(2, ".on", 0, Blob().U8(1)))
                              .Append(Record(0, "B", 0, Blob().U8(0)))
                              .Append(Node(0, "S"))
                              .Append(Record(1, ".a", 4, Blob().U32(0x01020304)))
                              .Append(Record(1, ".on", 0, Blob().U8(1)));
    EXPECT_EQ(file.Contents(), expected);

    // The counters start above zero to show that sizes are added to them. The node of the array
    // itself is not counted: two elements with a node, ".a" and ".on" each give 6.
    uint32_t nRecords = 1;
    uint32_t nBytes = 4;
    const TypeDescriptor* pArray = s.FindDataType("ARRAY [1..2] OF ST");
    ASSERT_NE(pArray, nullptr);
    s.SizePersistentData(*pArray, nullptr, nRecords, nBytes);
    EXPECT_EQ(nRecords, 1u + 6);
    EXPECT_EQ(nBytes, 4u + 16 + 20 + 20 + 16 + 20 + 20);
}

TEST_F(PersistTest, EachCopyFindsTheValuesWhereTheyAreNowOrSavesZeros)
{
    ASSERT_EQ(Download({{{"A", "DINT", BYTES, 0, 4, 0x1, 3}, {"B", "BIT", BITS, 4 * 8 + 2, 1, 0x3, 33}},
                        {Elementary("BIT", 1, 33), Elementary("DINT", 4, 3)}}),
              OvxError::None);
    PersistServer& s = *server;
    std::array<uint8_t, 64> moved{};
    s.Set<int32_t>(0, 7);
    moved[0] = 8;
    // 0x04 is bit 2 of byte 4, where "B" lies.
    moved[4] = 0x04;
    const auto saved = [](uint32_t nA, uint8_t nB) {
        return Blob()
            .U32(2)
            .U32(40)
            .Append(Record(0, "A", 4, Blob().U32(nA)))
            .Append(Record(0, "B", 0, Blob().U8(nB)));
    };

    Save();
    s.pMapped = &moved;
    Save();
    s.pMapped = nullptr;
    Save();
    // The file is not emptied between saves, so the three streams follow each other: from the
    // first memory, from the moved one, and zeros when nothing is mapped.
    EXPECT_EQ(file.Contents(), saved(7, 0).Append(saved(8, 1)).Append(saved(0, 0)));
}

TEST_F(PersistTest, SavesTwoZerosWithoutSymbolData)
{
    Save();
    EXPECT_EQ(file.Contents(), Blob().Zeros(8));
    EXPECT_EQ(typeFile.Contents(), Blob().Zeros(8));
}

TEST_F(PersistTest, SavesTheMarkedTypesInTheOrderOfTheDownload)
{
    Table table = Layout();
    const Type marked = {.name = "ZT", .nSize = 4, .nFlags = 0x200001};
    const Type other = {.name = "AT", .nSize = 2, .nFlags = 0x200001};
    // "ZT" goes first and "AT" last, so sorting by name would swap them and fail the comparison.
    table.types.insert(table.types.begin(), marked);
    table.types.push_back(other);
    ASSERT_EQ(Download(table), OvxError::None);
    Save();
    const Blob entries = Blob().Append(marked.Encode()).Append(other.Encode());
    EXPECT_EQ(typeFile.Contents(), Blob().U32(2).U32(entries.size()).Append(entries));
}

struct Bracket
{
    static void Enter(void* p) { static_cast<Bracket*>(p)->calls += "("; }
    static void Leave(void* p) { static_cast<Bracket*>(p)->calls += ")"; }
    std::string calls;
};

TEST_F(PersistTest, BracketsTheCopyAsTheModeSays)
{
    Bracket bracket;
    EXPECT_EQ(server->CopyPersistentData(1, &bracket, Bracket::Enter, Bracket::Leave), OvxError::None);
    EXPECT_EQ(bracket.calls, ""); // Nothing to copy without symbol data.

    Table table = Layout();
    table.symbols.push_back({"Z", "LREAL", BYTES, 32, 8, 0x1, 5});
    table.types.push_back(Elementary("LREAL", 8, 5));
    ASSERT_EQ(Download(table), OvxError::None);

    EXPECT_EQ(server->CopyPersistentData(1, &bracket, Bracket::Enter, Bracket::Leave), OvxError::None);
    EXPECT_EQ(bracket.calls, "()");
    // The calls accumulate, so without this the next check would see "()()".
    bracket.calls.clear();
    EXPECT_EQ(server->CopyPersistentData(2, &bracket, Bracket::Enter, Bracket::Leave), OvxError::None);
    EXPECT_EQ(bracket.calls, "()"); // Only the LREAL is neither a bit nor 1, 2 or 4 bytes long.
    for (const uint32_t nMode : {1u, 2u})
    {
        EXPECT_EQ(server->CopyPersistentData(nMode, nullptr, Bracket::Enter, Bracket::Leave),
                  OvxError::Incompatible);
        EXPECT_EQ(server->CopyPersistentData(nMode, &bracket, Bracket::Enter, nullptr),
                  OvxError::Incompatible);
    }
    EXPECT_EQ(server->CopyPersistentData(3, &bracket, Bracket::Enter, Bracket::Leave),
              OvxError::Incompatible);
}

/// Sets the bits of the layout while the values are bracketed, and clears them after.
struct BitBracket
{
    static void Set(void* p, uint8_t value)
    {
        for (const uint32_t nByte : {4u, 12u, 20u, 28u})
            static_cast<PersistServer*>(p)->memory[nByte] = value;
    }
    // The context must be a PersistServer pointer, because Set casts it back from void*.
    static void Enter(void* p) { Set(p, 0xFF); }
    static void Leave(void* p) { Set(p, 0); }
};

TEST_F(PersistTest, CopiesBitsInsideTheBracketOnlyWhenItSpansTheWholeCopy)
{
    ASSERT_EQ(Download(Layout()), OvxError::None);
    // The data bytes of "Arr[1].on", "Arr[2].on", "B" and "S.on" in the stream.
    constexpr size_t BIT_DATA[] = {96, 152, 172, 228};
    // Mode 0 calls no bracket and mode 2 has no value here that needs one, so both copy cleared
    // bits. Mode 1 copies while the bits are set; they are cleared again before the save, so the 1
    // can only come from the copy.
    for (const auto& [nMode, nBit] : {std::pair{0u, 0}, std::pair{1u, 1}, std::pair{2u, 0}})
    {
        EXPECT_EQ(server->CopyPersistentData(nMode, &*server, BitBracket::Enter, BitBracket::Leave),
                  OvxError::None);
        // Each mode needs an empty file, or the offsets in BIT_DATA would not fit its stream.
        file.Replace({});
        CBufferedArchive archive(&file, ARCHIVE_STORING, 64);
        EXPECT_EQ(server->SavePersistentData(archive), OvxError::None);
        // The archive buffers 64 bytes, so the end of the stream may not be in the file before
        // this.
        archive.Flush();
        const std::vector<uint8_t> saved = file.Contents();
        // 8 bytes of counts and 224 of records.
        ASSERT_EQ(saved.size(), 232u);
        for (const size_t nAt : BIT_DATA)
            EXPECT_EQ(saved[nAt], nBit) << nMode << " " << nAt;
    }
}

TEST_F(PersistTest, RefusesATableOfBillionsOfRecordsAtOnce)
{
    Table table = Layout();
    table.symbols.push_back({"Huge", "ARRAY [0..99999, 0..99999] OF ST", BYTES, 0, 0});
    // 100000 * 100000 elements are 10^10, more than 32 bits can count, even before their members.
    table.types.push_back(
        Array("ARRAY [0..99999, 0..99999] OF ST", "ST", 0, {{0, 100000}, {0, 100000}}, 0x100));
    EXPECT_EQ(Download(table), OvxError::NoMemory);
}

TEST_F(PersistTest, RefusesATableOfFewRecordsButBillionsOfMembersAtOnce)
{
    // A million elements, each a record of its own, whose type has a thousand members that keep nothing.
    Table table = Layout();
    // The type is persistent but its members are not, so an element adds one node and no values.
    // The records stay at about a million, while visiting the members would take 10^9 steps; a
    // limit on records alone could miss this.
    Type wide = Struct("WT", 4, {});
    wide.nFlags |= 0x100;
    for (int i = 0; i < 1000; ++i)
        wide.members.push_back(Member("m" + std::to_string(i), "DINT", 0, 4));
    table.types.push_back(wide);
    table.types.push_back(Array("ARRAY [0..999999] OF WT", "WT", 4000000, {{0, 1000000}}, 0x100));
    table.symbols.push_back({"Wide", "ARRAY [0..999999] OF WT", BYTES, 0, 4000000});
    EXPECT_EQ(Download(table), OvxError::NoMemory);
}

TEST_F(PersistTest, SkipsMembersOfNoSizeAndArraysWithoutElements)
{
    Table table = Layout();
    table.symbols.push_back({"E", "ARRAY [1..0] OF ST", BYTES, 0, 0});
    table.symbols.push_back({"N", "NT", BYTES, 40, 4});
    table.types.push_back(Array("ARRAY [1..0] OF ST", "ST", 0, {{1, 0}}, 0x100));
    // The member is marked persistent, so only its size of zero keeps it out of the stream.
    Type empty = Struct("NT", 4, {Member("none", "DINT", 0, 0, 0x100)});
    empty.nFlags |= 0x100;
    table.types.push_back(empty);
    ASSERT_EQ(Download(table), OvxError::None);
    Save();
    const std::vector<uint8_t> saved = file.Contents();
    // Two nodes more than the layout: "E" and "N", with nothing under them.
    EXPECT_EQ(ByteReader(saved).U32(), 12u + 2);
}

} // namespace
} // namespace km
