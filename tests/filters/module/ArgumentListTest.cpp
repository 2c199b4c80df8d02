#include "filters/module/ArgumentList.h"
#include "support/OnRuntimeMemory.h"

#include <cstring>
#include <string>

namespace km
{
namespace
{

using ArgumentListTest = OnRuntimeMemory;

struct Contents
{
    uint32_t nCount = 0;
    ArgumentItem* pItems = nullptr;
    uint32_t nDataSize = 0;
    void* pData = nullptr;
};

/// What a logger reads from the list.
Contents Read(IArgumentList& list)
{
    Contents contents;
    EXPECT_EQ(list.GetCount(&contents.nCount), S_OK);
    EXPECT_EQ(list.GetItems(&contents.pItems), S_OK);
    EXPECT_EQ(list.GetDataSize(&contents.nDataSize), S_OK);
    EXPECT_EQ(list.GetData(&contents.pData), S_OK);
    return contents;
}

TEST_F(ArgumentListTest, HoldsTheSourceTextWithItsNulAsOneItem)
{
    const std::string source(40, 's');
    CArgumentList list(source.c_str());
    const Contents contents = Read(list);
    ASSERT_EQ(contents.nCount, 1u);
    EXPECT_EQ(contents.pItems[0].nType, 4u);
    EXPECT_EQ(contents.pItems[0].nOffset, 0u);
    EXPECT_EQ(contents.pItems[0].nLength, 41u);
    EXPECT_EQ(contents.nDataSize, 41u);
    EXPECT_EQ(std::memcmp(contents.pData, source.c_str(), 41), 0);
}

TEST_F(ArgumentListTest, AnswersOnlyItsOwnInterface)
{
    CArgumentList list("x");
    void* pOut = this;
    EXPECT_EQ(list.QueryInterface(&IFrameworkRoot::IID, &pOut), HRESULT(0x9811071A));
    EXPECT_EQ(pOut, nullptr);

    EXPECT_EQ(list.QueryInterface(&IArgumentList::IID, &pOut), S_OK);
    EXPECT_EQ(pOut, static_cast<IArgumentList*>(&list));
    EXPECT_EQ(list.AddRef(), 2u);
    EXPECT_EQ(list.Release(), 1u);
    EXPECT_EQ(list.Release(), 0u);
    EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
}

TEST_F(ArgumentListTest, IsEmptyWithoutATextOrWithoutMemory)
{
    CArgumentList withoutText(nullptr);
    runtime.allocator.FailOnce(1);
    CArgumentList withoutMemory("source");
    for (CArgumentList* pList : {&withoutText, &withoutMemory})
    {
        const Contents contents = Read(*pList);
        EXPECT_EQ(contents.nCount, 0u);
        EXPECT_EQ(contents.pItems, nullptr);
        EXPECT_EQ(contents.nDataSize, 0u);
    }
    EXPECT_EQ(runtime.allocator.LiveBlocks(), 0u);
}

} // namespace
} // namespace km
