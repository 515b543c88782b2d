#include "engine/pool.h"

#include "engine/decode_ahead.h"
#include "engine/globals.h"
#include "engine/links.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/progress.h"
#include "platform/draw2d/draw2d.h"
#include "platform/scene/display.h"
#include "platform/system/clock.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace lumivane
{

// Never destroyed: elements free kit objects in their destructors, which must not run after the kit's
// own globals are gone at exit.
std::vector<std::shared_ptr<TElementPool>>& poolList = *new std::vector<std::shared_ptr<TElementPool>>;
std::vector<std::shared_ptr<TElementPool>>& freedPools = *new std::vector<std::shared_ptr<TElementPool>>;
int32_t poolsChanged = 0;

namespace
{

constexpr int keyEsc = 27;

// The folder's own name (the last path component), lower-cased.
std::string LowerFolderName(std::string_view path)
{
    // Without this a path such as "Pictures/Masked/" would leave nothing after its last slash. A
    // lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::string folder = StripDirectory(path);
    // The character goes in as unsigned because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folder;
}

// Bytes of an entry for the progress fraction; a folder counts nothing.
double EntryBytes(const std::string& path)
{
    const int64_t size = GetFileSize(path);
    return size > 0 ? static_cast<double>(size) : 0.0;
}

void DrawLoadingProgress(const std::string& path, const std::string& entry, std::size_t loaded, double done,
                         double total)
{
    const float progress = total > 0.0 ? static_cast<float>(done / total) : 0.0f;
    if (statsOverlay != 0)
    {
        // Drawn only on a frame the display will show; a skipped frame leaves the text to the next.
        if (ProgressFrameDue())
        {
            const int32_t halfWidth = GraphicsWidth() / 2;
            const int32_t halfHeight = GraphicsHeight() / 2;
            Cls();
            BeginMax2D();
            DrawText("Folder: " + path, static_cast<float>(halfWidth), static_cast<float>(halfHeight));
            DrawText("File #" + std::to_string(loaded + 1) + ":" + entry, static_cast<float>(halfWidth),
                     static_cast<float>(halfHeight + 15));
            EndMax2D();
        }
        DrawProgress(progress, 0, 0, 1.0f);
    }
    else
    {
        DrawProgress(progress, 1, 1, 1.0f);
    }
}

// The walk of a folder load, shared by the load itself and by the list of pictures it will reach, so
// the two agree: sorted listings, subfolders entered where they stand, a folder already being walked
// (a link back up) not entered again, IsLoadablePicture on every file. The visitor says per entry
// whether the walk of this folder goes on (Go), and is told of each folder (Enter), picture (Picture)
// and finished entry (Passed).
template <typename Visitor>
void WalkFolder(const std::string& path, Visitor& visitor, std::vector<FileId>& walking)
{
    if (const std::optional<FileId> id = GetFileId(path))
    {
        if (std::find(walking.begin(), walking.end(), *id) != walking.end())
            return;
        walking.push_back(*id);
    }
    else
    {
        visitor.Missing();
        return;
    }

    const std::vector<std::string> entries = ListFolder(path);
    typename Visitor::Folder folder = visitor.Enter(path, entries);
    for (const std::string& entry : entries)
    {
        if (!visitor.Go(folder))
            break;
        const std::string full = path + "/" + entry;
        if (IsLoadablePicture(full))
            visitor.Picture(folder, path, entry, full);
        else if (GetPathKind(full) == pathFolder)
            WalkFolder(full, visitor, walking);
        visitor.Passed(folder, full);
    }
    walking.pop_back();
}

// Collects the pictures a load will reach, in order.
struct PicturePlan
{
    struct Folder
    {
    };
    std::vector<std::string> paths;

    void Missing() {}
    Folder Enter(const std::string&, const std::vector<std::string>&) { return {}; }
    bool Go(Folder&) { return true; }
    void Picture(Folder&, const std::string&, const std::string&, const std::string& full)
    {
        paths.push_back(full);
    }
    void Passed(Folder&, const std::string&) {}
};

// The load: progress, Esc and terminate per entry, an element per picture.
struct FolderLoad
{
    struct Folder
    {
        double total = 0.0;
        double done = 0.0;
        int flags = 0;
    };
    DecodeAhead& decoder;
    std::vector<std::shared_ptr<TElement>>& list;
    int background = 0;
    bool ended = false;   // the program was ended (a test's exit handler returned): nothing more loads
    bool escaped = false; // Esc was read while a picture was awaited: the folder stops as at its next entry

    void Missing()
    {
        // Nothing to load, but the pending key presses go as for any folder, so a press made before
        // the load cannot act after it.
        FlushKeyStates();
    }
    Folder Enter(const std::string& path, const std::vector<std::string>& entries)
    {
        Folder folder;
        for (const std::string& entry : entries)
            folder.total += EntryBytes(path + "/" + entry);
        folder.flags = LowerFolderName(path).find("masked") != std::string::npos ? 5 : 0;
        FlushKeyStates();
        return folder;
    }
    bool Go(Folder&)
    {
        if (ended)
            return false;
        if (std::exchange(escaped, false) || KeyHitCount(keyEsc) != 0)
            return false; // only this folder stops; the folder around it carries on
        return !Terminated();
    }
    // The process ends at once, workers and all: they hold nothing the way out needs. Only a test's exit
    // handler returns, and then nothing more loads.
    bool Terminated()
    {
        if (!AppTerminateRequested())
            return false;
        EndProgram();
        ended = true;
        return true;
    }
    // While a picture is not ready the display goes on, and Esc and the terminate request are answered
    // at once: the picture is then dropped.
    bool Awaiting(const Folder& folder, const std::string& path, const std::string& entry)
    {
        DrawLoadingProgress(path, entry, list.size(), folder.done, folder.total);
        if (KeyHitCount(keyEsc) != 0)
        {
            escaped = true;
            return false;
        }
        return !Terminated();
    }
    void Picture(Folder& folder, const std::string& path, const std::string& entry, const std::string& full)
    {
        DrawLoadingProgress(path, entry, list.size(), folder.done, folder.total);
        const TPixmap pixmap = decoder.LoadPicturePixmap(full, [&] { return Awaiting(folder, path, entry); });
        if (pixmap)
        {
            auto element = std::make_shared<TElement>();
            if (element->init(pixmap, entry, background, folder.flags) == 1)
                list.push_back(std::move(element));
        }
    }
    void Passed(Folder& folder, const std::string& full) { folder.done += EntryBytes(full); }
};

// The first match in loading order wins, so of two pictures with the same name in different
// subfolders the later one cannot be linked by name.
std::shared_ptr<TElement> FindElementNamed(const std::vector<std::shared_ptr<TElement>>& elements,
                                           const std::string& name)
{
    for (const std::shared_ptr<TElement>& e : elements)
    {
        if (e && e->sprite && EntityName(e->sprite) == name)
            return e;
    }
    return nullptr;
}

void LinkStacks(const std::string& poolName, const std::vector<std::shared_ptr<TElement>>& elements)
{
    TElementLinkList links;
    links.LoadLinksFile("Pictures/" + poolName + "/links.vnl");
    for (const TElementLink& link : links)
    {
        if (link.parent.empty() || link.child.empty() || link.parent == link.child)
            continue;
        const std::shared_ptr<TElement> parent = FindElementNamed(elements, link.parent);
        if (!parent)
            continue;
        const std::shared_ptr<TElement> child = FindElementNamed(elements, link.child);
        if (!child)
            continue;
        // Tested against the links already made, so file order matters: after A -> B and B -> C, a
        // line C -> A is the one refused.
        if (StackLinkClosesCycle(*parent, *child))
        {
            LogMessage("Link " + link.parent + " -> " + link.child + " in pool " + poolName +
                           " refused: it would close a loop",
                       1);
            continue;
        }
        parent->childElement = child;
        child->parentElement = parent;
    }
}

} // namespace

void InitPoolModule()
{
    poolList.clear();
    freedPools.clear();
    poolsChanged = 0;
}

int TElementPool::init(const std::string& poolName, int level, int backgroundFlag)
{
    LogMessage("Loading pool: " + poolName + "     bg: " + std::to_string(backgroundFlag), 1);
    name = poolName;
    // GetPool masks its argument the same way; both must keep the same low byte or a loaded pool
    // would not be found again.
    background = static_cast<uint8_t>(backgroundFlag & 0xFF);
    inSets = 0;
    locked = 1;

    const std::string folder = "Pictures/" + poolName;
    const int64_t entries = static_cast<int64_t>(ListFolder(folder).size());
    const int64_t edge = TextureSizeForDetail(level);
    // Direct entries are counted before loading, whether pictures or not, and a subfolder counts
    // as one. The count is clamped because EvictPools takes 32 bits.
    EvictPools(static_cast<int32_t>(std::min<int64_t>(entries, INT32_MAX)), entries * edge * edge * 4);

    // Started after the eviction, so loadTime reflects this pool's own cost, which later decides
    // between eviction victims.
    const int32_t start = GetMillisecs();
    elements = LoadFolderElements(folder, background, level);
    if (background == 0)
        LinkStacks(poolName, elements);
    loadTime = MillisecsSince(start);

    // The entry count was only an estimate, so the limits are checked again with the pictures
    // loaded.
    EvictPools(0, 0);
    if (elements.empty())
        LogMessage("Pool " + poolName + " is empty", 1);
    return 0;
}

// A lock is logged but does not stop the freeing. The pool object itself lives on for whoever
// still shares it, with an empty list.
int TElementPool::Free()
{
    LogMessage("Freeing pool: " + name + "     bg: " + std::to_string(background), 1);
    if (locked != 0)
        LogMessage(" - Freeing LOCKED POOL!", 1);
    locked = 0;
    // Each element is freed as a member of the pool, never through its stack parent.
    for (const std::shared_ptr<TElement>& e : elements)
    {
        if (e)
            e->Free(0);
    }
    elements.clear();
    elements.shrink_to_fit();
    return 0;
}

std::shared_ptr<TElementPool> GetPool(const std::string& name, int level, int background, int load)
{
    const uint8_t kind = static_cast<uint8_t>(background & 0xFF);
    for (const std::shared_ptr<TElementPool>& pool : poolList)
    {
        if (pool->name == name && pool->background == kind)
            return pool;
    }
    if (load == 0)
        return nullptr;
    auto pool = std::make_shared<TElementPool>();
    pool->init(name, level, background);
    // Until this line the evictions inside init cannot see the new pool.
    poolList.insert(poolList.begin(), pool); // registered only once its load has finished
    poolsChanged = 1;
    return pool;
}

int EvictPools(int32_t count, int64_t bytes)
{
    auto overLimits = [&]
    {
        if (pictureLimit == 0)
            return false;
        // Reaching the picture limit exactly is still allowed: 90 elements plus 10 fit a limit of
        // 100, and 11 do not. The sum is widened to 64 bits so it cannot overflow.
        return static_cast<int64_t>(totalElements) + count > pictureLimit ||
               AllocatedBytes() > static_cast<int64_t>(memoryLimit) + bytes;
    };
    while (overLimits())
    {
        // The least shared, cheapest to reload pool goes first; on a tie the more recently loaded one.
        auto victim = poolList.end();
        // For pools (inSets 1, 200 ms), (0, 500 ms) and (0, 300 ms) the third is chosen: use by
        // sets is compared before load time.
        for (auto it = poolList.begin(); it != poolList.end(); ++it)
        {
            const TElementPool& pool = **it;
            if (pool.locked != 0)
                continue;
            if (victim == poolList.end() || pool.inSets < (*victim)->inSets ||
                (pool.inSets == (*victim)->inSets && pool.loadTime < (*victim)->loadTime))
                victim = it;
        }
        if (victim == poolList.end())
            break; // only locked pools are left: the load goes on over the limits
        // This reference must be taken before the erase, which invalidates the iterator and drops
        // the registry's own hold on the pool.
        const std::shared_ptr<TElementPool> pool = *victim;
        poolList.erase(victim);
        pool->Free();
        freedPools.push_back(pool);
        poolsChanged = 1;
    }
    return 0;
}

int FreeAllPools()
{
    // Looping over a copy keeps the pools alive and the iteration valid whatever happens to the
    // registry meanwhile.
    const std::vector<std::shared_ptr<TElementPool>> pools = poolList;
    for (const std::shared_ptr<TElementPool>& pool : pools)
        pool->Free();
    poolList.clear();
    freedPools.clear(); // freed when they were evicted
    return 0;
}

void LoadFolderElements(const std::string& path, int background, std::vector<std::shared_ptr<TElement>>& list,
                        int level)
{
    std::vector<std::string> pictures;
    if (DecodeWorkers() > 0)
    {
        // Walked once more by the load itself, which takes the decodes in this order (and drops those
        // of a subfolder that Esc cut short).
        const UncountedAllocations bookkeeping;
        PicturePlan plan;
        std::vector<FileId> walking;
        WalkFolder(path, plan, walking);
        pictures = std::move(plan.paths);
    }
    DecodeAhead decoder(std::move(pictures), level);
    FolderLoad load{decoder, list, background};
    std::vector<FileId> walking;
    WalkFolder(path, load, walking);
}

std::vector<std::shared_ptr<TElement>> LoadFolderElements(const std::string& path, int background, int level)
{
    std::vector<std::shared_ptr<TElement>> list;
    LoadFolderElements(path, background, list, level);
    return list;
}

} // namespace lumivane
