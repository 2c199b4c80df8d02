/*
 * Resolves text paths to handles and checks that reading, writing or calling through them touches
 * exactly the memory they name. OddTable adds symbols to the machine's table that lie over the
 * same variables under other types, and the fixture downloads that table before a test body runs.
 * The successful data paths mostly go through ExpectReaches, which compares a copy of the whole of
 * `memory` before and after the write. Refused paths are checked for their result code and for
 * leaving no record in use, so a test that counts records has to release its handles first.
 */
#include "support/WatchFixture.h"

namespace km
{
namespace
{

using namespace table;

/// The machine, seen also through the odder shapes that a table can have.
Table OddTable()
{
    using machine::Variables;
    Table odd = machine::Table();
    // Registers a symbol together with its type; the two are tied by the type's name, and the
    // symbol takes its size from the type. The offset counts from the start of Variables, which is
    // how a new symbol comes to lie over an existing variable.
    const auto symbol = [&](std::string name, const Type& type, size_t nOffset, uint16_t nFlags = 0) {
        odd.symbols.push_back(
            {name, type.name, machine::MEMORY_GROUP, uint32_t(nOffset), type.nSize, nFlags});
        odd.types.push_back(type);
    };
    // Lays a pointer with a count behind it over the variable `buffer`. The attribute names the
    // member that holds the array's length, so an open bound is known only when a path is resolved
    // against live memory. "unsized" names a member that the structure lacks, which is answered
    // with 0x716.
    const auto buffer = [&](std::string name, const Type& array, std::string length = "count") {
        Type data = Member("p", "POINTER TO " + array.name, 0, POINTER_SIZE, 0x100000);
        data.attributes = {{"kmarraylengthis", length}};
        odd.types.push_back(array);
        symbol(name,
               Struct("T" + name, sizeof(machine::Buffer), {data, Member("count", "UDINT", POINTER_SIZE, 4)}),
               offsetof(Variables, buffer));
    };

    // These two types belong to no symbol of their own: the first is the row type of "rows" and
    // the target of a cast in PointersAndReferences.
    odd.types.push_back(Array("ARRAY [0..1] OF DINT", "DINT", 8, {{0, 2}}));
    odd.types.push_back(Array("ARRAY [0..3] OF INT", "INT", 8, {{0, 4}}));
    // The bit's offset counts in bits: 11 is bit 3 of the second byte, hence the mask 0x08 one
    // byte behind samples[2] in the Bits test.
    odd.types.push_back(Struct("Flags", 4, {Member("b", "BIT", 11, 1, 0x20)}));
    buffer("rows", Array("ARRAY [*] OF ARRAY [0..1] OF DINT", "ARRAY [0..1] OF DINT", 0, {{0, 0}}));
    // A dimension is a lower bound and a count, and a count of 0 stands for an open bound. With
    // bounds {0, open} and {1, 2}, the path grid.p^[3,2] leads to element 3 * 2 + (2 - 1) = 7.
    buffer("grid", Array("ARRAY [*,1..2] OF DINT", "DINT", 0, {{0, 0}, {1, 2}}));
    buffer("jagged", Array("ARRAY [*] OF ARRAY [1..*] OF DINT", "ARRAY [1..*] OF DINT", 0, {{0, 0}}));
    buffer("flags", Array("ARRAY [*] OF Flags", "Flags", 0, {{0, 0}}));
    // The elements hold a counted pointer themselves, so a path can pass through two counts; the
    // second one is answered with 0x734.
    buffer("twice", Array("ARRAY [*] OF Buffer", "Buffer", 0, {{0, 0}}));
    buffer("four", Array("ARRAY [*,*,*,*] OF INT", "INT", 0, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
    // The element type is the array itself, so a walk down the element types would find no end; a
    // path into it must still be answered, with 0x721.
    buffer("endless", Array("Endless", "Endless", 0, {{0, 0}}));
    buffer("unsized", Array("ARRAY [*] OF INT", "INT", 0, {{0, 0}}), "missing");
    // Two declared levels share one list of dimensions: 3 * 4 elements of 2 bytes make the 24. The
    // lower bound of -1 makes nested[0] the second row and nested[-1,3] the last element of the
    // first.
    symbol("nested", Array("ARRAY [-1..1] OF ARRAY [0..3] OF INT", "INT", 24, {{-1, 3}, {0, 4}}),
           offsetof(Variables, matrix));

    // A member that takes its data from the member of the same name in the owner: alias.values
    // reaches Main.values, whatever the offset of 0 says.
    const auto moved = [](std::string name, std::string owner) {
        Type member = Member(name, "DINT", 0, 4, 0x20000);
        member.attributes = {{"KmDataItemOwner", owner}};
        return member;
    };
    // "loop" names its own symbol as owner and so leads back to itself. The owner of "x" has 254
    // characters, which a dot and the member's name bring to 256. Both must end in 0x710.
    symbol("alias",
           Struct("Alias", 4,
                  {moved("values", "Main"), moved("pSmall", "Main"), moved("loop", "alias"),
                   moved("x", std::string(254, 'x'))}),
           0);

    // Arrays of bits: members that begin inside a byte, at one, or do not fill their last; a row of an
    // array of arrays; an array of pairs of bits; and a row that is a symbol of its own.
    const auto bitMember = [](std::string name, uint32_t nOffset, uint32_t nBits, int32_t nLow) {
        // With the flag 0x20 both offset and size count bits. The dimension stands on the member
        // itself, while "named" below finds its dimension through the name of its type.
        Type member = Member(name, "BIT", nOffset, nBits, 0x20);
        member.dimensions = {{nLow, nBits}};
        return member;
    };
    symbol("packed",
           Struct("Packed", 2,
                  {bitMember("bits", 2, 8, 1), bitMember("aligned", 8, 8, 0), bitMember("twelve", 0, 12, 0),
                   Member("named", "ARRAY [0..2] OF BIT", 3, 3, 0x20)}),
           offsetof(Variables, bitArray));
    odd.types.push_back(Array("ARRAY [0..2] OF BIT", "BIT", 3, {{0, 3}}, 0x20));
    // Unlike `symbol`, this takes the byte size separately, because the size of a bit type counts
    // bits: bitGrid has a type size of 16 and a symbol size of 2.
    const auto bitSymbol = [&](std::string name, const Type& type, uint32_t nBytes, uint32_t nGroup) {
        odd.symbols.push_back({name, type.name, nGroup, offsetof(Variables, bitArray), nBytes});
        odd.types.push_back(type);
    };
    bitSymbol("bitGrid", Array("ARRAY [0..1] OF ARRAY [0..7] OF BIT", "BIT", 16, {{0, 2}, {0, 8}}, 0x20), 2,
              machine::MEMORY_GROUP);
    bitSymbol("pairs", Array("ARRAY [0..7] OF BIT2", "BIT2", 16, {{0, 8}}, 0x20), 2, machine::MEMORY_GROUP);
    // Covers the second byte of bitArray, the same byte as bitRows[1], so a plain symbol and a
    // path can be compared. Its type is added once, further down, since bitRows uses it too.
    odd.symbols.push_back({"row1", "Row", machine::MEMORY_GROUP, offsetof(Variables, bitArray) + 1, 1});
    // Of bits whose type the table lacks.
    bitSymbol("flagRow", Array("ARRAY [0..7] OF FLAG", "FLAG", 8, {{0, 8}}, 0x20), 1, machine::MEMORY_GROUP);
    odd.types.push_back(Struct("Holder", POINTER_SIZE, {Member("itf", "IMotor", 0, POINTER_SIZE, 0x8)}));
    // Lies over pNull, so a test must point pNull at something before it follows this reference.
    symbol("holder", ReferenceTo("Holder"), offsetof(Variables, pNull), 0x4);
    // Reads the pointer pSmall as a reference to sixteen bits, which start at a byte and fill two,
    // so that the whole array can be served as memory.small.
    symbol("rBits", ReferenceTo("ARRAY [0..15] OF BIT"), offsetof(Variables, pSmall), 0x4);
    symbol("bitRows", Array("ARRAY [0..1] OF Row", "Row", 2, {{0, 2}}), offsetof(Variables, bitArray));
    odd.types.push_back(Array("Row", "BIT", 8, {{0, 8}}, 0x20));

    // A motor whose reference property leads to a structure with an interface pointer.
    odd.types.push_back(Struct("Host", sizeof(machine::Motor),
                               {Member("Home", "REFERENCE TO Holder", 0, POINTER_SIZE, 0x44)},
                               {{"__getHome", 6, "REFERENCE TO Holder", POINTER_SIZE}}));
    // Lies over pMotor and so sees the same motor as a Host, whose property Home leads to a Holder
    // instead of a point.
    symbol("rHost", ReferenceTo("Host"), offsetof(Variables, pMotor), 0x4);
    return odd;
}

struct PathTest : WatchFixture
{
    // EXPECT and not ASSERT, because the fatal GoogleTest macros return from the function and
    // cannot be used in a constructor.
    PathTest() { EXPECT_EQ(Download(OddTable()), OvxError::None); }

    // Zero after a release or a refusal shows that the path gave back the records it took while
    // being resolved.
    uint32_t UsedRecords() { return server.Symbols().pData->pools.Used(); }

    std::vector<uint8_t> Snapshot() const
    {
        const auto* pFirst = reinterpret_cast<const uint8_t*>(&memory);
        return {pFirst, pFirst + sizeof(memory)};
    }

    /// A write of ones through the path must set these bits, in each of these bytes, and no others.
    void ExpectReaches(const char* pPath, void* pPlace, size_t nSize, uint8_t nMask = 0xFF)
    {
        SCOPED_TRACE(pPath);
        const uint32_t nHandle = Handle(pPath);
        // A single bit travels as one byte of value 1 and lands as its mask: for Main.bitArray[13]
        // the test writes 0x01 and expects 0x20 in the second byte, as 13 = 8 + 5.
        const std::vector<uint8_t> ones(nSize, nMask == 0xFF ? 0xFF : 1);
        std::vector<uint8_t> expected = Snapshot();
        // The expected byte is replaced by the mask, not combined with it, so the other bits of
        // that byte must be zero before the call.
        std::fill_n(&expected[static_cast<uint8_t*>(pPlace) - reinterpret_cast<uint8_t*>(&memory)], nSize,
                    nMask);

        EXPECT_EQ(Write(nHandle, ones), OvxError::None);
        EXPECT_EQ(Snapshot(), expected);
        // Asking for 200 bytes shows that the answer ends with the variable and not with the
        // length of the request.
        EXPECT_EQ(Read(nHandle, 200).data, ones);
        // Clears the place again, since later paths in the same test may reach the same bytes and
        // expect zeros around their own.
        std::memset(pPlace, 0, nSize);
        EXPECT_EQ(Release(nHandle), OvxError::None);
        EXPECT_EQ(UsedRecords(), 0u);
    }

    // Takes the length from the C++ type. An array is passed by reference and keeps its extent, so
    // memory.matrix[1] counts as a whole row and not as a pointer.
    template <class T>
    void ExpectReaches(const char* pPath, T& variable)
    {
        ExpectReaches(pPath, &variable, sizeof(T));
    }
};

TEST_F(PathTest, MembersAndElements)
{
    // Names match in any letter case. Below, the lower bounds of the declared types count:
    // limits[3] is the C++ element 2, while matrix starts at 0 in both.
    ExpectReaches("main.POINT.Y", memory.point.y);
    ExpectReaches("Main.axis.target", memory.axis.target);
    ExpectReaches("Main.axis.limits[3]", memory.axis.limits[2]);
    ExpectReaches("Main.values[2]", memory.values[1]);
    ExpectReaches("Main.matrix[1,2]", memory.matrix[1][2]);
    ExpectReaches("Main.axes[1].target.y", memory.axes[1].target.y);
    ExpectReaches("nested[0]", memory.matrix[1]);
    ExpectReaches("nested[-1,3]", memory.matrix[0][3]);
    ExpectReaches("Group.arr[4]", memory.groupArray[3]);
    ExpectReaches("alias.values[3]", memory.values[2]);
    ExpectReaches("alias.pSmall^", memory.small);
}

TEST_F(PathTest, PointersAndReferences)
{
    ExpectReaches("Main.pSmall^", memory.small);
    ExpectReaches("Main.pPoint^.y", memory.point.y);
    // The type in angle brackets replaces the declared one at the same address: as a DINT the
    // point is its x, and as an array of two DINT its element 1 is y, four bytes on.
    ExpectReaches("Main.pPoint^<dint>", memory.point.x);
    ExpectReaches("Main.pPoint^<ARRAY [0..1] OF DINT>[1]", memory.point.y);
    ExpectReaches("Main.rAxis.mode", memory.axis.mode);
    // A reference is followed without a ^, so the path names the point itself and not the bytes of
    // the pointer.
    ExpectReaches("Main.axis.rHome", memory.point);
    ExpectReaches("Main.rAxis.rHome.y", memory.point.y);
    ExpectReaches("Main.rAxis.pNext^.limits[2]", memory.axes[1].limits[1]);
}

TEST_F(PathTest, Bits)
{
    ExpectReaches("Main.bitArray[13]", &memory.bitArray[1], 1, 0x20);
    ExpectReaches("Main.axes[1].fault", &memory.axes[1].bits, 1, 0x20);
    ExpectReaches("Main.rAxis.enabled", &memory.axis.bits, 1, 0x01);
    ExpectReaches("Main.axis.pNext^.fault", &memory.axes[1].bits, 1, 0x20);
    // A time index starts at the first element, which is bit 0 of the row.
    ExpectReaches("bitRows[1][t]", &memory.bitArray[1], 1, 0x01);
    ExpectReaches("rBits", memory.small);
    // The member starts at bit 2 with lower bound 1, so element 8 is bit 2 + 7 = 9, the second bit
    // of the next byte.
    ExpectReaches("packed.bits[8]", &memory.bitArray[1], 1, 0x02);
    ExpectReaches("flags.p^[2].b", reinterpret_cast<uint8_t*>(&memory.samples[2]) + 1, 1, 0x08);
}

TEST_F(PathTest, AnArrayOfBitsIsServedAsItsBytesAndAnElementAsOneBit)
{
    struct Case
    {
        const char* pPath;
        // A whole row travels as its packed byte, an element as a byte of 0 or 1: bitGrid[1] reads
        // 3C, while packed.aligned[5] reads 01, as bit 5 of 3C is set.
        std::vector<uint8_t> read;
        std::vector<uint8_t> written;
        std::array<uint8_t, 2> after; ///< `bitArray` after the write.
    };
    // Before each write `bitArray` holds A5 3C.
    const Case cases[] = {
        {"bitRows[1]", {0x3C}, {0xC3}, {0xA5, 0xC3}},
        {"bitRows[0]", {0xA5}, {0x00}, {0x00, 0x3C}},
        {"packed.aligned", {0x3C}, {0xFF}, {0xA5, 0xFF}},
        {"bitGrid[1]", {0x3C}, {0x81}, {0xA5, 0x81}},
        {"bitRows[1][2]", {0x01}, {0x00}, {0xA5, 0x38}},
        {"bitRows[1][0]", {0x00}, {0x01}, {0xA5, 0x3D}},
        {"bitGrid[0,7]", {0x01}, {0x00}, {0x25, 0x3C}},
        {"packed.bits[3]", {0x00}, {0x01}, {0xB5, 0x3C}}, // Bit 2 + 2 of the first byte.
        {"packed.bits[7]", {0x00}, {0x01}, {0xA5, 0x3D}}, // Bit 2 + 6: the first of the next byte.
        {"packed.aligned[5]", {0x01}, {0x00}, {0xA5, 0x1C}},
        {"packed.named[1]", {0x00}, {0x01}, {0xB5, 0x3C}}, // Bit 3 + 1, through the dimensions of its type.
        {"packed.named[2]", {0x01}, {0x00}, {0x85, 0x3C}},
        {"flagRow[2]", {0x01}, {0x00}, {0xA1, 0x3C}},
        {"flagRow[t]", {0x01}, {0x00}, {0xA4, 0x3C}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pPath);
        // Both bytes are set again for each case because the write of the case before has changed
        // them.
        memory.bitArray[0] = 0xA5;
        memory.bitArray[1] = 0x3C;
        const uint32_t nHandle = Handle(test.pPath);
        const host::Answer answer = Read(nHandle, 4);
        EXPECT_EQ(answer.result, OvxError::None);
        EXPECT_EQ(answer.data, test.read);

        // Only the two bytes of bitArray are patched into the copy, so a write that spills into a
        // neighbouring variable fails here.
        std::vector<uint8_t> expected = Snapshot();
        std::ranges::copy(test.after, expected.begin() + offsetof(machine::Variables, bitArray));
        EXPECT_EQ(Write(nHandle, test.written), OvxError::None);
        EXPECT_EQ(Snapshot(), expected);
        EXPECT_EQ(Release(nHandle), OvxError::None);
    }
    EXPECT_EQ(UsedRecords(), 0u);
}

TEST_F(PathTest, StaticAndDynamicHandlesOfARowOfBitsAgree)
{
    memory.bitArray[1] = 0x3C;
    // One handle comes from a symbol of the table and the other from a path through an array.
    // Writing through each and reading through the other shows that neither keeps a value of its
    // own.
    const uint32_t nStatic = Handle("row1");
    const uint32_t nDynamic = Handle("bitRows[1]");
    EXPECT_EQ(Read(nStatic, 4).data, std::vector<uint8_t>{0x3C});
    EXPECT_EQ(Read(nDynamic, 4).data, std::vector<uint8_t>{0x3C});
    const uint8_t nFirst = 0x5A;
    const uint8_t nSecond = 0x81;
    EXPECT_EQ(Write(nDynamic, {&nFirst, 1}), OvxError::None);
    EXPECT_EQ(Read(nStatic, 4).data, std::vector<uint8_t>{0x5A});
    EXPECT_EQ(Write(nStatic, {&nSecond, 1}), OvxError::None);
    EXPECT_EQ(Read(nDynamic, 4).data, std::vector<uint8_t>{0x81});
    EXPECT_EQ(Release(nDynamic), OvxError::None);
}

TEST_F(PathTest, BitsThatNoReadOrWriteCouldServeWholeAreRefused)
{
    // Begins inside a byte; ends inside one; an element of two bits; a row and a pair at a time index.
    for (const char* pPath : {"packed.bits", "packed.named", "packed.twelve", "pairs[3]", "pairs[t]"})
    {
        // It is the range as a whole that is refused: packed.bits[3] and packed.named[1] are
        // single bits of the same members and are served.
        EXPECT_EQ(TryHandle(pPath).result, OvxError::SymbolNotFound) << pPath;
        EXPECT_EQ(UsedRecords(), 0u) << pPath;
    }
}

TEST_F(PathTest, DynamicArrays)
{
    // The 16 bytes show a count of four. For "rows" and "grid" the same count stands for rows and
    // not for DINTs, which is why grid.p^[3,2] may reach samples[7].
    ExpectReaches("Main.buffer.pData^", memory.samples, 16);
    ExpectReaches("Main.buffer.pData^[4]", memory.samples[3]);
    ExpectReaches("rows.p^[1]", &memory.samples[2], 8);
    ExpectReaches("rows.p^[2][1]", memory.samples[5]);
    ExpectReaches("grid.p^[3,2]", memory.samples[7]);

    // With two open bounds the count is split: the low half gives the rows, the high half their
    // length. So [1][2] is element 1 * 3 + (2 - 1) = 4, and a row has 12 bytes.
    memory.buffer.count = 0x0003'0002; // Two rows of three.
    ExpectReaches("jagged.p^[1][2]", memory.samples[4]);
    ExpectReaches("jagged.p^[1]", &memory.samples[3], 12);
}

TEST_F(PathTest, PropertiesAndMethods)
{
    // Properties are checked like plain variables. The comparison covers the whole motor, so their
    // accessors must change nothing but the value they stand for.
    ExpectReaches("Main.motor.Speed", memory.motor.speed);
    ExpectReaches("Main.pMotor^#speed", memory.motor.speed);
    ExpectReaches("Main.itf.Speed", memory.motor.speed);
    ExpectReaches("Main.motor#Home", memory.motor.home);
    ExpectReaches("Main.motor.Home.y", memory.motor.home.y);

    // Gives "holder" and the Home of "rHost" an interface pointer to find. This has to follow the
    // checks above, which clear motor.home after use.
    memory.pNull = reinterpret_cast<machine::Point*>(&memory.itf);
    std::memcpy(&memory.motor.home, &memory.itf, sizeof(void*));
    for (const char* pPath : {"Main.motor#Start", "Main.pMotor^#Start.ignored", "Main.itf.Start",
                              "Main.motor#<IMotor>Start", "holder.itf.Start", "rHost#Home.itf.Start"})
    {
        // Start sets the state to 1; clearing it first proves that this very call ran and not an
        // earlier one.
        memory.motor.state = 0;
        EXPECT_EQ(Call(Handle(pPath)).result, OvxError::None) << pPath;
        EXPECT_EQ(memory.motor.state, 1) << pPath;
    }
}

TEST_F(PathTest, ATimeIndexRemembersItsArray)
{
    const DynamicSymbolRecord* pHead = server.OvxGetDynSymbolArrayEntry(Handle("main.AXES[t].TARGET.y"));
    // Fatal, since the lines below dereference the record.
    ASSERT_TRUE(pHead);
    // The path is kept in the spelling of the table, not in that of the request.
    EXPECT_EQ(pHead->Path(), "Main.axes[t].target.y");
    // The record points at the element with time index 0; a later one lies at this offset plus its
    // index times nTimeElementSize, for as many as nTimeElementCount tells.
    EXPECT_EQ(pHead->nIndexOffset, offsetof(machine::Variables, axes[0].target.y));
    EXPECT_EQ(pHead->nTimeElementCount, 2u);
    EXPECT_EQ(pHead->nTimeElementSize, sizeof(machine::Axis));
}

TEST_F(PathTest, ABadPathTellsWhyAndKeepsNoRecord)
{
    // Grows to 9 + 5000 * 7 = 35009 characters, to be answered like any short path that is wrong.
    std::string deep = "Main.axis";
    for (int i = 0; i < 5000; ++i)
        deep += ".pNext^";
    // Grouped by the expected code. 4294967297 is 2^32 + 1 and would become the valid index 1 if
    // its digits were gathered in 32 bits without a check. Main.matrix[1] is refused because one
    // declared level needs all its indices at once, whereas nested[0] is a row of an array of
    // arrays.
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {0x710,
         {"Main.point.",
          "Main.point.z",
          "Main.point[0]",
          "Main.point.x^",
          "Main.pPoint.x",
          "Main.pPoint^.z",
          "Main.axis.pNext^^",
          "Main.values[01]",
          "Main.values[+1]",
          "Main.values[1 ]",
          "Main.values[1",
          "Main.values[t",
          "Main.values[4294967297]",
          "Main.matrix[1]",
          "Main.matrix[1,2,3]",
          "Main.motor.Speed.x",
          "Main.motor#Speed.x",
          "Main.motor.Home.z",
          "Main.pPoint^<DINT",
          "alias.loop",
          "alias.x",
          deep + '\0'}},
        {0x721,
         {"Main.values[0]", "Main.values[6]", "Main.matrix[0,4]", "Main.axis.limits[0]",
          "Main.buffer.pData^[0]", "rows.p^[0][2]", "grid.p^[0,3]", "four.p^", "four.p^[0,0,0,0]",
          "endless.p^[0]"}},
        {0x70C, {"Main.motor#", "Main.motor#state", "Main.motor#<None>Start", "Main.motor#<<Point>>Start"}},
        {0x716, {"unsized.p^[0]"}},
        {0x734, {"twice.p^[0].pData^[1]"}}};
    for (const auto& [nError, paths] : cases)
        for (const std::string& path : paths)
        {
            // The message is cut to 40 characters, because the longest path has thousands.
            EXPECT_EQ(uint32_t(TryHandle(path).result), nError) << path.substr(0, 40);
            EXPECT_EQ(UsedRecords(), 0u) << path.substr(0, 40);
        }
}

} // namespace
} // namespace km
