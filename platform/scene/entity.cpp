/*
 * Keeps the scene's entities as nodes in one paged store and implements the calls that create,
 * copy, free, parent, place and read them. Callers hold an Entity, a slot number plus a
 * generation, and the public calls resolve it through Find or SlotOf, so a handle to a freed
 * entity does nothing or reads as a neutral value. Poses are stored relative to the parent;
 * WorldMatrix derives world matrices and tree visibility on demand and caches them under the
 * world's epoch. Code that changes a pose, a parent link or the hidden flag must therefore end in
 * PoseChanged or Touch. Freed slots return to a free list, and pages without live nodes are given
 * back in bulk.
 */
#include "platform/scene/entity.h"

#include "platform/scene/detail/maths.h"
#include "platform/scene/detail/render.h"
#include "platform/scene/detail/world.h"
#include "platform/system/memory.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace lumivane
{
namespace detail
{
namespace
{

// Ancestors that still need their world matrix, reused between calls.
std::vector<uint32_t>& ChainBuffer()
{
    // One static buffer serves every call, so WorldMatrix must not run on two threads at once or
    // re-enter itself while it walks the chain.
    static std::vector<uint32_t> chain;
    return chain;
}

void RemoveFromKindList(World& w, uint32_t slot)
{
    Node& n = w.nodes[slot];
    if (n.kind == EntityKind::Sprite)
    {
        // Unordered: swap the last one into the hole.
        const uint32_t pos = n.indexInKindList;
        // With sprites {4, 7, 9}, removing slot 4 moves 9 into position 0 and leaves {9, 7}. Node
        // 9's indexInKindList must become 0 too, or its own removal would later overwrite the
        // wrong entry. When the slot is itself the last one, the swap is a harmless
        // self-assignment.
        const uint32_t last = w.sprites.back();
        w.sprites[pos] = last;
        w.nodes[last].indexInKindList = pos;
        w.sprites.pop_back();
    }
    else if (n.kind == EntityKind::Camera)
    {
        // Creation order matters for rendering; there are only a few cameras.
        const auto it = std::find(w.cameras.begin(), w.cameras.end(), slot);
        if (it != w.cameras.end())
            w.cameras.erase(it);
    }
}

// Unlinks both directions, the parent's child list and the node's parent field. The erase keeps
// the remaining siblings in order, which GetChild's numbering depends on.
void DetachFromParent(World& w, uint32_t slot)
{
    const uint32_t parent = w.nodes[slot].parent;
    if (parent == noNode)
        return;
    std::vector<uint32_t>& siblings = w.nodes[parent].children;
    const auto it = std::find(siblings.begin(), siblings.end(), slot);
    if (it != siblings.end())
        siblings.erase(it);
    w.nodes[slot].parent = noNode;
}

// Expects a node that is in no child list yet: EntityParent detaches first and NewNode passes a
// fresh slot. The child goes to the end of the list, and noNode makes it a root.
void AttachToParent(World& w, uint32_t slot, uint32_t parent)
{
    w.nodes[slot].parent = parent;
    if (parent != noNode)
        w.nodes[parent].children.push_back(slot);
}

// Kills one node (its children are handled by the caller).
void ReleaseNode(World& w, uint32_t slot)
{
    // Must come before the node is reset, because it reads the kind and the list position that the
    // reset wipes.
    RemoveFromKindList(w, slot);
    Node& n = w.nodes[slot];
    // Raising the generation makes outstanding handles to this slot fail in Find. On wrap-around
    // it skips 0: 0xFFFFFFFF is followed by 1.
    const uint32_t generation = n.generation + 1 == 0 ? 1 : n.generation + 1;
    // Destroyed and made anew rather than assigned: assigning a short name keeps the old name's heap
    // block, so a dead node would go on holding it.
    std::destroy_at(&n);
    std::construct_at(&n);
    n.generation = generation;
    w.freeSlots.push_back(slot);
    --w.liveCount;
    // emptyPages counts the pages whose live count is 0, so it changes only on the step to or from
    // 0, here and in NewNode.
    if (--w.nodes.PageOf(slot).live == 0)
        ++w.emptyPages;
}

// A page for nodes, in the first given-back place or at the end; its slots go on the free list, the
// lowest on top.
void MakePage(World& w)
{
    std::vector<std::unique_ptr<detail::NodePage>>& pages = w.nodes.pages;
    const auto hole = std::find(pages.begin(), pages.end(), nullptr);
    const auto index = static_cast<uint32_t>(hole - pages.begin());
    auto page = std::make_unique<detail::NodePage>();
    // The new page may take the place of one given back, so its slot numbers may have been used
    // before. Starting at the floor keeps old handles from matching: if a released slot would have
    // handed out 5 next, the floor is at least 5 and the old handles carry lower numbers.
    for (Node& n : page->nodes)
        n.generation = w.generationFloor;
    if (hole != pages.end())
        *hole = std::move(page);
    else
        pages.push_back(std::move(page));
    const uint32_t first = index << detail::nodePageShift;
    // Pushed from highest to lowest, since NewNode pops from the back and so fills the page from
    // its first slot upwards.
    for (uint32_t k = detail::nodePageSize; k > 0; --k)
        w.freeSlots.push_back(first + k - 1);
    ++w.emptyPages;
}

// Sets the local pose from a wanted world matrix, relative to the current parent.
void SetLocalFromWorld(uint32_t slot, const glm::mat4& wanted)
{
    Node& n = TheWorld().nodes[slot];
    // World equals parent times local, so local is the parent's inverse times the wanted matrix.
    // Position, scale and angles cannot express shear, so beneath a rotated, unevenly scaled
    // parent the wanted matrix may be matched only approximately.
    const glm::mat4 local = AffineInverse(ParentWorld(slot)) * wanted;
    n.position = glm::vec3(local[3]);
    n.scale = ScalePart(local);
    n.angles = DecomposeRotation(RotationPart(local));
    PoseChanged(n);
}

// Climbs the parent links from slot to the root. It ends because EntityParent refuses links that
// would close a loop.
bool IsAncestorOrSelf(uint32_t candidate, uint32_t slot)
{
    const World& w = TheWorld();
    for (uint32_t s = slot; s != noNode; s = w.nodes[s].parent)
    {
        if (s == candidate)
            return true;
    }
    return false;
}

glm::vec3 WorldPosition(uint32_t slot)
{
    return glm::vec3(WorldMatrix(slot)[3]);
}

float Clamp255(float v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(v > 0.0f))
        return 0.0f;
    return std::min(v, 255.0f);
}

} // namespace

World& TheWorld()
{
    static World world;
    return world;
}

// The gate for handles coming from callers. Holds is asked first because the slot's page may have
// been given back, and the generation test rejects a handle whose slot has since been reused.
// Don't keep the pointer across a call that frees entities, as the node's page may go with them.
Node* Find(Entity e)
{
    World& w = TheWorld();
    if (!w.nodes.Holds(e.Index()))
        return nullptr;
    Node& n = w.nodes[e.Index()];
    if (!n.alive || n.generation != e.Generation())
        return nullptr;
    return &n;
}

// A dead or empty handle becomes noNode, which is why creating or parenting under a dead parent
// gives a root entity and not an error.
uint32_t SlotOf(Entity e)
{
    return Find(e) != nullptr ? e.Index() : noNode;
}

Entity HandleOf(uint32_t slot)
{
    return Entity(slot, TheWorld().nodes[slot].generation);
}

// Takes a slot off the free list, making a page only when the list is empty, and enters it in its
// kind's list and its parent's child list. The node keeps the generation it got from ReleaseNode
// or MakePage, and HandleOf puts that into the new handle.
uint32_t NewNode(EntityKind kind, Entity parent)
{
    World& w = TheWorld();
    const uint32_t parentSlot = SlotOf(parent);
    if (w.freeSlots.empty())
        MakePage(w);
    const uint32_t slot = w.freeSlots.back();
    w.freeSlots.pop_back();
    // The post-increment yields the count before this node, so 0 means the page was empty until
    // now.
    if (w.nodes.PageOf(slot).live++ == 0)
        --w.emptyPages;
    Node& n = w.nodes[slot];
    n.alive = true;
    n.kind = kind;
    n.serial = w.nextSerial++;
    if (kind == EntityKind::Sprite)
    {
        // The size before the push is the position the slot is about to take; RemoveFromKindList
        // relies on it.
        n.indexInKindList = static_cast<uint32_t>(w.sprites.size());
        w.sprites.push_back(slot);
    }
    else if (kind == EntityKind::Camera)
    {
        w.cameras.push_back(slot);
    }
    AttachToParent(w, slot, parentSlot);
    ++w.liveCount;
    Touch();
    return slot;
}

// Climbs from the slot to the nearest ancestor whose cache is current, then works back down,
// filling in the matrix and visibility of each node on the way. The loop avoids recursion, so a
// deep hierarchy costs no stack. The reference points into the node and its contents change on a
// later recomputation, so copy it if the old value is needed after a change.
const glm::mat4& WorldMatrix(uint32_t slot)
{
    World& w = TheWorld();
    if (w.nodes[slot].cacheEpoch == w.epoch)
        return w.nodes[slot].world;
    std::vector<uint32_t>& chain = ChainBuffer();
    chain.clear();
    uint32_t s = slot;
    while (s != noNode && w.nodes[s].cacheEpoch != w.epoch)
    {
        chain.push_back(s);
        s = w.nodes[s].parent;
    }
    // If the climb ran past the root there is nothing to inherit, so the chain starts from the
    // identity matrix and visible.
    glm::mat4 base(1.0f);
    bool visible = true;
    if (s != noNode)
    {
        base = w.nodes[s].world;
        visible = w.nodes[s].visibleInTree;
    }
    // The chain was collected child first, so it is read backwards: a parent's matrix must be
    // ready before its child's. With plain offsets, a root at x 10 and a child at x 5 give the
    // child a world x of 15.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        Node& n = w.nodes[*it];
        // The local matrix has its own valid flag, so a node whose own pose is unchanged only
        // repeats the multiplication when the epoch moves on.
        if (!n.localValid)
        {
            n.local = LocalMatrix(n.position, n.angles, n.scale);
            n.localValid = true;
        }
        n.world = base * n.local;
        n.visibleInTree = visible && !n.hidden;
        n.cacheEpoch = w.epoch;
        base = n.world;
        visible = n.visibleInTree;
    }
    return w.nodes[slot].world;
}

bool VisibleInTree(uint32_t slot)
{
    // Called for its side effect: visibleInTree is current only after the matrix cache has been
    // refreshed.
    WorldMatrix(slot);
    return TheWorld().nodes[slot].visibleInTree;
}

glm::mat4 ParentWorld(uint32_t slot)
{
    const uint32_t parent = TheWorld().nodes[slot].parent;
    return parent == noNode ? glm::mat4(1.0f) : WorldMatrix(parent);
}

void ClearEntities()
{
    World& w = TheWorld();
    // Walks the slots, not the tree, so nothing is detached and child lists simply go with their
    // nodes. Holds skips places whose page was given back.
    for (uint32_t slot = 0; slot < w.nodes.size(); ++slot)
    {
        if (w.nodes.Holds(slot) && w.nodes[slot].alive)
            ReleaseNode(w, slot);
    }
    w.sprites.clear();
    w.cameras.clear();
    w.liveCount = 0;
    ReleaseEmptyPages();
    Touch();
}

// Gives back the pages without live nodes and trims spare capacity. Live nodes keep their slots,
// so their handles stay valid.
void ReleaseEmptyPages()
{
    World& w = TheWorld();
    std::vector<std::unique_ptr<NodePage>>& pages = w.nodes.pages;
    for (std::unique_ptr<NodePage>& page : pages)
    {
        if (page == nullptr || page->live != 0)
            continue;
        // A dead node's generation is the next one its slot would hand out.
        for (const Node& n : page->nodes)
            w.generationFloor = std::max(w.generationFloor, n.generation);
        // The floor must have been raised from this page's nodes before this, as their generations
        // are lost here.
        page.reset();
    }
    // Only trailing holes are removed. A hole in the middle stays as a null entry, because closing
    // it would renumber the slots of the pages behind it.
    while (!pages.empty() && pages.back() == nullptr)
        pages.pop_back();
    w.emptyPages = 0;
    // Drops free slots whose page has gone; otherwise NewNode could pop a slot with no node behind
    // it.
    std::erase_if(w.freeSlots, [&w](uint32_t slot) { return !w.nodes.Holds(slot); });

    ShrinkSpareCapacity(pages);
    ShrinkSpareCapacity(w.freeSlots, nodePageSize);
    ShrinkSpareCapacity(w.sprites);
    ShrinkSpareCapacity(w.cameras);
    ShrinkSpareCapacity(w.scratch);
    ShrinkSpareCapacity(ChainBuffer());
    for (uint32_t slot = 0; slot < w.nodes.size(); ++slot)
    {
        if (w.nodes.Holds(slot) && w.nodes[slot].alive)
            ShrinkSpareCapacity(w.nodes[slot].children, 4);
    }
    ShrinkTextureLists();
    ShrinkRenderBuffers(w.sprites.size());
}

} // namespace detail

using detail::Find;
using detail::Node;
using detail::noNode;
using detail::SlotOf;
using detail::TheWorld;
using detail::Touch;
using detail::World;

// Looks the entity up each time, so the same handle turns false once its entity is freed.
Entity::operator bool() const noexcept
{
    return Find(*this) != nullptr;
}

// --- Creation and freeing ---

Entity CreatePivot(Entity parent)
{
    return detail::HandleOf(detail::NewNode(EntityKind::Pivot, parent));
}

// Copies the local pose, look, picking, sprite and camera settings, but not the children. Because
// the pose is local, a copy under a different parent can appear elsewhere in the world.
Entity CopyEntity(Entity e, Entity parent)
{
    const Node* source = Find(e);
    if (source == nullptr)
        return Entity{};
    const EntityKind kind = source->kind;
    const uint32_t slot = detail::NewNode(kind, parent);
    World& w = TheWorld();
    const Node& from = w.nodes[e.Index()];
    Node& to = w.nodes[slot];
    to.position = from.position;
    to.angles = from.angles;
    to.scale = from.scale;
    to.hidden = from.hidden;
    to.alpha = from.alpha;
    to.colour = from.colour;
    to.blend = from.blend;
    to.fx = from.fx;
    to.order = from.order;
    to.name = from.name;
    to.pickMode = from.pickMode;
    to.obscurer = from.obscurer;
    to.boxMin = from.boxMin;
    to.boxSize = from.boxSize;
    to.spriteScaleX = from.spriteScaleX;
    to.spriteScaleY = from.spriteScaleY;
    to.spriteAngle = from.spriteAngle;
    to.viewMode = from.viewMode;
    to.brush = from.brush; // shares the textures
    to.nearClip = from.nearClip;
    to.farClip = from.farClip;
    to.clsColor = from.clsColor;
    to.clsDepth = from.clsDepth;
    to.clsColour = from.clsColour;
    Touch();
    return detail::HandleOf(slot);
}

void FreeEntity(Entity e)
{
    if (Find(e) == nullptr)
        return;
    World& w = TheWorld();
    // Only the top node is unlinked, since its parent survives. The descendants' parents die in
    // the same loop, so their links need no repair.
    detail::DetachFromParent(w, e.Index());
    std::vector<uint32_t>& stack = w.scratch;
    stack.clear();
    stack.push_back(e.Index());
    while (!stack.empty())
    {
        const uint32_t slot = stack.back();
        stack.pop_back();
        // Children must be stacked before ReleaseNode, which destroys the list that names them.
        for (const uint32_t child : w.nodes[slot].children)
            stack.push_back(child);
        detail::ReleaseNode(w, slot);
    }
    Touch();
    // A few empty pages stay for reuse, so repeated creating and freeing does not make and release
    // a page each time. This comes after the loop because ReleaseEmptyPages also trims the scratch
    // vector used as the stack.
    if (w.emptyPages > detail::emptyPagesKept)
        detail::ReleaseEmptyPages();
}

EntityKind EntityKindOf(Entity e)
{
    const Node* n = Find(e);
    return n != nullptr ? n->kind : EntityKind::None;
}

int32_t CountEntities()
{
    return TheWorld().liveCount;
}

// --- Parenting ---

void EntityParent(Entity e, Entity p, int32_t global)
{
    if (Find(e) == nullptr)
        return;
    const uint32_t slot = e.Index();
    const uint32_t newParent = SlotOf(p);
    // Covers making an entity its own parent as well as placing it beneath one of its descendants.
    if (newParent != noNode && detail::IsAncestorOrSelf(slot, newParent))
        return; // would make a cycle
    World& w = TheWorld();
    // Copied by value on purpose: the cached matrix is overwritten once the new parent is in
    // force. With global 0 the copy goes unused and the local pose is kept, so the entity may jump
    // in the world.
    const glm::mat4 worldBefore = detail::WorldMatrix(slot);
    detail::DetachFromParent(w, slot);
    detail::AttachToParent(w, slot, newParent);
    Touch();
    if (global != 0)
        detail::SetLocalFromWorld(slot, worldBefore);
}

Entity GetParent(Entity e)
{
    const Node* n = Find(e);
    if (n == nullptr || n->parent == noNode)
        return Entity{};
    return detail::HandleOf(n->parent);
}

int32_t CountChildren(Entity e)
{
    const Node* n = Find(e);
    return n != nullptr ? static_cast<int32_t>(n->children.size()) : 0;
}

// Children are numbered from 1, so n 1 reads element 0; numbers outside the list give an empty
// handle.
Entity GetChild(Entity e, int32_t n)
{
    const Node* node = Find(e);
    if (node == nullptr || n < 1 || static_cast<size_t>(n) > node->children.size())
        return Entity{};
    return detail::HandleOf(node->children[static_cast<size_t>(n - 1)]);
}

// --- Placing ---

void PositionEntity(Entity e, float x, float y, float z, int32_t global)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    glm::vec3 p(x, y, z);
    // The fourth component 1 marks a point, so the parent's translation is undone too. Under an
    // unrotated parent at x 10 with scale 2, world x 14 becomes local 2.
    if (global != 0 && n->parent != noNode)
        p = glm::vec3(detail::AffineInverse(detail::ParentWorld(e.Index())) * glm::vec4(p, 1.0f));
    n->position = p;
    detail::PoseChanged(*n);
}

void RotateEntity(Entity e, float pitch, float yaw, float roll, int32_t global)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    if (global == 0 || n->parent == noNode)
    {
        n->angles = glm::vec3(pitch, yaw, roll);
    }
    else
    {
        const glm::mat3 parentRotation = detail::RotationPart(detail::ParentWorld(e.Index()));
        // The transpose of a pure rotation is its inverse, so this removes the parent's rotation
        // from the wanted world rotation.
        const glm::mat3 local = glm::transpose(parentRotation) * detail::RotationMatrix(pitch, yaw, roll);
        n->angles = detail::DecomposeRotation(local);
    }
    detail::PoseChanged(*n);
}

void TranslateEntity(Entity e, float x, float y, float z, int32_t global)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    glm::vec3 v(x, y, z);
    // The fourth component 0 marks a direction, so the parent's position has no effect. Under a
    // parent at x 10 with scale 2, a world step of 4 becomes a local step of 2.
    if (global != 0 && n->parent != noNode)
        v = glm::vec3(detail::AffineInverse(detail::ParentWorld(e.Index())) * glm::vec4(v, 0.0f));
    n->position += v;
    detail::PoseChanged(*n);
}

void ScaleEntity(Entity e, float x, float y, float z, int32_t global)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    glm::vec3 s(x, y, z);
    if (global != 0 && n->parent != noNode)
    {
        const glm::vec3 parentScale = detail::ScalePart(detail::ParentWorld(e.Index()));
        // A parent scale of 0 on an axis cannot be compensated, so the local scale becomes 0
        // instead of dividing by zero. Otherwise a world scale of 6 under a parent scale of 2 is
        // stored as 3.
        for (int i = 0; i < 3; ++i)
            s[i] = parentScale[i] != 0.0f ? s[i] / parentScale[i] : 0.0f;
    }
    n->scale = s;
    detail::PoseChanged(*n);
}

void TurnEntity(Entity e, float pitch, float yaw, float roll, int32_t global)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    if (global == 0)
    {
        // The local turn adds to the stored angles one by one and does not wrap them here: 350
        // plus 20 gives 370.
        n->angles += glm::vec3(pitch, yaw, roll);
        detail::PoseChanged(*n);
        return;
    }
    const glm::mat3 current = detail::RotationPart(detail::WorldMatrix(e.Index()));
    // Multiplying on the left turns about the world's axes; the parent's rotation is then taken
    // out to get the local angles.
    const glm::mat3 turned = detail::RotationMatrix(pitch, yaw, roll) * current;
    const glm::mat3 parentRotation = detail::RotationPart(detail::ParentWorld(e.Index()));
    n->angles = detail::DecomposeRotation(glm::transpose(parentRotation) * turned);
    detail::PoseChanged(*n);
}

void MoveEntity(Entity e, float x, float y, float z)
{
    Node* n = Find(e);
    if (n == nullptr)
        return;
    // Moves along the entity's own axes, unlike TranslateEntity with global 0, which moves along
    // its parent's. The entity's own scale does not stretch the step.
    n->position += detail::RotationMatrix(n->angles.x, n->angles.y, n->angles.z) * glm::vec3(x, y, z);
    detail::PoseChanged(*n);
}

void PointEntity(Entity e, Entity target, float roll)
{
    if (Find(e) == nullptr || Find(target) == nullptr)
        return;
    const glm::vec3 v = detail::WorldPosition(target.Index()) - detail::WorldPosition(e.Index());
    // Coinciding positions give no direction, so the whole rotation, roll included, stays as it
    // was.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return;
    constexpr double toDeg = 180.0 / std::numbers::pi;
    const double vx = v.x;
    const double vy = v.y;
    const double vz = v.z;
    // Zero angles face +z, and a higher target gives a negative pitch: an offset of (0, 1, 1)
    // gives pitch -45 and yaw 0, and one of (1, 0, 0) gives yaw -90. Working in double keeps the
    // squares of large float offsets from overflowing.
    const auto pitch = static_cast<float>(std::atan2(-vy, std::sqrt(vx * vx + vz * vz)) * toDeg);
    const auto yaw = static_cast<float>(std::atan2(-vx, vz) * toDeg);
    RotateEntity(e, pitch, yaw, roll, 1);
}

// --- Reading the pose ---

namespace
{

float PositionComponent(Entity e, int32_t global, int axis)
{
    const Node* n = Find(e);
    if (n == nullptr)
        return 0.0f;
    if (global == 0)
        return n->position[axis];
    return detail::WorldMatrix(e.Index())[3][axis];
}

// Local angles are returned as stored. World angles are decomposed from the matrix at each call,
// so they may be different numbers for the same orientation, even for an entity without a parent.
float AngleComponent(Entity e, int32_t global, int axis)
{
    const Node* n = Find(e);
    if (n == nullptr)
        return 0.0f;
    if (global == 0)
        return n->angles[axis];
    return detail::DecomposeRotation(detail::RotationPart(detail::WorldMatrix(e.Index())))[axis];
}

float ScaleComponent(Entity e, int32_t global, int axis)
{
    const Node* n = Find(e);
    if (n == nullptr)
        return 0.0f;
    if (global == 0)
        return n->scale[axis];
    return detail::ScalePart(detail::WorldMatrix(e.Index()))[axis];
}

} // namespace

float EntityX(Entity e, int32_t global)
{
    return PositionComponent(e, global, 0);
}
float EntityY(Entity e, int32_t global)
{
    return PositionComponent(e, global, 1);
}
float EntityZ(Entity e, int32_t global)
{
    return PositionComponent(e, global, 2);
}
float EntityPitch(Entity e, int32_t global)
{
    return AngleComponent(e, global, 0);
}
float EntityYaw(Entity e, int32_t global)
{
    return AngleComponent(e, global, 1);
}
float EntityRoll(Entity e, int32_t global)
{
    return AngleComponent(e, global, 2);
}
float EntityScaleX(Entity e, int32_t global)
{
    return ScaleComponent(e, global, 0);
}
float EntityScaleY(Entity e, int32_t global)
{
    return ScaleComponent(e, global, 1);
}
float EntityScaleZ(Entity e, int32_t global)
{
    return ScaleComponent(e, global, 2);
}

// A dead handle gives 0, the same as two entities in one place, so callers who care must test the
// handles.
float EntityDistance(Entity a, Entity b)
{
    if (Find(a) == nullptr || Find(b) == nullptr)
        return 0.0f;
    return glm::distance(detail::WorldPosition(a.Index()), detail::WorldPosition(b.Index()));
}

// --- Look ---

namespace
{

// Only a real change marks the world changed.
void SetHidden(Entity e, bool hidden)
{
    // The hidden flag feeds the visibility cached beside the world matrix, hence the Touch. Alpha,
    // colour, blend, fx and order are not part of that cache, and their setters just store the
    // value.
    if (Node* n = Find(e); n != nullptr && n->hidden != hidden)
    {
        n->hidden = hidden;
        Touch();
    }
}

} // namespace

void ShowEntity(Entity e)
{
    SetHidden(e, false);
}

void HideEntity(Entity e)
{
    SetHidden(e, true);
}

bool EntityVisibleInTree(Entity e)
{
    return Find(e) != nullptr && detail::VisibleInTree(e.Index());
}

void EntityAlpha(Entity e, float alpha)
{
    if (Node* n = Find(e))
        n->alpha = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f; // NaN fails the test and gives 0
}

float GetEntityAlpha(Entity e)
{
    const Node* n = Find(e);
    return n != nullptr ? n->alpha : 0.0f;
}

void EntityColor(Entity e, float red, float green, float blue)
{
    if (Node* n = Find(e))
        n->colour = glm::vec3(detail::Clamp255(red), detail::Clamp255(green), detail::Clamp255(blue));
}

void EntityBlend(Entity e, int32_t blend)
{
    // An unknown blend is ignored and the previous one stays, whereas EntityPickMode turns an
    // unknown mode into 0.
    if (Node* n = Find(e); n != nullptr && blend >= 1 && blend <= 3)
        n->blend = blend;
}

void EntityFX(Entity e, int32_t fx)
{
    if (Node* n = Find(e))
        n->fx = fx;
}

void EntityOrder(Entity e, int32_t order)
{
    if (Node* n = Find(e))
        n->order = order;
}

int32_t GetEntityOrder(Entity e)
{
    const Node* n = Find(e);
    return n != nullptr ? n->order : 0;
}

void NameEntity(Entity e, std::string_view name)
{
    if (Node* n = Find(e))
        n->name.assign(name);
}

// Returns a copy, so the text outlives a rename or the freeing of the entity.
std::string EntityName(Entity e)
{
    const Node* n = Find(e);
    return n != nullptr ? n->name : std::string();
}

// --- Picking set-up ---

void EntityPickMode(Entity e, int32_t mode, int32_t obscurer)
{
    if (Node* n = Find(e))
    {
        n->pickMode = mode >= 0 && mode <= 3 ? mode : 0;
        n->obscurer = obscurer;
    }
}

// Stores a corner and a size, not two corners, and takes the values as given, negative sizes
// included.
void EntityBox(Entity e, float x, float y, float z, float w, float h, float d)
{
    if (Node* n = Find(e))
    {
        n->boxMin = glm::vec3(x, y, z);
        n->boxSize = glm::vec3(w, h, d);
    }
}

} // namespace lumivane
