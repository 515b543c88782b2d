// A picture element: one picture in the 3D scene. Its sprite carries the picture's texture; a picture of
// the show also has an invisible destination pivot that the sprite flies to every frame. Backgrounds are
// elements without a destination that only fade. Elements link into stacks (a top picture with a chain of
// child pictures) that open in front of a camera when touched.
//
// Elements always live in std::shared_ptr (the stack operations hand out shared_from_this()). The stack
// links are non-owning: a pool or set owns its elements, an element never owns its child.
// Every method is harmless on an element that has no sprite any more (its pool was evicted and freed it).
#pragma once

#include "platform/scene/entity.h"
#include "platform/scene/pixmap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumivane
{

// Number of live picture elements: +1 for each successful init, -1 for each Free of an element that still
// has its sprite.
extern int32_t totalElements;
// Texture bytes of the same live elements (the sum of their vramsize).
extern double loadedRam;

class TElement : public std::enable_shared_from_this<TElement>
{
public:
    TElement() = default;
    // Runs the idempotent Free(0): an element a set loaded from a single file is freed when the set lets go.
    ~TElement();
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;

    Entity sprite;           // the picture's sprite
    Entity destination;      // the pose the sprite flies to; null for a background
    float changeTime = 0.0f; // ms before the element is due; counts only at the destination
    float pitchStart = 0.0f; // sprite angles (parent space) when the current flight began
    float yawStart = 0.0f;
    float rollStart = 0.0f;
    float lastMoveSpeed = 0.0f;            // step (units per delta unit) of the last flight frame
    float stepDistance = 0.0f;             // distance to the destination when the current flight began
    int32_t vramsize = 0;                  // texture bytes, width x height x 4
    std::weak_ptr<TElement> childElement;  // next element down the stack
    std::weak_ptr<TElement> parentElement; // element above this one in its stack
    uint8_t active = 0;                    // 1 while open in front of the camera
    float alpha = 1.0f;                    // current alpha; a fade keeps it within 0 .. 0.99
    float alphaChange = 0.0f;              // alpha change per delta unit; 0 = no fade
    float scale = 1.0f;                    // current uniform scale of the sprite
    float targetScale = 1.0f;              // the scale the scale fade moves toward
    float scaleChange = 0.0f;              // size of the scale step per delta unit; 0 = no scale fade
    uint8_t background = 0;                // 1 for a background picture
    float nextUpdateSpeed = 1.0f;          // factor for the next flight step, back to 1.0 after each step

    // Builds the sprite from the pixmap (null: fails; texture flags as for SpriteFromPixmap) and names it
    // after the picture's file name. Returns 1 when made; 0 (and "failed to create element" at level 3,
    // counters unchanged) when no sprite could be made.
    int init(const TPixmap& pixmap, const std::string& name, int background, int flags);
    // Puts a background straight ahead of the main camera, aspectMax2 * 250 units away. Returns 0.
    int PositionForBG();
    // Background: 1 when its fade has ended. Picture: 1 within 0.1 of its destination.
    int AtDestination();
    // One frame: flight step, rotation blend, alpha and scale fades, the stack below, the countdown.
    // snap puts the sprite onto the destination's local pose first (pictures only; both must share a
    // parent). Returns 1 only in the frame in which changeTime runs out.
    int Update(float delta, int snap);
    // Detaches sprite and destination from their parents, keeping their world poses. Returns 0.
    int ClearParents();
    // Starts a new flight toward the destination (records stepDistance and the start angles, wrapped
    // into [-180, 180) when wrapAngles is non-zero); changes only the sprite's parent within 0.1.
    int UpdateStepValues(int wrapAngles);
    int ChildCount();  // number of elements below this one
    int ParentCount(); // number of elements above this one

    // The top of the stack this element is in.
    std::shared_ptr<TElement> TopParentElement();
    // This element or one below it whose sprite is entity; null when none.
    std::shared_ptr<TElement> StackContainsObject(Entity entity);
    // Opens the stack in front of camera (or, when already open, brings this element forward and sets the
    // elements above it back by tier). parent is the element a child slides out of; null for the top.
    int MakeActive(Entity camera, const std::shared_ptr<TElement>& parent, int tier);
    // Lays a child out beside its parent (and, with recurse, the chain below it). Needs a parentElement.
    int ExposeAsChild(int recurse);
    // Closes the stack from its top (caller null), or closes this child on behalf of caller.
    int MakeInactive(const std::shared_ptr<TElement>& caller);
    // Places this element left of its child, tier steps back, and repeats up the stack. Needs a child.
    int MakeActiveTiered(int tier);
    // Frees sprite, texture and destination (and with freeChildren the chain below). Idempotent.
    int Free(int freeChildren);
};

// The scale at which child fits inside parent (by height first, then by width), else 1.0.
float FitScaleToParent(const TElement& child, const TElement& parent);

// True when making child the childElement of parent would close a loop of stack links (child is parent,
// parent lies below child, or child lies above parent). Such links are refused, so every stack walk ends.
bool StackLinkClosesCycle(const TElement& parent, const TElement& child);

} // namespace lumivane
