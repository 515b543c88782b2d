/*
 * Tries the path queries, the folder listing, deletion and the path string functions. The file
 * tests share a fixture that gives a test its own empty folder under the system's temporary
 * directory, where real files, links, a FIFO and folders are made and later removed. The string
 * test touches no disk: it walks one table and hands each path to several splitting functions, so
 * a new case needs only a new row.
 */
#include "platform/system/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time apart, and the test name keeps tests
        // within one run apart.
        root_ = fs::temp_directory_path() / ("lumivane-paths-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and a later process may get the same id,
        // so leftovers go first.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string At(const std::string& name) const { return (root_ / name).string(); }
    void Touch(const std::string& name, std::size_t bytes = 0) const
    {
        std::FILE* f = std::fopen(At(name).c_str(), "wb");
        for (std::size_t i = 0; i < bytes; ++i)
            std::fputc('x', f);
        std::fclose(f);
    }

    fs::path root_;
};

TEST_F(PathsTest, KindSizeAndTime)
{
    Touch("file.png", 2049);
    fs::create_directory(root_ / "folder");
    fs::create_symlink(root_ / "folder", root_ / "link");
    EXPECT_EQ(GetPathKind(At("file.png")), pathFile);
    EXPECT_EQ(GetPathKind(At("folder")), pathFolder);
    EXPECT_EQ(GetPathKind(At("link")), pathFolder) << "symlinks are followed";
    EXPECT_EQ(GetPathKind(At("missing")), pathMissing);
    EXPECT_EQ(GetPathKind(""), pathMissing);
    EXPECT_EQ(GetFileSize(At("file.png")), 2049);
    EXPECT_EQ(GetFileSize(At("folder")), -1);
    EXPECT_EQ(GetFileSize(At("missing")), -1);
    EXPECT_GT(GetFileTime(At("file.png")), 1600000000);
    EXPECT_EQ(GetFileTime(At("missing")), 0);
    // Two empty optionals compare equal too. The next check, that a file and the folder differ,
    // rules out that both of those ids are empty.
    EXPECT_EQ(GetFileId(At("link")), GetFileId(At("folder"))) << "a link and its target are one folder";
    EXPECT_NE(GetFileId(At("file.png")), GetFileId(At("folder")));
    EXPECT_FALSE(GetFileId(At("missing")).has_value());
}

TEST_F(PathsTest, OnlyARegularFileIsAFile)
{
    ASSERT_EQ(::mkfifo(At("pipe.set").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root_ / "zero.vnl");
    Touch("real.set");
    fs::create_symlink(root_ / "real.set", root_ / "alias.set");
    EXPECT_EQ(GetPathKind(At("pipe.set")), pathMissing) << "a FIFO: reading it would block";
    EXPECT_EQ(GetPathKind(At("zero.vnl")), pathMissing) << "a link to a device: it never ends";
    EXPECT_EQ(GetPathKind(At("alias.set")), pathFile) << "a link to a regular file is one";
    EXPECT_FALSE(DeleteFile(At("pipe.set"))) << "only files are deleted";
}

TEST_F(PathsTest, ListsFoldersSortedWithoutDotEntries)
{
    for (const char* name : {"b.jpg", "B.jpg", "a.jpg", "C.jpg", "_x", "10.jpg", "9.jpg", "ab", "A"})
        Touch(name);
    fs::create_directory(root_ / "Sub");
    // Names compare as lower-case text, not as numbers: '1' is below '9', so "10.jpg" precedes
    // "9.jpg". "a.jpg" precedes "ab" because '.' is below 'b'.
    const std::vector<std::string> want = {"10.jpg", "9.jpg", "_x",    "A",     "a.jpg",
                                           "ab",     "B.jpg", "b.jpg", "C.jpg", "Sub"};
    EXPECT_EQ(ListFolder(root_.string()), want)
        << "ASCII case is ignored (so '_' comes before the letters), ties byte-wise (upper case first)";
    EXPECT_TRUE(ListFolder(At("missing")).empty());
    EXPECT_TRUE(ListFolder(At("a.jpg")).empty()) << "a file is not a folder";
}

TEST_F(PathsTest, DeletesFilesOnly)
{
    Touch("gone.set");
    fs::create_directory(root_ / "keep");
    EXPECT_TRUE(DeleteFile(At("gone.set")));
    EXPECT_EQ(GetPathKind(At("gone.set")), pathMissing);
    int error = 0;
    EXPECT_FALSE(DeleteFile(At("gone.set"), &error));
    EXPECT_EQ(error, ENOENT) << "the reason comes back with the failure";
    EXPECT_FALSE(DeleteFile(At("keep"), &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(GetPathKind(At("keep")), pathFolder);
}

TEST_F(PathsTest, CurrentDirIsAbsolute)
{
    // The working directory belongs to the whole process, so it is put back before TearDown
    // deletes the folder. The canonical path is compared because the temporary directory may
    // itself be reached through a link.
    const std::string before = CurrentDir();
    ASSERT_EQ(chdir(root_.c_str()), 0);
    EXPECT_EQ(fs::path(CurrentDir()), fs::canonical(root_));
    ASSERT_EQ(chdir(before.c_str()), 0);
}

// One path and the parts expected of it; all serves both StripAll and StripPathAndExtension.
struct StripCase
{
    const char* path;
    const char* directory;
    const char* all;
    const char* extension;
    const char* folder;
};
// Only a dot after the last slash starts an extension, so "a.b/c" has none. A leading dot counts,
// which leaves ".hidden" with an empty stem. A backslash is an ordinary character.
constexpr StripCase stripCases[] = {
    {"a/b/c.png", "c.png", "c", "png", "a/b"},
    {"c.png", "c.png", "c", "png", ""},
    {"/x/Night Sky.set", "Night Sky.set", "Night Sky", "set", "/x"},
    {"a/b.c.png", "b.c.png", "b.c", "png", "a"},
    {"a.b/c", "c", "c", "", "a.b"},
    {"folder/", "", "", "", "folder"},
    {".hidden", ".hidden", "", "hidden", ""},
    {"", "", "", "", ""},
    {"My.Pictures", "My.Pictures", "My", "Pictures", ""},
    {"a\\b.png", "a\\b.png", "a\\b", "png", ""},
};

TEST(PathStrings, StripAndExtract)
{
    for (const StripCase& c : stripCases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(StripDirectory(c.path), c.directory);
        EXPECT_EQ(StripAll(c.path), c.all);
        EXPECT_EQ(StripPathAndExtension(c.path), c.all);
        EXPECT_EQ(ExtractExtension(c.path), c.extension);
        EXPECT_EQ(ExtractDirectory(c.path), c.folder);
    }
    EXPECT_EQ(StripExtension("a.b/c.d"), "a.b/c");
}

} // namespace
} // namespace lumivane
