#include "os/InterfaceHolder.h"
#include "os/QueryInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>

namespace km
{
namespace
{

/// Two interfaces on one count, which remembers how low it has been.
struct TwoFaced final : IModuleInfoData, IModuleFlags
{
    uint32_t AddRef() override { return ++nReferences; }
    uint32_t Release() override
    {
        nLowest = std::min(nLowest, --nReferences);
        return nReferences;
    }
    HRESULT QueryInterface(const GUID* pIid, void** ppOut) override
    {
        return AnswerQuery(pIid, ppOut, {Offer<IModuleInfoData>(this), Offer<IModuleFlags>(this)});
    }
    HRESULT GetData(uint32_t*) override { return S_OK; }
    HRESULT TestFlags(uint32_t, bool*) override { return S_OK; }

    uint32_t nReferences = 0;
    uint32_t nLowest = UINT32_MAX;
};

TEST(InterfaceHolder, AssigningNeverLetsTheCountOfAHeldObjectReachZero)
{
    TwoFaced object;
    {
        CInterfaceHolder holder;
        holder.Assign(static_cast<IModuleInfoData*>(&object));
        holder.Assign(holder.Get());
        holder.Assign(static_cast<IModuleFlags*>(&object));
        EXPECT_EQ(object.nReferences, 1u);
        EXPECT_EQ(object.nLowest, 1u);
    }
    EXPECT_EQ(object.nReferences, 0u);
}

TEST(InterfaceHolder, AQueryHoldsOneReferenceOrNothing)
{
    TwoFaced object;
    CInterfacePtr<IModuleFlags> flags;
    EXPECT_EQ(flags.ConstructByQuery(&object), S_OK);
    EXPECT_EQ(flags.Get(), &object);
    EXPECT_EQ(object.nReferences, 1u);

    CInterfacePtr<IModuleInfo> info;
    EXPECT_EQ(info.ConstructByQuery(&object), HRESULT(0x9811071A));
    EXPECT_TRUE(info.IsNull());

    EXPECT_EQ(flags.ConstructByQuery<IFrameworkRoot>(nullptr), HRESULT(0x80004002));
    EXPECT_TRUE(flags.IsNull());
    EXPECT_EQ(object.nReferences, 0u);
}

TEST(Guid, FrameworkIdsHaveThePlatformLayout)
{
    using Raw = std::array<uint8_t, 16>;
    EXPECT_EQ(std::bit_cast<Raw>(BuildClassId(0x05320101)),
              (Raw{0x01, 0x01, 0x32, 0x05, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0, 0, 0x64}));
    EXPECT_EQ(std::bit_cast<Raw>(IModuleInfoData::IID),
              (Raw{0x60, 0, 0, 0, 1, 0, 0, 0, 0xE0, 0, 0, 0, 0, 0, 0, 0x64}));
}

} // namespace
} // namespace km
