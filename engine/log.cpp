// The engine log: the dated file under "Logs/" and the console, one flushed line per message.
#include "engine/log.h"

#include "platform/system/clock.h"
#include "platform/system/console.h"
#include "platform/system/error_text.h"
#include "platform/system/memory.h"
#include "platform/system/numbers.h"
#include "platform/system/process.h"
#include "platform/system/text_file.h"

#include <ctime>

namespace lumivane
{

std::int32_t logLevel = 0;

namespace
{
TextWriter logFile;
std::string logPath;

// Said once on standard error, where the operator looks when the log has nothing: the file and why.
// The log goes on to the console only.
void SayLogFileLost(std::string_view what, const std::string& path, int error)
{
    PrintErrorLine("Cannot " + std::string(what) + " the log file \"" + path + "\" (" + ErrorText(error) +
                   "); logging to the console only");
}

// A name with a line break in it must not split the log line it is written in.
std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
} // namespace

std::string FormatDate(std::string_view pattern)
{
    return FormatLocalTime(pattern, std::time(nullptr));
}

std::string FormatFloat(double value)
{
    return FormatReal("%#.9g", value);
}

void OpenLog()
{
    if (logLevel <= 0)
        return;
    CloseLog();
    const std::time_t now = std::time(nullptr);
    std::string clock = FormatLocalTime("%H:%M:%S", now);
    for (char& c : clock)
    {
        if (c == ':')
            c = '-';
    }
    const std::string path = "Logs/" + FormatLocalTime("%Y-%m-%d", now) + " " + clock + ".txt";
    // Appended to: the name has one-second resolution, and a program restarted within the same second
    // (a crash-restart loop, when the log matters most) must not erase the earlier run's lines.
    if (logFile.OpenAppend(path))
        logPath = path;
    else
        SayLogFileLost("open", path, logFile.LastError());
    // An immediate exit (quit keys, fatal set error) skips destructors: close the file on the way.
    AddBeforeExit(CloseLog);
    LogMessage("Rev Num: 1.00000000", 1);
}

void LogMessage(std::string_view text, std::int32_t level)
{
    // A logLevel of 0 or less logs nothing at all, whatever level a caller passes.
    if (level > logLevel || logLevel <= 0)
        return;
    const std::string kilobytes = std::to_string(AllocatedBytes() / 1024) + "kB ::: ";
    std::string line = kilobytes;
    line += text;
    PrintLine(line);
    if (!logFile.IsOpen())
        return;
    // One clock reading for both halves, so a line written at midnight has a consistent stamp.
    const std::time_t now = std::time(nullptr);
    std::string fileLine = FormatLocalTime("%d %b %Y", now);
    fileLine += ' ';
    fileLine += FormatLocalTime("%H:%M:%S", now);
    fileLine += ' ';
    fileLine += kilobytes;
    fileLine += WithoutLineBreaks(text);
    if (!logFile.WriteLine(fileLine) || !logFile.Flush())
    {
        // A full disk, a file grown past its limit, a device gone: no later line would fare better.
        SayLogFileLost("write", logPath, logFile.LastError());
        CloseLog();
    }
}

void CloseLog()
{
    logFile.Close();
    logPath.clear();
}

std::string LogFilePath()
{
    return logPath;
}

} // namespace lumivane
