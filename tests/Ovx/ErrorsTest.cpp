#include "Ovx/Errors.h"
#include "Ovx/Names.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

TEST(Errors, ConvertBetweenTheirTwoFormsAndHaveTexts)
{
    EXPECT_EQ(HResultToOvxError(HRESULT(0x9811070A)), OvxError(0x70A));
    EXPECT_EQ(HResultToOvxError(HRESULT(0x80004005)), OvxError(0x700));
    EXPECT_EQ(HResultToOvxError(0x1811070A), OvxError(0));
    EXPECT_STREQ(GetOvxErrorText(OvxError(0x736)), "wrong platform level");
    EXPECT_STREQ(GetErrorText(HRESULT(0x80004003)), "E_POINTER: Invalid pointer");
    EXPECT_STREQ(GetOvxErrorText(OvxError(0x741)), "");
}

TEST(Names, EndWithTheirTables)
{
    EXPECT_STREQ(GetOvxStateName(OvxState(16)), "RECONFIG");
    EXPECT_EQ(GetOvxStateNameW(OvxState(17)), nullptr);
    EXPECT_STREQ(GetOvxStateName(OvxState(20)), "INVALID");
    EXPECT_STREQ(GetTransModeName(OvxTransMode(7)), "");
    EXPECT_EQ(std::u16string_view(GetTransModeNameW(OvxTransMode(10))), u"CLIENT1REQ");
    EXPECT_STREQ(GetTransModeName(OvxTransMode(40)), "NOTRANS");
}

} // namespace
} // namespace km
