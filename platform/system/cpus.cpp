// The CPUs the process may use: the affinity mask and the cgroup CPU quota (v1 and v2).
#include "platform/system/cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

namespace lumivane
{

namespace
{

// /proc/self/mountinfo of a container may list thousands of mounts; nothing read here is larger.
constexpr std::size_t largestFileBytes = std::size_t{4} << 20;
constexpr int32_t noLimit = std::numeric_limits<int32_t>::max();

std::optional<std::string> ReadSystemFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0)
        {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0 || text.size() + static_cast<std::size_t>(got) > largestFileBytes)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

int32_t AffinityCpus()
{
    // A mask for more CPUs than cpu_set_t holds is refused with EINVAL: grow it until it fits.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
        if (set == nullptr)
            return 0;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
        CPU_ZERO_S(size, set);
        const bool read = ::sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read)
            return count;
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;)
    {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::optional<int64_t> ParseInt(std::string_view text)
{
    text = Trim(text);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool HasToken(std::string_view list, std::string_view token)
{
    for (std::string_view part : Split(list, ','))
    {
        if (part == token)
            return true;
    }
    return false;
}

// mountinfo writes a space, tab, newline or backslash in a path as a backslash and three octal digits.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size())
        {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; }))
            {
                out.push_back(
                    static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A cgroup hierarchy as mounted: where it is, and which of its paths the mount shows at that place.
struct Mount
{
    std::string point;
    std::string root;
};

// The cgroup2 mount (v2) or the v1 mount that carries the cpu controller.
std::optional<Mount> FindMount(const std::string& mountinfo, bool v2)
{
    for (std::string_view line : Split(mountinfo, '\n'))
    {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> before = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> after = Split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3)
            continue;
        const bool found = v2 ? after[0] == "cgroup2" : after[0] == "cgroup" && HasToken(after[2], "cpu");
        if (found)
            return Mount{Unescape(before[4]), Unescape(before[3])};
    }
    return std::nullopt;
}

// The CPUs a quota of quota over period microseconds allows, rounded up; noLimit for none.
int32_t QuotaCpus(int64_t quota, int64_t period)
{
    if (quota <= 0 || period <= 0)
        return noLimit;
    const int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int32_t>(std::min<int64_t>(cpus, noLimit));
}

int32_t QuotaAt(const CpuSources& sources, const std::string& folder, bool v2)
{
    if (v2)
    {
        const std::optional<std::string> max = sources.readFile(folder + "/cpu.max");
        if (!max)
            return noLimit;
        const std::vector<std::string_view> fields = Split(Trim(*max), ' ');
        if (fields.size() < 2 || fields[0] == "max")
            return noLimit;
        const std::optional<int64_t> quota = ParseInt(fields[0]);
        const std::optional<int64_t> period = ParseInt(fields[1]);
        return quota && period ? QuotaCpus(*quota, *period) : noLimit;
    }
    const std::optional<std::string> quotaText = sources.readFile(folder + "/cpu.cfs_quota_us");
    const std::optional<std::string> periodText = sources.readFile(folder + "/cpu.cfs_period_us");
    if (!quotaText || !periodText)
        return noLimit;
    const std::optional<int64_t> quota = ParseInt(*quotaText);
    const std::optional<int64_t> period = ParseInt(*periodText);
    return quota && period ? QuotaCpus(*quota, *period) : noLimit;
}

// The tightest quota on the way from the process's cgroup up to the root of its hierarchy: a quota on
// a parent (a slice holding the service) limits every cgroup below it.
int32_t HierarchyQuota(const CpuSources& sources, const std::string& mountinfo, std::string_view cgroupPath,
                       bool v2)
{
    const std::optional<Mount> mount = FindMount(mountinfo, v2);
    const Mount where = mount ? *mount : Mount{v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/cpu", "/"};
    // The part of the path below what the mount shows (a container sees its own cgroup as the root).
    std::string_view below = cgroupPath;
    if (where.root != "/" && below.substr(0, where.root.size()) == where.root &&
        (below.size() == where.root.size() || below[where.root.size()] == '/'))
        below.remove_prefix(where.root.size());
    std::string folder = where.point;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t top = folder.size();
    for (std::string_view part : Split(below, '/'))
    {
        if (!part.empty() && part != "." && part != "..")
            folder += "/" + std::string(part);
    }
    int32_t cpus = noLimit;
    for (;;)
    {
        cpus = std::min(cpus, QuotaAt(sources, folder, v2));
        if (folder.size() <= top)
            return cpus;
        folder.resize(folder.rfind('/'));
    }
}

int32_t CgroupQuotaCpus(const CpuSources& sources)
{
    const std::optional<std::string> cgroups = sources.readFile("/proc/self/cgroup");
    if (!cgroups)
        return noLimit;
    const std::string mountinfo = sources.readFile("/proc/self/mountinfo").value_or(std::string());
    int32_t cpus = noLimit;
    for (std::string_view line : Split(*cgroups, '\n'))
    {
        // hierarchy-ID:controller-list:cgroup-path; the path may itself hold colons.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (id == "0" && controllers.empty())
            cpus = std::min(cpus, HierarchyQuota(sources, mountinfo, path, true));
        else if (HasToken(controllers, "cpu"))
            cpus = std::min(cpus, HierarchyQuota(sources, mountinfo, path, false));
    }
    return cpus;
}

std::optional<CpuSources>& InstalledSources()
{
    static std::optional<CpuSources> sources;
    return sources;
}

} // namespace

CpuSources SystemCpuSources()
{
    return CpuSources{AffinityCpus, ReadSystemFile};
}

int32_t UsableCpus(const CpuSources& sources)
{
    int32_t cpus = sources.affinityCpus ? sources.affinityCpus() : 0;
    if (cpus <= 0)
        cpus = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    if (sources.readFile)
        cpus = std::min(cpus, CgroupQuotaCpus(sources));
    return std::max(cpus, 1);
}

int32_t UsableCpus()
{
    const std::optional<CpuSources>& installed = InstalledSources();
    return UsableCpus(installed ? *installed : SystemCpuSources());
}

void SetCpuSources(std::optional<CpuSources> sources)
{
    InstalledSources() = std::move(sources);
}

} // namespace lumivane
