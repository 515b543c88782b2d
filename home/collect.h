#pragma once
// Finding the pictures of a folder tree and turning a list of pictures into generated sets.
//
// A scan walks the folder's entries in listing order (sorted), depth first, counting or collecting
// every loadable picture (IsLoadablePicture). It enters sub-folders while depth < 4 (so at most four
// levels below the start) and never one it is already inside (symlink loops). One deadline covers the
// whole tree: deadline 0 means GetMillisecs() + 5000, and the clock is read before every entry.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivane
{

constexpr int32_t scanDepthLimit = 4;
constexpr int32_t scanTimeLimit = 5000; // ms

// The number of pictures; negative (-count) when the deadline was met among the starting folder's
// own entries (depth 0), so the caller can tell that the count is cut short.
int32_t CountPictures(const std::string& folder, int32_t recurse, int32_t depth, int32_t deadline);

// Appends the paths (folder + "/" + name ..., beginning with folder as passed) to list and returns
// it; a scan cut by the deadline gives what it reached, with no sign of the cut.
std::vector<std::string>& CollectPictures(const std::string& folder, int32_t recurse, int32_t depth,
                                          int32_t deadline, std::vector<std::string>& list);

// Pictures per set for n pictures of a shape holding at most maxCount: trunc(ceil(n / ceil(n / max)))
// in double precision; the fewest sets within the maximum, as even as whole sets allow. maxCount below
// 1 counts as 1; 0 for n below 1.
int32_t PicturesPerSet(int32_t n, int32_t maxCount);

// Builds the generated sets in allSets and chains toolSet to them, without showing one: shuffles the
// list when randomize is set (in place), fills sets of PicturesPerSet pictures in list order ("Generated
// set #n"), keeps a last smaller set ("Generated Set #n") only when it reaches the shape's minimum;
// an Escape hit after a picture stops the distribution. viewDuration is count x 5000 ms for a negative
// viewSeconds, else viewSeconds x 1000 (0: unlimited); a lone set gets 0. Returns pictures per set, 0
// when no set was made (no pictures, a shape without tables, or an early Escape). *cancelled (when
// given) tells whether Escape stopped the distribution.
int32_t BuildGeneratedSets(std::vector<std::string>& pictures, int32_t shape, int32_t viewSeconds,
                           uint8_t randomize, bool* cancelled = nullptr);

// BuildGeneratedSets, then switches the tool set to the first set (which loads its pictures). With no
// set made it returns 0 and switches nothing: the caller goes back to its window.
int32_t GenerateSets(std::vector<std::string>& pictures, int32_t shape, int32_t viewSeconds,
                     uint8_t randomize, bool* cancelled = nullptr);

} // namespace lumivane
