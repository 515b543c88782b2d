/*
 * Carries the home settings between global variables and a small text file. LoadConfig and
 * SaveConfig each ask ConfigPath where that file is, then go through the values by position alone,
 * so a line added, dropped or moved in one must change in the other too. The texture level and
 * budget they handle are not defined here, and ResetHomeGlobals leaves both untouched. Saving goes
 * through a temporary file that takes the real name only after every write has succeeded.
 */
#include "home/config.h"

#include "engine/globals.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "home/volumes.h"
#include "platform/system/numbers.h"
#include "platform/system/paths.h"
#include "platform/system/text_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace lumivane
{

int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t screenHertz = 0;
std::string pictureFolder;
int32_t selectedShapeSlot = 0;
int32_t timeOptionIndex = 0;
std::array<int32_t, 19> shapeAvailable{};
std::array<int32_t, 8> timeOptions{};

namespace
{

// Makes every missing folder of path, each readable by the user only, as application-data folders
// are. True when the folder exists afterwards.
bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    if (GetPathKind(path) == pathFolder)
        return true;
    // The search starts at 1 so that a leading slash never yields an empty part: "/a/b" gives
    // "/a", then "/a/b" when no slash is left.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string part = path.substr(0, slash);
        // EEXIST is no failure, since another process may make the folder between the check and
        // mkdir; the final check still rejects a plain file of that name.
        if (GetPathKind(part) != pathFolder && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return GetPathKind(path) == pathFolder;
}

} // namespace

void InitHomeTables()
{
    shapeAvailable.fill(0);
    for (const int32_t shape : {1, 3, 4, 7, 8, 14, 17})
        shapeAvailable[static_cast<std::size_t>(shape)] = 1;
    timeOptions = {-1, 1, 5, 10, 20, 30, 60, 0};
}

void ResetHomeGlobals()
{
    screenWidth = 0;
    screenHeight = 0;
    screenHertz = 0;
    pictureFolder.clear();
    selectedShapeSlot = 0;
    timeOptionIndex = 0;
    InitHomeTables();
}

std::string ConfigPath()
{
    if (GetPathKind(configFileName) == pathFile)
        return configFileName;
    const std::string appDir = GetUserAppDir();
    if (appDir.empty())
        return {};
    return appDir + "/" + configFileName;
}

void LoadConfig()
{
    const std::string path = ConfigPath();
    TextReader reader;
    if (!path.empty())
        reader = TextReader(path);
    if (reader.IsOpen())
    {
        // No end-of-file test: a line past the end reads as "" and so as 0.
        textureLevel = std::clamp(ParseInteger(reader.ReadLine()), minTextureLevel, maxTextureLevel);
        screenWidth = ParseInteger(reader.ReadLine());
        screenHeight = ParseInteger(reader.ReadLine());
        screenHertz = ParseInteger(reader.ReadLine());
        // The line must still be consumed, or the budget number would be taken as the picture
        // folder.
        static_cast<void>(ParseInteger(reader.ReadLine())); // the budget is always the home one
        pictureFolder = reader.ReadLine();
        selectedShapeSlot = ParseInteger(reader.ReadLine());
        timeOptionIndex = ParseInteger(reader.ReadLine());
        if (timeOptionIndex < 0 || timeOptionIndex >= static_cast<int32_t>(timeOptions.size()))
            timeOptionIndex = 0;
    }
    if (pictureFolder.empty())
        pictureFolder =
            GetPathKind("Pictures") == pathFolder ? std::string("Pictures") : GetCustomDir(customDirPictures);
    vramScope = homeVramScope;
    LogMessage("Pic Limit: " + std::to_string(pictureLimit), 5);
    LogMessage("Mem Limit: " + std::to_string(memoryLimit), 5);
}

void SaveConfig()
{
    const std::string path = ConfigPath();
    if (path.empty())
        return;
    if (path != configFileName && !MakeFolders(ExtractDirectory(path)))
        return;
    const std::string temporary = path + ".tmp";
    const bool lineSafe = pictureFolder.find_first_of("\r\n") == std::string::npos;
    {
        TextWriter writer;
        if (!writer.Open(temporary))
            return;
        bool written = writer.WriteLine(std::to_string(textureLevel));
        // The write stands left of && so it runs even after an earlier failure, while one false
        // result keeps written false to the end.
        written = writer.WriteLine(std::to_string(screenWidth)) && written;
        written = writer.WriteLine(std::to_string(screenHeight)) && written;
        written = writer.WriteLine(std::to_string(screenHertz)) && written;
        written = writer.WriteLine(std::to_string(vramScope / 1024 / 1024)) && written;
        written = writer.WriteLine(lineSafe ? pictureFolder : std::string()) && written;
        written = writer.WriteLine(std::to_string(selectedShapeSlot)) && written;
        written = writer.WriteLine(std::to_string(timeOptionIndex)) && written;
        // Buffered text may fail only here, so the result counts before the old file is replaced.
        written = writer.Flush() && written;
        writer.Close();
        if (!written)
        {
            std::remove(temporary.c_str());
            return;
        }
    }
    // The new file keeps the permissions the user gave the old one.
    struct stat old
    {
    };
    // On a first save stat fails and the new file keeps its default mode. The mask drops the
    // file-type bits: 0100644 becomes 0644.
    if (stat(path.c_str(), &old) == 0)
        chmod(temporary.c_str(), old.st_mode & 07777);
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

} // namespace lumivane
