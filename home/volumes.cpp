/*
 * Answers where the user's folders are and how much space the mounted volumes have, on Linux. The
 * free functions at the end forward to one shared service object, which Driver() creates if
 * nothing has set it up. Folder lookups go from environment variables to the passwd entry for the
 * home folder, then through user-dirs.dirs, then to a default name under home. Volume records
 * combine statvfs sizes with the type and source read from /proc/self/mountinfo and a label found
 * under /dev/disk/by-label. Failures show up as empty strings, zero sizes or an available flag of
 * 0.
 */
#include "home/volumes.h"

#include "platform/system/paths.h"
#include "platform/system/text_file.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

namespace lumivane
{

// Null until InitVolumeModule, a TXdgVolumeDriver or the first forwarded call fills it.
std::shared_ptr<TVolume> volumeDriver;

namespace
{

// Keeps a lone "/", so the root stays a valid path: "/home/a//" becomes "/home/a" and "//" becomes
// "/".
std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An unset variable and an empty one look the same to callers: both give "".
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Looks up the real user id's entry. getpwuid_r can return 0 and still find no entry, so found is
// tested as well.
std::string PasswdHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fixed size. The entry's strings
    // live in this buffer, so the result is copied out before it goes away.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped at
// the end only, so lines ending in CR LF read correctly.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// One value of user-dirs.dirs: quotes removed, backslash escapes resolved, "$HOME" at the start
// replaced. Anything else (a relative path, another variable) is not a folder: nullopt.
std::optional<std::string> UserDirValue(std::string_view raw, const std::string& home)
{
    std::string value;
    const bool quoted = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
    if (quoted)
        raw = raw.substr(1, raw.size() - 2);
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == '\\' && i + 1 < raw.size())
            ++i;
        else if (raw[i] == '\\')
            continue;
        value.push_back(raw[i]);
    }
    constexpr std::string_view homeVariable = "$HOME";
    // The name must end there or be followed by "/", so "$HOMEWORK/a" is not taken for the home
    // folder.
    if (value.starts_with(homeVariable) &&
        (value.size() == homeVariable.size() || value[homeVariable.size()] == '/'))
    {
        // Without a home folder the value would turn into a path from the root, so it counts as no
        // folder.
        if (home.empty())
            return std::nullopt;
        return WithoutTrailingSlash(home + value.substr(homeVariable.size()));
    }
    if (value.starts_with('/'))
        return WithoutTrailingSlash(value);
    return std::nullopt;
}

// Finds the value assigned to key in user-dirs.dirs under appDir. No folder, no readable file, no
// such key and an unusable value all give nullopt, which makes UserDir try its fallback.
std::optional<std::string> UserDirEntry(std::string_view key, const std::string& appDir,
                                        const std::string& home)
{
    if (appDir.empty())
        return std::nullopt;
    TextReader reader(appDir + "/user-dirs.dirs");
    if (!reader.IsOpen())
        return std::nullopt;
    std::optional<std::string> found;
    while (!reader.Eof())
    {
        // The views below point into this string, so it has to live for the whole pass.
        const std::string line = reader.ReadLine();
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || Trim(text.substr(0, equals)) != key)
            continue;
        // Like the shell that the file is written for: the last assignment wins.
        found = UserDirValue(Trim(text.substr(equals + 1)), home);
    }
    return found;
}

// "\040" and the like in /proc/self/mountinfo stand for the byte of that octal value.
std::string UnescapeOctal(std::string_view text)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The bound guarantees three more characters. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
        // space; a backslash without three octal digits is copied unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) &&
            octal(text[i + 3]))
        {
            out.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                            (text[i + 3] - '0')));
            i += 3;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

// "\x20" in /dev/disk/by-label names stands for the byte of that hex value.
std::string UnescapeHex(std::string_view text)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // Valid only for characters that hex has accepted. Setting bit 0x20 folds capitals to small
    // letters, so "F" and "f" both give 15.
    const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) &&
            hex(text[i + 3]))
        {
            out.push_back(static_cast<char>((value(text[i + 2]) << 4) | value(text[i + 3])));
            i += 3;
        }
        else
        {
            out.push_back(text[i]);
        }
    }
    return out;
}

// One mount line, already unescaped: where it is mounted, its file system type and the device or
// name behind it.
struct Mount
{
    std::string point;
    std::string type;
    std::string source;
};

// Gives an empty list when the file cannot be opened, and skips lines that lack the needed fields.
std::vector<Mount> ReadMounts()
{
    std::vector<Mount> mounts;
    TextReader reader("/proc/self/mountinfo");
    while (reader.IsOpen() && !reader.Eof())
    {
        const std::string line = reader.ReadLine();
        std::vector<std::string_view> fields;
        std::string_view rest(line);
        while (!rest.empty())
        {
            const std::size_t space = rest.find(' ');
            fields.push_back(rest.substr(0, space));
            if (space == std::string_view::npos)
                break;
            rest.remove_prefix(space + 1);
        }
        // The number of fields before the "-" varies, so type and source are found relative to it.
        // "25 1 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw" gives the point "/home", the type
        // "ext4" and the source "/dev/sda2".
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        mounts.push_back({UnescapeOctal(fields[4]), UnescapeOctal(*(dash + 1)), UnescapeOctal(*(dash + 2))});
    }
    return mounts;
}

// Resolves links and relative parts; a path that does not exist gives "". With a null buffer
// realpath allocates the result, which must be released with free.
std::string RealPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// The mount holding path: the longest mount point that is a prefix of it (the last such line wins, as
// a later mount covers an earlier one on the same point).
const Mount* MountOf(const std::vector<Mount>& mounts, const std::string& path)
{
    // Links are resolved first, since the path may lead onto another volume. The returned pointer
    // points into mounts, so that vector must outlive it.
    const std::string real = RealPath(path);
    const Mount* best = nullptr;
    for (const Mount& mount : mounts)
    {
        // Requiring "/" after the prefix keeps "/homework" off a mount at "/home". The root needs
        // its own test, because its point already ends in that slash.
        const bool inside = real == mount.point || mount.point == "/" ||
                            (real.starts_with(mount.point) && real.size() > mount.point.size() &&
                             real[mount.point.size()] == '/');
        if (inside && (best == nullptr || mount.point.size() >= best->point.size()))
            best = &mount;
    }
    return best;
}

// The names in that folder are links to devices, so the label is the name whose target equals the
// resolved device. A source that resolves to no path has no label.
std::string LabelOf(const std::string& device)
{
    const std::string target = RealPath(device);
    if (target.empty())
        return {};
    constexpr const char* labels = "/dev/disk/by-label";
    for (const std::string& name : ListFolder(labels))
    {
        if (RealPath(std::string(labels) + "/" + name) == target)
            return UnescapeHex(name);
    }
    return {};
}

// Caps at the largest int64_t. The division tests for overflow before the product is formed, since
// an unsigned product would silently wrap.
int64_t Bytes(unsigned long long blocks, unsigned long long blockSize)
{
    constexpr auto most = static_cast<unsigned long long>(std::numeric_limits<int64_t>::max());
    if (blockSize != 0 && blocks > most / blockSize)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(blocks * blockSize);
}

std::string HomeDir()
{
    std::string home = Environment("HOME");
    if (home.empty())
        home = PasswdHome();
    return WithoutTrailingSlash(home);
}

std::string AppDir()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    if (configHome.starts_with('/'))
        return WithoutTrailingSlash(configHome);
    const std::string home = HomeDir();
    if (home.empty())
        return {};
    // The root is handled apart so that the result is not "//.config".
    return home == "/" ? "/.config" : home + "/.config";
}

// An entry in the file is returned without checking that it exists, while the fallback under home
// must be an existing folder.
std::string UserDir(std::string_view key, const char* fallbackName)
{
    const std::string home = HomeDir();
    if (std::optional<std::string> entry = UserDirEntry(key, AppDir(), home))
        return *entry;
    if (home.empty())
        return {};
    const std::string fallback = home == "/" ? std::string("/") + fallbackName : home + "/" + fallbackName;
    return GetPathKind(fallback) == pathFolder ? fallback : std::string();
}

} // namespace

std::shared_ptr<TVolSpace> TVolSpace::GetDiskSpace(const std::string& path)
{
    auto space = std::make_shared<TVolSpace>();
    space->vol = path;
    space->refresh();
    return space;
}

// On failure the old numbers stay, so a record that was never filled keeps its zeros.
int TVolSpace::refresh()
{
    // The struct keyword is needed because a function has the same name.
    struct statvfs info
    {
    };
    if (statvfs(vol.c_str(), &info) != 0)
        return 0;
    // All three block counts are in units of f_frsize. f_bfree includes blocks reserved for
    // privileged users and f_bavail does not, so fbc can be smaller than fb.
    tb = Bytes(info.f_blocks, info.f_frsize);
    fb = Bytes(info.f_bfree, info.f_frsize);
    fbc = Bytes(info.f_bavail, info.f_frsize);
    return 1;
}

std::shared_ptr<TXdgVolume> TXdgVolume::Create()
{
    return std::make_shared<TXdgVolume>();
}

// The outcome is reported through available, not the return value. A failed query keeps the last
// sizes, and a record without a space object is left unchanged.
int TXdgVolume::Refresh()
{
    if (vs == nullptr)
        return 0;
    if (vs->refresh() != 0)
    {
        volumeSize = vs->tb;
        volumeFree = vs->fb;
        available = 1;
    }
    else
    {
        available = 0;
    }
    return 0;
}

// Mounts whose source is not under "/dev/" are left out, and a point mounted over twice is listed
// once. A device mounted at two points appears twice, and a volume that cannot be queried stays in
// the list with available 0.
std::vector<std::shared_ptr<TVolume>> TXdgVolume::ListVolumes()
{
    std::vector<std::string> points;
    for (const Mount& mount : ReadMounts())
    {
        if (mount.source.starts_with("/dev/") &&
            std::find(points.begin(), points.end(), mount.point) == points.end())
            points.push_back(mount.point);
    }
    std::sort(points.begin(), points.end());
    std::vector<std::shared_ptr<TVolume>> volumes;
    for (const std::string& point : points)
        volumes.push_back(GetVolumeInfo(point));
    return volumes;
}

// Counts the reserved blocks as free too, and gives 0 when the path cannot be queried.
int64_t TXdgVolume::GetVolumeFreeSpace(const std::string& path)
{
    return TVolSpace::GetDiskSpace(path)->fb;
}

int64_t TXdgVolume::GetVolumeSize(const std::string& path)
{
    return TVolSpace::GetDiskSpace(path)->tb;
}

// The path may be anywhere inside a volume, not just its mount point. On failure the record holds
// the path alone and vs stays null, so a later Refresh does nothing.
std::shared_ptr<TVolume> TXdgVolume::GetVolumeInfo(const std::string& path)
{
    auto record = TXdgVolume::Create();
    record->volumeDevice = path;
    auto space = std::make_shared<TVolSpace>();
    space->vol = path;
    if (path.empty() || space->refresh() == 0)
        return record;
    // Kept in a local variable because the mount pointer refers to one of its elements.
    const std::vector<Mount> mounts = ReadMounts();
    if (const Mount* mount = MountOf(mounts, path))
    {
        record->volumeType = mount->type;
        record->volumeName = LabelOf(mount->source);
    }
    record->vs = space;
    record->volumeSize = space->tb;
    record->volumeFree = space->fb;
    record->available = 1;
    return record;
}

std::string TXdgVolume::GetUserHomeDir()
{
    return HomeDir();
}

std::string TXdgVolume::GetUserDesktopDir()
{
    return UserDir("XDG_DESKTOP_DIR", "Desktop");
}

std::string TXdgVolume::GetUserAppDir()
{
    return AppDir();
}

std::string TXdgVolume::GetUserDocumentsDir()
{
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::string TXdgVolume::GetCustomDir(int32_t kind)
{
    switch (kind)
    {
    case customDirPictures:
        return UserDir("XDG_PICTURES_DIR", "Pictures");
    case customDirMusic:
        return UserDir("XDG_MUSIC_DIR", "Music");
    case customDirVideos:
        return UserDir("XDG_VIDEOS_DIR", "Videos");
    default:
        return {};
    }
}

// Replaces whatever service was set before; the object itself holds nothing.
TXdgVolumeDriver::TXdgVolumeDriver()
{
    volumeDriver = TXdgVolume::Create();
}

// The constructor of the static object sets volumeDriver. A service that is already in place is
// kept.
void InitVolumeModule()
{
    if (volumeDriver == nullptr)
        static const TXdgVolumeDriver driver;
}

namespace
{
// Lets the functions below work even when InitVolumeModule has not run.
TVolume& Driver()
{
    if (volumeDriver == nullptr)
        volumeDriver = TXdgVolume::Create();
    return *volumeDriver;
}
} // namespace

std::vector<std::shared_ptr<TVolume>> ListVolumes()
{
    return Driver().ListVolumes();
}

int64_t GetVolumeFreeSpace(const std::string& path)
{
    return Driver().GetVolumeFreeSpace(path);
}

int64_t GetVolumeSize(const std::string& path)
{
    return Driver().GetVolumeSize(path);
}

std::shared_ptr<TVolume> GetVolumeInfo(const std::string& path)
{
    return Driver().GetVolumeInfo(path);
}

std::string GetUserHomeDir()
{
    return Driver().GetUserHomeDir();
}

std::string GetUserDesktopDir()
{
    return Driver().GetUserDesktopDir();
}

std::string GetUserAppDir()
{
    return Driver().GetUserAppDir();
}

std::string GetUserDocumentsDir()
{
    return Driver().GetUserDocumentsDir();
}

std::string GetCustomDir(int32_t kind)
{
    return Driver().GetCustomDir(kind);
}

} // namespace lumivane
