/*
 * Walks a folder tree to count or list its loadable pictures, then deals a list of pictures out
 * into sets of nearly equal size. Count and Collect share one Scan for the whole recursion: Enter
 * pushes a folder's identity, the walk pops it before returning, and the deadline fixed at the
 * start applies at each depth. BuildGeneratedSets appends finished sets to the global allSets and
 * links them by name, starting from toolSet. GenerateSets then asks toolSet to switch, which needs
 * that chain in place.
 */
#include "home/collect.h"

#include "engine/element.h"
#include "engine/globals.h"
#include "engine/links.h"
#include "engine/lists.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "platform/system/clock.h"
#include "platform/system/input.h"
#include "platform/system/numbers.h"
#include "platform/system/paths.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace lumivane
{

namespace
{

constexpr int32_t secondsPerPicture = 5000; // ms a picture of an automatic-time set adds

struct Scan
{
    int32_t recurse = 0;
    int32_t deadline = 0;
    std::vector<FileId> inside; // the folders being walked, outermost first
};

Scan StartScan(int32_t recurse, int32_t deadline)
{
    Scan scan;
    scan.recurse = recurse;
    // The sum is made in unsigned arithmetic because a clock value near the int32_t maximum would
    // overflow a signed addition, which is undefined.
    scan.deadline = deadline != 0
                        ? deadline
                        : static_cast<int32_t>(static_cast<uint32_t>(GetMillisecs()) + scanTimeLimit);
    return scan;
}

bool PastDeadline(const Scan& scan)
{
    return MillisecsBetween(scan.deadline, GetMillisecs()) >= 0;
}

// Enters the folder unless the walk is already inside it (a symlink loop). False: skip it.
bool Enter(Scan& scan, const std::string& folder)
{
    const std::optional<FileId> id = GetFileId(folder);
    if (id && std::find(scan.inside.begin(), scan.inside.end(), *id) != scan.inside.end())
        return false;
    // A folder whose identity can't be read is still entered; the placeholder pushed for it keeps
    // each pop_back in the walks matched by one push.
    scan.inside.push_back(id.value_or(FileId{}));
    return true;
}

bool MayEnter(const Scan& scan, int32_t depth, const std::string& path)
{
    // The cheap tests come first, so the file system is asked about the path only when recursion
    // is on and depth is below the limit.
    return scan.recurse != 0 && depth < scanDepthLimit && GetPathKind(path) == pathFolder;
}

int32_t Count(Scan& scan, const std::string& folder, int32_t depth)
{
    if (!Enter(scan, folder))
        return 0;
    int32_t count = 0;
    for (const std::string& name : ListFolder(folder))
    {
        // Leaving by break instead of return lets pop_back run. A sub-folder cut here hands back
        // its positive partial count, and each outer level stops at its next entry.
        if (PastDeadline(scan))
        {
            // Met among the starting folder's own entries: the sign tells the caller it is cut.
            if (depth == 0)
                count = -count;
            break;
        }
        const std::string path = folder + "/" + name;
        if (IsLoadablePicture(path) != 0)
            ++count;
        else if (MayEnter(scan, depth, path))
            count += Count(scan, path, depth + 1);
    }
    scan.inside.pop_back();
    return count;
}

void Collect(Scan& scan, const std::string& folder, int32_t depth, std::vector<std::string>& list)
{
    if (!Enter(scan, folder))
        return;
    for (const std::string& name : ListFolder(folder))
    {
        if (PastDeadline(scan))
            break;
        std::string path = folder + "/" + name;
        // The move empties path only in the branch that no longer needs it; the folder test below
        // still sees it whole.
        if (IsLoadablePicture(path) != 0)
            list.push_back(std::move(path));
        else if (MayEnter(scan, depth, path))
            Collect(scan, path, depth + 1, list);
    }
    scan.inside.pop_back();
}

int32_t ViewDuration(int32_t count, int32_t viewSeconds)
{
    // The 64-bit products cannot overflow for int32_t inputs, and the result is capped at the
    // int32_t maximum. With 12 pictures, -1 seconds gives 60000 ms and 30 seconds gives 30000 ms.
    const int64_t ms = viewSeconds < 0 ? int64_t{count} * secondsPerPicture : int64_t{viewSeconds} * 1000;
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

void FinishSet(const std::shared_ptr<TImageSet>& set, int32_t count, int32_t shape, int32_t viewSeconds,
               uint8_t randomize, const char* namePrefix)
{
    set->shapesQue.push_back(intobject::NewValue(shape));
    set->viewDuration = ViewDuration(count, viewSeconds);
    set->randomize = randomize;
    // Named before the push, so size() + 1 numbers the first set 1. BuildGeneratedSets links the
    // sets by these names.
    set->name = namePrefix + std::to_string(allSets.size() + 1);
    allSets.push_back(set);
}

} // namespace

int32_t CountPictures(const std::string& folder, int32_t recurse, int32_t depth, int32_t deadline)
{
    Scan scan = StartScan(recurse, deadline);
    return Count(scan, folder, depth);
}

std::vector<std::string>& CollectPictures(const std::string& folder, int32_t recurse, int32_t depth,
                                          int32_t deadline, std::vector<std::string>& list)
{
    Scan scan = StartScan(recurse, deadline);
    Collect(scan, folder, depth, list);
    return list;
}

int32_t PicturesPerSet(int32_t n, int32_t maxCount)
{
    if (n < 1)
        return 0;
    const double most = std::max(maxCount, 1);
    const double total = n;
    // For 25 pictures and a maximum of 10, the inner division gives 3 sets and the outer one 9
    // pictures: sets of 9, 9 and 7.
    return static_cast<int32_t>(std::ceil(total / std::ceil(total / most)));
}

int32_t BuildGeneratedSets(std::vector<std::string>& pictures, int32_t shape, int32_t viewSeconds,
                           uint8_t randomize, bool* cancelled)
{
    if (cancelled != nullptr)
        *cancelled = false;
    // Checked first because shape indexes maxPictures and minPictures below.
    if (!IsTableShape(shape) || pictures.empty())
        return 0;
    if (randomize != 0)
        ShuffleList(pictures);
    const auto n =
        static_cast<int32_t>(std::min<std::size_t>(pictures.size(), std::numeric_limits<int32_t>::max()));
    const int32_t perSet = PicturesPerSet(n, maxPictures[static_cast<std::size_t>(shape)]);

    auto set = std::make_shared<TImageSet>();
    int32_t count = 0;
    for (const std::string& path : pictures)
    {
        ++count;
        set->picturePath += path;
        set->picturePath += '\0';
        if (count >= perSet)
        {
            FinishSet(set, count, shape, viewSeconds, randomize, "Generated set #");
            set = std::make_shared<TImageSet>();
            count = 0;
        }
        if (KeyHitCount(keyEscape) != 0)
        {
            if (cancelled != nullptr)
                *cancelled = true;
            break;
        }
    }
    // Covers both the remainder of a full run and the set left open by Escape. The count > 0 test
    // rejects an empty set even where a shape's minimum is 0.
    if (count > 0 && count >= minPictures[static_cast<std::size_t>(shape)])
        FinishSet(set, count, shape, viewSeconds, randomize, "Generated Set #");
    LogMessage("Generated " + std::to_string(allSets.size()) + " sets", 3);
    if (allSets.empty())
        return 0;
    if (allSets.size() == 1)
        allSets.front()->viewDuration = 0; // a lone set never expires

    // Each set is told the name of its successor, beginning with toolSet; the last set's nextSet
    // is not written here.
    std::shared_ptr<TImageSet> previous = toolSet;
    for (const std::shared_ptr<TImageSet>& generated : allSets)
    {
        previous->nextSet = generated->name;
        previous = generated;
    }
    return perSet;
}

int32_t GenerateSets(std::vector<std::string>& pictures, int32_t shape, int32_t viewSeconds,
                     uint8_t randomize, bool* cancelled)
{
    const int32_t start = GetMillisecs();
    const int32_t perSet = BuildGeneratedSets(pictures, shape, viewSeconds, randomize, cancelled);
    if (perSet == 0)
        return 0;
    LogMessage("Total Elements: " + std::to_string(totalElements), 4);
    LogMessage("Reserved Vram: " + std::to_string(vramReserved / 1024 / 1024) + "mb", 5);
    toolSet->SwitchToNextSet();
    LogMessage("+ Init From Set Loading Time: " + std::to_string(MillisecsSince(start) / 1000) + " secs", 6);
    return perSet;
}

} // namespace lumivane
