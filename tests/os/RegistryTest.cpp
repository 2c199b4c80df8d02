#include "os/Registry.h"
#include "os/InstallDirs.h"
#include "support/TempRegistry.h"

#include <gtest/gtest.h>

#include <array>

namespace km
{
namespace
{

struct Registry : testing::Test, CRegistryAccess
{
    TempRegistry file;
};

TEST_F(Registry, ANumberThatCannotBeReadGivesTheDefaultOrNothing)
{
    file.WriteSystem("Set = 3\nLong = hex: 01 02 03 04 05");
    EXPECT_EQ(ReadSystemSetting(u"Set", 9), 3u);
    for (const char16_t* pName : {u"Missing", u"Long"})
    {
        uint32_t nValue = 77;
        EXPECT_FALSE(QueryValue(SYSTEM_KEY, pName, nValue));
        EXPECT_EQ(nValue, 77u);
        EXPECT_TRUE(QueryValue(SYSTEM_KEY, pName, nValue, 9));
        EXPECT_EQ(nValue, 9u);
    }
}

TEST_F(Registry, ATextIsReadUpToTheCapacity)
{
    file.WriteSystem("Fits = \"abcde\"\nLong = \"abcdef\"\nUnended = hex: 4100 4100 4100 4100 4100 4100");
    CCountedWString text;
    ASSERT_TRUE(text.InitCapacity(5));
    EXPECT_TRUE(QueryValue(SYSTEM_KEY, u"Fits", text));
    EXPECT_FALSE(QueryValue(SYSTEM_KEY, u"Long", text));
    EXPECT_FALSE(QueryValue(SYSTEM_KEY, u"Unended", text, u"too long"));
    EXPECT_EQ(text.View(), u"abcde");
    EXPECT_TRUE(QueryValue(SYSTEM_KEY, u"Long", text, u"xy"));
    EXPECT_EQ(std::u16string_view(text.Buffer()), u"xy");
    EXPECT_EQ(text.Length(), 4);
}

TEST_F(Registry, ValuesAreWrittenOnlyUnderKeysThatExist)
{
    const CCountedWString key(u"A\\B");
    const std::array<uint8_t, 5> bytes = {1, 2, 3, 4, 5};
    EXPECT_FALSE(SetDword(1, key, u"N") || SetBinary(bytes, key, u"B"));

    // The symbol versions' key is made when the first one is kept.
    EXPECT_TRUE(CreateKey(key) && CreateKey(key));
    EXPECT_TRUE(SetDword(1, key, u"N") && SetBinary(bytes, key, u"B") && StoreSymbolVersion(65535, 7));
    EXPECT_TRUE(file.HasLine("N = 1") && file.HasLine("SymbolVersion65535 = 7"));
    std::array<uint8_t, 5> read{};
    EXPECT_TRUE(QueryValue(key, u"B", read));
    EXPECT_EQ(read, bytes);
}

TEST_F(Registry, ListsEachDirectSubKeyOnce)
{
    file.Write("[A\\Two\\X]\n[A\\one]\n[a\\TWO]\n[AB\\Other]");
    std::array<char16_t, 4> name = {u'?', u'?', u'?', u'?'};
    EXPECT_TRUE(EnumSubKey(u"A", 0, name) && std::u16string_view(name.data()) == u"one");
    EXPECT_TRUE(EnumSubKey(u"A", 1, name) && std::u16string_view(name.data()) == u"Two");
    EXPECT_FALSE(EnumSubKey(u"A", 2, name));
    EXPECT_FALSE(EnumSubKey(u"A", 0, std::span(name).first(3)));
    EXPECT_TRUE(KeyExists(u"A"));
    EXPECT_FALSE(KeyExists(u"A\\Tw"));
}

TEST_F(Registry, InstallDirectoriesFallBackInOrder)
{
    const auto directories = [] {
        CCountedWString path(u">");
        const int nFound = GetDriverAutoLoadDir(path) + GetBootDir(path) + GetTargetDir(path);
        return std::u16string(path.View()) + char16_t(u'0' + nFound);
    };
    std::string content = "[SOFTWARE\\Dravholt\\Kalmora3]\nCurrentVersion = \"3.1\"\n"
                          "[SOFTWARE\\Dravholt\\Kalmora3\\3.1]\n";
    EXPECT_EQ(directories(), u">0");
    file.Write(content);
    EXPECT_EQ(directories(), u">0");
    file.Write(content += "InstallDir = \"I\\\"\n");
    EXPECT_EQ(directories(), uR"(>I\Driver\AutoLoad\I\Boot\I\Target\3)");
    file.Write(content += "DriverDir = \"D\\\"\nBootDir = \"B\"\n");
    EXPECT_EQ(directories(), uR"(>D\AutoLoad\BI\Target\3)");
    file.Write(content += "DriverAutoLoadDir = \"A\"\nTargetDir = \"T\"\n");
    EXPECT_EQ(directories(), u">ABT3");
}

} // namespace
} // namespace km
