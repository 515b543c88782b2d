/*
 * Builds, moves, fades and frees the pictures of a 3D scene. init makes a sprite and, for a
 * picture that is not a background, a separate destination pivot. The stack methods place that
 * pivot and call UpdateStepValues to record the start of a flight, and Update then carries the
 * sprite toward it frame by frame. Opening, closing and laying out a stack recurse from element to
 * element through the weak child and parent links. init and Free change totalElements and
 * loadedRam by matching amounts, so a sprite has to go through Free for the counts to balance.
 */
#include "engine/element.h"

#include "engine/camera.h"
#include "engine/log.h"
#include "engine/maths.h"
#include "engine/picture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"

namespace lumivane
{

int32_t totalElements = 0;
// A double holds whole byte counts exactly up to 2^53, so adding and later subtracting a vramsize
// leaves no rounding residue.
double loadedRam = 0.0;

namespace
{

// Stack links are refused when they would close a loop, so every walk ends; this bound only keeps a walk
// finite should some caller link elements by hand into a loop anyway.
constexpr int maxStackWalk = 1 << 20;

// The scale is half the sprite's width: init's pick box runs from -sx to +sx. The layout sums
// below rely on this, since centre plus or minus this value gives an edge.
float SpriteWidth(const TElement& e)
{
    return SpriteScaleX(e.sprite);
}

float SpriteHeight(const TElement& e)
{
    return SpriteScaleY(e.sprite);
}

// A set sprite field, even when the entity died with a parent the kit freed first: the element still
// counts as live until its own Free.
bool HasSprite(const TElement& e)
{
    return e.sprite != Entity{};
}

} // namespace

TElement::~TElement()
{
    Free(0);
}

int TElement::init(const TPixmap& pixmap, const std::string& name, int backgroundFlag, int flags)
{
    if (HasSprite(*this) || destination != Entity{})
        Free(0); // a second init must not leak the first sprite or its counts

    sprite = SpriteFromPixmap(pixmap, Entity{}, flags);
    if (!sprite)
    {
        sprite = Entity{};
        LogMessage("failed to create element", 3);
        return 0;
    }
    // Stored per element because Free must take back from loadedRam exactly what is added below.
    vramsize = lastTextureBytes;
    SpriteViewMode(sprite, 2);
    NameEntity(sprite, name);
    // Just the low byte is kept, so a flag of 256 would make a picture, not a background.
    background = static_cast<uint8_t>(backgroundFlag & 0xFF);

    const float sx = SpriteWidth(*this);
    const float sy = SpriteHeight(*this);
    if (background != 0)
    {
        alpha = 0.0f;
        EntityAlpha(sprite, 0.0f);
        // Height is fixed and width follows the aspect ratio: scales of 1.0 by 0.75 become about
        // 666.7 by 500. sx and sy were read before this call changes them.
        ScaleSprite(sprite, 500.0f * sx / sy, 500.0f);
        EntityFX(sprite, 1);
    }
    else
    {
        destination = CreatePivot();
        // A picture stays hidden until MakeActive shows it, whereas a background is visible at
        // once but starts with alpha 0.
        HideEntity(sprite);
        EntityPickMode(sprite, 3, 1);
        EntityBox(sprite, -sx, -sy, -0.01f, 2.0f * sx, 2.0f * sy, 0.01f);
        EntityFX(sprite, 17);
    }
    totalElements += 1;
    loadedRam += vramsize;
    return 1;
}

int TElement::PositionForBG()
{
    if (!sprite)
        return 0;
    // Parented first, because the position and angles set next are local to the camera.
    EntityParent(sprite, cam, 1);
    PositionEntity(sprite, 0.0f, 0.0f, aspectMax2 * 250.0f, 0);
    RotateEntity(sprite, 0.0f, 0.0f, 0.0f, 0);
    return 0;
}

int TElement::AtDestination()
{
    // An element whose pool was freed has nothing left to wait for.
    if (!sprite)
        return 1;
    // The exact float comparisons work because Update clamps alpha to these same constants, 0.0
    // and 0.99. Changing a limit there without changing it here would leave a fade that never
    // counts as ended.
    if (background != 0)
    {
        if (alphaChange < 0.0f && alpha == 0.0f)
            return 1;
        if (alphaChange > 0.0f && alpha == 0.99f)
            return 1;
        return alphaChange == 0.0f ? 1 : 0;
    }
    if (!destination)
        return 1;
    return EntityDistance(sprite, destination) < 0.1f ? 1 : 0;
}

int TElement::Update(float delta, int snap)
{
    if (!sprite)
        return 0;

    if (background == 0 && destination)
    {
        if (snap != 0)
        {
            // Copies the destination's local pose: sprite and destination share a parent wherever a
            // snap is asked for (staging, menus).
            PositionEntity(sprite, EntityX(destination, 0), EntityY(destination, 0), EntityZ(destination, 0),
                           0);
            RotateEntity(sprite, EntityPitch(destination, 0), EntityYaw(destination, 0),
                         EntityRoll(destination, 0), 0);
        }

        // Measured once, before the move; the step, the overshoot limit and the angle blend below
        // all use this value.
        const float d = EntityDistance(sprite, destination);
        if (d > 0.001f)
        {
            float step = d * 0.05f * nextUpdateSpeed;
            // Limits how fast a flight speeds up. From rest with nextUpdateSpeed 1 and d = 10, the
            // wanted step is 0.5 but the limit gives 0.02, and the next frame allows 0.02 * 1.05 +
            // 0.02 = 0.041. Near the destination d * 0.05 becomes the smaller value and slows the
            // sprite down.
            const float accelerationLimit = lastMoveSpeed + lastMoveSpeed * 0.05f + 0.02f * nextUpdateSpeed;
            if (step > accelerationLimit)
                step = accelerationLimit;
            if (step > 1.0f * nextUpdateSpeed)
                step = 1.0f;
            nextUpdateSpeed = 1.0f;
            lastMoveSpeed = step;

            // A long frame must not carry the sprite past its destination.
            float move = step * delta;
            if (move > d)
                move = d;
            // Detached while it moves, so that the step is taken in the world space in which d was
            // measured. Pointing the sprite at the destination only serves MoveEntity; the blend
            // below replaces those angles. It must rejoin the destination's parent first, since
            // the blend works with local angles.
            EntityParent(sprite, Entity{}, 1);
            PointEntity(sprite, destination, 0.0f);
            MoveEntity(sprite, 0.0f, 0.0f, move);
            EntityParent(sprite, GetParent(destination), 1);

            // Not clamped: farther than at the start extrapolates the angles. Without a recorded start
            // distance the blend has no start, so the destination's angles are taken.
            const float progress = stepDistance > 0.0f ? 1.0f - d / stepDistance : 1.0f;
            // With stepDistance 10 and d 4, progress is 0.6, so a pitch going from 0 to 50 degrees
            // is set to 30.
            RotateEntity(sprite, pitchStart + (EntityPitch(destination, 0) - pitchStart) * progress,
                         yawStart + (EntityYaw(destination, 0) - yawStart) * progress,
                         rollStart + (EntityRoll(destination, 0) - rollStart) * progress, 0);
        }
        else if (!parentElement.expired() && active == 0)
        {
            HideEntity(sprite); // a closed child has slid back under its parent
        }
    }

    // alphaChange stays set after the limit is reached, because AtDestination needs its sign to
    // tell which end the fade was heading for.
    if (alphaChange != 0.0f)
    {
        alpha += alphaChange * delta;
        if (alpha < 0.0f)
            alpha = 0.0f;
        else if (alpha > 0.99f)
            alpha = 0.99f;
        EntityAlpha(sprite, alpha);
    }

    // scaleChange is a size without direction; comparing scale with targetScale decides whether to
    // grow or shrink. Landing exactly on the target and clearing scaleChange ends the fade.
    if (scaleChange != 0.0f)
    {
        if (scale < targetScale)
        {
            scale += scaleChange * delta;
            if (scale >= targetScale)
            {
                scale = targetScale;
                scaleChange = 0.0f;
            }
        }
        else if (scale > targetScale)
        {
            scale -= scaleChange * delta;
            if (scale <= targetScale)
            {
                scale = targetScale;
                scaleChange = 0.0f;
            }
        }
        ScaleEntity(sprite, scale, scale, scale, 0);
    }

    if (const std::shared_ptr<TElement> child = childElement.lock())
    {
        // The child is updated here only if its parent link leads back to this element. Its return
        // value is dropped, so the caller hears of this element's own countdown alone.
        if (child->parentElement.lock().get() == this)
            child->Update(delta, snap);
    }

    if (changeTime > 0.0f && AtDestination() == 1)
    {
        // One delta unit is 60 ms and changeTime is in ms: at delta 0.5 each frame takes off 30,
        // so 100 runs out on the fourth frame. The reset to 0 keeps the next frame from reporting
        // it again.
        changeTime -= delta * 60.0f;
        if (changeTime <= 0.0f)
        {
            changeTime = 0.0f;
            return 1;
        }
    }
    return 0;
}

int TElement::ClearParents()
{
    if (sprite)
        EntityParent(sprite, Entity{}, 1);
    if (destination)
        EntityParent(destination, Entity{}, 1);
    return 0;
}

int TElement::UpdateStepValues(int wrapAngles)
{
    if (!sprite || !destination)
        return 0;
    const Entity destinationParent = GetParent(destination);
    // Both must share a parent before the angles are read, as the start angles and the
    // destination's angles are blended as local values.
    if (GetParent(sprite) != destinationParent)
        EntityParent(sprite, destinationParent, 1);

    const float d = EntityDistance(sprite, destination);
    if (d <= 0.1f)
        return 0;
    if (wrapAngles != 0)
    {
        // Without wrapping, a sprite at 350 degrees bound for 10 would turn back through 340;
        // wrapped to -10 it turns just 20.
        RotateEntity(sprite, WrapAngle(EntityPitch(sprite, 0)), WrapAngle(EntityYaw(sprite, 0)),
                     WrapAngle(EntityRoll(sprite, 0)), 0);
        RotateEntity(destination, WrapAngle(EntityPitch(destination, 0)),
                     WrapAngle(EntityYaw(destination, 0)), WrapAngle(EntityRoll(destination, 0)), 0);
    }
    stepDistance = d;
    pitchStart = EntityPitch(sprite, 0);
    yawStart = EntityYaw(sprite, 0);
    rollStart = EntityRoll(sprite, 0);
    return 0; // lastMoveSpeed is kept: a new flight starts at the speed of the last one
}

int TElement::ChildCount()
{
    int count = 0;
    // lock() keeps each element alive while the walk stands on it, and a link to a destroyed
    // element ends the count.
    for (std::shared_ptr<TElement> e = childElement.lock(); e && count < maxStackWalk;
         e = e->childElement.lock())
        ++count;
    return count;
}

int TElement::ParentCount()
{
    int count = 0;
    for (std::shared_ptr<TElement> e = parentElement.lock(); e && count < maxStackWalk;
         e = e->parentElement.lock())
        ++count;
    return count;
}

std::shared_ptr<TElement> TElement::TopParentElement()
{
    std::shared_ptr<TElement> top = shared_from_this();
    for (int steps = 0; steps < maxStackWalk; ++steps)
    {
        std::shared_ptr<TElement> up = top->parentElement.lock();
        if (!up)
            break;
        top = std::move(up);
    }
    return top;
}

std::shared_ptr<TElement> TElement::StackContainsObject(Entity entity)
{
    if (entity == Entity{})
        return nullptr; // an element freed by its pool has a null sprite, which nothing picks
    std::shared_ptr<TElement> e = shared_from_this();
    for (int steps = 0; e && steps < maxStackWalk; ++steps)
    {
        if (e->sprite == entity)
            return e;
        e = e->childElement.lock();
    }
    return nullptr;
}

int TElement::MakeActive(Entity camera, const std::shared_ptr<TElement>& parent, int tier)
{
    if (!sprite || !destination)
        return 0;
    const float sx = SpriteWidth(*this);

    if (active == 0)
    {
        ShowEntity(sprite);
        EntityParent(sprite, Entity{}, 1);
        // Set before ExposeAsChild runs, which finds the parent through this link and returns
        // early without it.
        parentElement = parent;
        if (parent)
        {
            // A child slides out from just behind its parent.
            EntityParent(sprite, parent->sprite, 0);
            PositionEntity(sprite, 0.0f, 0.0f, 0.01f, 0);
            RotateEntity(sprite, 0.0f, 0.0f, 0.0f, 0);
            EntityFX(sprite, 1);
            EntityParent(destination, parent->sprite, 0);
            RotateEntity(destination, 0.0f, 0.0f, 0.0f, 0);
            // Laid out with the targetScale it has now: a child reopened after a close sits closer.
            ExposeAsChild(0);
            if (scale == 1.0f)
                scale = FitScaleToParent(*this, *parent);
            targetScale = 1.0f;
            scaleChange = 0.005f;
        }
        else
        {
            EntityParent(destination, camera, 1);
            // The centre shifts with the width so that the left edge stays at x = -1.7: a picture
            // with sx 0.75 is centred at -0.95.
            PositionEntity(destination, -0.7f - (1.0f - sx), 0.0f, 2.0f, 0);
            RotateEntity(destination, 0.0f, 0.0f, 0.0f, 0);
            UpdateStepValues(1);
            if (childElement.expired())
                EntityOrder(sprite, -1); // a lone open picture is drawn over the scene
        }
        active = 1;
        EntityPickMode(sprite, 3, 1);
        if (const std::shared_ptr<TElement> child = childElement.lock())
        {
            if (const std::shared_ptr<TElement> self = weak_from_this().lock())
                child->MakeActive(camera, self, 1);
        }
        return 0;
    }

    // Tier 0 is the element being brought forward, and only its call lays out the chain below. The
    // calls that climb to its parents have a higher tier, so they don't undo its new place.
    if (tier == 0)
    {
        if (const std::shared_ptr<TElement> child = childElement.lock())
            child->ExposeAsChild(1);
    }
    const std::shared_ptr<TElement> stackParent = parentElement.lock();
    if (!stackParent)
    {
        // Each level climbed moves the top picture 0.1 further back, so with tier 2 it stands at z
        // = 2.2.
        PositionEntity(destination, -0.7f - (1.0f - sx), 0.0f, 2.0f + 0.1f * static_cast<float>(tier), 0);
        UpdateStepValues(1);
    }
    else
    {
        // Brought forward over the parent (the layout ignores both scales).
        PositionEntity(destination, -(SpriteWidth(*stackParent) - sx) + 0.15f, 0.0f, -0.1f, 0);
        UpdateStepValues(1);
        stackParent->MakeActive(camera, nullptr, tier + 1);
    }
    return 0;
}

int TElement::ExposeAsChild(int recurse)
{
    const std::shared_ptr<TElement> stackParent = parentElement.lock();
    if (!stackParent || !sprite || !destination)
        return 0;
    // Puts the two edges together in the parent's space: parent width 1.0 at scale 1.0 and child
    // width 0.5 at scale 0.8 give x = 1.4, so the child's left edge meets the parent's right edge
    // at 1.0.
    PositionEntity(destination,
                   SpriteWidth(*stackParent) * stackParent->targetScale + SpriteWidth(*this) * targetScale,
                   0.0f, 0.0f, 0);
    UpdateStepValues(1);
    if (recurse != 0)
    {
        if (const std::shared_ptr<TElement> child = childElement.lock())
            child->ExposeAsChild(1);
    }
    return 0;
}

int TElement::MakeInactive(const std::shared_ptr<TElement>& caller)
{
    const std::shared_ptr<TElement> stackParent = parentElement.lock();
    // A non-null caller marks a call coming down from the parent; without that distinction the
    // climb would start again at every child.
    if (stackParent && !caller)
    {
        stackParent->MakeInactive(nullptr); // closing any picture closes the stack from its top
        return 0;
    }
    active = 0;
    EntityOrder(sprite, 0);
    changeTime = 0.0f;
    if (stackParent)
    {
        targetScale = FitScaleToParent(*this, *stackParent);
        scaleChange = 0.005f;
        EntityPickMode(sprite, 0, 1);
        // The same spot from which MakeActive slid the child out. Once it arrives, Update hides
        // it, which depends on active being 0 by then.
        PositionEntity(destination, 0.0f, 0.0f, 0.01f, 0);
        UpdateStepValues(1);
    }
    if (const std::shared_ptr<TElement> child = childElement.lock(); child && child->active != 0)
    {
        if (const std::shared_ptr<TElement> self = weak_from_this().lock())
            child->MakeInactive(self);
    }
    return 0;
}

int TElement::MakeActiveTiered(int tier)
{
    const std::shared_ptr<TElement> child = childElement.lock();
    if (!child || !sprite || !destination)
        return 0;
    // The parent's call reads this destination's x, so this one must be placed before climbing.
    // With the child at -0.5 and widths 1.0 and 0.6, x becomes -0.9.
    PositionEntity(destination,
                   EntityX(child->destination, 0) + (SpriteWidth(*this) + SpriteWidth(*child)) * -0.25f, 0.0f,
                   2.0f + 0.1f * static_cast<float>(tier), 0);
    UpdateStepValues(1);
    if (const std::shared_ptr<TElement> stackParent = parentElement.lock())
        stackParent->MakeActiveTiered(tier + 1);
    return 0;
}

int TElement::Free(int freeChildren)
{
    if (freeChildren != 0)
    {
        if (const std::shared_ptr<TElement> child = childElement.lock())
        {
            childElement.reset(); // cut first, so even a hand-made loop of links ends here
            child->Free(1);
        }
    }
    childElement.reset();
    parentElement.reset();

    // Tests the field, not whether the entity still lives, so the counts are also taken back for a
    // sprite that died with its parent.
    if (HasSprite(*this))
    {
        totalElements -= 1;
        loadedRam -= vramsize;
        // An element never shares its texture, so the one found through its surface is its own.
        const TSurface surface = GetSurface(sprite, 1);
        // The texture is reached through the sprite's surface and brush, so it has to be looked up
        // before any of them is freed.
        const TBrush brush = GetSurfaceBrush(surface);
        const TTexture texture = GetBrushTexture(brush, 0);
        if (texture)
            FreeTexture(texture);
        if (brush)
            FreeBrush(brush);
        FreeEntity(sprite);
        sprite = Entity{};
    }
    if (destination != Entity{})
    {
        FreeEntity(destination);
        destination = Entity{};
    }
    return 0;
}

float FitScaleToParent(const TElement& child, const TElement& parent)
{
    const float parentHeight = SpriteHeight(parent) * parent.targetScale;
    const float parentWidth = SpriteWidth(parent) * parent.targetScale;
    const float sx = SpriteWidth(child);
    const float sy = SpriteHeight(child);
    // Height decides first: a child 1.2 wide and 1.0 high in a parent of 1.0 by 0.8 gets 0.8.
    // Width is looked at when the height already fits. The tests against 0 keep the divisor
    // positive.
    if (sy > parentHeight && sy > 0.0f)
        return parentHeight / sy;
    if (sx > parentWidth && sx > 0.0f)
        return parentWidth / sx;
    return 1.0f;
}

bool StackLinkClosesCycle(const TElement& parent, const TElement& child)
{
    if (&parent == &child)
        return true;
    // Both directions are walked because the two links are set separately: a child link can exist
    // before MakeActive fills in the matching parent link.
    int steps = 0;
    for (std::shared_ptr<TElement> e = child.childElement.lock(); e && steps < maxStackWalk;
         e = e->childElement.lock(), ++steps)
    {
        if (e.get() == &parent)
            return true;
    }
    steps = 0;
    for (std::shared_ptr<TElement> e = parent.parentElement.lock(); e && steps < maxStackWalk;
         e = e->parentElement.lock(), ++steps)
    {
        if (e.get() == &child)
            return true;
    }
    return false;
}

} // namespace lumivane
