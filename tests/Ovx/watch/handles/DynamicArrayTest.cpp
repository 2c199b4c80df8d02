/*
 * Checks access to arrays whose lengths lie in other variables: with one or more dimensions, as
 * arrays of arrays, and with objects as elements. StoreTable describes the pointers of a Store as
 * arrays of several shapes, and the fixture aims them at its own `cells` and `motors`. Paths reach
 * the store as s, through StoreServer's data group, or as p^, through a pointer in the machine's
 * memory. Fixed bounds are checked when a handle is made and dynamic ones when it is used, so
 * tests change the extents under existing handles.
 */
#include "support/WatchFixture.h"

#include <numeric>

namespace km
{
namespace
{

using enum OvxError;
using machine::Motor;
using table::Blob;
using table::POINTER_SIZE;

/// Dynamic arrays of several shapes. Those of INT all lie over the same cells.
struct Store
{
    // One less than the fixture has, so that the third motor exists in memory but lies outside the
    // array.
    uint32_t nMotors = 2;
    uint16_t extents[2] = {2, 3};
    uint8_t nRows = 4;
    int16_t* pCells = nullptr;
    Motor* pMotors = nullptr;
};

/// Shows a store as a symbol data group, in which the lengths lie at inner offsets.
struct StoreServer : MachineServer
{
    static constexpr uint32_t GROUP = 0x200000;
    static constexpr uint32_t OFFSET = 0x80;

    using MachineServer::MachineServer;

    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t& nLength) override
    {
        if (nGroup != GROUP)
            return MachineServer::GetDataAddress(nGroup, nOffset, nLength);
        // Only the start of the store has an address. A length must be found from there, since
        // asking for `extents` by its own offset 0x84 gives null.
        return nOffset == OFFSET && nLength <= sizeof(store) ? reinterpret_cast<uint8_t*>(&store) : nullptr;
    }

    Store store;
};

table::Table StoreTable()
{
    using namespace table;
    Table all = machine::Table();
    std::vector<Type> members = {Member("nMotors", "UDINT", offsetof(Store, nMotors), 4),
                                 Member("extents", "INT", offsetof(Store, extents), 4),
                                 Member("nRows", "BYTE", offsetof(Store, nRows), 1)};
    // A dimension is a lower bound and a count. In the arrays below, a count of 0 marks a
    // dimension whose extent is read from a length variable.
    members[1].dimensions = {{0, 2}};
    const auto add = [&](const char* pName, const char* pLength, const Type& array) {
        const uint32_t nOffset = array.base == "Motor" ? offsetof(Store, pMotors) : offsetof(Store, pCells);
        members.push_back(Member(pName, "POINTER TO " + array.name, nOffset, POINTER_SIZE, 0x100000));
        // Names the member that holds the lengths. Where two dimensions are dynamic, extents[0]
        // serves the outer and extents[1] the inner one, even if they belong to nested arrays.
        members.back().attributes = {{"KmArrayLengthIs", pLength}};
        all.types.insert(all.types.end(), {array, PointerTo(array.name)});
    };
    // Registers the element type and returns a dynamic array of it that begins at 1. As it runs
    // for an argument of `add`, the element enters the table before the array that names it.
    const auto arrayOf = [&](const Type& element) {
        all.types.push_back(element);
        return Array("ARRAY [1..*] OF " + element.name, element.name, 0, {{1, 0}});
    };
    add("motors", "nMotors", Array("ARRAY [1..*] OF Motor", "Motor", 0, {{1, 0}}));
    add("grid", "extents", Array("ARRAY [1..*, -1..*] OF INT", "INT", 0, {{1, 0}, {-1, 0}}));
    add("rows", "nRows", Array("ARRAY [1..*, 1..3] OF INT", "INT", 0, {{1, 0}, {1, 3}}));
    add("lines", "nRows", arrayOf(Array("ARRAY [0..2] OF INT", "INT", 6, {{0, 3}})));
    add("nested", "extents", arrayOf(Array("ARRAY [0..*] OF INT", "INT", 0, {{0, 0}})));
    add("cube", "extents", arrayOf(Array("ARRAY [0..*, 5..6] OF INT", "INT", 0, {{0, 0}, {5, 2}})));
    // A row of 5 x 13325 x 80581 bytes, which is 0x140000005: wrapped to 32 bits it would still look whole.
    all.types.push_back(Elementary("Five", 5, OTHER_TYPE));
    add("wide", "nRows",
        Array("ARRAY [1..*, 0..13324, 0..80580] OF Five", "Five", 0, {{1, 0}, {0, 13325}, {0, 80581}}));
    all.types.insert(all.types.end(), {Struct("Store", sizeof(Store), members), PointerTo("Store")});
    all.symbols.insert(all.symbols.end(),
                       {{"s", "Store", StoreServer::GROUP, StoreServer::OFFSET, sizeof(Store)},
                        {"p", "POINTER TO Store", machine::MEMORY_GROUP, offsetof(machine::Variables, pNull),
                         POINTER_SIZE}});
    return all;
}

struct DynamicArray : WatchFixtureOf<StoreServer>
{
    DynamicArray()
    {
        store.pCells = cells.data();
        store.pMotors = motors.data();
        // The table shows this pointer as p, a pointer to Store, whatever its type in C++.
        memory.pNull = reinterpret_cast<machine::Point*>(&store);
        EXPECT_EQ(Download(StoreTable()), None);
    }

    /// Expects that reading and writing a path reach these cells and no others.
    void ExpectCells(const std::string& path, size_t nFirst, size_t nCount)
    {
        SCOPED_TRACE(path);
        // Distinct values tell which cells a read has reached. Comparing all cells at the end
        // shows that the neighbours kept theirs and that the write of one byte too many changed
        // nothing.
        std::iota(cells.begin(), cells.end(), 100);
        auto expected = cells;
        Blob before;
        Blob after;
        for (size_t i = nFirst; i < nFirst + nCount; ++i)
        {
            before.U16(100 + i);
            after.U16(500 + i);
            expected[i] = int16_t(500 + i);
        }
        const uint32_t nHandle = Handle(path);
        EXPECT_EQ(Blob().Append(Read(nHandle, 64).data), before);
        EXPECT_EQ(Write(nHandle, after), None);
        EXPECT_EQ(Write(nHandle, Blob().Zeros(after.size() + 1)), InvalidSize);
        EXPECT_EQ(cells, expected);
    }

    Store& store = server.store;
    std::array<int16_t, 12> cells{};
    std::array<Motor, 3> motors;
};

TEST_F(DynamicArray, EachPathReachesItsCells)
{
    // The first cell, counted from 0 row by row, and the number of cells. With extents 2 and 3,
    // grid^[2,0] is 1 x 3 + 1 = 4, as its second index begins at -1, and cube^[2][1,6] is 6 + 1 x
    // 2 + 1 = 9.
    const struct
    {
        const char* pPath;
        size_t nFirst;
        size_t nCount;
    } cases[] = {{"grid^[1,-1]", 0, 1},   {"grid^[1,1]", 2, 1},   {"grid^[2,0]", 4, 1},
                 {"grid^", 0, 6},         {"rows^[1,2]", 1, 1},   {"rows^[4,3]", 11, 1},
                 {"rows^", 0, 12},        {"lines^[1][2]", 2, 1}, {"lines^[3][1]", 7, 1},
                 {"lines^[2]", 3, 3},     {"lines^", 0, 12},      {"nested^[1][2]", 2, 1},
                 {"nested^[2][1]", 4, 1}, {"nested^[2]", 3, 3},   {"cube^[1][2,5]", 4, 1},
                 {"cube^[2][1,6]", 9, 1}, {"cube^[2][1]", 8, 2},  {"cube^[2]", 6, 6}};
    for (const std::string owner : {"s.", "p^."})
        for (const auto& [pPath, nFirst, nCount] : cases)
            ExpectCells(owner + pPath, nFirst, nCount);

    // Elements that are dynamic themselves have no size, so their array cannot be named as a whole.
    EXPECT_EQ(TryHandle("s.nested^").result, SymbolNotFound);
}

TEST_F(DynamicArray, SizesAbove4GiBAreRefusedRatherThanWrapped)
{
    // Even the first element gets no handle, because a single row is already too large.
    for (const char* pPath : {"s.wide^", "s.wide^[1,0,0]", "s.wide^[1,13324,80580]"})
        EXPECT_NE(TryHandle(pPath).result, None) << pPath;

    // 2 x 65535 x 65535 bytes of the whole grid, as its extents say at the access.
    const uint32_t nGrid = Handle("s.grid^");
    store.extents[0] = store.extents[1] = 65535;
    EXPECT_EQ(Read(nGrid, 64).result, InvalidArrayIndex);
    // Behind a pointer the whole grid must be there, so it is given back the size of its cells.
    store.extents[0] = 2;
    store.extents[1] = 3;
    cells[1] = 7;
    EXPECT_EQ(Blob().Append(Read(nGrid, 4).data), Blob().U16(0).U16(7));
}

TEST_F(DynamicArray, AnIndexOutsideItsOwnDimensionIsRefused)
{
    // These break bounds that the type itself fixes, so no handle is made. By its offset alone,
    // rows^[1,4] would pass for rows^[2,1].
    for (const char* pPath : {"s.grid^[0,0]", "s.grid^[1,-2]", "s.rows^[1,0]", "s.rows^[1,4]",
                              "s.lines^[1][3]", "s.nested^[1][-1]", "s.cube^[1][0,7]"})
        EXPECT_EQ(TryHandle(pPath).result, InvalidArrayIndex) << pPath;

    // A dynamic extent is known only at the access.
    for (const char* pPath :
         {"s.grid^[1,2]", "s.grid^[3,-1]", "s.rows^[5,1]", "s.nested^[3]", "s.cube^[1][3,5]"})
        EXPECT_EQ(Set<int16_t>(Handle(pPath), 1), InvalidArrayIndex) << pPath;
    // Some of these indexes would still fall on existing cells, such as grid^[1,2] on that of
    // grid^[2,-1], so unchanged cells show that no write got through.
    EXPECT_EQ(cells, decltype(cells){});
}

TEST_F(DynamicArray, AHandleFollowsTheExtentsAndThePointer)
{
    std::iota(cells.begin(), cells.end(), 100);
    const uint32_t nHandle = Handle("s.grid^[2,0]");
    EXPECT_EQ(Get<int16_t>(nHandle), 104);
    // Rows of 5 instead of 3 move the element from cell 4 to 1 x 5 + 1 = 6, and moving the pointer
    // by two cells then makes it 8.
    store.extents[1] = 5;
    EXPECT_EQ(Get<int16_t>(nHandle), 106);
    store.pCells += 2;
    EXPECT_EQ(Get<int16_t>(nHandle), 108);
    store.extents[0] = 1;
    EXPECT_EQ(Read(nHandle, 2).result, InvalidArrayIndex);
    // The first index is still out of range here, so this answer also shows that the null pointer
    // is noticed before the index is checked.
    store.pCells = nullptr;
    EXPECT_EQ(Read(nHandle, 2).result, AccessNotPermitted);
}

TEST_F(DynamicArray, MethodsAndPropertiesActOnTheirElement)
{
    EXPECT_EQ(Call(Handle("s.motors^[2]#Start")).result, None);
    EXPECT_EQ(Call(Handle("p^.motors^[1]#Abort")).result, None);
    // A handle can be made for an element that is not there yet. Its call is refused without
    // touching the motor, and the same handle works once nMotors is 3.
    const uint32_t nThird = Handle("s.motors^[3]#Start");
    EXPECT_EQ(Call(nThird).result, InvalidArrayIndex);
    EXPECT_EQ(motors[0].state, -1);
    EXPECT_EQ(motors[1].state, 1);
    EXPECT_EQ(motors[2].state, 0);
    store.nMotors = 3;
    EXPECT_EQ(Call(nThird).result, None);
    EXPECT_EQ(motors[2].state, 1);

    EXPECT_EQ(Set<int32_t>(Handle("s.motors^[2].Speed"), 70), None);
    // Relies on nMotors having been raised to 3 above.
    EXPECT_EQ(Set<int32_t>(Handle("s.motors^[3].Home.y"), 9), None);
    EXPECT_EQ(Get<int32_t>(Handle("s.motors^[2]#Speed")), 70);
    EXPECT_EQ(motors[0].speed, 0);
    EXPECT_EQ(motors[1].speed, 70);
    EXPECT_EQ(motors[2].home.y, 9);
}

} // namespace
} // namespace km
