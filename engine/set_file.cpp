// Reading set files and the set registry: allSets, toolSet, activeSet.
#include "engine/detail/set_list.h"
#include "engine/globals.h"
#include "engine/lists.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "platform/system/numbers.h"
#include "platform/system/paths.h"
#include "platform/system/text_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace lumivane
{

std::vector<std::shared_ptr<TImageSet>> allSets;
std::shared_ptr<TImageSet> toolSet = std::make_shared<TImageSet>();
std::shared_ptr<TImageSet> activeSet;

namespace detail
{

std::string ToSetList(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] != ',')
        {
            out.push_back(line[i]);
            continue;
        }
        // ", " counts as one separator: the space after a comma is part of the separator, a second one
        // is part of the entry.
        out.push_back('\0');
        if (i + 1 < line.size() && line[i + 1] == ' ')
            ++i;
    }
    return out;
}

std::size_t SetListCount(std::string_view list)
{
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), '\0')) + 1;
}

std::string_view SetListEntry(std::string_view list, std::size_t n)
{
    std::string_view found;
    std::size_t index = 0;
    ForEachSetListEntry(list,
                        [&](std::string_view entry)
                        {
                            if (index++ != n)
                                return true;
                            found = entry;
                            return false;
                        });
    return found;
}

// The file's modification time as decimal text, in nanoseconds where the file system keeps them, so two
// edits within one second still differ. Only compared for inequality and never stored on disk.
std::string FileTimeText(const std::string& path)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return std::to_string(GetFileTime(path));
    return std::to_string(static_cast<long long>(time.time_since_epoch().count()));
}

} // namespace detail

namespace
{

constexpr int32_t highestShape = 18;

// Seconds to milliseconds in 64 bits, clamped to an Int: a long view time must not wrap negative.
int32_t ViewMillis(std::string_view line)
{
    const int64_t ms = static_cast<int64_t>(ParseInteger(line)) * 1000;
    return static_cast<int32_t>(
        std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

int TImageSet::Init(const std::string& path, int isTool)
{
    TextReader reader(path);
    if (!reader.IsOpen())
        return 0;

    changeTime = detail::FileTimeText(path);
    name = StripAll(path);
    setFile_ = path;
    picturePath = detail::ToSetList(reader.ReadLine());
    backgroundPath = detail::ToSetList(reader.ReadLine());
    const std::string shapeList = detail::ToSetList(reader.ReadLine());
    viewDuration = ViewMillis(reader.ReadLine());
    nextSet = detail::ToSetList(reader.ReadLine());
    randomize = static_cast<uint8_t>(ParseInteger(reader.ReadLine()) & 0xFF);

    shapesQue.clear();
    detail::ForEachSetListEntry(
        shapeList,
        [this](std::string_view entry)
        {
            const int32_t v = ParseInteger(entry);
            if (v == 0)
                return true;
            // Only 1-18 have table entries; anything else would index past the shape tables.
            if (v < 1 || v > highestShape)
            {
                LogMessage("Warning: set \"" + name + "\" lists shape " + std::to_string(v) +
                               ", which does not exist; it is skipped",
                           1);
                return true;
            }
            if (viewDuration == 0 && trackShape[static_cast<std::size_t>(v)] == 0)
                LogMessage("Warning: set \"" + name + "\" uses timed shape " +
                               shapeNames[static_cast<std::size_t>(v)] + " with infinite time",
                           1);
            shapesQue.push_back(intobject::NewValue(v));
            return true;
        });

    // A set read again leaves the screen and loads its sources afresh when next prepared.
    DeactivateSet();
    UnloadPools();

    const std::shared_ptr<TImageSet> self = weak_from_this().lock();
    if (isTool != 0)
    {
        if (self)
            toolSet = self; // toolSet is never null
        LoadPools(1);
        if (randomize != 0)
        {
            ShuffleList(sprites);
            ShuffleList(backgrounds);
        }
        for (const auto& background : backgrounds)
            background->PositionForBG();
        TrimToVram(vramScope / 4 - vramReserved);
        vramReserved += vramsize;
    }
    else if (self && std::find(allSets.begin(), allSets.end(), self) == allSets.end())
    {
        allSets.push_back(self);
    }
    return 1;
}

void InitImageSetModule()
{
    allSets.clear();
    activeSet.reset();
    toolSet = std::make_shared<TImageSet>();
}

std::string SetNameForFollowup(std::string_view name)
{
    std::string path = "Sets/";
    path.append(name);
    path.append(".set");
    return StripAll(path);
}

int AddSetByName(const std::string& name)
{
    const std::string path = "Sets/" + name + ".set";
    if (GetPathKind(path) != pathFile)
        return 0;
    // Compared by the name the set will get: "sub/x" is read as set "x", and a set that names itself
    // through a folder must still find itself listed, or the follow-ups would recurse without end.
    if (FindSet(SetNameForFollowup(name)))
        return 2;
    const auto set = std::make_shared<TImageSet>();
    if (set->Init(path, 0) == 0)
        return 0; // exists but cannot be read: not added, not listed
    LogMessage("Added Set: " + set->name, 3);
    AddFollowupSets(set);
    return 1;
}

int AddFollowupSets(const std::shared_ptr<TImageSet>& set)
{
    if (!set)
        return 0;
    // A copy: reading the follow-ups must not depend on this set's fields staying put.
    const std::string names = set->nextSet;
    detail::ForEachSetListEntry(names,
                                [](std::string_view entry)
                                {
                                    if (!entry.empty())
                                        AddSetByName(std::string(entry));
                                    return true;
                                });
    return 0;
}

std::shared_ptr<TImageSet> FindSet(std::string_view name)
{
    for (const auto& set : allSets)
    {
        if (set->name == name)
            return set;
    }
    return nullptr;
}

int FreeAllSets()
{
    activeSet.reset();
    // Listed sets only let go: pool elements are freed with their pools, the sets' own single-file
    // elements as their last reference goes.
    const std::vector<std::shared_ptr<TImageSet>> listed = allSets;
    for (const auto& set : listed)
        set->Free(0);
    allSets.clear();
    const std::shared_ptr<TImageSet> tool = toolSet;
    if (tool)
        tool->Free(1);
    toolSet = std::make_shared<TImageSet>();
    return 0;
}

int PurgeUnneededPools()
{
    if (poolsChanged == 0)
        return 0;
    for (const auto& pool : freedPools)
    {
        for (const auto& set : allSets)
        {
            if (set->UsingPool(*pool) != 0)
                set->UnloadPools();
        }
    }
    freedPools.clear();

    for (const auto& pool : poolList)
    {
        int32_t users = 0;
        for (const auto& set : allSets)
            users += set->UsingPool(*pool);
        pool->inSets = users;
        if (users == 0)
            freedPools.push_back(pool);
    }
    // Each pool is taken out of freedPools as it is freed, so the loop ends.
    while (!freedPools.empty())
    {
        const std::shared_ptr<TElementPool> pool = freedPools.front();
        freedPools.erase(freedPools.begin());
        LogMessage("Image Pool " + pool->name + " is no longer needed and is being removed", 3);
        pool->Free();
        const auto found = std::find(poolList.begin(), poolList.end(), pool);
        if (found != poolList.end())
            poolList.erase(found);
    }
    return 0;
}

} // namespace lumivane
