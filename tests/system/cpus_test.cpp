// The CPUs a process may use, from its affinity mask and the cgroup quota files (v1 and v2), with the
// files given by each case.
#include "platform/system/cpus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

namespace lumivane
{
namespace
{

// The mounts of a systemd machine on cgroup v2 alone, of one on v1 with cpu and cpuacct together, and
// of a hybrid one (v1 controllers, v2 mounted beside them).
const std::string v2Mounts =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// The field before the mount point is the part of the hierarchy mounted there, "/" being all of
// it. The controllers stand in the last field, which is how the cpu line is told from the memory
// one.
const std::string v1Mounts =
    "25 23 0:22 / /sys/fs/cgroup rw shared:8 - tmpfs tmpfs ro,mode=755\n"
    "33 25 0:29 / /sys/fs/cgroup/memory rw shared:10 - cgroup cgroup rw,memory\n"
    "35 25 0:31 / /sys/fs/cgroup/cpu,cpuacct rw shared:12 - cgroup cgroup rw,cpu,cpuacct\n";
// Built from v1Mounts at start-up, so it has to stay below it: globals of one source file are
// initialised in the order they are written.
const std::string hybridMounts = v1Mounts + "28 25 0:27 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";

// One imagined machine and the CPU count expected from it.
struct CpuCase
{
    int32_t affinity;
    // Path to content. A path left out reads as a file that does not exist, so each case lists
    // just what its machine has.
    std::map<std::string, std::string> files;
    int32_t want;
    // Shown with a failure, since the cases share one test body.
    const char* why;
};

const CpuCase cpuCases[] = {
    {15, {}, 15, "no cgroup information: the affinity mask alone"},
    {1,
     {{"/proc/self/cgroup", "0::/user.slice\n"}, {"/proc/self/mountinfo", v2Mounts}},
     1,
     "taskset -c 0 on a 15-core machine"},
    {15,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "50000 100000\n"}},
     1,
     "CPUQuota=50%: half a CPU rounds up to one"},
    {15,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "250000 100000\n"}},
     3,
     "a fractional quota of 2.5 CPUs rounds up"},
    {15,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "10000 100000\n"}},
     1,
     "a tenth of a CPU is still one"},
    {15,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "max 100000\n"}},
     15,
     "\"max\" is no quota"},
    {15,
     {{"/proc/self/cgroup", "0::/kiosk.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/kiosk.slice/cpu.max", "200000 100000\n"},
      {"/sys/fs/cgroup/kiosk.slice/kiosk.service/cpu.max", "max 100000\n"}},
     2,
     "a quota on the slice above limits the service in it"},
    {2,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "800000 100000\n"}},
     2,
     "a quota above the mask: the mask wins"},
    {15,
     {{"/proc/self/cgroup", "0::/system.slice/kiosk.service\n"},
      {"/proc/self/mountinfo", v2Mounts},
      {"/sys/fs/cgroup/system.slice/kiosk.service/cpu.max", "half of it\n"}},
     15,
     "an unreadable quota is no quota"},
    {15,
     {{"/proc/self/cgroup", "5:memory:/docker/abc\n3:cpu,cpuacct:/docker/abc\n"},
      {"/proc/self/mountinfo", v1Mounts},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
     2,
     "v1: docker --cpus 1.5 on the combined cpu,cpuacct mount"},
    {15,
     {{"/proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"},
      {"/proc/self/mountinfo", v1Mounts},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}},
     15,
     "v1: a quota of -1 is none"},
    {15,
     {{"/proc/self/cgroup", "3:cpu,cpuacct:/docker/abc\n"},
      {"/proc/self/mountinfo",
       "35 25 0:31 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "50000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
     1,
     "v1 inside the container: the mount shows the container's own cgroup as its root"},
    {15,
     {{"/proc/self/cgroup", "3:cpu,cpuacct:/kiosk\n0::/kiosk\n"},
      {"/proc/self/mountinfo", hybridMounts},
      {"/sys/fs/cgroup/cpu,cpuacct/kiosk/cpu.cfs_quota_us", "300000\n"},
      {"/sys/fs/cgroup/cpu,cpuacct/kiosk/cpu.cfs_period_us", "100000\n"},
      {"/sys/fs/cgroup/unified/kiosk/cpu.max", "max 100000\n"}},
     3,
     "hybrid: the v1 cpu controller holds the quota, v2 has none"},
    {15,
     {{"/proc/self/cgroup", "0::/odd\n"},
      {"/proc/self/mountinfo", "30 23 0:26 / /run/my\\040cgroups rw - cgroup2 cgroup2 rw\n"},
      {"/run/my cgroups/odd/cpu.max", "100000 100000\n"}},
     1,
     "a mount point with a space, escaped in mountinfo"},
    {15,
     {{"/proc/self/cgroup", "0::/kiosk\n"}, {"/sys/fs/cgroup/kiosk/cpu.max", "300000 100000\n"}},
     3,
     "no mountinfo: v2 where systemd mounts it"},
};

// Both lambdas hold copies, so the result stays usable after the arguments are gone. The test that
// installs sources passes a temporary map and depends on this.
CpuSources FakeSources(int32_t affinity, const std::map<std::string, std::string>& files)
{
    CpuSources sources;
    sources.affinityCpus = [affinity] { return affinity; };
    sources.readFile = [files](const std::string& path) -> std::optional<std::string>
    {
        const auto found = files.find(path);
        // A missing file is nullopt and not an empty string, which would stand for a file that
        // exists without content.
        if (found == files.end())
            return std::nullopt;
        return found->second;
    };
    return sources;
}

TEST(UsableCpus, FollowsTheAffinityMaskAndTheTightestQuota)
{
    for (const CpuCase& c : cpuCases)
    {
        // Names the case in the output of a failed expectation, which otherwise shows just the two
        // numbers.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(UsableCpus(FakeSources(c.affinity, c.files)), c.want);
    }
}

// An affinity count of 0 stands for a mask that could not be read; with no files either, the
// hardware thread count is all that remains.
TEST(UsableCpus, AMaskThatCannotBeReadCountsTheHardwareThreads)
{
    // hardware_concurrency may return 0 when it does not know, hence the floor of 1. The literal
    // is unsigned because std::max needs both arguments of one type.
    const auto threads = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(UsableCpus(FakeSources(0, {})), threads);
}

// The installed sources are shared by the whole process, so the test has to remove them or later
// calls without arguments would still see 3 CPUs. EXPECT does not end the test, so the removal
// runs even when the check before it fails.
TEST(UsableCpus, TheInstalledSourcesAreUsedUntilRemoved)
{
    SetCpuSources(FakeSources(3, {}));
    EXPECT_EQ(UsableCpus(), 3);
    SetCpuSources(std::nullopt);
    // The real machine answers here, so only a range can be checked: a mask or quota may bring the
    // count below the hardware threads, but not below one.
    EXPECT_GE(UsableCpus(), 1);
    EXPECT_LE(UsableCpus(), static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
}

} // namespace
} // namespace lumivane
