// Loading a set onto the screen and fitting it into the texture budget.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/decode_ahead.h"
#include "engine/detail/set_list.h"
#include "engine/frame_timer.h"
#include "engine/globals.h"
#include "engine/lists.h"
#include "engine/log.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/progress.h"
#include "engine/set.h"
#include "platform/scene/display.h"
#include "platform/scene/entity.h"
#include "platform/system/input.h"
#include "platform/system/memory.h"
#include "platform/system/paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace lumivane
{

uint64_t setLoadCount = 0;

namespace
{

using ElementList = std::vector<std::shared_ptr<TElement>>;

// Background textures use this detail level (1024-pixel textures).
constexpr int backgroundLevel = 4;

bool IsPictureFile(std::string_view source)
{
    return GetPathKind(std::string(source)) == pathFile;
}

// Moves the elements of `list` for which keep(element) is false to the end of `out`, keeping the order
// of both; keep is asked once per element, in list order.
template <typename Keep> void MoveOut(ElementList& list, ElementList& out, Keep&& keep)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (keep(list[i]))
        {
            if (kept != i)
                list[kept] = std::move(list[i]);
            ++kept;
        }
        else
        {
            out.push_back(std::move(list[i]));
        }
    }
    list.resize(kept);
}

void ShowAsBackground(TElement& background)
{
    background.PositionForBG();
    EntityAlpha(background.sprite, 0.1f);
}

// Out of view behind the camera; the picture is drawn once at (0, 0, 10) first so its texture is ready.
void StagePicture(TElement& picture)
{
    EntityParent(picture.sprite, cam, 1);
    PositionEntity(picture.sprite, 0.0f, 0.0f, 10.0f, 0);
    RotateEntity(picture.sprite, 0.0f, 0.0f, 0.0f, 0);
    EntityAlpha(picture.sprite, 0.1f);
    ShowEntity(picture.sprite);
    EntityParent(picture.destination, cam, 1);
    PositionEntity(picture.destination, 4.0f, -2.0f, -2.0f, 0);
    RotateEntity(picture.destination, 0.0f, 0.0f, 0.0f, 0);
    picture.UpdateStepValues(1);
}

} // namespace

int TImageSet::LoadSet()
{
    // Held for the call: a deleted set drops itself from allSets below.
    const std::shared_ptr<TImageSet> self = weak_from_this().lock();
    LogMessage("- Loading set display for: " + name, 2);

    if (!changeTime.empty())
    {
        const std::string path = setFile_.empty() ? "Sets/" + name + ".set" : setFile_;
        if (GetPathKind(path) == pathFile)
        {
            if (detail::FileTimeText(path) != changeTime)
            {
                LogMessage("Reloading " + name + " set data", 2);
                Init(path, 0);
                AddFollowupSets(self);
            }
        }
        else
        {
            LogMessage("Deleting " + name + " set from list", 2);
            // Unlisted before switching, so the draw can never pick this set again (a deleted set naming
            // itself, or the tool set's only follow-up, would otherwise recurse without end).
            std::erase_if(allSets,
                          [this](const std::shared_ptr<TImageSet>& set) { return set.get() == this; });
            SwitchToNextSet();
            Free(0);
            return 0;
        }
    }

    const std::shared_ptr<TImageSet> previous = activeSet;
    if (previous)
        previous->DeactivateSet();
    activeSet = self;
    expired = 0;
    anchorPivot = CreatePivot();
    if (!shapesQue.empty())
        stepShapes = shapesQue;

    PositionEntity(camPivot, 0.0f, 0.0f, -(static_cast<float>(pictures.size()) + 2.0f), 0);
    RotateEntity(camPivot, 0.0f, 0.0f, 0.0f, 0);
    RotateEntity(cam, 0.0f, 0.0f, 0.0f, 0);

    PrepPictures();
    AdvanceShape(0, 1);
    FadeAllBackgrounds();
    ShowNextBackground(backgrounds);
    if (progressShown == 1 && this != toolSet.get())
        FadeProgress(1, 500);
    LogMessage(" - Set Load Complete", 3);
    ++setLoadCount;

    // The time spent loading must not enter the next frame.
    FlushKeyStates();
    FlushMouseStates();
    UpdateDeltaTime();
    UpdateDeltaTime();
    return 0;
}

int TImageSet::PrepPictures()
{
    PurgeUnneededPools();
    vramsize = 0;
    SetPoolLocks(1);
    if (imagesLoaded == 0)
        LoadPools(0);
    if (!pictures.empty())
    {
        AppendListTo(pictures, sprites);
        pictures.clear();
    }
    if (!bgpictures.empty())
    {
        AppendListTo(bgpictures, backgrounds);
        bgpictures.clear();
    }
    if (randomize != 0)
    {
        ShuffleList(sprites);
        ShuffleList(backgrounds);
    }

    const int64_t budget = vramScope - vramReserved;

    // Backgrounds take at most 15 % of the budget, tested in single precision; each on its own, so a
    // later, smaller one may still fit.
    const float backgroundShare = static_cast<float>(budget) * 0.15f;
    MoveOut(backgrounds, bgpictures,
            [&](const std::shared_ptr<TElement>& background)
            {
                if (static_cast<float>(vramsize + background->vramsize) > backgroundShare)
                    return false;
                vramsize += background->vramsize;
                ShowAsBackground(*background);
                return true;
            });

    // Pictures fill the whole budget in list order. A stack child waits for its stack to open, but its
    // texture is counted even above the budget; an over-budget picture costs nothing.
    int32_t staged = 0;
    MoveOut(sprites, pictures,
            [&](const std::shared_ptr<TElement>& picture)
            {
                if (!picture->parentElement.expired())
                {
                    vramsize += picture->vramsize;
                    return false;
                }
                if (vramsize + picture->vramsize > budget)
                    return false;
                vramsize += picture->vramsize;
                ++staged;
                StagePicture(*picture);
                picture->changeTime = static_cast<float>(staged) * 250.0f;
                return true;
            });

    // Held-back backgrounds use what the pictures left over.
    if (!bgpictures.empty())
    {
        ElementList fitted;
        MoveOut(bgpictures, fitted,
                [&](const std::shared_ptr<TElement>& background)
                {
                    if (vramsize + background->vramsize >= budget)
                        return true;
                    vramsize += background->vramsize;
                    ShowAsBackground(*background);
                    return false;
                });
        AppendListTo(fitted, backgrounds);
    }

    RenderWorld();

    for (const auto& picture : sprites)
    {
        PositionEntity(picture->sprite, 4.0f, -2.0f, -2.0f, 0);
        EntityAlpha(picture->sprite, 1.0f);
    }
    for (const auto& background : backgrounds)
        EntityAlpha(background->sprite, 0.0f);
    return 0;
}

int TImageSet::LoadPools(int detach)
{
    const std::string sources = picturePath;
    const float entryCount = static_cast<float>(detail::SetListCount(sources));
    float counted = 0.0f;
    std::vector<std::string> pictureFiles;
    if (DecodeWorkers() > 0)
    {
        const UncountedAllocations bookkeeping;
        detail::ForEachSetListEntry(sources,
                                    [&](std::string_view entry)
                                    {
                                        if (!entry.empty() && IsPictureFile(entry))
                                            pictureFiles.emplace_back(entry);
                                        return true;
                                    });
    }
    // The single picture files are decoded ahead, in list order, while the pools between them load (a
    // pool's load joins this one: the same workers and budget).
    DecodeAhead decoder(std::move(pictureFiles), -1);
    bool escaped = false; // Esc was read while a picture was awaited
    // While a picture is not ready the display goes on; Esc or a terminate request drops the picture.
    const DecodeWait whileWaiting = [&]
    {
        DrawProgress(counted / entryCount, 1, 0, 1.0f);
        if (KeyHitCount(keyEscape) != 0)
        {
            escaped = true;
            return false;
        }
        return !AppTerminateRequested();
    };
    detail::ForEachSetListEntry(sources,
                                [&](std::string_view entry)
                                {
                                    counted += 1.0f;
                                    if (entry.empty())
                                        return true;
                                    const std::string source(entry);
                                    if (IsPictureFile(source))
                                    {
                                        DrawProgress(counted / entryCount, 1, 0, 1.0f);
                                        const TPixmap pixmap =
                                            decoder.LoadPicturePixmap(source, whileWaiting);
                                        if (pixmap)
                                        {
                                            auto element = std::make_shared<TElement>();
                                            if (element->init(pixmap, source, 0, 0) != 0 && element->sprite)
                                                sprites.push_back(std::move(element));
                                        }
                                        // Esc skips the remaining picture sources; the set counts as loaded
                                        // with what it has.
                                        return !escaped && KeyHitCount(keyEscape) == 0;
                                    }
                                    // The tool set takes its pools out of the registry: they are its alone
                                    // and never evicted. The start-up order reads the tool set before any
                                    // other set, so it never takes over a shared pool.
                                    const std::shared_ptr<TElementPool> pool = GetPool(source, -1, 0, 1);
                                    if (pool)
                                    {
                                        AppendListTo(pool->elements, sprites);
                                        if (this == toolSet.get())
                                            std::erase(poolList, pool);
                                    }
                                    return true;
                                });
    decoder.Stop(); // Esc, or the last picture source: what is left ahead is dropped

    const std::string backgroundSources = backgroundPath;
    detail::ForEachSetListEntry(backgroundSources,
                                [&](std::string_view entry)
                                {
                                    if (entry.empty())
                                        return true;
                                    const std::shared_ptr<TElementPool> pool =
                                        GetPool(std::string(entry), backgroundLevel, 1, 1);
                                    if (pool)
                                    {
                                        AppendListTo(pool->elements, backgrounds);
                                        if (detach != 0)
                                            std::erase(poolList, pool);
                                    }
                                    return true;
                                });

    pictures.clear();
    bgpictures.clear();
    imagesLoaded = 1;
    return 0;
}

int TImageSet::SetPoolLocks(int lock)
{
    const auto locked = static_cast<uint8_t>(lock);
    detail::ForEachSetListEntry(picturePath,
                                [&](std::string_view entry)
                                {
                                    if (entry.empty() || IsPictureFile(entry))
                                        return true;
                                    if (const auto pool = GetPool(std::string(entry), -1, 0, 0))
                                        pool->locked = locked;
                                    return true;
                                });
    detail::ForEachSetListEntry(backgroundPath,
                                [&](std::string_view entry)
                                {
                                    if (entry.empty())
                                        return true;
                                    if (const auto pool = GetPool(std::string(entry), backgroundLevel, 1, 0))
                                        pool->locked = locked;
                                    return true;
                                });
    return 0;
}

int TImageSet::UsingPool(const TElementPool& pool) const
{
    return IncludesPool(pool.name, pool.background);
}

int TImageSet::IncludesPool(std::string_view poolName, int background) const
{
    int found = 0;
    detail::ForEachSetListEntry(background != 0 ? backgroundPath : picturePath,
                                [&](std::string_view entry)
                                {
                                    if (entry == poolName)
                                        found = 1;
                                    return found == 0;
                                });
    return found;
}

int TImageSet::UnloadPools()
{
    // Elements the set loaded from single files are freed here as their last reference goes. The lists
    // give their room back too: a set of thousands of pictures would keep it in the memory figure.
    for (std::vector<std::shared_ptr<TElement>>* list : {&sprites, &pictures, &backgrounds, &bgpictures})
    {
        list->clear();
        list->shrink_to_fit();
    }
    imagesLoaded = 0;
    return 0;
}

int TImageSet::TrimToVram(int64_t budget)
{
    int32_t trimmed = 0;
    for (const auto& picture : sprites)
        vramsize += picture->vramsize;
    for (const auto& background : backgrounds)
        vramsize += background->vramsize;

    const bool ownsElements = this == toolSet.get();
    while (vramsize > budget && !(sprites.empty() && backgrounds.empty()))
    {
        std::shared_ptr<TElement> removed;
        // Two backgrounds stay as long as pictures can go instead.
        if (backgrounds.size() > 2 || sprites.empty())
        {
            removed = std::move(backgrounds.back());
            backgrounds.pop_back();
        }
        else
        {
            removed = std::move(sprites.back());
            sprites.pop_back();
        }
        vramsize -= removed->vramsize;
        // Only the tool set owns what it lists; any other set's element may belong to a shared pool.
        if (ownsElements)
            removed->Free(0);
        ++trimmed;
    }
    const float budgetMiB = static_cast<float>(budget) / 1024.0f / 1024.0f;
    LogMessage("Trimmed " + std::to_string(trimmed) + " elements from " + name + " For vramcap " +
                   FormatFloat(budgetMiB) + "mb",
               4);
    return 0;
}

int TImageSet::HideContents()
{
    for (ElementList* list : {&sprites, &pictures, &backgrounds, &bgpictures})
    {
        for (const auto& element : *list)
        {
            // An element of an evicted pool has no sprite until the set is unloaded.
            if (element->sprite)
            {
                HideEntity(element->sprite);
                element->ClearParents();
            }
        }
    }
    return 0;
}

int TImageSet::DeactivateSet()
{
    if (this != toolSet.get())
    {
        HideContents();
        SetPoolLocks(0);
        HideBackgroundsOf(backgrounds);
    }
    // HideContents has detached the destinations the shapes hung on the anchor.
    if (anchorPivot)
        FreeEntity(anchorPivot);
    anchorPivot = Entity{};
    return 0;
}

} // namespace lumivane
