#pragma once
// The home edition's globals, its tables, and its configuration file "Lumivane.cfg".
//
// The file is 8-bit text, one value a line, written with CR LF (read with LF alone too):
//   1 texture detail level   2 full-screen width (0: desktop mode)   3 height   4 refresh rate
//   5 texture budget in MiB (written, read and dropped)   6 picture folder (bytes as they are)
//   7 shape slot 0..6   8 time option index 0..7
// Numbers follow the one integer rule (ParseInteger). A missing or empty line of an existing file reads
// as 0 (line 6 as ""); a missing file leaves every setting as it is.

#include <array>
#include <cstdint>
#include <string>

namespace lumivane
{

extern int32_t screenWidth;  // full-screen width of the show; 0 with screenHeight/Hertz 0: the desktop
extern int32_t screenHeight; // full-screen height
extern int32_t screenHertz;  // refresh rate
extern std::string pictureFolder;
extern int32_t selectedShapeSlot; // 0..6 among the offered shapes; another value selects no shape
extern int32_t timeOptionIndex;   // 0..7 into timeOptions (always kept inside)

// 1 for every shape number the home edition offers (1, 3, 4, 7, 8, 14, 17).
extern std::array<int32_t, 19> shapeAvailable;
// Time per group: minutes, -1 automatic (5 s a picture), 0 unlimited.
extern std::array<int32_t, 8> timeOptions;

constexpr const char* configFileName = "Lumivane.cfg";
// The texture budget of every home show, whatever line 5 says (128 MiB).
constexpr int64_t homeVramScope = 134217728;

// Fills shapeAvailable and timeOptions.
void InitHomeTables();
// Every home global back to its initial value, the tables filled (tests).
void ResetHomeGlobals();

// "Lumivane.cfg" when that is a regular file in the current directory, else the file in the user's
// application-data folder; decided afresh at every call. "" when there is no application-data folder
// (the file is then neither read nor written: never one in the file-system root).
std::string ConfigPath();

// Reads the file (see above); the picture folder defaults to "Pictures" in the current directory,
// else the user's pictures folder. Values out of range are brought in: the texture level to 0..6,
// a time option outside 0..7 to 0. Then vramScope = homeVramScope.
void LoadConfig();

// Writes the eight lines. The application-data folder is made when missing; the file is written
// beside its place and renamed over it, so an interrupted save leaves the old file whole. A folder
// name holding CR or LF is written as an empty line 6 (it would break the lines after it). Failure is
// silent: the program goes on.
void SaveConfig();

} // namespace lumivane
