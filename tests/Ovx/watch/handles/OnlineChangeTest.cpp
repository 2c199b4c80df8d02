/*
 * Downloads a changed table over a running one and checks which handles live on. With the
 * online-change flag, a handle whose path still fits keeps its number and reads the new place,
 * while one whose path is gone or has another size answers SymbolNotActive. The tests build
 * variants of the machine's table, take handles before the change, and read and release them after
 * it. The last test does this at random and compares the answers with its own model.
 */
#include "support/WatchFixture.h"

#include <algorithm>
#include <map>
#include <random>

namespace km
{
namespace
{

using enum OvxError;
using table::Table;

constexpr uint32_t ONLINE_CHANGE = 0x1;

table::Type& TypeNamed(Table& table, const std::string& name)
{
    return *std::find_if(table.types.begin(), table.types.end(),
                         [&](auto& type) { return type.name == name; });
}

void RemoveSymbol(Table& table, const std::string& name)
{
    std::erase_if(table.symbols, [&](const table::Symbol& symbol) { return symbol.name == name; });
}

/// The machine with Point's members the other way round: x behind y.
Table SwappedPoint()
{
    Table table = machine::Table();
    // Both members have 4 bytes, so the size of Point stays and only the places change. With {11,
    // 22} in memory, y reads 22 before the change and 11 after it.
    auto& members = TypeNamed(table, "Point").members;
    members[0].nOffset = 4;
    members[1].nOffset = 0;
    return table;
}

struct OnlineChange : WatchFixture
{
    // Takes the table by value, so the flag stays out of the caller's copy, which can serve again
    // for a full download.
    OvxError Change(Table table)
    {
        table.nFlags = ONLINE_CHANGE;
        return Download(table);
    }

    /// From the long form of the table's information.
    uint32_t InfoWord(size_t nOffset) { return Load<uint32_t>(ReadAt(0xF00F, 0, 64).data.data() + nOffset); }
    uint32_t InvalidHandles() { return InfoWord(24); }
    uint32_t RecordsUsed() { return InfoWord(20); }
};

TEST_F(OnlineChange, SymbolsAroundANewOneKeepTheirStaticHandles)
{
    Table table = machine::Table();
    RemoveSymbol(table, "Main.flags");
    ASSERT_EQ(Download(table), None);
    const uint32_t nCount = uint32_t(table.symbols.size());
    memory.counter = 7;
    memory.small = 8;
    const uint32_t nCounter = Handle("Main.counter");
    const uint32_t nSmall = Handle("Main.small");

    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_EQ(Handle("Main.counter"), nCounter);
    EXPECT_EQ(Handle("Main.small"), nSmall);
    // An online change keeps the version in the top byte, and the new symbol gets the first number
    // not yet used: 0 to nCount - 1 went to the first download.
    EXPECT_EQ(Handle("Main.flags"), (nCounter & 0xFF000000) | nCount);
    EXPECT_EQ(Get<int32_t>(nCounter), 7);
    EXPECT_EQ(Get<int16_t>(nSmall), 8);
    EXPECT_EQ(InfoWord(0), nCount + 1);
}

/// The machine with "Alias.box", whose member y stands for the y of another symbol.
Table WithAlias(const std::string& owner)
{
    Table table = machine::Table();
    // The attribute names the owner: a path to this y is followed to the member y of that symbol
    // instead of to the box.
    table::Type y = table::Member("y", "DINT", 0, 4, 0x20000);
    y.attributes = {{"KmDataItemOwner", owner}};
    table.types.push_back(table::Struct("Box", 4, {y}));
    table.symbols.insert(table.symbols.begin(), {"Alias.box", "Box", machine::MEMORY_GROUP, 0, 4});
    return table;
}

TEST_F(OnlineChange, ARedirectedPathIsResolvedAgainFromWhatTheClientAsked)
{
    ASSERT_EQ(Download(WithAlias("Main.point")), None);
    memory.point.y = 22;
    memory.axis.target.y = 33;
    const uint32_t nHandle = Handle("Alias.box.y");
    EXPECT_EQ(Get<int32_t>(nHandle), 22);

    ASSERT_EQ(Change(WithAlias("Main.axis.target")), None);
    // The record must remember Alias.box.y and not the path it led to, which would still read 22
    // after the change.
    EXPECT_EQ(Get<int32_t>(nHandle), 33);
    EXPECT_EQ(Release(nHandle), None);
    EXPECT_EQ(RecordsUsed(), 0u);
}

TEST_F(OnlineChange, AMovedMemberKeepsItsHandleAndReadsItsNewPlace)
{
    ASSERT_EQ(Download(), None);
    memory.point = {11, 22};
    const uint32_t nY = Handle("Main.point.y");
    const uint32_t nBehind = Handle("Main.pPoint^.y");
    EXPECT_EQ(Get<int32_t>(nY), 22);

    ASSERT_EQ(Change(SwappedPoint()), None);
    EXPECT_EQ(Get<int32_t>(nY), 11);
    EXPECT_EQ(Get<int32_t>(nBehind), 11);
    // This request finds the carried handle and adds a hold to it, so the path must still be
    // searchable after the change.
    EXPECT_EQ(Handle("Main.point.y"), nY);
    EXPECT_EQ(Release(nY), None);
    EXPECT_EQ(Get<int32_t>(nY), 11) << "still held once";
    EXPECT_EQ(InvalidHandles(), 0u);
}

TEST_F(OnlineChange, AResizedMemberIsNotActiveAndCountedUntilReleased)
{
    ASSERT_EQ(Download(), None);
    const uint32_t nY = Handle("Main.point.y");
    // The second hold matters below: the handle has to survive one release while it is invalid.
    EXPECT_EQ(Handle("Main.point.y"), nY);
    const uint32_t nX = Handle("Main.point.x");

    Table table = machine::Table();
    TypeNamed(table, "Point").members[1] = table::Member("y", "INT", 4, 2);
    ASSERT_EQ(Change(table), None);
    EXPECT_EQ(Read(nY, 4).result, SymbolNotActive);
    EXPECT_EQ(Get<int32_t>(nX), 0);
    EXPECT_EQ(InvalidHandles(), 1u);
    const uint32_t nNew = Handle("Main.point.y");
    EXPECT_NE(nNew, nY) << "a new handle for the new meaning";
    EXPECT_EQ(Release(nNew), None);

    // Invalid handles stay so through further changes, and keep their number.
    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_EQ(Read(nY, 4).result, SymbolNotActive);
    EXPECT_EQ(InvalidHandles(), 1u);
    EXPECT_EQ(Release(nY), None);
    EXPECT_EQ(InvalidHandles(), 1u);
    EXPECT_EQ(Release(nY), None);
    EXPECT_EQ(InvalidHandles(), 0u);
    EXPECT_EQ(Read(nY, 4).result, SymbolNotFound);
}

TEST_F(OnlineChange, HandlesOfARemovedSymbolAreNotActive)
{
    ASSERT_EQ(Download(), None);
    const uint32_t nPoint = Handle("Main.point.x"); // Valid, of the same size, and carried first.
    const uint32_t nAxis = Handle("Main.axis.target.x");
    const uint32_t nStatic = Handle("Main.axis");
    // The valid handle has the lower number, so the outcome of the first one carried must not be
    // kept for the next.
    ASSERT_LT(nPoint & 0x7FFFFF, nAxis & 0x7FFFFF);

    Table table = machine::Table();
    RemoveSymbol(table, "Main.axis");
    ASSERT_EQ(Change(table), None);
    EXPECT_EQ(Read(nPoint, 4).result, None);
    EXPECT_EQ(Read(nAxis, 4).result, SymbolNotActive);
    EXPECT_EQ(Read(nStatic, 4).result, SymbolNotActive);

    // The symbol coming back gets a new static handle; the old ones stay dead.
    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_NE(Handle("Main.axis"), nStatic);
    EXPECT_EQ(Read(nStatic, 4).result, SymbolNotActive);
    EXPECT_EQ(Read(nAxis, 4).result, SymbolNotActive);
}

TEST_F(OnlineChange, AChangeWithoutMemoryForEveryHandleLeavesThemAllAsTheyWere)
{
    client.SetPatience({}); // An answer without packet memory never comes.
    memory.point = {11, 22};
    const std::string removed = "Main.axis.target.x";
    // Moves y and takes away the axis in one table, so a change that fails halfway would leave one
    // of the two handles altered.
    Table table = SwappedPoint();
    RemoveSymbol(table, "Main.axis");

    // Each round lets one more allocation succeed before one fails, so in turn the failure falls
    // on each allocation of the change.
    for (uint64_t nGranted = 0;; ++nGranted)
    {
        SCOPED_TRACE(nGranted);
        ASSERT_EQ(Download(), None);
        const uint32_t nRemoved = Handle(removed); // Made invalid first, then the change may run short.
        const uint32_t nMoved = Handle("Main.point.y");
        ASSERT_LT(nRemoved & 0x7FFFFF, nMoved & 0x7FFFFF);

        const uint64_t nStart = runtime.allocator.Requests();
        runtime.allocator.FailOnce(nGranted);
        const OvxError result = Change(table);
        runtime.allocator.StopFailing();
        // Timeout means that only the answer was lost and the change itself went through.
        if (result == None || result == Timeout)
        {
            EXPECT_EQ(Get<int32_t>(nMoved), 11);
            EXPECT_EQ(Read(nRemoved, 4).result, SymbolNotActive);
            EXPECT_EQ(InvalidHandles(), 1u);
        }
        else
        {
            // Nothing may be half done: the moved member reads its old place, and the handle
            // already made invalid is valid again with its path.
            ASSERT_EQ(result, NoMemory);
            EXPECT_EQ(Get<int32_t>(nMoved), 22);
            EXPECT_EQ(Read(nRemoved, 4).result, None);
            EXPECT_EQ(server.GetSymbolPathByHandle(*server.OvxGetDynSymbolArrayEntry(nRemoved)), removed);
            EXPECT_EQ(InvalidHandles(), 0u);
        }
        // The change asked for no more than nGranted allocations, so the failure was not reached
        // and there is no later place to try.
        if (runtime.allocator.Requests() - nStart <= nGranted)
            break;
    }
}

TEST_F(OnlineChange, AStaticHandleEndsWhenItsSymbolBecomesAReference)
{
    ASSERT_EQ(Download(), None);
    const uint32_t nStatic = Handle("Main.pPoint");

    Table table = machine::Table();
    for (table::Symbol& symbol : table.symbols)
        if (symbol.name == "Main.pPoint")
            symbol = {"Main.pPoint",         "REFERENCE TO Point",
                      machine::MEMORY_GROUP, offsetof(machine::Variables, pPoint),
                      table::POINTER_SIZE,   0x4};
    ASSERT_EQ(Change(table), None);
    // The old number stood for the bytes of the pointer, while the path now leads to the Point
    // behind it.
    EXPECT_EQ(Read(nStatic, 4).result, SymbolNotActive);
    memory.point.y = 5;
    const uint32_t nReference = Handle("Main.pPoint");
    EXPECT_TRUE(nReference & 0x800000) << "a reference is resolved to records";
    EXPECT_EQ(Get<machine::Point>(nReference).y, 5);
}

TEST_F(OnlineChange, NoChainTakesTheNumberOfAHandleStillToBeCarried)
{
    ASSERT_EQ(Download(), None);
    memory.point = {11, 22};
    const uint32_t nX = Handle("Main.point.x");
    const uint32_t nY = Handle("Main.point.y");
    ASSERT_EQ(nY, nX + 1);
    // Frees the lower number and leaves nY above the gap, so that a later chain starts below it.
    ASSERT_EQ(Release(nX), None);
    ASSERT_EQ(Change(machine::Table()), None); // Numbers are given out from the lowest again.
    const uint32_t nBehind = Handle("Main.pPoint^.x");
    ASSERT_EQ(nBehind, nX) << "two records, the second behind the next handle";

    // nBehind is carried first and needs a second record. The lowest free number would be nX + 1,
    // which is nY's and must stay reserved.
    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_EQ(Get<int32_t>(nBehind), 11);
    EXPECT_EQ(Get<int32_t>(nY), 22);
}

TEST_F(OnlineChange, PathsKeepTheirIndicesAndSteps)
{
    ASSERT_EQ(Download(), None);
    // Indices in a path follow the declared bounds: values[3] is the third element, values[2]
    // here, while matrix[1,2] counts from 0.
    memory.values[2] = 33;
    memory.matrix[1][2] = 12;
    memory.samples[1] = 44;
    memory.axis.target.x = 55; // Where "target.y" lies once Point is swapped.
    const std::vector<std::pair<std::string, int32_t>> paths = {{"Main.values[3]", 33},
                                                                {"Main.buffer.pData^[2]", 44},
                                                                {"Main.rAxis.target.y", 55},
                                                                {"Main.axis.pNext^.target.y", 0}};
    std::vector<uint32_t> handles;
    handles.reserve(paths.size());
    for (const auto& [path, nValue] : paths)
        handles.push_back(Handle(path));
    const uint32_t nMatrix = Handle("Main.matrix[1,2]");

    ASSERT_EQ(Change(SwappedPoint()), None);
    memory.axes[1].target.x = 66;
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(Get<int32_t>(handles[i]), i == 3 ? 66 : paths[i].second) << paths[i].first;
    EXPECT_EQ(Get<int16_t>(nMatrix), 12);
    EXPECT_EQ(InvalidHandles(), 0u);
}

TEST_F(OnlineChange, ALinkKeepsItsTargetAndLetsGoWhenItIsGone)
{
    ASSERT_EQ(Download(), None);
    memory.point = {11, 22};
    const uint32_t nLink = Handle("Main.link");
    const uint32_t nTarget = Handle("Main.point.y");
    // Ties the link to the target by handle number, which gives the target a hold of the link's
    // own. Once the client releases its hold, only the link keeps the record.
    ASSERT_EQ(WriteAt(0xF01E, nLink, table::Blob().U32(nTarget)), None);
    ASSERT_EQ(Release(nTarget), None);

    ASSERT_EQ(Change(SwappedPoint()), None);
    EXPECT_EQ(Get<int32_t>(nLink), 11);
    EXPECT_EQ(Release(nTarget), InvalidIndexOffset) << "the link's own hold";

    Table table = SwappedPoint();
    RemoveSymbol(table, "Main.link");
    ASSERT_EQ(Change(table), None);
    // Taking the link away ends its target's last hold, so the record is freed and not merely
    // invalid.
    EXPECT_EQ(Read(nTarget, 4).result, SymbolNotFound);
    EXPECT_EQ(RecordsUsed(), 0u);
}

TEST_F(OnlineChange, ATableWithoutSymbolsEndsEveryHandle)
{
    ASSERT_EQ(Download(), None);
    const uint32_t nStatic = Handle("Main.counter");
    const uint32_t nDynamic = Handle("Main.point.y");

    ASSERT_EQ(Change(Table()), None);
    EXPECT_EQ(Read(nStatic, 4).result, SymbolNotActive);
    EXPECT_EQ(Read(nDynamic, 4).result, SymbolNotActive);
    // Only handles with records are counted, so the static one adds nothing.
    EXPECT_EQ(InvalidHandles(), 1u);

    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_EQ(Read(nStatic, 4).result, SymbolNotActive);
    EXPECT_EQ(Read(nDynamic, 4).result, SymbolNotActive);
    EXPECT_NE(Handle("Main.point.y"), nDynamic);
}

TEST_F(OnlineChange, WithoutEarlierHandlesItStartsAVersion)
{
    ASSERT_EQ(Change(machine::Table()), None);
    const uint32_t nCounter = Handle("Main.counter");
    // With nothing to carry over, the change works like a first download and starts version 1.
    EXPECT_EQ(nCounter >> 24, 1u);
    EXPECT_EQ(Get<int32_t>(nCounter), 0);

    // An empty full download keeps the version, but its handles must not come back with the next symbols.
    ASSERT_EQ(Download(Table()), None);
    // Version 1 still stands, but there is no symbol behind the number; the next symbols move the
    // version to 2.
    EXPECT_EQ(Read(nCounter, 4).result, SymbolNotFound);
    ASSERT_EQ(Change(machine::Table()), None);
    EXPECT_EQ(Read(nCounter, 4).result, SymbolVersionInvalid);
    EXPECT_EQ(Handle("Main.counter") >> 24, 2u);
}

/// Which variable of the machine a path means in a table, and whether the table has it.
struct Meaning
{
    std::string path;
    // Gives the address where the path's value lies in memory; bSwapped stands for the table with
    // x and y exchanged.
    int32_t* (*pPlace)(machine::Machine&, bool bSwapped);
    bool bOnAxes = false; ///< Gone from the table without "Main.axes".
};

// The index into this list is the identity of a path in the random test. Main.point.x and
// Main.pPoint^.x share a place but are two meanings, so they must not share a handle.
const std::vector<Meaning>& Meanings()
{
    using M = machine::Machine;
    static const std::vector<Meaning> meanings = {
        {"Main.counter", [](M& m, bool) { return &m.counter; }},
        {"Main.values[1]", [](M& m, bool) { return &m.values[0]; }},
        {"Main.values[5]", [](M& m, bool) { return &m.values[4]; }},
        {"Main.point.x", [](M& m, bool b) { return b ? &m.point.y : &m.point.x; }},
        {"Main.point.y", [](M& m, bool b) { return b ? &m.point.x : &m.point.y; }},
        {"Main.pPoint^.x", [](M& m, bool b) { return b ? &m.point.y : &m.point.x; }},
        {"Main.rAxis.target.y", [](M& m, bool b) { return b ? &m.axis.target.x : &m.axis.target.y; }},
        {"Main.axes[0].target.x", [](M& m, bool b) { return b ? &m.axes[0].target.y : &m.axes[0].target.x; },
         true},
        {"Main.axes[1].target.y", [](M& m, bool b) { return b ? &m.axes[1].target.x : &m.axes[1].target.y; },
         true},
    };
    return meanings;
}

// The random test casts 0 to 3 to this type, so the values must stay without gaps, and a new one
// needs a larger range there.
enum class Variant
{
    Original,
    Swapped,
    WithoutAxes,
    WithMore,
};

Table TableOf(Variant variant)
{
    Table table = variant == Variant::Swapped ? SwappedPoint() : machine::Table();
    if (variant == Variant::WithoutAxes)
        RemoveSymbol(table, "Main.axes");
    for (int i = 0; variant == Variant::WithMore && i < 20; ++i)
        table.symbols.push_back({"Main.extra" + std::to_string(i), "DINT", machine::MEMORY_GROUP, 0, 4});
    return table;
}

// What the random test knows of one handle: its index into Meanings, the holds not yet released,
// and whether it should still read.
struct Held
{
    size_t nMeaning;
    uint32_t nReferences;
    bool bValid;
};

TEST_F(OnlineChange, RandomRequestsReleasesAndChangesKeepEveryHandleTrue)
{
    std::mt19937 random(20261229);
    // Each word gets its own value from 1001 up, so a handle that reads a wrong place shows a
    // wrong number.
    int32_t nValue = 1000;
    for (int32_t* pWord : {&memory.counter, &memory.point.x, &memory.point.y, &memory.axis.target.x,
                           &memory.axis.target.y, &memory.axes[0].target.x, &memory.axes[0].target.y,
                           &memory.axes[1].target.x, &memory.axes[1].target.y})
        *pWord = ++nValue;
    for (int32_t& word : memory.values)
        word = ++nValue;

    ASSERT_EQ(Download(), None);
    Variant variant = Variant::Original;
    std::map<uint32_t, Held> held;
    for (int nStep = 0; nStep < 3000; ++nStep)
    {
        // Of 100 steps about 4 change the table, 46 ask for a handle and 50 release one; with
        // nothing held, a release becomes a request.
        const uint32_t nChoice = random() % 100;
        if (nChoice < 4)
        {
            variant = Variant(random() % 4);
            ASSERT_EQ(Change(TableOf(variant)), None);
            // A handle that was invalid once stays so, even when a later variant has the axes
            // again.
            for (auto& [nHandle, entry] : held)
                entry.bValid =
                    entry.bValid && !(variant == Variant::WithoutAxes && Meanings()[entry.nMeaning].bOnAxes);
        }
        else if (nChoice < 50 || held.empty())
        {
            const size_t nMeaning = random() % Meanings().size();
            const host::Answer answer = TryHandle(Meanings()[nMeaning].path);
            if (variant == Variant::WithoutAxes && Meanings()[nMeaning].bOnAxes)
            {
                EXPECT_NE(answer.result, None);
                continue;
            }
            ASSERT_EQ(answer.result, None);
            // A number already held keeps its entry, which tells whether the server gave one
            // number to two paths or handed out an invalid one.
            const auto [found, bNew] = held.try_emplace(answer.As<uint32_t>(), Held{nMeaning, 0, true});
            ASSERT_EQ(found->second.nMeaning, nMeaning) << "one handle, two meanings";
            ASSERT_TRUE(found->second.bValid);
            ++found->second.nReferences;
        }
        else
        {
            auto chosen = std::next(held.begin(), random() % held.size());
            ASSERT_EQ(Release(chosen->first), None);
            // After the last hold the number is free and may come back with another meaning, so
            // its entry has to go.
            if (--chosen->second.nReferences == 0)
                held.erase(chosen);
        }

        for (const auto& [nHandle, entry] : held)
        {
            const host::Answer answer = Read(nHandle, 4);
            if (!entry.bValid)
            {
                ASSERT_EQ(answer.result, SymbolNotActive) << Meanings()[entry.nMeaning].path;
                continue;
            }
            ASSERT_EQ(answer.result, None) << Meanings()[entry.nMeaning].path;
            ASSERT_EQ(answer.As<int32_t>(),
                      *Meanings()[entry.nMeaning].pPlace(memory, variant == Variant::Swapped))
                << Meanings()[entry.nMeaning].path << " at step " << nStep;
        }
    }

    // Invalid handles take their releases too; otherwise the records in use and the count of
    // invalid ones would not come back to 0.
    for (auto& [nHandle, entry] : held)
        for (; entry.nReferences > 0; --entry.nReferences)
            ASSERT_EQ(Release(nHandle), None);
    EXPECT_EQ(RecordsUsed(), 0u);
    EXPECT_EQ(InvalidHandles(), 0u);
}

} // namespace
} // namespace km
