#pragma once
// The CPUs this process may keep busy at once: its affinity mask, lowered by the CPU quota of its
// control group (a service's CPUQuota, a container's --cpus). The machine's own count says nothing
// about either: under `taskset -c 0` or a half-CPU quota it still reports every core.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumivane
{

// Where the figures come from, so tests can give any mask and any cgroup files.
struct CpuSources
{
    // CPUs in the affinity mask (sched_getaffinity); 0 or less when it cannot be read.
    std::function<int32_t()> affinityCpus;
    // The contents of a /proc or /sys file; nothing when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> readFile;
};

// The sources of this process: its own affinity mask, and files read from the real /proc and /sys.
CpuSources SystemCpuSources();

// CPUs the process may keep busy, a whole number rounded up: the CPUs of the affinity mask, or fewer
// when a CPU quota applies to its cgroup or to one above it (v2 cpu.max, v1 cpu.cfs_quota_us over
// cpu.cfs_period_us; the cgroups located through /proc/self/cgroup and /proc/self/mountinfo), the
// tightest quota winning. A quota of half a CPU gives 1, of 2.5 CPUs 3. At least 1; a mask that cannot
// be read counts the machine's hardware threads.
int32_t UsableCpus(const CpuSources& sources);

// UsableCpus of the installed sources (by default SystemCpuSources()).
int32_t UsableCpus();

// Installs `sources` (copied) for UsableCpus(); std::nullopt restores the system's.
void SetCpuSources(std::optional<CpuSources> sources);

} // namespace lumivane
