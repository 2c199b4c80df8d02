#include "support/PersistFixture.h"

namespace km
{
namespace
{

using namespace table;

constexpr RawGuid PT1{1}, PT2{2}, QT1{3}, QT2{4};

Type Marked(Type type, const RawGuid& guid)
{
    type.nFlags |= 0x200000;
    type.guid = guid;
    return type;
}

std::vector<Type> Elementaries()
{
    return {Elementary("BIT", 1, 33), Elementary("DINT", 4, 3), Elementary("INT", 2, 2)};
}

/// "A" DINT at 0, "B" bit 2 of byte 4, "M" of a type with the copy mask 0x0000FFFF at 8, "P" of type PT
/// at 16, and "S" at 40, whose type has a persistent DINT and a persistent bit.
Table Saved()
{
    const Type qt = Marked(Struct("QT", 4, {Member("m", "DINT", 0, 4)}), QT1);
    const Type pt = Marked(Struct("PT", 16,
                                  {Member("x", "DINT", 0, 4), Member("y", "DINT", 4, 4),
                                   Member("z", "INT", 8, 2), Member("q", "QT", 12, 4)}),
                           PT1);
    Type mask = {.name = "MT", .nSize = 4, .copyMask = {0xFF, 0xFF, 0, 0}};
    Type st = Struct("ST", 8, {Member("a", "DINT", 0, 4, 0x100), Member("on", "BIT", 32, 1, 0x120)});
    st.nFlags |= 0x100;
    Table table{
        {{"A", "DINT", BYTES, 0, 4, 0x1, 3},
         {"B", "BIT", BITS, 4 * 8 + 2, 1, 0x3, 33},
         {"M", "MT", BYTES, 8, 4, 0x1},
         {.name = "P", .type = "PT", .nGroup = BYTES, .nOffset = 16, .nSize = 16, .nFlags = 0x1, .guid = PT1},
         {"S", "ST", BYTES, 40, 8}},
        {mask, pt, qt, st}};
    for (const Type& type : Elementaries())
        table.types.push_back(type);
    return table;
}

/// PT with y and x swapped, z gone, w new, and q of a type that has a new member before m.
Table Changed()
{
    Table table = Saved();
    table.symbols[3] = {
        .name = "P", .type = "PT", .nGroup = BYTES, .nOffset = 16, .nSize = 20, .nFlags = 0x1, .guid = PT2};
    table.types[1] = Marked(Struct("PT", 20,
                                   {Member("y", "DINT", 0, 4), Member("x", "DINT", 4, 4),
                                    Member("w", "DINT", 8, 4), Member("q", "QT", 12, 8)}),
                            PT2);
    table.types[2] = Marked(Struct("QT", 8, {Member("n", "INT", 0, 2), Member("m", "DINT", 4, 4)}), QT2);
    return table;
}

struct PersistRestoreTest : PersistFixture
{
    /// Saves distinct values under the saved types, and starts a new server with fresh memory.
    void SaveValues()
    {
        ASSERT_EQ(Download(Saved()), OvxError::None);
        PersistServer& s = *server;
        s.Set<int32_t>(0, -7);
        s.memory[4] = 0x04;
        s.Set<uint32_t>(8, 0x11112222);
        s.Set<int32_t>(16, 10);
        s.Set<int32_t>(20, 20);
        s.Set<int16_t>(24, 30);
        s.Set<int32_t>(28, 40);
        s.Set<int32_t>(40, 50);
        s.memory[44] = 0x01;
        Save();
        NewServer();
    }

    /// Fills the memory with a pattern that restored values stand out from.
    void Fill()
    {
        server->memory.fill(0xAA);
        server->memory[4] = 0xF0;
    }
};

TEST_F(PersistRestoreTest, RestoresEveryKindOfValueIntoTheSameTypes)
{
    SaveValues();
    ASSERT_EQ(Download(Saved()), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(false), 1);
    const PersistServer& s = *server;
    EXPECT_EQ(s.Get<int32_t>(0), -7);
    EXPECT_EQ(s.memory[4], 0xF4);               // Only bit 2 is the symbol's.
    EXPECT_EQ(s.Get<uint32_t>(8), 0xAAAA2222u); // The mask keeps the upper half.
    EXPECT_EQ(s.Get<int32_t>(16), 10);
    EXPECT_EQ(s.Get<int32_t>(28), 40);
    EXPECT_EQ(s.Get<int32_t>(40), 50);
    EXPECT_EQ(s.memory[44], 0xAB); // The bit on, and the others as they were.
    EXPECT_TRUE(s.sink.texts.empty());
}

TEST_F(PersistRestoreTest, RestoresAChangedTypeMemberByMemberFromTheOldTypes)
{
    SaveValues();
    ASSERT_EQ(Download(Changed()), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(true), 2);
    const PersistServer& s = *server;
    EXPECT_EQ(s.Get<int32_t>(16), 20);           // y, now first.
    EXPECT_EQ(s.Get<int32_t>(20), 10);           // x
    EXPECT_EQ(s.Get<uint32_t>(24), 0xAAAAAAAAu); // w is new.
    EXPECT_EQ(s.Get<uint16_t>(28), 0xAAAA);      // q.n is new.
    EXPECT_EQ(s.Get<int32_t>(32), 40);           // q.m through its old type.
    EXPECT_EQ(s.sink.texts, std::vector<std::string>{"Persistent data of symbol 'P' partly restored."});
    EXPECT_EQ(s.sink.classes, std::vector<uint32_t>{0x12});
}

TEST_F(PersistRestoreTest, CountsTheLeavesOfAnArrayOfMoreElementsThanAWordHolds)
{
    SaveValues();
    // x is kept, r is new: 2 to the 20th times 2 to the 20th times 2 to the 24th DINTs, far more than
    // restored.
    const std::string huge = "ARRAY [0..1048575, 0..1048575, 0..16777215] OF DINT";
    Table table = Saved();
    table.symbols[3].guid = PT2;
    table.types[1] = Marked(Struct("PT", 16, {Member("x", "DINT", 0, 4), Member("r", huge, 4, 4)}), PT2);
    table.types.push_back(Array(huge, "DINT", 4, {{0, 1u << 20}, {0, 1u << 20}, {0, 1u << 24}}));
    ASSERT_EQ(Download(table), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(true), 2);
    EXPECT_EQ(server->Get<int32_t>(16), 10);
    EXPECT_EQ(server->sink.texts, std::vector<std::string>{"Persistent data of symbol 'P' partly restored."});
}

TEST_F(PersistRestoreTest, TellsWhyTheFirstSymbolWasNotRestoredAndCountsTheOthers)
{
    struct Case
    {
        void (*change)(Table&);
        const char* pText;
    };
    const Case cases[] = {
        {[](Table& t) { t = Changed(); },
         "Persistent data of symbol 'P' not restored. Symbol type incompatible."},
        {[](Table& t) { t.symbols[0].nSize = 2, t.symbols[0].type = "INT"; },
         "Persistent data of symbol 'A' not restored. Symbol has different size."},
        {[](Table& t) { t.symbols[0].nFlags = 0; },
         "Persistent data of symbol 'A' not restored. Symbol not persistent anymore."},
        {[](Table& t) { t.symbols[0].nSize = 2, t.symbols[0].type = "INT", t.symbols[2].name = "N"; },
         "Persistent data of symbol 'A' not restored. Symbol has different size. Another symbol also not "
         "restored."},
        {[](Table& t) { t.symbols.erase(t.symbols.begin(), t.symbols.begin() + 4); },
         "Persistent data of symbol 'A' not restored. Symbol not found. 3 further symbols also not "
         "restored."},
        {[](Table& t) { t.types[3].members[0].name = "b"; },
         "Persistent data of symbol 'S.a' not restored. Symbol not found."},
    };
    SaveValues();
    for (const Case& c : cases)
    {
        Table table = Saved();
        c.change(table);
        NewServer();
        ASSERT_EQ(Download(table), OvxError::None);
        EXPECT_EQ(Restore(false), 2);
        EXPECT_EQ(server->sink.texts, std::vector<std::string>{c.pText});
    }
}

TEST_F(PersistRestoreTest, WritesNoMemberOfASymbolThatIsGone)
{
    SaveValues();
    Table table = Saved();
    table.symbols[4].name = "T"; // "S" is gone, and "T" lies where it was.
    ASSERT_EQ(Download(table), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(false), 2);
    EXPECT_EQ(server->Get<uint32_t>(40), 0xAAAAAAAAu);
    EXPECT_EQ(server->sink.texts,
              std::vector<std::string>{"Persistent data of symbol 'S' not restored. Symbol not found."});
}

/// "R" at 40 and "S" at 48 keep their members a and on; "W" at 56 is kept whole, its bit and c with it.
Table Structures()
{
    Type st = Struct(
        "ST", 8,
        {Member("a", "DINT", 0, 4, 0x100), Member("on", "BIT", 32, 1, 0x120), Member("c", "INT", 6, 2)});
    st.nFlags |= 0x100;
    Table table{{{"R", "ST", BYTES, 40, 8}, {"S", "ST", BYTES, 48, 8}, {"W", "ST", BYTES, 56, 8, 0x1}}, {st}};
    for (const Type& type : Elementaries())
        table.types.push_back(type);
    return table;
}

struct StructureRestoreTest : PersistRestoreTest
{
    void SaveStructures()
    {
        ASSERT_EQ(Download(Structures()), OvxError::None);
        PersistServer& s = *server;
        s.Set<int32_t>(40, 1);
        s.memory[44] = 0x01;
        s.Set<int32_t>(48, 2);
        s.memory[52] = 0x00;
        s.Set<int32_t>(56, 3);
        s.memory[60] = 0x01;
        s.Set<int16_t>(62, 77);
        Save();
        NewServer();
    }
};

TEST_F(StructureRestoreTest, RestoresTheBitsOfAStructureKeptWhole)
{
    SaveStructures();
    ASSERT_EQ(Download(Structures()), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(false), 1);
    EXPECT_EQ(server->Get<int32_t>(56), 3);
    EXPECT_EQ(server->memory[60], 0xAB); // The bit on, the bits that are no member's as they were.
    EXPECT_EQ(server->Get<int16_t>(62), 77);
}

TEST_F(StructureRestoreTest, WritesNoMemberOfASymbolNotRestoredIntoTheSymbolBefore)
{
    SaveStructures();
    const std::vector<uint8_t> saved = file.Contents();
    // The node of "S" comes behind the header and the three records of "R", 16 + 20 + 20 bytes.
    ASSERT_EQ(saved[8 + 56 + 12], 'S');
    std::vector<uint8_t> damaged = saved;
    damaged[8 + 56 + 10] = 200; // A name longer than the record.
    struct Case
    {
        uint16_t nSymbolFlags;
        const std::vector<uint8_t>& stream;
    };
    for (const Case& c : {Case{0x10, saved}, Case{0, damaged}})
    {
        NewServer();
        Table table = Structures();
        table.symbols[1].nFlags |= c.nSymbolFlags;
        ASSERT_EQ(Download(table), OvxError::None);
        file.Replace(c.stream);
        Fill();
        EXPECT_EQ(Restore(false), 2);
        const PersistServer& s = *server;
        EXPECT_EQ(s.Get<int32_t>(40), 1);
        EXPECT_EQ(s.memory[44], 0xAB);
        EXPECT_EQ(s.Get<uint32_t>(48), 0xAAAAAAAAu);
        EXPECT_EQ(s.memory[52], 0xAA);
        EXPECT_EQ(s.Get<int32_t>(56), 3);
        // The members of "S" are not counted: only "S" itself was not restored.
        ASSERT_EQ(s.sink.texts.size(), 1u);
        EXPECT_EQ(s.sink.texts[0].find("Another"), std::string::npos) << s.sink.texts[0];
    }
}

TEST_F(StructureRestoreTest, KeepsAMemberRecordInsideItsSymbol)
{
    SaveStructures();
    std::vector<uint8_t> damaged = file.Contents();
    // The record ".a" of "R", behind the header and the node of "R", is renamed "X.a": "R" and it would
    // name the member a of "RX".
    ASSERT_EQ(damaged[8 + 16 + 12], '.');
    damaged[8 + 16 + 10] = 3;
    const char renamed[] = "X.a";
    std::copy_n(renamed, 4, damaged.begin() + 8 + 16 + 12);
    file.Replace(damaged);
    Table table = Structures();
    table.symbols.insert(table.symbols.begin(), {"RX", "ST", BYTES, 0, 8});
    ASSERT_EQ(Download(table), OvxError::None);
    Fill();
    EXPECT_EQ(Restore(false), 2);
    EXPECT_EQ(server->Get<uint32_t>(0), 0xAAAAAAAAu);
    EXPECT_EQ(server->Get<uint32_t>(40), 0xAAAAAAAAu);
    EXPECT_EQ(server->Get<int32_t>(48), 2);
}

/// "D", a DINT seen through 40 types of two members each, all of which share its 4 bytes: a walk through all
/// of them would visit 2 to the 40th parts. The types and "D" carry GUIDs from `nGuids` on; the outermost
/// type claims `nOuterSize` bytes.
Table SharedParts(uint8_t nGuids, uint32_t nOuterSize = 4)
{
    Table table;
    table.types = Elementaries();
    std::string previous = "DINT";
    for (uint8_t k = 1; k <= 40; ++k)
    {
        const std::string name = "T" + std::to_string(k);
        table.types.push_back(Marked(Struct(name, k == 40 ? nOuterSize : 4,
                                            {Member("a", previous, 0, 4), Member("b", previous, 0, 4)}),
                                     {uint8_t(nGuids + k)}));
        previous = name;
    }
    table.symbols.push_back(
        {.name = "D", .type = previous, .nGroup = BYTES, .nSize = 4, .nFlags = 0x1, .guid = RawGuid{nGuids}});
    return table;
}

TEST_F(PersistRestoreTest, EndsTheWalkThroughTypesThatShareTheirParts)
{
    ASSERT_EQ(Download(SharedParts(0)), OvxError::None);
    server->Set<int32_t>(0, 9);
    Save();
    // Whole into the same types, and member by member into types of other GUIDs.
    for (const auto& [nGuids, bOld] : {std::pair{0, false}, std::pair{100, true}})
    {
        NewServer();
        ASSERT_EQ(Download(SharedParts(uint8_t(nGuids))), OvxError::None);
        EXPECT_NE(Restore(bOld), 1) << nGuids;
        EXPECT_EQ(server->sink.texts.size(), 1u) << nGuids;
    }
}

TEST_F(PersistRestoreTest, EndsTheWalkThroughSharedPartsOfATypeThatClaimsToBeHuge)
{
    // The leaves of the changed type are counted against the 4 bytes saved, not the size that it claims.
    ASSERT_EQ(Download(SharedParts(0)), OvxError::None);
    Save();
    NewServer();
    ASSERT_EQ(Download(SharedParts(100, UINT32_MAX)), OvxError::None);
    EXPECT_EQ(Restore(true), 0);
    EXPECT_EQ(server->sink.texts,
              std::vector<std::string>{"Persistent data of symbol 'D' not restored. Symbol not found."});
}

TEST_F(PersistRestoreTest, EndsTheMemberWiseWalkThroughSharedPartsAfterAFewThousandLookups)
{
    // "D" is saved under the GUID of its type, which it has no longer: its 2 to the 40th parts would each be
    // looked up by their paths. A restore takes many records, so each may cost only a little.
    const auto shared = [](uint8_t nGuids) {
        Table table = SharedParts(nGuids);
        table.symbols[0].guid = RawGuid{uint8_t(nGuids + 40)};
        return table;
    };
    ASSERT_EQ(Download(shared(0)), OvxError::None);
    Save();
    NewServer();
    ASSERT_EQ(Download(shared(100)), OvxError::None);
    server->nLookups = 0;
    EXPECT_EQ(Restore(true), 2);
    EXPECT_LT(server->nLookups, 100'000u);
    EXPECT_EQ(server->sink.texts, std::vector<std::string>{"Persistent data of symbol 'D' partly restored."});
}

TEST_F(PersistRestoreTest, NeverRestoresAllFromAStreamCutShort)
{
    SaveValues();
    ASSERT_EQ(Download(Saved()), OvxError::None);
    const std::vector<uint8_t> whole = file.Contents();
    const std::vector<uint8_t> types = typeFile.Contents();
    for (size_t nLength = 0; nLength < whole.size(); ++nLength)
    {
        file.Replace({whole.begin(), whole.begin() + nLength});
        EXPECT_NE(Restore(false), 1) << nLength;
    }
    for (size_t nLength = 0; nLength < types.size(); ++nLength)
    {
        typeFile.Replace({types.begin(), types.begin() + nLength});
        std::unique_ptr<SymbolDataBlock> pOld;
        CBufferedArchive archive(&typeFile, ARCHIVE_LOADING, 16);
        EXPECT_FALSE(server->LoadSymbolData(archive, pOld)) << nLength;
        EXPECT_EQ(pOld, nullptr);
    }
}

TEST_F(PersistRestoreTest, RefusesRecordsWhoseLengthsDisagree)
{
    SaveValues();
    ASSERT_EQ(Download(Saved()), OvxError::None);
    std::vector<uint8_t> bytes = file.Contents();
    // The first record, "A", claims a name that runs into its value, then a value larger than the record.
    for (const auto& [nAt, nValue] : {std::pair{18u, 9u}, std::pair{12u, 64u}})
    {
        std::vector<uint8_t> damaged = bytes;
        damaged[nAt] = uint8_t(nValue);
        file.Replace(damaged);
        Fill();
        EXPECT_EQ(Restore(false), 2);
        EXPECT_EQ(server->Get<uint32_t>(0), 0xAAAAAAAAu);
        EXPECT_EQ(server->Get<int32_t>(16), 10);
    }
}

/// A bit member of `nBits` bits from bit `nOffset`, the elements of its own dimension from `nLower`.
Type BitMember(std::string name, uint32_t nOffset, uint32_t nBits, int32_t nLower = 0)
{
    Type member = Member(name, "BIT", nOffset, nBits, 0x120);
    if (nBits > 1)
        member.dimensions = {{nLower, nBits}};
    return member;
}

/// "S" at byte 8, of a type with persistent bit members: one at bit 7, three at bits 14 to 16, eight at bits
/// 20 to 27, numbered from 1. `more` are further members.
Table BitMembers(std::vector<Type> more = {}, std::optional<RawGuid> guid = {})
{
    std::vector<Type> members = {BitMember("one", 7, 1), BitMember("three", 14, 3),
                                 BitMember("eight", 20, 8, 1)};
    members.insert(members.end(), more.begin(), more.end());
    Type bt = Struct("BT", 8, members);
    bt.nFlags |= 0x100;
    Table table{{{"S", "BT", BYTES, 8, 8}}, Elementaries()};
    table.types.push_back(Array("ARRAY [0..2] OF BIT", "BIT", 3, {{0, 3}}, 0x20));
    if (guid)
    {
        // Kept whole, and so restored member by member when the type changes.
        table.symbols[0].nFlags = 0x1;
        table.symbols[0].guid = guid;
        bt = Marked(bt, *guid);
    }
    table.types.push_back(bt);
    return table;
}

struct BitMemberTest : PersistRestoreTest
{
    /// The bits of the members as bytes 8 to 11 hold them, all other bits set.
    static constexpr uint8_t SAVED[] = {0xFF, 0x7F, 0x5F, 0xFA};

    void SaveBits(const Table& table)
    {
        ASSERT_EQ(Download(table), OvxError::None);
        std::copy(std::begin(SAVED), std::end(SAVED), server->memory.begin() + 8);
        Save();
        NewServer();
    }

    std::vector<uint8_t> Bytes8To11() const { return {&server->memory[8], &server->memory[12]}; }
};

TEST_F(BitMemberTest, SavesEachBitOfAMemberAsARecordOfItsOwn)
{
    SaveBits(BitMembers());
    auto bit = [](uint8_t nValue) { return Blob().U8(nValue); };
    Blob records;
    records.Append(Node(0, "S")).Append(Record(1, ".one", 0, bit(1))).Append(Node(1, ".three"));
    for (const auto& [name, nValue] : {std::pair{"[0]", 1}, {"[1]", 0}, {"[2]", 1}})
        records.Append(Record(2, name, 0, bit(nValue)));
    records.Append(Node(1, ".eight"));
    for (const auto& [name, nValue] : {std::pair{"[1]", 1},
                                       {"[2]", 0},
                                       {"[3]", 1},
                                       {"[4]", 0},
                                       {"[5]", 0},
                                       {"[6]", 1},
                                       {"[7]", 0},
                                       {"[8]", 1}})
        records.Append(Record(2, name, 0, bit(nValue)));
    EXPECT_EQ(file.Contents(), Blob().U32(15).U32(300).Append(records));
}

TEST_F(BitMemberTest, RestoresEachBitAndLeavesItsNeighbours)
{
    SaveBits(BitMembers());
    ASSERT_EQ(Download(BitMembers()), OvxError::None);
    // Bytes 8 to 11 around the members' bits, cleared and then set.
    const std::pair<uint8_t, std::vector<uint8_t>> cases[] = {{0x00, {0x80, 0x40, 0x51, 0x0A}},
                                                              {0xFF, {0xFF, 0x7F, 0x5F, 0xFA}}};
    for (const auto& [nFill, expected] : cases)
    {
        server->memory.fill(nFill);
        EXPECT_EQ(Restore(false), 1);
        EXPECT_EQ(Bytes8To11(), expected);
        EXPECT_EQ(server->memory[7], nFill);
        EXPECT_EQ(server->memory[12], nFill);
    }
    EXPECT_TRUE(server->sink.texts.empty());
}

TEST_F(BitMemberTest, RestoresTheBitsByTheirPathsWhereverTheMembersLieNow)
{
    SaveBits(BitMembers());
    // eight first, across bytes 8 and 9; three across bytes 9 and 10; one at bit 31; a new member after them.
    Type bt = Struct("BT", 8,
                     {BitMember("eight", 4, 8, 1), BitMember("three", 15, 3), BitMember("one", 31, 1),
                      Member("n", "DINT", 4, 4, 0x100)});
    bt.nFlags |= 0x100;
    Table moved{{{"S", "BT", BYTES, 8, 8}}, Elementaries()};
    moved.types.push_back(bt);
    ASSERT_EQ(Download(moved), OvxError::None);
    server->memory.fill(0);
    EXPECT_EQ(Restore(false), 2); // n is new, and the stream has no value for it.
    // eight 1,0,1,0,0,1,0,1 at bits 4 to 11, three 1,0,1 at bits 15 to 17, one at bit 31.
    EXPECT_EQ(Bytes8To11(), (std::vector<uint8_t>{0x50, 0x8A, 0x02, 0x80}));
    EXPECT_TRUE(server->sink.texts.empty());

    // With four of the eight bits gone, those four are not restored.
    NewServer();
    Table fewer = BitMembers();
    fewer.types.back().members[2].dimensions = {{1, 4}};
    fewer.types.back().members[2].nSize = 4;
    ASSERT_EQ(Download(fewer), OvxError::None);
    EXPECT_EQ(Restore(false), 2);
    // The parser tells of each index out of range first.
    ASSERT_FALSE(server->sink.texts.empty());
    EXPECT_EQ(server->sink.texts.back(),
              "Persistent data of symbol 'S.eight[5]' not restored. Symbol not found. 3 "
              "further symbols also not restored.");
    EXPECT_EQ(server->sink.classes.back(), 0x12u);
}

TEST_F(BitMemberTest, RestoresTheBitsOfAChangedTypeMemberByMember)
{
    SaveBits(BitMembers({}, PT1));
    Table changed = BitMembers({}, PT2);
    std::swap(changed.types.back().members[0].nOffset, changed.types.back().members[1].nOffset);
    changed.types.back().members[0].nOffset = 0;  // one
    changed.types.back().members[1].nOffset = 29; // three, at bits 29 to 31
    ASSERT_EQ(Download(changed), OvxError::None);
    server->memory.fill(0);
    EXPECT_EQ(Restore(true), 1);
    // one at bit 0, eight where it was, three 1,0,1 at bits 29 to 31.
    EXPECT_EQ(Bytes8To11(), (std::vector<uint8_t>{0x01, 0x00, 0x50, 0xAA}));
    EXPECT_TRUE(server->sink.texts.empty());
}

TEST_F(BitMemberTest, NeverRestoresAllOfAMemberWhoseBitsHaveNoPaths)
{
    // Three bits from bit 40 that no path names one by one.
    const Table table = BitMembers({Member("raw", "BIT", 40, 3, 0x120)});
    SaveBits(table);
    EXPECT_EQ(ByteReader(file.Contents()).U32(), 15u);
    ASSERT_EQ(Download(table), OvxError::None);
    EXPECT_EQ(Restore(false), 2);
    EXPECT_EQ(Bytes8To11(), (std::vector<uint8_t>{0x80, 0x40, 0x51, 0x0A}));
}

TEST_F(BitMemberTest, RestoresBitsThatFillAByteAsThatByte)
{
    // Eight bits at byte 12 that no path names one by one: kept as the byte.
    const Table table = BitMembers({Member("raw", "BIT", 32, 8, 0x120)});
    ASSERT_EQ(Download(table), OvxError::None);
    server->memory[12] = 0xA5;
    SaveBits(table);
    ASSERT_EQ(Download(table), OvxError::None);
    EXPECT_EQ(Restore(false), 1);
    EXPECT_EQ(server->memory[12], 0xA5);
    EXPECT_EQ(Bytes8To11(), (std::vector<uint8_t>{0x80, 0x40, 0x51, 0x0A}));
    EXPECT_EQ(server->memory[13], 0);
    EXPECT_EQ(server->sink.texts, std::vector<std::string>{});

    // A bit saved for "one" does not become the byte that "one" is now.
    NewServer();
    file.Replace({});
    SaveBits(BitMembers());
    Table wider = BitMembers();
    wider.types.back().members[0] = Member("one", "BIT", 32, 8, 0x120);
    ASSERT_EQ(Download(wider), OvxError::None);
    server->memory[12] = 0x5A;
    EXPECT_EQ(Restore(false), 2);
    EXPECT_EQ(server->memory[12], 0x5A);
    EXPECT_EQ(server->sink.texts, std::vector<std::string>{"Persistent data of symbol 'S.one' not restored. "
                                                           "Symbol has different size."});
}

TEST_F(BitMemberTest, RestoresTheBitsOfAMemberOfANamedArrayType)
{
    // Three bits from bit 33, in byte 12: the dimensions that name them one by one are their type's.
    const Table table = BitMembers({Member("named", "ARRAY [0..2] OF BIT", 33, 3, 0x120)});
    // The same, one level deeper: "O.in.named".
    Table nested = table;
    Type outer = Struct("OT", 8, {Member("in", "BT", 0, 8)});
    outer.nFlags |= 0x100;
    nested.types.push_back(outer);
    nested.symbols[0] = {"O", "OT", BYTES, 8, 8};
    // Byte 12 as saved, before the restore, and after it.
    const std::tuple<const Table*, uint8_t, uint8_t, uint8_t> cases[] = {
        {&nested, 0xFB, 0xF5, 0xFB}, {&table, 0x0E, 0x00, 0x0E}, {&table, 0xFB, 0xF5, 0xFB}};
    for (const auto& [pTable, nSaved, nBefore, nAfter] : cases)
    {
        SCOPED_TRACE(testing::Message() << pTable->symbols[0].name << " " << int(nSaved));
        ASSERT_EQ(Download(*pTable), OvxError::None);
        server->memory[12] = nSaved;
        file.Replace({});
        Save();
        NewServer();
        ASSERT_EQ(Download(*pTable), OvxError::None);
        server->memory[12] = nBefore;
        EXPECT_EQ(Restore(false), 1);
        EXPECT_EQ(server->memory[12], nAfter);
        EXPECT_EQ(server->memory[11], 0);
        EXPECT_EQ(server->memory[13], 0);
        EXPECT_EQ(server->sink.texts, std::vector<std::string>{});
        NewServer();
    }

    // No longer persistent, the member keeps the bits it has; the file is the last one saved.
    Table kept = table;
    kept.types[kept.types.size() - 1].members.back().nFlags = 0x22;
    ASSERT_EQ(Download(kept), OvxError::None);
    server->memory[12] = 0xF5;
    EXPECT_EQ(Restore(false), 2);
    EXPECT_EQ(server->memory[12], 0xF5);
    EXPECT_EQ(server->sink.texts,
              std::vector<std::string>{"Persistent data of symbol 'S.named[0]' not restored. "
                                       "Symbol not persistent anymore. 2 further symbols "
                                       "also not restored."});
}

TEST_F(PersistRestoreTest, StopsAtARecordWhoseLengthIsNoMultipleOf4)
{
    SaveValues();
    ASSERT_EQ(Download(Saved()), OvxError::None);
    // "A", 20 bytes behind the stream's two words, claims 21: one byte more, and "B" and the rest behind it.
    std::vector<uint8_t> bytes = file.Contents();
    ASSERT_EQ(bytes[8], 20);
    bytes[8] = 21;
    bytes[4] += 1;
    bytes.insert(bytes.begin() + 8 + 20, 0);
    file.Replace(bytes);
    Fill();
    EXPECT_EQ(Restore(false), 0);
    EXPECT_EQ(server->memory[4], 0xF0); // "B" would set bit 2.
    EXPECT_EQ(server->Get<uint32_t>(16), 0xAAAAAAAAu);
}

TEST_F(PersistRestoreTest, RestoresFromMemoryAllButTheRecordsKeptOut)
{
    Table table = Saved();
    table.symbols[0].nFlags |= 0x4000;
    ASSERT_EQ(Download(table), OvxError::None);
    server->Set<int32_t>(0, 1);
    server->Set<int32_t>(16, 2);
    ASSERT_EQ(server->CopyPersistentData(0, nullptr, nullptr, nullptr), OvxError::None);
    Fill();
    EXPECT_EQ(server->RestorePersistentData(), OvxError::None);
    EXPECT_EQ(server->Get<uint32_t>(0), 0xAAAAAAAAu);
    EXPECT_EQ(server->Get<int32_t>(16), 2);
}

TEST_F(PersistRestoreTest, RestoresAllOfAnEmptyStreamOnlyIntoAnEmptyArea)
{
    file.Replace(std::vector<uint8_t>(8, 0));
    ASSERT_EQ(Download({}), OvxError::None);
    EXPECT_EQ(Restore(false), 1);
    ASSERT_EQ(Download(Saved()), OvxError::None);
    EXPECT_EQ(Restore(false), 0);
}

} // namespace
} // namespace km
