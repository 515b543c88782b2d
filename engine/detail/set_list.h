// The NUL-separated lists a set keeps its sources and follow-up names in, and the set file's time text.
// Shared by the set sources only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane::detail
{

// A set-file line in list form: every ", " and then every remaining "," becomes a NUL byte. Nothing else
// is trimmed, so ",  b" leaves " b".
std::string ToSetList(std::string_view line);

// Number of entries of a list, empty ones included ("" has one entry, "a\0" two).
std::size_t SetListCount(std::string_view list);

// Calls fn(entry) for every entry of a list in order, empty entries included; stops early when fn returns
// false. Allocates nothing.
template <typename Fn> void ForEachSetListEntry(std::string_view list, Fn&& fn)
{
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = list.find('\0', start);
        const std::string_view entry =
            end == std::string_view::npos ? list.substr(start) : list.substr(start, end - start);
        if (!fn(entry) || end == std::string_view::npos)
            return;
        start = end + 1;
    }
}

// Entry n (0-based) of a list; "" past the end.
std::string_view SetListEntry(std::string_view list, std::size_t n);

// A set file's modification time as decimal text (nanoseconds where the file system keeps them); only
// ever compared for inequality.
std::string FileTimeText(const std::string& path);

} // namespace lumivane::detail
