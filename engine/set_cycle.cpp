// The show cycle of the set on show: shapes one after another, the leaving move, touches, expiry and the
// hand-over to a follow-up set.
#include "engine/backgrounds.h"
#include "engine/camera.h"
#include "engine/detail/set_list.h"
#include "engine/log.h"
#include "engine/placement.h"
#include "engine/set.h"
#include "engine/shapes.h"
#include "engine/sparks.h"
#include "engine/track.h"
#include "platform/scene/camera.h"
#include "platform/scene/entity.h"
#include "platform/system/numbers.h"
#include "platform/system/process.h"
#include "platform/system/random.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

namespace
{

using ElementList = std::vector<std::shared_ptr<TElement>>;

constexpr int32_t leavingShape = leavingShapeNumber;
// How long a touched stack stays open at its open position, in ms.
constexpr float openStackTime = 30000.0f;

int32_t CountOf(const std::vector<std::shared_ptr<TElement>>& list)
{
    return static_cast<int32_t>(list.size());
}

// Kept from change to change, so that once grown a shape change allocates nothing for it.
TakenPoints shapeChangePoints;

// Follow-up names of the tool set that were passed over because no listed set has them, each logged
// once while it stays missing. Kept for one tool set: a fresh tool set starts with none.
std::weak_ptr<const TImageSet> missingFollowupsOf;
std::vector<std::string> missingFollowups;

void NoteMissingFollowup(const TImageSet& tool, std::string_view entry, bool missing)
{
    const std::shared_ptr<const TImageSet> owner = missingFollowupsOf.lock();
    if (owner.get() != &tool)
    {
        missingFollowupsOf = tool.weak_from_this();
        missingFollowups.clear();
    }
    const auto known = std::find(missingFollowups.begin(), missingFollowups.end(), entry);
    if (!missing)
    {
        // Listed again (its set file came back): a later disappearance is worth a line again.
        if (known != missingFollowups.end())
            missingFollowups.erase(known);
        return;
    }
    if (known != missingFollowups.end())
        return;
    missingFollowups.emplace_back(entry);
    LogMessage("Tool set passes over " + std::string(entry) + ": no such set is listed", 1);
}

// The tool set restarts the chain. It draws among the follow-ups that name a listed set, so a set file
// deleted while the show runs is passed over rather than ending the show; only a tool set with no listed
// follow-up at all ends the program, with status 1.
int SwitchFromToolSet(TImageSet& tool)
{
    std::vector<std::shared_ptr<TImageSet>> listed;
    detail::ForEachSetListEntry(tool.nextSet,
                                [&](std::string_view entry)
                                {
                                    if (entry.empty())
                                        return true; // names nothing
                                    // By the name the set got when it was read.
                                    std::shared_ptr<TImageSet> set = FindSet(SetNameForFollowup(entry));
                                    NoteMissingFollowup(tool, entry, !set);
                                    if (set)
                                        listed.push_back(std::move(set));
                                    return true;
                                });
    if (listed.empty())
    {
        LogMessage("Tool set has no target sets. Please give tool set a start point.", 1);
        EndProgram(1); // a fatal data error: the program must not report success
        return 0;
    }
    // With every follow-up listed this is the draw over all of them: the same numbers pick the same sets.
    const int32_t drawn = RandomInRange(0, static_cast<int32_t>(listed.size()) - 1);
    listed[static_cast<std::size_t>(drawn)]->LoadSet();
    return 0;
}

} // namespace

int TImageSet::AdvanceShape(int reposition, int instant)
{
    if (stepShapes.empty())
    {
        Deconstruct();
        return 0;
    }
    activeShape = stepShapes.front().value;
    stepShapes.pop_front();
    timeLeft = viewDuration;
    SetCameraShape(activeShape, CountOf(sprites), instant);
    if (reposition != 0)
        RepositionAllElements();
    return 0;
}

int TImageSet::ForceShape(int shape)
{
    stepShapes.push_front(intobject::NewValue(shape));
    AdvanceShape(1, 0);
    return 0;
}

int TImageSet::RepositionElement(const std::shared_ptr<TElement>& element, int index)
{
    ShowEntity(element->sprite);
    PlaceElementInShape(element, index, activeShape, sprites, anchorPivot);
    element->UpdateStepValues(1);
    return 0;
}

int TImageSet::RepositionAllElements()
{
    // One count of the points taken for the whole change, moved by each placement: a crowded random
    // shape then costs a lookup per draw, not a walk of the list. Nothing else here moves a destination.
    shapeChangePoints.Reset();
    // Indexed: the list is re-read each step and nothing here changes it.
    for (std::size_t i = 0; i < sprites.size(); ++i)
    {
        const std::shared_ptr<TElement>& element = sprites[i];
        if (element->active != 0)
            continue;
        ShowEntity(element->sprite);
        PlaceElementInShape(element, static_cast<int>(i), activeShape, sprites, anchorPivot,
                            shapeChangePoints);
        element->UpdateStepValues(1);
    }
    return 0;
}

int TImageSet::DeactivateAllElements()
{
    for (std::size_t i = 0; i < sprites.size(); ++i)
    {
        if (sprites[i]->active != 0)
        {
            sprites[i]->MakeInactive(nullptr);
            RepositionElement(sprites[i], static_cast<int>(i));
        }
    }
    return 0;
}

std::shared_ptr<TElement> TImageSet::GetActiveElement() const
{
    for (const auto& element : sprites)
    {
        if (element->active != 0)
            return element;
    }
    return nullptr;
}

int TImageSet::Update(float delta, int autoSwitch)
{
    int32_t open = 0;
    int32_t arrived = 0;
    int32_t waiting = 0;
    // Indexed, without copying pointers: nothing in this loop can switch sets or change the list.
    for (std::size_t i = 0; i < sprites.size(); ++i)
    {
        TElement& element = *sprites[i];
        if (element.active != 0)
            ++open;
        if (element.Update(delta, 0) != 0)
        {
            // Its countdown ran out at its destination: staged pictures enter the shape, random shapes
            // re-place, an opened stack closes, the leaving move proceeds.
            if (element.active != 0)
                element.MakeInactive(nullptr);
            RepositionElement(sprites[i], static_cast<int>(i));
        }
        if (element.AtDestination() != 0)
        {
            ++arrived;
            if (element.changeTime > 0.0f)
                ++waiting;
        }
    }

    TurnAnchorForShape(delta, activeShape, anchorPivot, CountOf(sprites));

    // ExpireSet can load another set, which may unload this one or let it go altogether: nothing below
    // holds an element or an iterator across it, and nothing after it touches this set.
    if (expired != 0)
    {
        ExpireSet(autoSwitch);
    }
    else if (camPath.size() == 1)
    {
        // The camera is on the last leg of its track.
        AdvanceShape(1, 0);
        if (camPathFlag != 0 && activeShape == leavingShape)
            ExpireSet(autoSwitch);
    }
    else if (activeShape == leavingShape)
    {
        if (arrived - waiting == CountOf(sprites))
            ExpireSet(autoSwitch);
    }
    else if (viewDuration != 0 && timeLeft != 0 && IsTableShape(activeShape) &&
             trackShape[static_cast<std::size_t>(activeShape)] == 0)
    {
        // Truncated toward zero and saturated: a clamped long view time must not overflow the Int.
        timeLeft = TruncToInt(static_cast<double>(timeLeft) - static_cast<double>(delta) * 60.0);
        if (timeLeft <= 0)
            AdvanceShape(1, 0);
    }
    return open;
}

int TImageSet::Deconstruct()
{
    activeShape = leavingShape;
    timeLeft = 0;
    float nearest = 1000.0f;
    for (const auto& element : sprites)
    {
        if (!element->sprite)
            continue; // an element of an evicted pool is nowhere
        const float distance = EntityDistance(element->sprite, camPivot);
        if (distance < nearest)
            nearest = distance;
    }
    // The nearest picture leaves after 1 ms, the others 250 ms later per unit of extra distance.
    for (std::size_t i = 0; i < sprites.size(); ++i)
    {
        TElement& element = *sprites[i];
        if (element.active != 0)
            continue; // open pictures leave when their open time runs out
        if (element.AtDestination() != 0)
            element.changeTime = 1.0f + (EntityDistance(element.sprite, camPivot) - nearest) * 250.0f;
        else
            RepositionElement(sprites[i], static_cast<int>(i));
    }
    return 0;
}

std::shared_ptr<TElement> TImageSet::HandleInputHit(int x, int y)
{
    const Entity picked = CameraPick(cam, static_cast<float>(x), static_cast<float>(y));
    if (!picked)
    {
        DeactivateAllElements();
        return nullptr;
    }
    for (std::size_t i = 0; i < sprites.size(); ++i)
    {
        const std::shared_ptr<TElement> top = sprites[i];
        const std::shared_ptr<TElement> hit = top->StackContainsObject(picked);
        if (!hit)
            continue;
        LogMessage("Touched " + EntityName(hit->sprite), 1);
        if (hit->active == 0)
            DeactivateAllElements(); // touching a closed picture closes the others first
        hit->MakeActive(cam, nullptr, 0);
        // The top's countdown closes the whole stack.
        top->changeTime = openStackTime;
        SpawnSparkBurst(EntityX(hit->sprite, 1), EntityY(hit->sprite, 1), EntityZ(hit->sprite, 1), 25,
                        EntityDistance(hit->sprite, cam) / 10.0f);
        return hit;
    }
    return nullptr;
}

int TImageSet::ExpireSet(int autoSwitch)
{
    expired = 1;
    TImageSet& tool = *toolSet;
    if (showingBackgrounds.empty() && !tool.backgrounds.empty())
    {
        ShowNextBackground(tool.backgrounds);
        return 0;
    }
    if (autoSwitch != 0 && AllBackgroundsFrom(tool.backgrounds) != 0 && AllBackgroundsVisible() != 0 &&
        sparkList.empty())
    {
        SwitchToNextSet();
    }
    return 0;
}

int TImageSet::SwitchToNextSet()
{
    // Held for the call: loading another set may unlist or unload this one.
    const std::shared_ptr<TImageSet> self = weak_from_this().lock();
    if (this == toolSet.get())
        return SwitchFromToolSet(*this);
    const std::size_t entries = detail::SetListCount(nextSet);
    const int32_t drawn = RandomInRange(0, static_cast<int32_t>(entries) - 1);
    const std::string_view entry = detail::SetListEntry(nextSet, static_cast<std::size_t>(drawn));
    if (!entry.empty())
    {
        // By the name the set got when it was read, so a follow-up given with a folder is found.
        const std::shared_ptr<TImageSet> next = FindSet(SetNameForFollowup(entry));
        if (next)
        {
            next->LoadSet();
            return 0;
        }
    }
    LogMessage("Set " + name + " has no followup sets, using the toolset to start over", 2);
    const std::shared_ptr<TImageSet> tool = toolSet;
    if (tool)
        tool->SwitchToNextSet();
    return 0;
}

int TImageSet::Free(int freeElements)
{
    if (freeElements != 0)
    {
        for (ElementList* list : {&sprites, &pictures, &backgrounds, &bgpictures})
        {
            for (const auto& element : *list)
                element->Free(0);
        }
    }
    UnloadPools();
    return 0;
}

} // namespace lumivane
