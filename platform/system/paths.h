#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

// Path kinds as GetPathKind gives them.
constexpr int pathMissing = 0;
constexpr int pathFile = 1;
constexpr int pathFolder = 2;

// 0 missing (or unreachable, or neither a regular file nor a folder: a FIFO, device or socket), 1 a
// regular file, 2 a folder. Symlinks are followed. Paths are byte strings, relative to the current directory
// unless absolute.
int GetPathKind(const std::string& path);

// Size in bytes of a file; -1 when it does not exist or is a folder.
std::int64_t GetFileSize(const std::string& path);

// Opens path with the open(2) `flags` (O_RDONLY, or O_WRONLY | O_CREAT with O_TRUNC or O_APPEND) and
// keeps it only when it is a regular file, checked on the opened descriptor so that nothing can be put in
// its place after a check of the name. The open never waits for the other end of a FIFO, and a terminal
// never becomes the controlling one. Returns a blocking, close-on-exec descriptor the caller closes;
// -1 on failure, with errno telling why (EISDIR for a folder, EINVAL for a FIFO, device or socket that
// could be opened). `size` receives the file's size when given.
int OpenRegularFile(const std::string& path, int flags, std::int64_t* size = nullptr);

// Modification time in whole seconds since 1970; 0 when the path does not exist.
std::int64_t GetFileTime(const std::string& path);

// The entry names of a folder (names only, without "." and ".."), sorted case-insensitively by
// ASCII letters, ties broken byte-wise, so every listing has the same stable order. Empty when the
// folder cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

// Deletes a file (never a folder). True when it is gone. Otherwise `error`, when given, receives the
// errno telling why (ENOENT when there was no file, EISDIR for a folder).
bool DeleteFile(const std::string& path, int* error = nullptr);

// The current directory, without a trailing "/" (except for "/" itself); "" if unknown.
std::string CurrentDir();

// Identity of a folder or file on disk (symlinks followed), so that folder walks can notice that
// they are about to enter a folder they are already inside.
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};
std::optional<FileId> GetFileId(const std::string& path);

// Everything after the last "/" ("a/b/c.png" -> "c.png"; "c.png" -> "c.png"; "a/" -> "").
std::string StripDirectory(std::string_view path);
// Drops the extension: everything from the last "." of the last path component on
// ("a/b.c.png" -> "a/b.c"; "a.b/c" -> "a.b/c").
std::string StripExtension(std::string_view path);
// StripDirectory then StripExtension ("/x/Night Sky.set" -> "Night Sky"; ".hidden" -> "").
std::string StripAll(std::string_view path);
// The same as StripAll: the last path component without anything from its last "." on.
std::string StripPathAndExtension(std::string_view path);
// Everything before the last "/" ("a/b/c.png" -> "a/b"; "c.png" -> "").
std::string ExtractDirectory(std::string_view path);
// The extension without its "." ("a/b.PNG" -> "PNG"; "a/b" -> "").
std::string ExtractExtension(std::string_view path);

// Case-insensitive (ASCII) order with byte-wise ties: the order ListFolder sorts by.
bool FolderNameLess(std::string_view a, std::string_view b);

} // namespace lumivane
