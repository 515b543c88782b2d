#pragma once
// Counting every heap allocation of the process, the C libraries' included: linked into a program, it
// stands in for malloc and friends (over glibc's own) and keeps the bytes in use and their peak. For
// tests and benchmarks that measure what a decode really holds. Not available under AddressSanitizer,
// which has its own allocator: Available() then says false and the figures stay 0.

#include <cstdint>

namespace lumivane::test
{

bool AllocationsCounted();
// Bytes in use now (usable sizes of the blocks handed out).
int64_t AllocatedBytes();
// The most that was in use at once since the last ResetAllocationPeak().
int64_t AllocationPeak();
// Starts a new peak from what is in use now.
void ResetAllocationPeak();

} // namespace lumivane::test
