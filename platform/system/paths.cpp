/*
 * Answers questions about paths through POSIX calls and cuts path strings into their parts. The
 * queries follow symbolic links, because they use stat, and report failure through their return
 * value, never by an exception of their own. The string helpers work on the text alone and never
 * touch the disk. OpenRegularFile does its type check on the open descriptor, whereas DeleteFile
 * first asks GetPathKind about the path.
 */
#include "platform/system/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace lumivane
{

namespace
{
// Independent of the locale: bytes outside A-Z, including those of UTF-8 sequences, pass through
// unchanged.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Closes a descriptor that is not kept and fails with `why` in errno (close must not change it).
int CloseFailed(int fd, int why)
{
    ::close(fd);
    errno = why;
    return -1;
}
} // namespace

int GetPathKind(const std::string& path)
{
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return pathMissing;
    if (S_ISDIR(info.st_mode))
        return pathFolder;
    // A FIFO, device or socket is no file a program here can read: opening a FIFO blocks, a device
    // never ends. Calling them missing sends every caller down its missing-file road.
    return S_ISREG(info.st_mode) ? pathFile : pathMissing;
}

std::int64_t GetFileSize(const std::string& path)
{
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return static_cast<std::int64_t>(info.st_size);
}

std::int64_t GetFileTime(const std::string& path)
{
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// Orders by lower-cased bytes first, then by length, so "ab" comes before "ABC". Bytes compare as
// unsigned, which puts non-ASCII names after ASCII ones whether or not char is signed. Only
// identical names tie, so the sorted order does not depend on the order readdir delivers.
bool FolderNameLess(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const char x = AsciiLower(a[i]);
        const char y = AsciiLower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Equal but for case: byte-wise, so "B" comes before "b" every time.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    // An empty path lists the current folder. A folder that cannot be opened gives the same empty
    // list as one without entries.
    DIR* folder = ::opendir(path.empty() ? "." : path.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end(), FolderNameLess);
    return names;
}

bool DeleteFile(const std::string& path, int* error)
{
    const int kind = GetPathKind(path);
    // Holds the reason when unlink is not tried; anything that is neither a folder nor a regular
    // file counts as missing here.
    int why = kind == pathFolder ? EISDIR : ENOENT;
    if (kind == pathFile)
    {
        // For a symbolic link to a regular file this removes the link, not its target.
        if (::unlink(path.c_str()) == 0)
            return true;
        why = errno;
    }
    if (error != nullptr)
        *error = why;
    return false;
}

std::string CurrentDir()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return {};
    return buffer;
}

std::optional<FileId> GetFileId(const std::string& path)
{
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // Inode numbers are unique only within one device, so both are needed; hard links to one file
    // give equal ids.
    return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string StripDirectory(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string StripExtension(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder name: in "a.b/c" the dot is at 1 and the
    // slash at 3, so the path is returned whole.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string StripAll(std::string_view path)
{
    // The directory goes first, so "a/b.tar.gz" becomes "b.tar.gz" and then "b.tar"; only the last
    // extension is cut.
    return StripExtension(StripDirectory(path));
}

std::string StripPathAndExtension(std::string_view path)
{
    return StripAll(path);
}

std::string ExtractDirectory(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    // The slash itself is dropped: "a/b/c.txt" gives "a/b".
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string ExtractExtension(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(path.substr(dot + 1));
}

// Returns a descriptor the caller must close, or -1 with the reason in errno. `size` is written
// only on success.
int OpenRegularFile(const std::string& path, int flags, std::int64_t* size)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO before its type is known. The 0666 mode
    // matters only when `flags` creates the file, and the umask still applies.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return CloseFailed(fd, errno);
    if (!S_ISREG(info.st_mode))
        return CloseFailed(fd, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    // Clears only O_NONBLOCK, keeping the other status flags, so the caller gets an ordinary
    // blocking descriptor.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return CloseFailed(fd, errno);
    if (size != nullptr)
        *size = static_cast<std::int64_t>(info.st_size);
    return fd;
}

} // namespace lumivane
