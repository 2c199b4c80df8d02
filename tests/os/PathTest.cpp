#include "os/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace km
{
namespace
{

TEST(Path, Splits)
{
    const std::u16string tooLong(300, u'x');
    const std::array<std::u16string, 4> cases[] = {
        {u"\\a\\b.c.d", u"\\a\\", u"b", u"c.d"},
        {u"C:\\a.x\\b", u"\\a.x\\", u"b", u""},
        {u"b.c", u"", u"", u""},
        {u"\\" + tooLong + u".e", u"\\", tooLong.substr(0, 255), u"e"},
    };
    for (const auto& [path, wantedDir, wantedName, wantedExt] : cases)
    {
        char16_t drive = u'?';
        PathPart dir{u'?'}, name{u'?'}, ext{u'?'};
        SplitPathW(path, nullptr, dir, nullptr, nullptr);
        SplitPathW(path, &drive, dir, &name, &ext);
        EXPECT_TRUE(drive == 0);
        EXPECT_EQ(dir.data(), wantedDir);
        EXPECT_EQ(name.data(), wantedName);
        EXPECT_EQ(ext.data(), wantedExt);
    }
}

TEST(Path, CreatesEveryDirectoryOnTheWay)
{
    std::string name = testing::TempDir() + "PathXXXXXX";
    ASSERT_TRUE(mkdtemp(name.data()));
    const std::filesystem::path root = name;

    EXPECT_EQ(CreateDirectoryPath(root.u16string() + u"/a/b\\c"), DirectoryError::None);
    EXPECT_TRUE(is_directory(root / "a/b/c"));
    EXPECT_EQ(CreateDirectoryPath(root.u16string() + u"\\a\\"), DirectoryError::AlreadyExists);
    EXPECT_EQ(CreateDirectoryPath(u"/dev/null/a"), DirectoryError::PathNotFound);
    EXPECT_EQ(CreateDirectoryPath(root.u16string() + u"/d/" + std::u16string(250, u'x')),
              DirectoryError::NameTooLong);
    EXPECT_FALSE(exists(root / "d"));
    remove_all(root);
}

} // namespace
} // namespace km
