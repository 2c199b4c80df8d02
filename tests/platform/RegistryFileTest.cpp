#include "platform/Registry.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <thread>
#include <vector>

namespace km::platform::registry
{
namespace
{

namespace fs = std::filesystem;
using namespace std::literals;

std::optional<uint32_t> Number(std::u16string_view key, std::u16string_view name)
{
    std::array<uint8_t, 4> bytes{};
    return ReadBytes(key, name, bytes) ? std::optional(std::bit_cast<uint32_t>(bytes)) : std::nullopt;
}

struct RegistryFile : testing::Test
{
    TempRegistry file;
};

TEST_F(RegistryFile, ReadsWhatAPersonWrote)
{
    file.Write("\xEF\xBB\xBF# note\r\n[ A\\B ]\r\n\tMax=4294967295\r\nHex = 0x1f\nBytes = hex:0102 ff\n"
               "[a\\b]\nText = \"C:\\\xC3\xA4 = 5%25\"");
    EXPECT_EQ(Number(u"a\\B", u"MAX"), 0xFFFFFFFF);
    EXPECT_EQ(Number(u"A\\B", u"Hex"), 31u);
    EXPECT_EQ(Number(u"A\\B", u"Bytes"), 0xFF0201u);
    EXPECT_FALSE(Number(u"A", u"Hex"));

    std::u16string text(9, u'?');
    EXPECT_EQ(ReadText(u"A\\B", u"Text", text), 9u);
    EXPECT_EQ(text, u"C:\\\u00E4 = 5%");
}

TEST_F(RegistryFile, AWriteKeepsTheOtherLinesThePermissionsAndALink)
{
    file.Write("[A\\B]\n# why\nOld=1\nKept  =  0x2\n\n# about C\n[C]");
    fs::permissions(file.Path(), fs::perms(0660));
    fs::create_symlink(file.Path(), file.Folder() / "link");
    const ScopedVariable path("KALMORA_REGISTRY", file.Folder() / "link");

    EXPECT_TRUE(WriteNumber(u"a\\b", u"Old", 5, Flush::Yes));
    EXPECT_TRUE(WriteBytes(u"A\\B", u"New", std::array<uint8_t, 2>{0x0A, 0xF0}));
    EXPECT_TRUE(WriteNumber(u"A", u"Above", 7, Flush::No));
    EXPECT_EQ(file.Read(),
              "[A\\B]\n# why\nOld = 5\nKept  =  0x2\nNew = hex: 0A F0\n\n# about C\n[C]\n\n[A]\nAbove = 7\n");
    EXPECT_EQ(fs::status(file.Path()).permissions(), fs::perms(0660));
}

TEST_F(RegistryFile, ReadsAndRefusedWritesCreateNothing)
{
    EXPECT_FALSE(KeyExists(u"A"));
    EXPECT_FALSE(Number(u"A", u"N"));
    EXPECT_FALSE(WriteNumber(u"A", u"N", 1, Flush::Yes));
    for (const char16_t* pKey : {u"\\A", u"A\\", u"A\\\\B", u"\xD800"})
        EXPECT_FALSE(CreateKey(pKey));
    EXPECT_TRUE(fs::is_empty(file.Folder()));
}

TEST_F(RegistryFile, ANameIsOnlyAName)
{
    const std::array names = {u"../../x"sv, u"a]\n[Evil"sv, u"#a"sv, u"a = 1\nb"sv, u" a "sv, u"a"sv,
                              u"%61"sv,     u"a\0b"sv,      u"\""sv, u"[a]"sv,      u""sv,    u"\u20AC"sv};
    for (uint32_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(CreateKey(names[i]) && WriteNumber(names[i], names[i], i, Flush::No)) << i;
    for (uint32_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Number(names[i], names[i]), i);
    EXPECT_FALSE(KeyExists(u"Evil"));
}

TEST_F(RegistryFile, ADamagedFileFailsAndIsLeftAlone)
{
    for (const char* pLine :
         {"junk", "[B", "[B\\]", "X =", "X = -1", "X = 4294967296", "X = 1 2", "X = \"a", "X = \"%4\"",
          "X = \"\xFF\"", "X = hex: 1", "X = hex: 0g", "n = 2", "[B]\n[a]\nn = 2", "[A]\nM = 1\nm = 2"})
    {
        SCOPED_TRACE(pLine);
        const std::string content = "[A]\nN = 1\n"s + pLine;
        file.Write(content);
        EXPECT_FALSE(Number(u"A", u"N"));
        EXPECT_FALSE(CreateKey(u"A"));
        EXPECT_FALSE(WriteNumber(u"A", u"N", 2, Flush::No));
        EXPECT_EQ(file.Read(), content);
    }
}

TEST_F(RegistryFile, AValueIsGivenTwiceOnlyUnderOneKeyAndOneNameAsideFromAsciiCase)
{
    file.Write("[A]\nB\\C = 1\n\xC3\x84 = 2\n\xC3\xA4 = 3\nab = 4\n[A\\B]\nC = 5\n[B]\nab = 6\n[A]\nAc = 7");
    EXPECT_EQ(Number(u"A", u"B\\C"), 1u);
    EXPECT_EQ(Number(u"A", u"\u00C4"), 2u);
    EXPECT_EQ(Number(u"A", u"\u00E4"), 3u);
    EXPECT_EQ(Number(u"a", u"AB"), 4u);
    EXPECT_EQ(Number(u"A\\B", u"C"), 5u);
    EXPECT_EQ(Number(u"B", u"ab"), 6u);
    EXPECT_EQ(Number(u"A", u"ac"), 7u);
}

TEST_F(RegistryFile, AFailedWriteLeavesTheOldContent)
{
    file.Write("[A]\nN = 1\n");
    fs::create_directory(file.Path() += ".new");
    EXPECT_FALSE(WriteNumber(u"A", u"N", 2, Flush::No));
    EXPECT_EQ(Number(u"A", u"N"), 1u);
}

TEST_F(RegistryFile, LivesInTheStateDirectoryByDefault)
{
    const ScopedVariable path("KALMORA_REGISTRY", "");
    const ScopedVariable home("HOME", file.Folder());
    const ScopedVariable noState("XDG_STATE_HOME", "");
    EXPECT_TRUE(CreateKey(u"A"));
    EXPECT_TRUE(fs::exists(file.Folder() / ".local/state/kalmora/registry.ini"));

    const ScopedVariable state("XDG_STATE_HOME", file.Folder() / "state");
    EXPECT_TRUE(CreateKey(u"A"));
    EXPECT_TRUE(fs::exists(file.Folder() / "state/kalmora/registry.ini"));
}

TEST_F(RegistryFile, ConcurrentWritersLoseNothing)
{
    ASSERT_TRUE(CreateKey(u"A"));
    const auto writeAndCheck = [](char16_t writer) {
        for (char16_t c = u'0'; c <= u'9'; ++c)
            EXPECT_TRUE(WriteNumber(u"A", std::u16string{writer, c}, c, Flush::No));
        for (char16_t c = u'0'; c <= u'9'; ++c)
            EXPECT_EQ(Number(u"A", std::u16string{writer, c}), c);
    };
    std::vector<std::jthread> writers;
    for (const char16_t writer : u"abcd"sv)
        writers.emplace_back(writeAndCheck, writer);
}

} // namespace
} // namespace km::platform::registry
