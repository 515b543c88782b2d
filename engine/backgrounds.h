// Backgrounds: pictures far behind the show that take turns. One stays fully visible for
// backgroundChangeTime milliseconds, then fades out while the next one of its list fades in.
// A background is a TElement with its background flag set, placed by PositionForBG; its own Update only
// fades it (clamped to exactly 0 or 0.99f) and counts its changeTime down once the fade has ended.
#pragma once

#include "engine/element.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumivane
{

// The backgrounds now visible or fading, oldest first. The rotation adds at most two; End3D empties it.
extern std::vector<std::shared_ptr<TElement>> showingBackgrounds;
// Milliseconds a background stays fully visible before the next one starts (5000 at start).
extern int32_t backgroundChangeTime;

// Fade step of a background, alpha per delta unit, in and out.
constexpr float backgroundFadeStep = 0.025f;

// Engine start-up: empties showingBackgrounds (keeping room for the two the rotation shows) and sets
// backgroundChangeTime to 5000. Frees nothing.
void InitBackgroundModule();

// Moves list's first element to its end; then, unless two or more backgrounds are showing, fades it in
// (or, when it is already showing, keeps it or fades it back in) and gives it backgroundChangeTime.
// An empty list does nothing.
void ShowNextBackground(std::vector<std::shared_ptr<TElement>>& list);

// One frame for the showing backgrounds, oldest first. Returns 1 when a background's time has run out
// (it starts fading out) or when nothing is showing: the caller should start the next background. A
// background whose fade-out has ended leaves the list (the walk returns 0 there). Allocates nothing.
int UpdateBackgrounds(float delta);

// Every showing background fades out and leaves the list once it reaches alpha 0.
void FadeAllBackgrounds();

// 1 when every showing background is at alpha 0.99 or more (1 when none is showing), else 0.
int AllBackgroundsVisible();

// 1 when every showing background is one of list's elements (1 when none is showing), else 0.
int AllBackgroundsFrom(const std::vector<std::shared_ptr<TElement>>& list);

// The showing backgrounds that list holds vanish at once (alpha 0, no fade) and leave showingBackgrounds;
// other showing backgrounds are left as they are.
void HideBackgroundsOf(const std::vector<std::shared_ptr<TElement>>& list);

} // namespace lumivane
