#include "host/Module.h"
#include "kmfilter/Filters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace km
{
namespace
{

using Version = std::array<uint8_t, 4>;

struct LibraryTest : testing::Test
{
    void TearDown() override
    {
        library.reset();
        EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));
        EXPECT_EQ(runtime.ForeignReferences(), 0u);
        EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
    }

    CInterfacePtr<IModuleCtrl> NewControl() const
    {
        CInterfacePtr<IModuleCtrl> control;
        EXPECT_EQ(getControl(control.ReleaseAndGetAddress()), S_OK);
        return control;
    }

    host::Runtime runtime;
    std::optional<host::Library> library{KMFILTER_MODULE_PATH};
    decltype(&DllGetKmCtrl) getControl = library->Find<decltype(DllGetKmCtrl)>("DllGetKmCtrl");
    decltype(&DllCanUnloadNow) canUnload = library->Find<decltype(DllCanUnloadNow)>("DllCanUnloadNow");
};

TEST_F(LibraryTest, ConnectsDescribesItselfAndGivesEverythingBack)
{
    ASSERT_TRUE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));
    EXPECT_EQ(canUnload(), S_OK);
    IModuleCtrl* pControl = NewControl().Detach();
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(pControl->Attach(0), S_FALSE);
    EXPECT_EQ(pControl->Connect(runtime.Context()), S_OK);
    EXPECT_EQ(pControl->Attach(0), S_OK);
    EXPECT_EQ(runtime.ForeignReferences(), 3u);

    ASSERT_EQ(runtime.objectServer.Modules().size(), 1u);
    IModuleInfo* pInfo = runtime.objectServer.Modules()[0];
    const char* pName = nullptr;
    uintptr_t nBase = 0;
    uint32_t nSize = 0;
    ASSERT_EQ(pInfo->GetImage(&pName, &nBase, &nSize), S_OK);
    EXPECT_STREQ(pName, "KmFilterW32.dll");
    EXPECT_EQ(std::memcmp(reinterpret_cast<void*>(nBase), "\177ELF", 4), 0);
    EXPECT_LT(reinterpret_cast<uintptr_t>(getControl) - nBase, nSize);
    EXPECT_LT(reinterpret_cast<uintptr_t>(pName) - nBase, nSize);
    char path[260];
    EXPECT_EQ(pInfo->GetPath(path, sizeof path), S_OK);
    EXPECT_STREQ(path, KMFILTER_MODULE_PATH);

    EXPECT_EQ(pControl->Detach(), S_OK);
    EXPECT_EQ(pControl->Disconnect(), S_OK);
    EXPECT_TRUE(runtime.objectServer.Modules().empty());
    EXPECT_EQ(pInfo->AddRef(), 1u);
    EXPECT_EQ(pInfo->Release(), 0u);
    EXPECT_EQ(pControl->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(LibraryTest, LoadsAgainAfterUnloading)
{
    library.reset();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));
        const host::Module loaded(runtime, KMFILTER_MODULE_PATH);
        EXPECT_EQ(runtime.objectServer.Modules().size(), 1u);
    }
}

TEST_F(LibraryTest, ControlObjectOffersThreeInterfacesWithOneIdentity)
{
    const auto control = NewControl();
    const auto version = QueryAs<IModuleCtrlVersion>(control.Get());
    const auto base = QueryAs<IModuleCtrlBase>(version.Get());
    ASSERT_TRUE(base);
    EXPECT_EQ(QueryAs<IUnknown>(control.Get()).Get(), base.Get());
    EXPECT_EQ(QueryAs<IModuleCtrl>(base.Get()).Get(), control.Get());

    void* pOther = this;
    EXPECT_EQ(control->QueryInterface(&IClassProvider::IID, &pOther), E_NOINTERFACE);
    EXPECT_EQ(pOther, nullptr);

    Version bytes{9, 9, 9, 9};
    EXPECT_EQ(version->GetVersion(7, bytes.data()), S_OK);
    EXPECT_EQ(bytes, (Version{3, 1, 5, 0}));
    EXPECT_EQ(control->Reserved5(), S_OK);
    EXPECT_EQ(control->Reserved6(1), S_OK);
    EXPECT_EQ(control->Reserved7(1, 2), E_NOTIMPL);
}

TEST_F(LibraryTest, SecondControlObjectMayOutliveTheConnectionThatGaveItMemory)
{
    const auto first = NewControl();
    first->Connect(runtime.Context());
    const auto second = NewControl();
    EXPECT_GT(runtime.allocator.LiveBlocks(), 0u);
    first->Disconnect();
}

TEST_F(LibraryTest, FailedCreationLeavesNothingLocked)
{
    EXPECT_EQ(getControl(nullptr), E_POINTER);
    {
        const auto first = NewControl();
        first->Connect(runtime.Context());
        runtime.allocator.FailOnce();
        IModuleCtrl* pSecond = first.Get();
        EXPECT_EQ(getControl(&pSecond), E_OUTOFMEMORY);
        EXPECT_EQ(pSecond, nullptr);
        first->Disconnect();
    }
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(LibraryTest, ClassObjectCreatesControlObjectsAndLocksTheServer)
{
    const auto getClassObject = library->Find<decltype(DllGetClassObject)>("DllGetClassObject");
    void* pOut = nullptr;
    EXPECT_EQ(getClassObject(&IModuleCtrl::IID, &IClassFactory::IID, &pOut), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject(&CLSID_ModuleCtrl, &IModuleCtrl::IID, &pOut), E_NOINTERFACE);
    ASSERT_EQ(getClassObject(&CLSID_ModuleCtrl, &IClassFactory::IID, &pOut), S_OK);
    auto* pFactory = static_cast<IClassFactory*>(pOut);
    EXPECT_EQ(canUnload(), S_FALSE);

    EXPECT_EQ(pFactory->CreateInstance(pFactory, &IUnknown::IID, &pOut), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(pFactory->CreateInstance(nullptr, &IClassFactory::IID, &pOut), E_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
    ASSERT_EQ(pFactory->CreateInstance(nullptr, &IModuleCtrl::IID, &pOut), S_OK);
    EXPECT_EQ(static_cast<IModuleCtrl*>(pOut)->Release(), 0u);

    pFactory->LockServer(1);
    pFactory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(getClassObject(&CLSID_ModuleCtrl, &IClassFactory::IID, &pOut), S_OK);
    pFactory = static_cast<IClassFactory*>(pOut);
    pFactory->LockServer(0);
    pFactory->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(LibraryTest, HasNothingToRegister)
{
    EXPECT_TRUE(Failed(library->Find<decltype(DllRegisterServer)>("DllRegisterServer")()));
    EXPECT_EQ(library->Find<decltype(DllUnregisterServer)>("DllUnregisterServer")(), S_OK);
}

TEST(Module, StaysLoadedAndSaysSoWhileAnObjectOfItOutlivesIt)
{
    host::Runtime runtime;
    const auto filterOf = [&runtime] { return runtime.objectServer.Create<IFilterPT1>(CLSID_CPT1); };

    std::optional<host::Module> module(std::in_place, runtime, KMFILTER_MODULE_PATH);
    ASSERT_TRUE(filterOf());
    module.reset();
    EXPECT_TRUE(runtime.objectServer.Log().empty());
    EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));

    // The module that stays loaded is a copy, which stays for the rest of the process and leaves the
    // module itself to the other tests.
    const std::filesystem::path kept =
        std::filesystem::temp_directory_path() / ("KmFilterKept" + std::to_string(::getpid()) + ".so");
    std::filesystem::copy_file(KMFILTER_MODULE_PATH, kept, std::filesystem::copy_options::overwrite_existing);
    module.emplace(runtime, kept.string());
    CInterfacePtr<IFilterPT1> filter = filterOf();
    ASSERT_TRUE(filter);
    module.reset();
    std::filesystem::remove(kept);
    const std::vector<host::ObjectServer::LogLine> log = runtime.objectServer.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].nLevel, 20u);
    EXPECT_TRUE(
        log[0].text.starts_with(kept.string() + " cannot unload: objects that it created still hold "))
        << log[0].text;
    EXPECT_TRUE(host::Library::IsLoaded(kept.string()));
    EXPECT_FALSE(host::Library::IsLoaded(KMFILTER_MODULE_PATH));

    // The object still runs, and gives its memory back.
    const PT1Config config{.fGain = 1, .fT = 0.01, .fSampleRate = 1000, .nSamples = 1, .nChannels = 1};
    EXPECT_EQ(filter->Configure(&config, nullptr), S_OK);
    filter.AssignNull();
    EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
}

} // namespace
} // namespace km
