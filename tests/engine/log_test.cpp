/*
 * Checks the log from the outside: each test sets logLevel, opens a log, writes messages and
 * compares the console output with the bytes on disk. The fixture gives each test its own current
 * directory and a fixed memory figure, so every line can be predicted except for its time stamp.
 * The log is process-wide state, so it must be closed and the level put back before the next test
 * starts. The failure tests make the file impossible to open or to extend, and expect one
 * complaint on standard error while the console keeps every line. The last two tests cover the
 * date and number formatting and need no fixture.
 */
#include "engine/log.h"
#include "platform/system/clock.h"
#include "platform/system/memory.h"
#include "platform/system/process.h"
#include "platform/system/text_file.h"
#include "tests/system/file_failures.h"
#include "tests/system/german_locale.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace lumivane
{
namespace
{

namespace fs = std::filesystem;

// Indexed by tm_mon, which counts from 0, so "Jan" must stay first.
const char* const englishMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Takes the name from the table and not from strftime, so the expected value stays English
// whatever locale a test has set.
std::string ThisMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return englishMonths[local.tm_mon];
}

// Runs in a fresh folder (the log goes to "Logs/" of the current directory) with a known memory figure.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        // The process id and the test name keep parallel runs apart; anything left under the same
        // name by an earlier process is removed before the folder is made.
        folder_ =
            fs::temp_directory_path() / ("lumivane-log-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        SetMemoryFigure(&figure_);
    }
    void TearDown() override
    {
        // The log is closed while its folder still exists, and the directory is left before it is
        // deleted.
        CloseLog();
        logLevel = 0;
        // figure_ dies with the fixture, so the pointer registered in SetUp must not outlive it.
        SetMemoryFigure(nullptr);
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    // Reads the log that is open now: LogFilePath() is empty once the log is closed or given up,
    // so tests that look later keep the path themselves.
    static std::string FileBytes()
    {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(LogFilePath(), bytes));
        return bytes;
    }
    // Counts every entry, whatever its name. The iterator throws when "Logs" is missing, so a test
    // creates the folder first.
    static std::size_t LogFileCount()
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("Logs"))
            ++count;
        return count;
    }

    // One byte short of 5322 kB, so rounding to the nearest kB would print 5322 and fail the
    // tests.
    FixedMemoryFigure figure_{5321 * 1024 + 1023}; // 5321 kB, truncated
    fs::path previous_;
    fs::path folder_;
};

TEST_F(LogTest, LevelZeroWritesNothingAnywhere)
{
    // With the folder present, an empty count can only come from the level, not from a failed
    // open.
    fs::create_directory("Logs");
    logLevel = 0;
    ::testing::internal::CaptureStdout();
    OpenLog();
    LogMessage("should not appear", 1);
    // Level 0 is not above logLevel, so a bare "level <= logLevel" test would let this message
    // through; at logLevel 0 even that must stay silent.
    LogMessage("nor this", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "not even the revision line";
    EXPECT_EQ(LogFileCount(), 0u);
    EXPECT_EQ(LogFilePath(), "");
}

TEST_F(LogTest, OpensADatedFileThatStartsWithTheRevision)
{
    fs::create_directory("Logs");
    logLevel = 10;
    ::testing::internal::CaptureStdout();
    OpenLog();
    // The console line has neither date nor carriage return; the file line below has both.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "5321kB ::: Rev Num: 1.00000000\n");
    EXPECT_TRUE(std::regex_match(LogFilePath(), std::regex(R"(Logs/\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)")))
        << LogFilePath();
    EXPECT_EQ(LogFileCount(), 1u);
    const std::regex firstLine(
        R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d 5321kB ::: Rev Num: 1\.00000000\r\n)");
    const std::string bytes = FileBytes(); // read while open: each line is on disk already
    EXPECT_TRUE(std::regex_match(bytes, firstLine)) << bytes;
    EXPECT_NE(bytes.find(" " + ThisMonth() + " "), std::string::npos);
}

TEST_F(LogTest, WritesUpToLogLevelOnly)
{
    fs::create_directory("Logs");
    logLevel = 3;
    // Opened before the capture starts, so the revision line is not part of the expected console
    // text.
    OpenLog();
    ::testing::internal::CaptureStdout();
    LogMessage("- Starting 3D", 3);
    // 4 is above the limit of 3 and is dropped, while 3 itself still passes.
    LogMessage("killing cameras", 4);
    LogMessage("Set loaded", 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "5321kB ::: - Starting 3D\n5321kB ::: Set loaded\n");
    const std::string bytes = FileBytes();
    EXPECT_NE(bytes.find("5321kB ::: - Starting 3D\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("killing cameras"), std::string::npos);
    EXPECT_NE(bytes.find("5321kB ::: Set loaded\r\n"), std::string::npos);
}

TEST_F(LogTest, LineBreaksInTextCannotSplitAFileLine)
{
    fs::create_directory("Logs");
    logLevel = 1;
    OpenLog();
    LogMessage("Touched odd\r\nname.jpg", 1);
    const std::string bytes = FileBytes();
    // The break inside the text becomes four visible characters, backslash r backslash n; only the
    // real CR LF at the end closes the line.
    EXPECT_NE(bytes.find("Touched odd\\r\\nname.jpg\r\n"), std::string::npos) << bytes;
}

TEST_F(LogTest, MissingLogsFolderStillPrintsToTheConsole)
{
    logLevel = 10;
    ::testing::internal::CaptureStdout();
    OpenLog();
    LogMessage("carry on", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "5321kB ::: Rev Num: 1.00000000\n5321kB ::: carry on\n");
    EXPECT_EQ(LogFilePath(), "");
    EXPECT_FALSE(fs::exists("Logs")) << "the folder is not created";
}

TEST_F(LogTest, MonthNamesStayEnglishUnderAnotherLocale)
{
    testing::GermanLocale german;
    if (!german.Active())
        GTEST_SKIP() << "no German locale could be made (localedef missing)";
    fs::create_directory("Logs");
    logLevel = 1;
    OpenLog();
    EXPECT_EQ(FormatDate("%b"), ThisMonth());
    EXPECT_NE(FileBytes().find(" " + ThisMonth() + " "), std::string::npos);
    // Unlike the month names, some of which are the same in German, this check tells in any month:
    // a German decimal comma would give 0,500000000.
    EXPECT_EQ(FormatFloat(0.5f), "0.500000000") << "and the decimal point stays a point";
}

// Stands in for the real exit, so that EndProgram returns to the test and the log can be looked at
// afterwards.
void IgnoreExit(int) {}

TEST_F(LogTest, AnImmediateExitClosesTheLog)
{
    fs::create_directory("Logs");
    logLevel = 1;
    OpenLog();
    // Without an open log here the last check would pass without proving anything.
    ASSERT_NE(LogFilePath(), "");
    SetExitHandler(IgnoreExit);
    EndProgram(0);
    SetExitHandler(nullptr);
    EXPECT_EQ(LogFilePath(), "");
}

// The names the log may take in the next `seconds` seconds, so a test can prepare whichever one the run
// about to start picks.
std::vector<std::string> LogNamesAhead(int seconds)
{
    std::vector<std::string> names;
    const std::time_t now = std::time(nullptr);
    // Both ends count: 10 gives eleven names, 0 gives just the current second's. The pattern has
    // to match the one OpenLog uses, or the prepared names are never met.
    for (int k = 0; k <= seconds; ++k)
    {
        const std::time_t when = now + k;
        names.push_back("Logs/" + FormatLocalTime("%Y-%m-%d", when) + " " +
                        FormatLocalTime("%H-%M-%S", when) + ".txt");
    }
    return names;
}

TEST_F(LogTest, ARunInTheSameSecondAddsToTheEarlierRunsLog)
{
    fs::create_directory("Logs");
    logLevel = 10;
    OpenLog();
    LogMessage("first run failed", 1);
    const std::string firstPath = LogFilePath();
    CloseLog();
    std::string firstRun;
    ASSERT_TRUE(ReadFileBytes(firstPath, firstRun));

    // Whichever second the next run starts in, the earlier run's log is already under that name.
    for (const std::string& name : LogNamesAhead(10))
    {
        // copy_file throws when the target exists, and the first log's own name may be among those
        // ahead.
        if (name != firstPath)
            fs::copy_file(firstPath, name);
    }
    OpenLog();
    LogMessage("second run", 1);
    const std::string bytes = FileBytes();
    // Fatal on purpose: if the file were shorter than the first run's text, the substr below would
    // throw.
    ASSERT_EQ(bytes.substr(0, firstRun.size()), firstRun) << "the earlier run's lines are kept, first";
    const std::regex secondRun(
        R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d 5321kB ::: Rev Num: 1\.00000000\r\n)"
        R"(\d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d 5321kB ::: second run\r\n)");
    EXPECT_TRUE(std::regex_match(bytes.substr(firstRun.size()), secondRun)) << bytes;
}

TEST_F(LogTest, ALogNameThatIsNoFileIsNotWaitedOn)
{
    // A pipe of the log's name would block an ordinary open until a reader came; a folder cannot be
    // written. Either way the run goes on with console lines only.
    fs::create_directory("Logs");
    const std::vector<std::string> names = LogNamesAhead(10);
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        // Even places become pipes and odd ones folders, so the second in which OpenLog runs
        // decides which kind it meets. Both must end in the same output.
        if (k % 2 == 0)
            ASSERT_EQ(mkfifo(names[k].c_str(), 0600), 0) << names[k];
        else
            fs::create_directory(names[k]);
    }
    logLevel = 10;
    ::testing::internal::CaptureStdout();
    OpenLog();
    LogMessage("carry on", 5);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "5321kB ::: Rev Num: 1.00000000\n5321kB ::: carry on\n");
    EXPECT_EQ(LogFilePath(), "");
}

std::string CannotOpenLine(const std::string& path, const char* reason)
{
    return "Cannot open the log file \"" + path + "\" (" + reason + "); logging to the console only\n";
}

// One way to make the open fail. make prepares "Logs" in the current folder, and reason is the
// system's error text expected in the message.
struct UnopenableCase
{
    std::function<void()> make;
    const char* reason;
    bool unprivileged; // the folder's mode must hold, which it does not for root
    const char* why;
};

TEST_F(LogTest, ALogThatCannotBeOpenedSaysSoOnceOnStandardError)
{
    const UnopenableCase cases[] = {
        {[] {}, "No such file or directory", false, "no Logs folder"},
        {[] { std::ofstream("Logs") << "not a folder"; }, "Not a directory", false, "Logs is a file"},
        {[]
         {
             // Read and execute without write: the folder can be entered, but no file can be
             // created in it.
             fs::create_directory("Logs");
             fs::permissions("Logs", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
         },
         "Permission denied", true, "Logs is read-only"},
    };
    for (const UnopenableCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        c.make();
        logLevel = 10;
        const std::string path = LogNamesAhead(0).front();
        std::string out;
        std::string err;
        {
            const testing::AsUnprivilegedUser user;
            // Checked before the captures begin, so a failure here does not leave the output
            // streams redirected.
            ASSERT_TRUE(!c.unprivileged || user.Active()) << "could not act as an unprivileged user";
            ::testing::internal::CaptureStdout();
            ::testing::internal::CaptureStderr();
            OpenLog();
            LogMessage("carry on", 5);
            // A second message after the failed open shows that the complaint is not repeated for
            // each line.
            LogMessage("and on", 5);
            err = ::testing::internal::GetCapturedStderr();
            out = ::testing::internal::GetCapturedStdout();
        }
        // The name is the one of the second the log was opened in: one of the two that may be meant.
        const std::string later = LogNamesAhead(1).back();
        EXPECT_TRUE(err == CannotOpenLine(path, c.reason) || err == CannotOpenLine(later, c.reason)) << err;
        EXPECT_EQ(out, "5321kB ::: Rev Num: 1.00000000\n5321kB ::: carry on\n5321kB ::: and on\n")
            << "the console has every line";
        EXPECT_EQ(LogFilePath(), "");
        CloseLog();
        // The first case leaves no "Logs" at all, so the error is taken and ignored instead of
        // thrown. The next case needs the name free, whether it was a file or a folder.
        std::error_code error;
        fs::permissions("Logs", fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all("Logs");
    }
}

TEST_F(LogTest, ALogThatStopsTakingLinesSaysSoOnceAndTheConsoleGoesOn)
{
    fs::create_directory("Logs");
    logLevel = 10;
    OpenLog();
    // Kept now because LogFilePath() turns empty when the file is given up.
    const std::string path = LogFilePath();
    ASSERT_NE(path, "");
    // A file of some size, so that the limit below leaves the captured output room enough.
    ::testing::internal::CaptureStdout();
    for (int k = 0; k < 40; ++k)
        LogMessage("filling " + std::string(60, '.'), 1);
    ::testing::internal::GetCapturedStdout();
    // A revision line of 53 bytes and 40 lines of 102 make 4133. The limit applies to each file
    // the process writes, the captured console output included, and that needs only about 316
    // bytes for the four lines below.
    const auto full = static_cast<rlim_t>(fs::file_size(path));
    std::string out;
    std::string err;
    {
        // Room for one more line of these: the second one fails, as on a disk that has filled up.
        const testing::FileSizeLimit limit(full + 150);
        ASSERT_TRUE(limit.Active());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (int k = 0; k < 4; ++k)
            LogMessage("line " + std::to_string(k) + " " + std::string(60, '.'), 1);
        err = ::testing::internal::GetCapturedStderr();
        out = ::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(err,
              "Cannot write the log file \"" + path + "\" (File too large); logging to the console only\n");
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(out.find("5321kB ::: line " + std::to_string(k) + " "), std::string::npos)
            << "the console has every line";
    EXPECT_EQ(LogFilePath(), "") << "the file is given up";
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_NE(bytes.find("5321kB ::: line 0 " + std::string(60, '.') + "\r\n"), std::string::npos)
        << "the line that fitted is there";
    EXPECT_EQ(bytes.find("line 2"), std::string::npos);
}

TEST(FormatDate, TooLongGivesNothing)
{
    // An overlong result is dropped whole, not cut short.
    EXPECT_EQ(FormatDate(std::string(300, 'x')), "");
    EXPECT_EQ(FormatDate("%Y").size(), 4u);
}

TEST(FormatFloat, NineSignificantDigitsAndAPoint)
{
    // Leading zeros are not significant, so 0.5 gets nine decimals while 3.0 gets eight, its 3
    // being the first digit.
    EXPECT_EQ(FormatFloat(0.5f), "0.500000000");
    EXPECT_EQ(FormatFloat(3.0f), "3.00000000");
    // Passed as a double: narrowed to float on the way, a third would print as 0.333333343.
    EXPECT_EQ(FormatFloat(1.0 / 3.0), "0.333333333");
    // Ten thousand million has eleven digits before the point, more than the nine allowed, so the
    // exponent form takes over.
    EXPECT_EQ(FormatFloat(1e10f), "1.00000000e+10");
    EXPECT_EQ(FormatFloat(0.0f), "0.00000000");
}

} // namespace
} // namespace lumivane
