#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane
{

// The highest level that is logged; 0 logs nothing (no console line, no file). Home 0, kiosk 10.
// Levels: 1 errors, pools, menus; 2 sets; 3 display start/end, loads; 4 texture budget; 5 limits;
// 6 generation timing; 10 teardown steps.
extern std::int32_t logLevel;

// With logLevel > 0: opens "Logs/<yyyy-mm-dd hh-mm-ss>.txt" in the current directory (the folder is
// not created) to append to it, creating it when missing (an earlier run in the same second keeps its
// lines), and logs "Rev Num: 1.00000000" at level 1. When the file cannot be opened (also when that
// name is not a regular file, or "Logs/" is missing), one line on standard error names it and the
// reason, and lines go to the console only. Registers CloseLog to run on an immediate exit
// (EndProgram). Does nothing with logLevel <= 0. Opening again closes the old file.
void OpenLog();

// With level <= logLevel: writes "<kB>kB ::: <text>" to standard output and, when the log is open,
// "<dd Mon yyyy> <hh:mm:ss> <kB>kB ::: <text>" + CR LF to the file, flushed before returning.
// kB = AllocatedBytes() / 1024. CR and LF inside text are written to the file as "\r" and "\n" so a
// name cannot split a line. A line the file does not take (a full disk) closes the file with one line
// on standard error naming it and the reason; later lines go to the console only. Returns at once when
// level > logLevel or logLevel <= 0. Never fails.
void LogMessage(std::string_view text, std::int32_t level);

// Closes the log file if one is open; later lines go to the console only.
void CloseLog();

// The path of the open log file ("Logs/2026-12-19 10-09-12.txt"), or "" when none is open.
std::string LogFilePath();

// The current local date and time formatted with a strftime pattern, in English whatever the
// locale; "" when the result would exceed 255 bytes.
std::string FormatDate(std::string_view pattern);

// A Float for a log line: "%#.9g" in the "C" locale (nine significant digits, the point always
// written): FormatFloat(0.5f) == "0.500000000".
std::string FormatFloat(double value);

} // namespace lumivane
