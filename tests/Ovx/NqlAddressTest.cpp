#include "Ovx/NqlAddress.h"

#include <gtest/gtest.h>

namespace km
{
namespace
{

TEST(NqlAddress, ParsesBothFormsOrLeavesTheIdCleared)
{
    const struct
    {
        std::u16string_view text;
        int nNumbers;
        NqlNetId id;
    } cases[] = {
        {u"192.168.1.10.1.1", 6, {192, 168, 1, 10, 1, 1}},
        {u"256.1.-1.99999999999999999999.1.1", 6, {0, 1, 255, 255, 1, 1}},
        {u"[1.2.3.4].5.6", 6, {0, 0, 0, 0, 5, 6}},
        {u"[1.2.3.4].5", 5, {}},
        {u"1.2.3.4.5", 0, {}},
        {u"", 0, {}},
    };
    for (const auto& c : cases)
    {
        NqlNetId id{9, 9, 9, 9, 9, 9};
        EXPECT_EQ(ParseNetId(id, c.text), c.nNumbers);
        EXPECT_EQ(id, c.id);
    }
}

TEST(NqlAddress, TheLocalFormStandsForTheOwnPrefix)
{
    const NqlNetId own{10, 0, 0, 7, 1, 1};
    NqlNetId id{10, 0, 0, 7, 5, 6};
    EXPECT_TRUE(MakeNetIdLocal(id, own));
    EXPECT_EQ(id, (NqlNetId{0, 0, 0, 0, 5, 6}));
    EXPECT_EQ(ResolveNetId(id, own), (NqlNetId{10, 0, 0, 7, 5, 6}));
    EXPECT_EQ(ResolveNetId({0, 0, 0, 0, 5, 0}, own), (NqlNetId{0, 0, 0, 0, 5, 0}));
    EXPECT_TRUE(IsLessNqlAddr({own, 0x8000}, {own, 1}));
}

} // namespace
} // namespace km
