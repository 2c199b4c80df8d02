#include "framework/ModuleFactory.h"
#include "host/Runtime.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

constexpr HRESULT NO_MEMORY = HRESULT(0x9811070A);
constexpr HRESULT INVALID_CLASS_ID = HRESULT(0x9811071C);
constexpr GUID CLASSES[] = {BuildClassId(2), BuildClassId(1)};
constexpr GUID STRANGER = BuildClassId(3);

/// Two classes, whose objects are the factory itself, and four items that share an id but for the last.
struct TestFactory final : CModuleFactoryImpl
{
    HRESULT DispatchClassMap(ClassMapRequest request, uint32_t nIndex, GUID* pClassId, const GUID* pIid,
                             void** ppOut, const char** ppName) override
    {
        if (request == ClassMapRequest::Enumerate && nIndex < std::size(CLASSES))
        {
            *pClassId = CLASSES[nIndex];
            return S_OK;
        }
        if (request == ClassMapRequest::Enumerate || std::ranges::count(CLASSES, *pClassId) == 0)
            return CModuleFactoryImpl::DispatchClassMap(request, nIndex, pClassId, pIid, ppOut, ppName);
        if (request == ClassMapRequest::Name)
            *ppName = "Test!Class";
        return request == ClassMapRequest::Create ? QueryInterface(pIid, ppOut) : S_OK;
    }

    HRESULT DispatchItemMap(ItemMapRequest request, uint32_t nIndex, GUID* pId,
                            const ItemMapWords& words) override
    {
        constexpr const char* NAMES[] = {"MAIN", "AB", "0123456789abcdefPPPP", nullptr};
        lastWords = words;
        if (request != ItemMapRequest::Enumerate || nIndex >= std::size(NAMES))
            return CModuleFactoryImpl::DispatchItemMap(request, nIndex, pId, words);
        *pId = GUID{NAMES[nIndex] ? 0x0101u : 7u, 0, 0, {}};
        if (NAMES[nIndex])
            *words.ppName = NAMES[nIndex];
        return S_OK;
    }

    void OnAttach() override { ++nAttaches; }
    void OnDetach(uint32_t nWordA, uint32_t nWordB) override { detachWords = {nWordA, nWordB}; }

    ItemMapWords lastWords;
    int nAttaches = 0;
    std::pair<uint32_t, uint32_t> detachWords;
};

struct ModuleFactoryTest : testing::Test
{
    void TearDown() override
    {
        factory.Detach(0, 0);
        factory.Disconnect();
        EXPECT_TRUE(runtime.objectServer.ClassIds().empty());
        EXPECT_TRUE(runtime.objectServer.ItemIds().empty());
        EXPECT_TRUE(runtime.objectServer.Modules().empty());
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
        EXPECT_EQ(factory.AddRef(), 1u);
        EXPECT_EQ(GetRuntimeAllocator(), nullptr);
        EXPECT_EQ(Usage(), 0);
    }

    int32_t Attach()
    {
        int32_t nResult = -1;
        factory.Attach(0, nResult);
        return nResult;
    }

    int32_t Usage()
    {
        CountModuleUsage(&runtime.rtSystem);
        return CountModuleUsage(nullptr);
    }

    host::Runtime runtime;
    TestFactory factory;
};

TEST_F(ModuleFactoryTest, RegistersClassesInOrderAndItemsUnderTheirFoldedNames)
{
    factory.Connect(runtime.Context());
    EXPECT_EQ(runtime.objectServer.ClassIds(), (std::vector{CLASSES[0], CLASSES[1]}));
    const std::vector<GUID> items{{0x0101, 0, 0, {}},
                                  {0x4340, 0, 0, {}},
                                  {0x63626061, 0x3534, 0x3736, {'8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
                                  {7, 0, 0, {}}};
    EXPECT_EQ(runtime.objectServer.ItemIds(), items);
    EXPECT_EQ(runtime.objectServer.Modules().size(), 1u);
    EXPECT_TRUE(runtime.objectServer.Create<IItemProvider>(CLASSES[1]));

    const char* pName = nullptr;
    EXPECT_EQ(runtime.objectServer.ProviderOf(CLASSES[0])->GetClassName(&CLASSES[0], &pName), S_OK);
    EXPECT_STREQ(pName, "Test!Class");
}

TEST_F(ModuleFactoryTest, CheckedCreationNeedsTheRuntimesAllocatorAndAKnownClass)
{
    void* pOut = nullptr;
    EXPECT_EQ(factory.CreateInstanceChecked(&CLASSES[0], &IClassCreator::IID, &pOut), NO_MEMORY);
    factory.Connect(runtime.Context());
    EXPECT_EQ(factory.CreateInstanceChecked(&STRANGER, &IClassCreator::IID, &pOut), INVALID_CLASS_ID);
    ASSERT_EQ(factory.CreateInstanceChecked(&CLASSES[0], &IClassCreator::IID, &pOut), S_OK);
    static_cast<IClassCreator*>(pOut)->Release();
}

TEST_F(ModuleFactoryTest, DefaultMapsAreEmptyAndCheckTheirPointers)
{
    CModuleFactoryImpl plain;
    uint32_t nIndex = 0;
    GUID id = STRANGER;
    void* pOut = nullptr;
    EXPECT_EQ(plain.GetNextClassId(&nIndex, &id), S_FALSE);
    EXPECT_EQ(nIndex, 0u);
    EXPECT_EQ(plain.CreateInstance(&id, &id, &pOut), INVALID_CLASS_ID);
    EXPECT_EQ(plain.ItemRequest3(&id, &pOut), INVALID_CLASS_ID);
    for (const HRESULT hr :
         {plain.CreateInstance(nullptr, &id, &pOut), plain.CreateInstance(&id, nullptr, &pOut),
          plain.GetClassName(&id, nullptr), plain.GetNextClassId(nullptr, &id),
          plain.ItemRequest3(&id, nullptr), plain.ItemRequest1(nullptr, &id, &id, &id)})
        EXPECT_EQ(hr, E_POINTER);
}

TEST_F(ModuleFactoryTest, ItemRequestsPutTheirWordsInPlace)
{
    int x, y, z;
    const ItemMapWords& words = factory.lastWords;
    factory.ItemRequest1(&STRANGER, &x, &y, &z);
    EXPECT_TRUE(words.pFirst == &x && !words.pThird && words.pFourth == &y && words.pFifth == &z);
    factory.ItemRequest3(&STRANGER, &x);
    EXPECT_TRUE(!words.pFirst && words.pThird == &x);
}

TEST_F(ModuleFactoryTest, HandsOutTheModulesDataButNotItsInformation)
{
    factory.SetModuleData({1, 2, 3, 4});
    CModuleInfo::DataWords words{};
    EXPECT_EQ(QueryAs<IModuleInfoData>(&factory)->GetData(words.data()), S_OK);
    EXPECT_EQ(words, (CModuleInfo::DataWords{1, 2, 3, 4}));
    EXPECT_FALSE(QueryAs<IModuleInfo>(&factory));
    EXPECT_EQ(QueryAs<IFrameworkRoot>(&factory).Get(), static_cast<IClassProvider*>(&factory));
}

TEST_F(ModuleFactoryTest, IsCountedOnceHoweverOftenItConnectsOrAttaches)
{
    for (int i = 0; i < 2; ++i)
    {
        factory.Connect(runtime.Context());
        EXPECT_EQ(Attach(), 0);
    }
    EXPECT_EQ(Usage(), 1);
    EXPECT_EQ(factory.nAttaches, 2);
    EXPECT_EQ(runtime.ForeignReferences(), 3u);

    EXPECT_EQ(factory.Detach(5, 6), 0);
    EXPECT_EQ(factory.detachWords, std::pair(5u, 6u));
    factory.Disconnect();
    EXPECT_EQ(GetRuntimeAllocator(), nullptr);
}

TEST_F(ModuleFactoryTest, ConnectThatFindsNoObjectServerIsNotCountedNorIsItsDisconnect)
{
    factory.Connect(runtime.Context());

    ObjectServerService wrongRoot{nullptr, OBJECT_SERVER_SERVICE_VERSION, runtime.rtSystem.Root()};
    NqlRouterCallbacks context{};
    context.QueryService = [](void* pUserData, uint32_t) { return pUserData; };
    for (ObjectServerService* pService : {&wrongRoot, static_cast<ObjectServerService*>(nullptr)})
    {
        CModuleFactoryImpl other;
        context.pUserData = pService;
        other.Connect(&context);
        other.Connect(nullptr);
        other.Disconnect();
        EXPECT_EQ(GetRuntimeAllocator(), &runtime.allocator);
    }
}

TEST_F(ModuleFactoryTest, WithoutARouterNothingIsRegisteredButItAttaches)
{
    runtime.objectServer.UnregisterObject(OBJID_NQL_ROUTER);
    factory.Connect(runtime.Context());
    EXPECT_TRUE(runtime.objectServer.ClassIds().empty());
    EXPECT_TRUE(runtime.objectServer.Modules().empty());
    EXPECT_EQ(GetRuntimeAllocator(), nullptr);
    EXPECT_EQ(ModuleAlloc(8), nullptr);
    EXPECT_EQ(ModuleForwardRouterCallB(1), 0u);
    EXPECT_EQ(Attach(), 0);
}

TEST_F(ModuleFactoryTest, WithoutARealTimeSystemItDoesNotAttach)
{
    runtime.objectServer.UnregisterObject(OBJID_RT_SYSTEM);
    factory.Connect(runtime.Context());
    EXPECT_EQ(Attach(), 2);
    EXPECT_EQ(factory.nAttaches, 0);
    const host::RealTimeScope realTime;
    EXPECT_EQ(ModuleQueryExecContext(), 1);
    EXPECT_EQ(ModuleGetCurrentTime(), 0u);
}

TEST_F(ModuleFactoryTest, AsModuleInstanceItReachesTheRouterUntilDisconnectAndTheClockUntilDetach)
{
    factory.Connect(runtime.Context());
    Attach();
    void* pPacket = ModuleAlloc(24);
    EXPECT_EQ(runtime.allocator.SizeOf(pPacket), 24u);
    ModuleFree(pPacket);
    EXPECT_EQ(runtime.allocator.LivePackets(), 0u);
    EXPECT_EQ(factory.ForwardRouterCallA(1, 2), 0xA003u);
    EXPECT_EQ(factory.ForwardRouterCallB(1, 2), 0xB003u);
    EXPECT_EQ(factory.ForwardRouterCallC(1, 2), 0xC003u);

    factory.Disconnect();
    EXPECT_EQ(ModuleAlloc(24), nullptr);
    runtime.rtSystem.SetTime(1234);
    const host::RealTimeScope realTime;
    EXPECT_EQ(ModuleGetCurrentTime(), 1234u);
    EXPECT_EQ(ModuleQueryExecContext(), 0);
    factory.Detach(0, 0);
    EXPECT_EQ(ModuleGetCurrentTime(), 0u);
}

} // namespace
} // namespace km
