#include "framework/ModuleInfo.h"
#include "host/Module.h"
#include "os/ModuleImage.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace km
{
namespace
{

constexpr HRESULT INVALID_PARAMETER = HRESULT(0x9811070B);
constexpr HRESULT NOT_FOUND = HRESULT(0x9811070C);

struct ModuleInfoTest : testing::Test
{
    HRESULT GetImage(CModuleInfo& info) { return info.GetImage(&pName, &nBase, &nSize); }

    const char* pName = nullptr;
    uintptr_t nBase = 1;
    uint32_t nSize = 1;
    char path[MODULE_PATH_LENGTH] = "untouched";
};

TEST_F(ModuleInfoTest, TellsNoNameFromANameThatIsNotLoaded)
{
    CModuleInfo info(nullptr, 0);
    EXPECT_EQ(info.CheckName(), NOT_FOUND);
    EXPECT_EQ(GetImage(info), NOT_FOUND);
    EXPECT_EQ(nBase + nSize, 2u);

    info.SetName("KmFilterW32.dll");
    EXPECT_EQ(info.CheckName(), S_OK);
    EXPECT_EQ(GetImage(info), INVALID_PARAMETER);
    EXPECT_EQ(nBase + nSize, 0u);

    const host::Library library(KMFILTER_MODULE_PATH);
    info.Refresh();
    EXPECT_EQ(GetImage(info), S_OK);
}

TEST_F(ModuleInfoTest, CutsThePathToFit)
{
    const host::Library library(KMFILTER_MODULE_PATH);
    CModuleInfo info("KmFilterW32.dll", 0);
    EXPECT_EQ(info.GetPath(nullptr, 4), INVALID_PARAMETER);
    EXPECT_EQ(info.GetPath(path, 0), INVALID_PARAMETER);
    for (const uint32_t nLength : {1u, 4u})
    {
        EXPECT_EQ(info.GetPath(path, nLength), S_OK);
        EXPECT_EQ(path, std::string(KMFILTER_MODULE_PATH, nLength - 1));
    }
    EXPECT_STREQ(path + 4, "uched");
}

TEST_F(ModuleInfoTest, KnowsTheImageWithoutMemoryForThePath)
{
    const host::Library library(KMFILTER_MODULE_PATH);
    host::Runtime runtime;
    CountInstanceUp(runtime.router.Root());
    runtime.allocator.FailFrom();
    CModuleInfo info("KmFilterW32.dll", 0);
    CountInstanceDown();

    EXPECT_EQ(GetImage(info), S_OK);
    EXPECT_EQ(info.GetPath(path, sizeof path), S_OK);
    EXPECT_STREQ(path, "");
}

TEST_F(ModuleInfoTest, FlagsMustHoldTheWholeMask)
{
    CModuleInfo info(nullptr, 0b101);
    for (const auto& [nMask, bExpected] : {std::pair{0u, true}, {0b100, true}, {0b101, true}, {0b110, false}})
    {
        bool bSet = !bExpected;
        EXPECT_EQ(QueryAs<IModuleFlags>(&info)->TestFlags(nMask, &bSet), S_OK);
        EXPECT_EQ(bSet, bExpected) << nMask;
    }
}

using ModuleImageTest = ModuleInfoTest;

TEST_F(ModuleImageTest, FindsAModuleByItsWholeNameAndGivesAnAbsolutePath)
{
    const host::Library library("./" + std::filesystem::relative(KMFILTER_MODULE_PATH).string());
    for (const char* pWrong : {"KmFilterW3.dll", "mFilterW32.dll", "KmFilterW32.exe", ".dll", ""})
        EXPECT_EQ(OsGetModuleImageByName(pWrong, &nSize, path), nullptr) << pWrong;
    EXPECT_EQ(OsGetModuleImage(path, &nSize, path), nullptr);
    EXPECT_EQ(nSize, 1u);
    EXPECT_STREQ(path, "untouched");

    for (const char* pRight : {"KmFilterW32.dll", "kmfilterw32.DLL", "KmFilterW32.so"})
        EXPECT_NE(OsGetModuleImageByName(pRight, nullptr, path), nullptr) << pRight;
    EXPECT_EQ(path, std::filesystem::canonical(KMFILTER_MODULE_PATH));
}

TEST_F(ModuleImageTest, DescribesTheOwnModuleOnceItsHandleIsKnown)
{
    char name[32];
    EXPECT_FALSE(OsGetOwnModuleInfo(name, &nBase, &nSize, path));

    SetModuleInstanceHandle(platform::GetOwnModule());
    EXPECT_TRUE(OsGetOwnModuleInfo(name, &nBase, &nSize, path));
    EXPECT_STREQ(name, "framework_test");
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe"));
    EXPECT_LT(reinterpret_cast<uintptr_t>(&OsGetOwnModuleInfo) - nBase, nSize);

    EXPECT_TRUE(OsGetOwnModuleInfo({name, 1}, nullptr, nullptr, {}));
    EXPECT_STREQ(name, "");
    SetModuleInstanceHandle(nullptr);
}

} // namespace
} // namespace km
