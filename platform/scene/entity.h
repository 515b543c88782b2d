#pragma once
// Scene entities: pivots, cameras and sprites share one handle type and one set of calls.
//
// Conventions (every number in the shapes, cameras and tracks depends on them):
// - Left-handed frame: x right, y up, z forward (away from an unturned camera).
// - Angles in degrees. R = Ry(yaw) * Rx(pitch) * Rz(roll): positive yaw turns +z toward -x,
//   positive pitch tilts +z down (toward -y), positive roll turns +x toward +y.
// - World = parentWorld * T(position) * R * S.
// - Local angles are stored exactly as given and never wrapped or recomputed from a matrix:
//   TurnEntity(e, 0, 200, 0) twice reads back EntityYaw(e) == 400.
// - Calls taking `global`: 0 means the parent's space, 1 the world. World setters convert into the
//   parent's space; a world rotation is decomposed into canonical angles (pitch -90..90,
//   yaw and roll -180..180).
//
// Lifetime: an Entity is a small copyable value (an index and a generation). FreeEntity and ClearWorld
// make it dead; every call on a dead or null handle is a harmless no-op, and queries return 0, "" or a
// null handle. Handles never dangle, so a handle kept after its parent was freed is safe to use.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane
{

class Entity
{
public:
    constexpr Entity() = default;
    constexpr Entity(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}

    // True while the entity exists (not freed, not cleared by ClearWorld).
    explicit operator bool() const noexcept;

    // Two handles are equal when they name the same entity; dead handles still compare by identity.
    friend constexpr bool operator==(Entity a, Entity b) noexcept = default;

    // Raw identity, for hashing and for the kit's own tables.
    constexpr uint32_t Index() const noexcept { return index_; }
    constexpr uint32_t Generation() const noexcept { return generation_; }

private:
    uint32_t index_ = 0;
    uint32_t generation_ = 0; // 0 never names a live entity: Entity{} is null
};

enum class EntityKind
{
    None, // null or dead handle
    Pivot,
    Camera,
    Sprite,
};

// --- Creation and freeing ---

// A pivot: an invisible entity that only carries a position, rotation and scale.
// A dead or null parent creates the pivot in the world.
Entity CreatePivot(Entity parent = Entity{});

// A copy of e (pivot, camera or sprite) with the same local pose, look, pick settings and surface
// (sharing its textures), under `parent` (null: in the world). Children are not copied.
// Returns a null handle when e is dead.
Entity CopyEntity(Entity e, Entity parent = Entity{});

// Frees e and its whole subtree: every handle to them becomes dead. A second free is a no-op.
// Textures the entities used stay alive (they belong to the texture list).
void FreeEntity(Entity e);

EntityKind EntityKindOf(Entity e);
// The number of live entities (pivots, cameras and sprites).
int32_t CountEntities();

// --- Parenting ---

// Moves e under parent p (null: detach to the world). global 1 keeps e's world pose (position, canonical
// angles and scale decomposed in the new parent's space); 0 keeps its local values. Parenting an entity
// under itself or under one of its descendants is refused (no change).
void EntityParent(Entity e, Entity p, int32_t global = 1);
Entity GetParent(Entity e);
int32_t CountChildren(Entity e);
// Child n (1-based, in the order they were attached), or null.
Entity GetChild(Entity e, int32_t n);

// --- Placing ---

void PositionEntity(Entity e, float x, float y, float z, int32_t global = 0);
// global 0 stores the angles as given; 1 sets the world rotation (stored as decomposed local angles).
void RotateEntity(Entity e, float pitch, float yaw, float roll, int32_t global = 0);
// Adds (x, y, z) to the position: along the parent's axes (0) or the world's axes (1).
void TranslateEntity(Entity e, float x, float y, float z, int32_t global = 0);
// global 0 sets the local scale; 1 sets the scale seen in the world (divided by the parent's).
void ScaleEntity(Entity e, float x, float y, float z, int32_t global = 0);
// global 0 adds to the stored angles (plain addition, unwrapped); 1 turns about the world axes
// (yaw, then pitch, then roll) and stores the decomposed result.
void TurnEntity(Entity e, float pitch, float yaw, float roll, int32_t global = 0);
// Moves along e's own stored rotation, in parent space (the entity's scale does not stretch the step).
void MoveEntity(Entity e, float x, float y, float z);
// Turns e so that its +z axis points at target's world position, with the given roll:
// pitch = atan2(-v.y, sqrt(v.x^2 + v.z^2)), yaw = atan2(-v.x, v.z) for the world vector v from e to
// target. A zero vector (or a dead target) leaves the rotation unchanged.
void PointEntity(Entity e, Entity target, float roll = 0.0f);

// --- Reading the pose ---

// global 0: the stored local values; 1: world values (angles decomposed from the world rotation).
float EntityX(Entity e, int32_t global = 0);
float EntityY(Entity e, int32_t global = 0);
float EntityZ(Entity e, int32_t global = 0);
float EntityPitch(Entity e, int32_t global = 0);
float EntityYaw(Entity e, int32_t global = 0);
float EntityRoll(Entity e, int32_t global = 0);
// The stored local scale (global 0) or the world scale (1: lengths of the world matrix axes).
float EntityScaleX(Entity e, int32_t global = 0);
float EntityScaleY(Entity e, int32_t global = 0);
float EntityScaleZ(Entity e, int32_t global = 0);
// Distance between the world positions of a and b; 0 when either is dead.
float EntityDistance(Entity a, Entity b);

// --- Look ---

// A hidden entity is neither drawn nor picked, and hides its whole subtree. Entities start shown.
void ShowEntity(Entity e);
void HideEntity(Entity e);
// True when e and all its ancestors are shown.
bool EntityVisibleInTree(Entity e);
// Alpha is clamped to 0..1 (NaN counts as 0); alpha 0 draws nothing but stays pickable.
void EntityAlpha(Entity e, float alpha);
float GetEntityAlpha(Entity e);
// Colour 0..255 per channel (clamped), multiplying the texture. Default 255, 255, 255.
void EntityColor(Entity e, float red, float green, float blue);
// 1 alpha blending (default), 2 multiply, 3 add. Other values are ignored.
void EntityBlend(Entity e, int32_t blend);
// Bit set: 1 full-bright (drawing is unlit, so this changes nothing), 16 both faces drawn.
void EntityFX(Entity e, int32_t fx);
// 0: depth-tested with the scene. Any other value: no depth test and no depth writes; positive orders
// draw before the scene, negative after it, lower values later (-10 over -5 over the scene).
void EntityOrder(Entity e, int32_t order);
int32_t GetEntityOrder(Entity e);
void NameEntity(Entity e, std::string_view name);
// The name given by NameEntity; "" for unnamed or dead entities.
std::string EntityName(Entity e);

// --- Picking set-up (see CameraPick in camera.h) ---

// mode 0: not pickable (default); 1, 2 and 3: pickable through the entity's box. `obscurer` is kept
// for callers; CameraPick always returns the nearest hit.
void EntityPickMode(Entity e, int32_t mode, int32_t obscurer = 1);
// The pick box from corner (x, y, z) with size (w, h, d), in e's local space, transformed by e's world
// matrix (so ScaleEntity scales it) but not by ScaleSprite. Default: -1..1 on every axis.
void EntityBox(Entity e, float x, float y, float z, float w, float h, float d);

} // namespace lumivane
