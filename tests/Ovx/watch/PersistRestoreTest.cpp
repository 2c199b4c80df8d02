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
/// of them would visit 2 to the 40th parts. The types and "D" carry GUIDs from `nGuids` on.
Table SharedParts(uint8_t nGuids)
{
    Table table;
    table.types = Elementaries();
    std::string previous = "DINT";
    for (uint8_t k = 1; k <= 40; ++k)
    {
        const std::string name = "T" + std::to_string(k);
        table.types.push_back(
            Marked(Struct(name, 4, {Member("a", previous, 0, 4), Member("b", previous, 0, 4)}),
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
