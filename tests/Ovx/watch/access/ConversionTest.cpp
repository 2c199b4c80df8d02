/*
 * Checks paths that convert an object to another interface before calling a method or using a
 * property on it. The fixture's server maps a station, a pointer to it and a device, while a gauge
 * is reached by querying the device or by asking the host. The type table describes call frames
 * and function slots that must match the C++ structures here, so both have to change together.
 * Reference counts are compared when the fixture is destroyed, so a test that alters one must
 * restore it.
 */
#include "kmfilter/HostInterface.h"
#include "support/WatchFixture.h"

#include <bit>

namespace km
{
namespace
{

using enum OvxError;
using machine::MEMORY_GROUP;
using machine::Motor;
using table::Blob;
using table::POINTER_SIZE;

constexpr GUID GAUGE_ID = BuildInterfaceId(0x7001);
constexpr GUID MOTOR_ID = BuildInterfaceId(0x7002);
constexpr uint32_t HOST_GROUP = 0x100007;

/// Counts its references, and hands out `pOffered` as the interface `offeredId`.
template <class Interface = IFrameworkRoot>
struct Counted : Interface
{
    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override { return --nReferences; }

    // The reference is taken on `pOffered` and not on this object. A null `pOffered` refuses even
    // the right id, which the tests use to take the host away.
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        *ppOut = *pIid == offeredId ? pOffered : nullptr;
        if (!*ppOut)
            return E_NOTIMPL;
        pOffered->AddRef();
        return S_OK;
    }

    // The 1 stands for the owner, here the server that has the object as a member. Release
    // therefore only counts and deletes nothing.
    uint32_t nReferences = 1;
    GUID offeredId{};
    IFrameworkRoot* pOffered = nullptr;
};

struct Gauge : Counted<>
{
    // The frame starts with the object, and the result follows the parameters, of which there are
    // none here.
    struct Call
    {
        Gauge* pThis;
        uint32_t nResult;
    };

    /// Slot 3. As for every method of a symbol, its first argument is the call frame.
    virtual void CountReferences()
    {
        // Inside this call `this` points to the frame, so the gauge may only be reached through
        // pThis. Using a member directly would read the frame's bytes.
        Call* p = reinterpret_cast<Call*>(this);
        p->nResult = p->pThis->nReferences;
    }
};

/// Hands out one motor for selector 1 and another for selector 2. Its property Name is a STRING(7).
struct Station
{
    // The order and alignment must match the parameters of "Query" in ObjectTypes: a 4-byte
    // selector, a pointer, then the BOOL result.
    struct QueryCall
    {
        Station* pThis;
        uint32_t nSelector;
        Motor** ppFound;
        bool bFound;
    };

    struct NameCall
    {
        Station* pThis;
        alignas(8) std::array<uint8_t, 8> text; ///< The table gives its size as its alignment.
    };

    // Selector 2 gives motors[1] and any other value motors[0]. For selector 3 the caller
    // therefore gets a usable pointer to the left motor along with a false result, so ignoring the
    // result would show up as a change to that motor.
    static void Query(QueryCall* p)
    {
        // A refusal leaves a pointer too, which nobody may use.
        *p->ppFound = &p->pThis->motors[p->nSelector == 2];
        p->bFound = p->nSelector <= 2;
    }

    static void GetName(NameCall* p) { p->text = p->pThis->name; }
    static void SetName(NameCall* p) { p->pThis->name = p->text; }

    // The positions are the slot numbers in ObjectTypes: 1 for "Query", 2 for "__getName" and 3
    // for "__setName".
    static inline void* const FUNCTIONS[] = {nullptr, (void*)Query, (void*)GetName, (void*)SetName};

    // This has to stay the first member, since the function table is found through the pointer at
    // the start of the object, as with a class that has virtual methods.
    void* const* pFunctions = FUNCTIONS;
    Motor motors[2];
    std::array<uint8_t, 8> name{'c', 'o', 'n', 'v', 'e', 'y', 's', 0};
};

/// Owns `HOST_GROUP`, which no server maps.
struct Host : Counted<IHostInterface>
{
    HRESULT AdjustTime(uint32_t, TimeFile100ns*) override { return S_OK; }

    // The caller receives a reference of its own and has to release it. Clearing pObject makes the
    // host refuse the very group it owns.
    HRESULT GetObjectByIndexGroup(uint32_t nGroup, const GUID* pType, IFrameworkRoot** ppObject) override
    {
        if (nGroup != HOST_GROUP || *pType != GAUGE_ID || !pObject)
            return E_NOTIMPL;
        pObject->AddRef();
        *ppObject = pObject;
        return S_OK;
    }

    Gauge* pObject = nullptr;
};

struct ObjectServer : MachineServer
{
    using MachineServer::MachineServer;

    // Symbols start at 0, 0x100 and 0x200, and the division turns these into the index 0, 1 or 2.
    // An offset inside an object is not added. Other groups have no address, which leaves the host
    // as the way to its symbols.
    uint8_t* GetDataAddress(uint32_t nGroup, uint32_t nOffset, uint32_t&) override
    {
        void* const objects[] = {&station, &pStation, &device};
        return nGroup == MEMORY_GROUP ? static_cast<uint8_t*>(objects[nOffset / 0x100]) : nullptr;
    }

    HRESULT QueryHostInterface(IFrameworkRoot** ppHost) override
    {
        return hosting.QueryInterface(&IHostInterface::IID, reinterpret_cast<void**>(ppHost));
    }

    Station station;
    Station* pStation = &station;
    Counted<> device;
    Gauge gauge;
    Host hosting;
};

std::vector<table::Type> ObjectTypes()
{
    using namespace table;
    std::vector<Type> types = machine::Types();
    types.push_back(
        Struct("Station", sizeof(Station), {Member("Name", "STRING(7)", 0, 8, 0x40)},
               {{"__getName", 2, "STRING(7)", 8}, {"__setName", 3, "", 0, {{"Name", "STRING(7)", 8}}}}));
    types.push_back(Struct("Device", POINTER_SIZE, {}));

    // The method and the getter of "Count" share slot 3, so both run CountReferences and return
    // the same number.
    Type gauge = Struct("IGauge", POINTER_SIZE, {Member("Count", "UDINT", 0, 4, 0x40)},
                        {{"CountReferences", 3, "UDINT", 4}, {"__getCount", 3, "UDINT", 4}});
    gauge.guid = std::bit_cast<RawGuid>(GAUGE_ID);
    types.push_back(gauge);
    // Same layout under an id that the device does not offer, so only the query can fail and not
    // the lookup of the method.
    gauge.name = "IUnoffered";
    gauge.guid = std::bit_cast<RawGuid>(MOTOR_ID);
    types.push_back(gauge);

    // The second method of a type with a selector is the one that finds the interface.
    Type motor = machine::MotorTypes().front();
    motor.methods.insert(
        motor.methods.begin() + 1,
        {"Query", 1, "BOOL", 1, {{"selector", "UDINT", 4}, {"found", "PVOID", POINTER_SIZE, 0x5}}});
    // The selector is raised before each type is added, giving 1, 2 and 3. "IAbsent" thus has the
    // one value that Station::Query refuses.
    for (const char* pName : {"ILeft", "IRight", "IAbsent"})
    {
        motor.name = pName;
        ++motor.nSelector;
        types.push_back(motor);
    }
    return types;
}

struct Conversion : WatchFixtureOf<ObjectServer>
{
    Conversion()
    {
        server.device.offeredId = GAUGE_ID;
        // The device and the host lead to the same gauge, so a single counter shows the references
        // taken on either way.
        server.device.pOffered = server.hosting.pObject = &server.gauge;
        server.hosting.offeredId = IHostInterface::IID;
        server.hosting.pOffered = &server.hosting;

        const auto gauge = [](const char* pName, uint32_t nGroup, uint16_t nFlags) {
            table::Symbol symbol{pName, "IGauge", nGroup, 0, POINTER_SIZE, nFlags};
            symbol.guid = std::bit_cast<table::RawGuid>(GAUGE_ID);
            return symbol;
        };
        // The flags decide how a symbol may be used: 0x80 makes "itf" a pointer to follow, 0x10
        // lets the device be queried, and 0x40 sends the call to the host. "unmarked" lacks that
        // flag and "stranger" lies in a group the host does not own, so each fails for one reason.
        EXPECT_EQ(Download({{{"station", "Station", MEMORY_GROUP, 0, sizeof(Station)},
                             {"itf", "Station", MEMORY_GROUP, 0x100, POINTER_SIZE, 0x80},
                             {"device", "Device", MEMORY_GROUP, 0x200, POINTER_SIZE, 0x10},
                             gauge("hosted", HOST_GROUP, 0x40),
                             gauge("unmarked", HOST_GROUP, 0),
                             gauge("stranger", HOST_GROUP + 1, 0x40)},
                            ObjectTypes()}),
                  None);
    }

    // A reference that was not released, or released twice, fails here in whichever test caused
    // it.
    ~Conversion() override
    {
        EXPECT_EQ(server.gauge.nReferences, 1U);
        EXPECT_EQ(server.device.nReferences, 1U);
        EXPECT_EQ(server.hosting.nReferences, 1U);
    }

    // Calls the server directly with the handle as offset, in contrast to Get, so that both ways
    // of reading are covered.
    OvxError ReadValue(uint32_t nHandle, int32_t& nValue)
    {
        uint32_t nLength = sizeof(nValue);
        return server.ReadValue(0xF005, nHandle, nLength, reinterpret_cast<uint8_t*>(&nValue));
    }

    Motor& left = server.station.motors[0];
    Motor& right = server.station.motors[1];
};

TEST_F(Conversion, QueriedInterfaceIsHeldForTheCallAlone)
{
    const uint32_t nHandle = Handle("device#<<IGauge>>CountReferences");
    // The count is the owner's 1 plus the reference of the query. Reading the same handle next
    // gives 2 again and not 3, because the first query's reference has been released.
    EXPECT_EQ(Call(nHandle, 4).As<uint32_t>(), 2U);
    EXPECT_EQ(Get<uint32_t>(nHandle), 2U);
    EXPECT_EQ(Call(nHandle, 4, Blob{1}).result, InvalidSize);

    EXPECT_EQ(Call(Handle("device#<<IUnoffered>>CountReferences"), 4).result, AccessNotPermitted);
    // A property needs a selector, and only an interface object can be queried.
    EXPECT_EQ(Read(Handle("device#<<IGauge>>Count"), 4).result, AccessNotPermitted);
    EXPECT_EQ(TryHandle("station#<<IGauge>>CountReferences").result, NotFound);
    EXPECT_EQ(TryHandle("device#<<Motor>>Start").result, NotFound);
}

TEST_F(Conversion, SelectorChoosesTheObjectOnEveryRoad)
{
    for (const std::string object : {"station#", "itf."})
    {
        SCOPED_TRACE(object);
        left = right = {};
        EXPECT_EQ(Call(Handle(object + "<<ILeft>>Start")).result, None);
        // Writing no data to a method handle calls the method, just as Call does.
        EXPECT_EQ(Write(Handle(object + "<<IRight>>Abort"), {}), None);
        // This comes after the left motor was started. If the pointer of the refused query were
        // used, Abort would change its state from 1 to -1.
        EXPECT_EQ(Call(Handle(object + "<<IAbsent>>Abort")).result, AccessNotPermitted);
        EXPECT_EQ(std::pair(left.state, right.state), std::pair(1, -1));
    }
    // With the pointer cleared there is no station to ask, and the call must be refused before
    // anything is read through it.
    server.pStation = nullptr;
    EXPECT_EQ(Call(Handle("itf.<<ILeft>>Start")).result, AccessNotPermitted);

    const uint32_t nLeft = Handle("station#<<ILeft>>Speed");
    const uint32_t nRight = Handle("station#<<IRight>>Speed");
    EXPECT_EQ(Set(nLeft, 11), None);
    EXPECT_EQ(server.WriteValue(0xF005, nRight, Blob().U32(22)), None);
    EXPECT_EQ(std::pair(left.speed, right.speed), std::pair(11, 22));
    int32_t nSpeed = 0;
    EXPECT_EQ(ReadValue(nLeft, nSpeed), None);
    EXPECT_EQ(nSpeed, 11);
    EXPECT_EQ(Get<int32_t>(nRight), 22);

    const uint32_t nAbsent = Handle("station#<<IAbsent>>Speed");
    EXPECT_EQ(ReadValue(nAbsent, nSpeed), AccessNotPermitted);
    EXPECT_EQ(server.WriteValue(0xF005, nAbsent, Blob().U32(33)), AccessNotPermitted);
    // Had the refused conversion been followed, the left motor would now have a speed of 33.
    EXPECT_EQ(left.speed, 11);
}

TEST_F(Conversion, ChainGoesOnBehindAConvertedReferenceProperty)
{
    EXPECT_EQ(Set(Handle("station#<<ILeft>>Home.y"), 5), None);
    EXPECT_EQ(Set(Handle("station#<<IRight>>Home.y"), 6), None);
    // The refusal must also stop the rest of the path; otherwise the 7 would replace the 5 in the
    // left motor.
    EXPECT_EQ(Set(Handle("station#<<IAbsent>>Home.y"), 7), AccessNotPermitted);
    EXPECT_EQ(std::pair(left.home.y, right.home.y), std::pair(5, 6));
}

TEST_F(Conversion, HostIsAskedForItsObjectAtEachCall)
{
    const uint32_t nMethod = Handle("hosted#CountReferences");
    // Set after the handle was made. The expected count is 7 and not 8, so the reference added by
    // GetObjectByIndexGroup is no longer held while the method runs, unlike that of a queried
    // interface.
    server.gauge.nReferences = 7;
    EXPECT_EQ(Call(nMethod, 4).As<uint32_t>(), 7U);
    int32_t nCount = 0;
    EXPECT_EQ(ReadValue(Handle("hosted#Count"), nCount), None);
    EXPECT_EQ(nCount, 7);
    // Brings the count from 7 back to the 1 that the destructor expects.
    server.gauge.nReferences -= 6;

    for (const char* pPath : {"unmarked#CountReferences", "stranger#CountReferences"})
        EXPECT_EQ(Call(Handle(pPath), 4).result, AccessNotPermitted) << pPath;
    // The handle stays the same and worked before, so a refusal now shows that the object is not
    // remembered between calls. After that the host itself is gone, with the same answer.
    server.hosting.pObject = nullptr;
    EXPECT_EQ(Call(nMethod, 4).result, AccessNotPermitted);
    server.hosting.pOffered = nullptr;
    EXPECT_EQ(Call(nMethod, 4).result, AccessNotPermitted);
}

TEST_F(Conversion, StringPropertyIsCutWhenReadAndPaddedWhenWritten)
{
    const uint32_t nName = Handle("station#Name");
    const Blob whole = Blob().Text("conveys");
    // The value has 8 bytes with its terminator. Shorter reads are cut, so 7 bytes bring the text
    // without its zero, and 20 bytes still bring only 8.
    for (const uint32_t nLength : {0, 3, 7, 8, 20})
    {
        const host::Answer answer = Read(nName, nLength);
        EXPECT_EQ(answer.result, None) << nLength;
        EXPECT_EQ(Blob().Append(answer.data), Blob(whole.begin(), whole.begin() + std::min(nLength, 8U)));
    }

    // The order matters: "ab" follows a full text, so leftovers of "1234567" would show, and "x"
    // comes last because the check after the refused write looks for it.
    for (const std::string text : {"1234567", "ab", "", "x"})
    {
        EXPECT_EQ(Write(nName, Blob().Append(text)), None) << text;
        EXPECT_EQ(Blob().Append(server.station.name), Blob().Append(text).Zeros(8 - text.size()));
    }
    EXPECT_EQ(Write(nName, Blob(9, 'z')), InvalidSize);
    EXPECT_EQ(server.station.name[0], 'x');

    // Part of a number is no value.
    const uint32_t nSpeed = Handle("station#<<ILeft>>Speed");
    // Unlike a string, a 4-byte number is neither cut nor padded, so 2 bytes are refused in both
    // directions.
    EXPECT_EQ(Read(nSpeed, 2).result, InvalidSize);
    EXPECT_EQ(Write(nSpeed, Blob{1, 2}), InvalidSize);
}

} // namespace
} // namespace km
