/*
 * Crossfades background pictures. ShowNextBackground turns a caller's list and adds the picture
 * whose turn it is to the shared showingBackgrounds; UpdateBackgrounds then advances those
 * elements once per frame, and its result of 1 asks the caller for the next ShowNextBackground.
 * The functions steer a fade only by setting alphaChange and changeTime, which the element's own
 * Update acts on.
 */
#include "engine/backgrounds.h"

#include "platform/scene/entity.h"

#include <algorithm>

namespace lumivane
{

std::vector<std::shared_ptr<TElement>> showingBackgrounds;
int32_t backgroundChangeTime = 5000;

namespace
{

bool Holds(const std::vector<std::shared_ptr<TElement>>& list, const TElement* element)
{
    return std::any_of(list.begin(), list.end(),
                       [element](const std::shared_ptr<TElement>& e) { return e.get() == element; });
}

} // namespace

void InitBackgroundModule()
{
    showingBackgrounds.clear();
    // Two is what the rotation shows; room for a few more keeps ShowNextBackground from allocating
    // while a set change lets older ones fade out.
    showingBackgrounds.reserve(8);
    backgroundChangeTime = 5000;
}

void ShowNextBackground(std::vector<std::shared_ptr<TElement>>& list)
{
    if (list.empty() || !list.front())
        return;
    // The rotation happens even when two are already showing, so the list keeps its turn order.
    std::rotate(list.begin(), list.begin() + 1, list.end());
    TElement& element = *list.back();
    if (showingBackgrounds.size() >= 2)
        return;
    // With a one-picture list, UpdateBackgrounds has just begun the fade-out at alpha 0.99 when
    // this call comes. The step returns to 0 before any fading, so the picture stays without a
    // dip. Caught lower, say at 0.4, it climbs again from there.
    if (Holds(showingBackgrounds, &element))
    {
        element.alphaChange = element.alpha >= 0.99f ? 0.0f : backgroundFadeStep;
    }
    else
    {
        showingBackgrounds.push_back(list.back());
        element.alphaChange = backgroundFadeStep;
        element.alpha = 0.0f;
        ShowEntity(element.sprite);
    }
    element.changeTime = static_cast<float>(backgroundChangeTime);
}

int UpdateBackgrounds(float delta)
{
    for (auto it = showingBackgrounds.begin(); it != showingBackgrounds.end(); ++it)
    {
        TElement& element = **it;
        const bool due = element.Update(delta, 0) == 1 || element.changeTime == 0.0f;
        if (!due)
            continue;
        // The equality tests here rely on Update clamping alpha to exactly these two values.
        if (element.alpha == 0.99f)
        {
            element.alphaChange = -backgroundFadeStep;
            // Any non-zero time works: it keeps the zero test above from reporting the element as
            // due during its fade-out.
            element.changeTime = 1.0f;
            return 1;
        }
        if (element.alpha == 0.0f)
        {
            // Erasing invalidates the iterator, so the walk must end here; newer backgrounds get
            // their Update on the next call.
            showingBackgrounds.erase(it);
            return 0;
        }
    }
    return showingBackgrounds.empty() ? 1 : 0;
}

void FadeAllBackgrounds()
{
    for (const std::shared_ptr<TElement>& element : showingBackgrounds)
    {
        element->alphaChange = -backgroundFadeStep;
        element->changeTime = 0.0f;
    }
}

int AllBackgroundsVisible()
{
    return std::all_of(showingBackgrounds.begin(), showingBackgrounds.end(),
                       [](const std::shared_ptr<TElement>& e) { return e->alpha >= 0.99f; })
               ? 1
               : 0;
}

int AllBackgroundsFrom(const std::vector<std::shared_ptr<TElement>>& list)
{
    return std::all_of(showingBackgrounds.begin(), showingBackgrounds.end(),
                       [&list](const std::shared_ptr<TElement>& e) { return Holds(list, e.get()); })
               ? 1
               : 0;
}

void HideBackgroundsOf(const std::vector<std::shared_ptr<TElement>>& list)
{
    for (const std::shared_ptr<TElement>& element : showingBackgrounds)
    {
        if (!Holds(list, element.get()))
            continue;
        element->alphaChange = 0.0f;
        element->alpha = 0.0f;
        // The element leaves the list below and gets no further Update from this module, so its
        // sprite is made transparent directly.
        EntityAlpha(element->sprite, 0.0f);
        element->changeTime = 0.0f;
    }
    std::erase_if(showingBackgrounds,
                  [&list](const std::shared_ptr<TElement>& e) { return Holds(list, e.get()); });
}

} // namespace lumivane
