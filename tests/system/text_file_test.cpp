/*
 * Checks reading and writing text files byte for byte. The reader accepts LF and CR LF and drops
 * CR bytes, while the writer ends lines with CR LF. Tests prepare their input with raw writes into
 * a temporary folder, so the expected bytes do not depend on the writer under test, and failed
 * opens are covered for both sides.
 */
#include "platform/system/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace lumivane
{
namespace
{

// Owns a folder for the length of one test: the constructor clears leftovers of the same name and
// creates it, the destructor deletes it with its contents. It needs a running test, whose name
// becomes part of the path.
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
        // Binary mode and an explicit length keep the bytes exact, so CR, LF and NUL reach the
        // file as given.
        std::FILE* f = std::fopen(File(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

private:
    std::filesystem::path path_;
};

struct LineCase
{
    const char* why;
    std::string bytes;
    std::vector<std::string> lines; // what ReadLine gives until Eof
};

TEST(TextReader, ReadsLinesAsTheFilesHoldThem)
{
    // The NUL row passes explicit lengths because a std::string built from a plain literal would
    // end at the first NUL.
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
        // Eof has to turn true right after the last line: "a\nb\n" must give two lines, not a
        // third empty one, and an empty file must give none.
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

TEST(TextReader, ReadsEmbeddedBytes)
{
    const std::uint8_t bytes[] = {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o'};
    TextReader reader = TextReader::FromBytes(bytes);
    EXPECT_EQ(reader.ReadLine(), "one");
    EXPECT_EQ(reader.ReadLine(), "two");
    EXPECT_TRUE(reader.Eof());
}

TEST(TextWriter, EndsLinesWithCrLfAndReplacesTheFile)
{
    TempFolder folder;
    // These 28 bytes outnumber the 11 written below, so a writer that did not truncate would leave
    // a visible tail.
    folder.Write("out.txt", "old contents that are longer");
    {
        TextWriter writer;
        ASSERT_TRUE(writer.Open(folder.File("out.txt")));
        EXPECT_TRUE(writer.WriteLine("first"));
        EXPECT_TRUE(writer.WriteLine(""));
        // Write adds no line ending, unlike WriteLine, so the file ends at the 0xFF byte.
        EXPECT_TRUE(writer.Write("x\xff"));
        EXPECT_TRUE(writer.Flush());
        std::string bytes;
        // Read while the writer is still open, which shows that Flush alone delivers the bytes.
        ASSERT_TRUE(ReadFileBytes(folder.File("out.txt"), bytes));
        EXPECT_EQ(bytes, "first\r\n\r\nx\xff") << "flushed bytes are in the file before Close";
    }
    TextReader reader(folder.File("out.txt"));
    EXPECT_EQ(reader.ReadLine(), "first");
}

TEST(TextWriter, FailsCleanlyWhereNoFileCanBeMade)
{
    TextWriter writer;
    // The parent folder does not exist, so the open fails; later writes must then report failure,
    // and Close must still be callable.
    EXPECT_FALSE(writer.Open("/nonexistent/lumivane/out.txt"));
    EXPECT_FALSE(writer.WriteLine("lost"));
    EXPECT_FALSE(writer.Flush());
    writer.Close();
}

} // namespace
} // namespace lumivane
