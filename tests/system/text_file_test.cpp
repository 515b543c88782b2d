/*
 * Checks reading and writing of text files byte by byte, against real files in a temporary folder
 * and against bytes in memory. Tables pair raw contents with the lines expected from a loop of Eof
 * and ReadLine, and the same loop serves both sources. Other tests cover what may be opened at
 * all: regular files up to a size bound, while FIFOs, devices and folders are refused without
 * waiting. The writer tests read their output back, raw for the line endings and through the
 * reader for the text.
 */
#include "platform/system/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace lumivane
{
namespace
{

// Removes its folder when it leaves scope, also when a failed ASSERT returns early. It must be
// made inside a running test, whose name it uses. Two at once in one test would share a path, and
// the second would empty the first.
class TempFolder
{
public:
    TempFolder()
    {
        path_ = std::filesystem::temp_directory_path() /
                ("lumivane-text-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::FILE* f = std::fopen(File(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::filesystem::path path_;
};

// The contents are a std::string rather than a C string, since a case may hold NUL bytes.
struct LineCase
{
    const char* why;
    std::string bytes;
    std::vector<std::string> lines; // what ReadLine gives until Eof
};

TEST(TextReader, ReadsLinesAsTheFilesHoldThem)
{
    // A final LF ends the last line and does not begin an empty one. In the case with many CRs,
    // dropping them leaves "xy", LF, "z", hence two lines. The NUL case passes its length because
    // construction from a plain literal would stop at the NUL.
    const LineCase cases[] = {
        {"LF ends a line", "a\nb\n", {"a", "b"}},
        {"CR LF ends a line too", "a\r\nb\r\n", {"a", "b"}},
        {"no final newline", "a\nlast", {"a", "last"}},
        {"empty lines are kept", "a\n\n\nb", {"a", "", "", "b"}},
        {"every CR byte is dropped, not only before LF", "x\ry\r\r\nz\r", {"xy", "z"}},
        {"a lone CR does not end a line", "a\rb", {"ab"}},
        {"an empty file has no line", "", {}},
        {"8-bit bytes pass unchanged", "caf\xe9\n\xc3\xa9t\xc3\xa9", {"caf\xe9", "\xc3\xa9t\xc3\xa9"}},
        {"NUL bytes are kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    TempFolder folder;
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        folder.Write("f.txt", c.bytes);
        TextReader reader(folder.File("f.txt"));
        ASSERT_TRUE(reader.IsOpen());
        std::vector<std::string> got;
        // Eof must turn true as soon as the last line is taken. If it waited for a failed read,
        // "a\nb\n" would give a third, empty line.
        while (!reader.Eof())
            got.push_back(reader.ReadLine());
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(reader.ReadLine(), "") << "a missing line reads as empty";
    }
}

TEST(TextReader, MissingFileReadsAsEmptyLines)
{
    TextReader reader("/nonexistent/lumivane/file.txt");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Eof());
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST(TextReader, SkipsOneByteOrderMarkAtTheStartOnly)
{
    // Some literals are split after the mark because a hex escape takes in every hex digit that
    // follows: \xBF directly before 5 or b would be read as one longer escape.
    const LineCase cases[] = {
        {"a mark before line 1 is not part of it",
         "\xEF\xBB\xBF"
         "5\nb",
         {"5", "b"}},
        {"only one mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBFx", {"\xEF\xBB\xBFx"}},
        {"a mark further on is text",
         "a\n\xEF\xBB\xBF"
         "b",
         {"a", "\xEF\xBB\xBF"
               "b"}},
        {"a file of only the mark has no line", "\xEF\xBB\xBF", {}},
        {"a partial mark is text",
         "\xEF\xBB"
         "x",
         {"\xEF\xBB"
          "x"}},
    };
    TempFolder folder;
    for (const LineCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        folder.Write("f.txt", c.bytes);
        // The vector may relocate the first reader when the second is added, so reading must still
        // work afterwards.
        std::vector<TextReader> readers;
        readers.emplace_back(folder.File("f.txt"));
        // The case's bytes outlive the readers, which go at the end of each round, so the span
        // stays valid while they read.
        readers.push_back(TextReader::FromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size())));
        for (TextReader& reader : readers)
        {
            std::vector<std::string> got;
            while (!reader.Eof())
                got.push_back(reader.ReadLine());
            EXPECT_EQ(got, c.lines) << "disk and bytes read alike";
        }
    }
}

TEST(TextReader, ReadsOnlyRegularFilesWithinTheBound)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder"));
    std::filesystem::create_symlink("/dev/zero", folder.File("zero"));
    // ftruncate sets the length without writing data, so a file at the bound costs little disk
    // space where the file system supports holes. A failed ASSERT in here leaves only the lambda,
    // not the test.
    const auto sparse = [&](const char* name, std::int64_t size)
    {
        const int fd = ::open(folder.File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    };
    sparse("at-bound", maxTextFileBytes);
    sparse("past-bound", maxTextFileBytes + 1);
    folder.Write("link-target", "text\n");
    std::filesystem::create_symlink(folder.File("link-target"), folder.File("link"));

    struct KindCase
    {
        const char* name;
        bool read;
        const char* why;
    };
    const KindCase cases[] = {
        {"fifo", false, "a FIFO is refused without waiting for a writer"},
        {"folder", false, "a folder is no text"},
        {"zero", false, "a link to a device is refused after the open: the device never ends"},
        {"past-bound", false, "one byte past the bound is too large"},
        {"at-bound", true, "a file of exactly the bound is read"},
        {"link", true, "a link to a regular file is followed"},
    };
    // A read that blocked would hang the suite: the alarm ends it with a failing status instead.
    ::alarm(30);
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Starting with text in the string shows that a refusal clears it, and does not merely
        // leave it untouched.
        std::string bytes = "left over";
        EXPECT_EQ(ReadFileBytes(folder.File(c.name), bytes), c.read);
        if (!c.read)
        {
            EXPECT_TRUE(bytes.empty()) << "a refused file gives no bytes";
        }
        TextReader reader(folder.File(c.name));
        EXPECT_EQ(reader.IsOpen(), c.read);
        if (!c.read)
        {
            EXPECT_TRUE(reader.Eof());
            EXPECT_EQ(reader.ReadLine(), "") << "a refused file reads like a missing one";
        }
    }
    ::alarm(0);
}

TEST(TextReader, ReadsEmbeddedBytes)
{
    // The array has no terminating NUL and no final LF, so its length alone ends "two".
    const std::uint8_t bytes[] = {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o'};
    TextReader reader = TextReader::FromBytes(bytes);
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_TRUE(reader.Eof());
}

TEST(TextWriter, EndsLinesWithCrLfAndReplacesTheFile)
{
    TempFolder folder;
    // The old text has 28 bytes and the new one 11. Without truncation the old tail would remain
    // and the comparison below would fail.
    folder.Write("out.txt", "old contents that are longer");
    {
        TextWriter writer;
        ASSERT_TRUE(writer.Open(folder.File("out.txt")));
        EXPECT_TRUE(writer.WriteLine("first"));
        EXPECT_TRUE(writer.WriteLine(""));
        // Write adds no line ending, unlike WriteLine, so the file ends with the byte 0xFF.
        EXPECT_TRUE(writer.Write("x\xff"));
        EXPECT_TRUE(writer.Flush());
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(folder.File("out.txt"), bytes));
        EXPECT_EQ(bytes, "first\r\n\r\nx\xff") << "flushed bytes are in the file before Close";
    }
    TextReader reader(folder.File("out.txt"));
    EXPECT_EQ(reader.ReadLine(), "first");
}

TEST(TextWriter, WritesOnlyRegularFilesWithoutWaiting)
{
    TempFolder folder;
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    // The null device would accept any write, so refusing it has to rest on the kind of file and
    // not on an I/O error.
    std::filesystem::create_symlink("/dev/null", folder.File("null"));
    // A write-open of a FIFO without a reader would wait for ever: the alarm fails the run instead.
    ::alarm(30);
    for (const char* name : {"fifo", "null"})
    {
        SCOPED_TRACE(name);
        TextWriter writer;
        EXPECT_FALSE(writer.Open(folder.File(name)));
        EXPECT_FALSE(writer.OpenAppend(folder.File(name)));
        EXPECT_FALSE(writer.WriteLine("lost"));
    }
    ::alarm(0);
    EXPECT_TRUE(std::filesystem::is_fifo(folder.File("fifo"))) << "a refused path is left as it was";
}

TEST(TextWriter, FailsCleanlyWhereNoFileCanBeMade)
{
    TextWriter writer;
    EXPECT_FALSE(writer.Open("/nonexistent/lumivane/out.txt"));
    EXPECT_FALSE(writer.WriteLine("lost"));
    EXPECT_FALSE(writer.Flush());
    // Closing a writer that never opened a file must do no harm; reaching the end of the test is
    // the check.
    writer.Close();
}

} // namespace
} // namespace lumivane
