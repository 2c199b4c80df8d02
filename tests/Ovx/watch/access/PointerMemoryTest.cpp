#include "support/MappedPages.h"
#include "support/NotificationStream.h"

#include <cstring>
#include <string>

namespace km
{
namespace
{

using enum OvxError;
using machine::MEMORY_GROUP;
using machine::Variables;
using table::Blob;
using table::POINTER_SIZE;

/// The machine's pointers led into pages of the test's own: one read-only, one to read and write, and one
/// that cannot be touched at all.
struct PointerMemory : NotificationFixture
{
    static constexpr size_t READ_ONLY = 0;
    static constexpr size_t WRITABLE = 1;
    static constexpr size_t UNMAPPED = 2;

    PointerMemory()
    {
        using namespace table;
        Table more = machine::Table();
        more.types.push_back(PointerTo("Buffer"));
        // An interface whose reference property is found through the interface's pointer.
        Type homes = machine::MotorTypes()[1];
        homes.name = "IHome";
        homes.members = {Member("Home", "REFERENCE TO Point", 0, POINTER_SIZE, 0x4C)};
        more.types.push_back(homes);
        more.types.push_back(PointerTo("IHome"));
        more.symbols.push_back({"Main.pHomes", "POINTER TO IHome", MEMORY_GROUP, offsetof(Variables, pNull),
                                POINTER_SIZE, 0, 65});
        more.symbols.push_back({"Main.pBuffer", "POINTER TO Buffer", MEMORY_GROUP, offsetof(Variables, pNull),
                                POINTER_SIZE, 0, 65});
        EXPECT_EQ(Download(more), None);
    }

    template <class T>
    T* At(size_t nPage, size_t nBefore) const
    {
        return reinterpret_cast<T*>(pages.EndOf(nPage, nBefore));
    }

    template <class T>
    T* Unmapped() const
    {
        return reinterpret_cast<T*>(pages.Page(UNMAPPED));
    }

    host::Answer Json(const std::string& request)
    {
        return ReadWriteAt(0xF070, 0, 4096, Blob().Text(request));
    }

    MappedPages pages{{PROT_READ, PROT_READ | PROT_WRITE, PROT_NONE}};
};

constexpr char LONG_CAST[] = "Main.pSmall^<STRING(1000000)>";

TEST_F(PointerMemory, ACastPastTheReadableEndIsRefusedOnEveryRoad)
{
    memory.pSmall = At<int16_t>(WRITABLE, sizeof(int16_t));
    const uint32_t nCast = Handle(LONG_CAST);
    EXPECT_EQ(Read(nCast, 1000001).result, AccessNotPermitted);
    EXPECT_EQ(Ask(0xF004, LONG_CAST, 1000001).result, AccessNotPermitted);

    const Blob items = Blob().U32(0xF005).U32(nCast).U32(4);
    EXPECT_EQ(ReadWriteAt(0xF080, 0, 4, items).result, AccessNotPermitted);
    const host::Answer sum = ReadWriteAt(0xF080, 1, 8, items);
    EXPECT_EQ(sum.result, None);
    EXPECT_EQ(Blob().Append(sum.data), Blob().U32(uint32_t(AccessNotPermitted)).U32(0));

    const host::Answer json = Json(std::string(R"({"symbol":")") + LONG_CAST + R"("})");
    EXPECT_EQ(json.result, None);
    const std::string text(json.data.begin(), json.data.end());
    EXPECT_NE(text.find("error"), std::string::npos) << text;
    EXPECT_EQ(text.find("value"), std::string::npos) << text;

    // A sample that cannot be read is sent without bytes.
    const uint32_t nNotification =
        TryAdd(nCast, Attributes(OvxTransMode::SERVERCYCLE, 0, 0, 8)).As<uint32_t>();
    const TimeFile100ns time = Cycle();
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream, Stream(1).Stamp(time, 1).Sample(nNotification, {}));
}

TEST_F(PointerMemory, ACastThatEndsWithinMappedMemoryStillReadsAndNotifies)
{
    const double value = 2.5;
    std::memcpy(At<uint8_t>(WRITABLE, 8), &value, sizeof(value));
    memory.pSmall = At<int16_t>(WRITABLE, 8);
    const uint32_t nCast = Handle("Main.pSmall^<LREAL>");
    EXPECT_EQ(Get<double>(nCast), 2.5);

    const uint32_t nNotification =
        TryAdd(nCast, Attributes(OvxTransMode::SERVERCYCLE, 0, 0, 8)).As<uint32_t>();
    const TimeFile100ns time = Cycle();
    const std::vector<Notification> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stream,
              Stream(1).Stamp(time, 1).Sample(nNotification, Blob().Number(0x4004'0000'0000'0000, 8)));
}

TEST_F(PointerMemory, AnInterfaceBehindAPointerGivesItsReferenceProperty)
{
    memory.motor.home.x = 9;
    memory.pNull = reinterpret_cast<machine::Point*>(&memory.pMotor);
    EXPECT_EQ(Get<int32_t>(Handle("Main.pHomes^.Home.x")), 9);
}

TEST_F(PointerMemory, AWriteIntoAReadOnlyPageIsRefusedAndLeavesIt)
{
    memory.pSmall = At<int16_t>(READ_ONLY, sizeof(int16_t));
    memory.pPoint = At<machine::Point>(READ_ONLY, sizeof(machine::Point));
    EXPECT_EQ(Set<int16_t>(Handle("Main.pSmall^"), 7), AccessNotPermitted);
    EXPECT_EQ(Get<int16_t>(Handle("Main.pSmall^")), 0);

    const host::Answer json = Json(R"({"symbol":"Main.pPoint^","value":{"y":5}})");
    EXPECT_EQ(json.result, None);
    EXPECT_EQ(std::string(json.data.begin(), json.data.end() - 1),
              R"({"symbol":"Main.pPoint^","value":{"x":0,"y":0}})");

    for (size_t i = 0; i < pages.PageSize(); ++i)
        ASSERT_EQ(pages.Page(READ_ONLY)[i], 0) << i;
}

TEST_F(PointerMemory, APointerOnTheWayThatLeadsNowhereIsRefused)
{
    struct Case
    {
        const char* pPath;
        void (*aim)(PointerMemory&);
    };
    const Case cases[] = {
        // The inner pointer itself lies in unmapped memory.
        {"Main.rAxis.pNext^.position",
         [](PointerMemory& t) { t.memory.rAxis = t.Unmapped<machine::Axis>(); }},
        // It is read, and leads there.
        {"Main.rAxis.pNext^.position",
         [](PointerMemory& t) {
             t.memory.rAxis = &t.memory.axis;
             t.memory.axis.pNext = t.Unmapped<machine::Axis>();
         }},
        // The array's extent lies behind the pointer to it, past the end.
        {"Main.pBuffer^.pData^[1]",
         [](PointerMemory& t) {
             *t.At<int32_t*>(WRITABLE, sizeof(void*)) = t.memory.samples;
             t.memory.pNull = reinterpret_cast<machine::Point*>(t.At<uint8_t>(WRITABLE, sizeof(void*)));
         }},
        // An interface whose own pointer lies in memory that cannot be read.
        {"Main.pHomes^.Home.x", [](PointerMemory& t) { t.memory.pNull = t.Unmapped<machine::Point>(); }},
        {"Main.pHomes^.Home.x",
         [](PointerMemory& t) {
             t.memory.pNull = reinterpret_cast<machine::Point*>(t.At<uint8_t>(WRITABLE, sizeof(void*) / 2));
         }},
        // An object whose function table is not there.
        {"Main.pSmall^<Motor>#Start",
         [](PointerMemory& t) {
             *t.At<uint8_t*>(WRITABLE, sizeof(void*)) = t.pages.Page(UNMAPPED);
             t.memory.pSmall = t.At<int16_t>(WRITABLE, sizeof(void*));
         }},
    };
    for (const Case& c : cases)
    {
        c.aim(*this);
        const uint32_t nHandle = Handle(c.pPath);
        const bool bCall = std::string(c.pPath).find('#') != std::string::npos;
        EXPECT_EQ(bCall ? Call(nHandle).result : Read(nHandle, 4).result, AccessNotPermitted) << c.pPath;
        EXPECT_EQ(Release(nHandle), None);
    }
}

/// A server whose paths through a pointer hold, at the pointer's target, the object's own pointer, as a
/// derived parser may build them: "Main.pPoint^.y" leads through two pointers.
class DoublePointerServer : public MachineServer
{
public:
    using MachineServer::MachineServer;

    DynamicSymbolRecord* OvxParseSymbol(ParseContext& context, const ParseStep& step) override
    {
        DynamicSymbolRecord* pHead = MachineServer::OvxParseSymbol(context, step);
        if (pHead && pHead->pNext && !pHead->bCall)
            pHead->bObjectPointer = true;
        return pHead;
    }
};

struct DoublePointer : WatchFixtureOf<DoublePointerServer>
{
    DoublePointer() { EXPECT_EQ(Download(), None); }

    MappedPages pages{{PROT_READ | PROT_WRITE, PROT_NONE}};
};

TEST_F(DoublePointer, TheSecondPointerIsReadOnlyWhereItIsMapped)
{
    // The first pointer leads to the last word of a page, which holds the second.
    machine::Point** ppPoint = reinterpret_cast<machine::Point**>(pages.EndOf(0, sizeof(void*)));
    *ppPoint = &memory.point;
    memory.point.y = 12;
    memory.pPoint = reinterpret_cast<machine::Point*>(ppPoint);
    const uint32_t nHandle = Handle("Main.pPoint^.y");
    EXPECT_EQ(Get<int32_t>(nHandle), 12);

    // Now it leads into a page that cannot be read, and then to a word that straddles the page's end.
    memory.pPoint = reinterpret_cast<machine::Point*>(pages.Page(1));
    EXPECT_EQ(Read(nHandle, 4).result, AccessNotPermitted);
    memory.pPoint = reinterpret_cast<machine::Point*>(pages.EndOf(0, sizeof(void*) / 2));
    EXPECT_EQ(Read(nHandle, 4).result, AccessNotPermitted);
}

} // namespace
} // namespace km
