#pragma once
// The kit's entity store: a paged slot table of nodes addressed by (index, generation) handles.
// Shared by the entity, camera, sprite, texture and render sources of this layer and by its tests.

#include "platform/scene/entity.h"
#include "platform/scene/texture.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::detail
{

constexpr uint32_t noNode = UINT32_MAX;

struct Node
{
    // Identity and tree.
    uint32_t generation = 1; // bumped when the slot is freed, so old handles die
    bool alive = false;
    EntityKind kind = EntityKind::None;
    uint64_t serial = 0; // creation order: the tie-break for every sort
    uint32_t parent = noNode;
    uint32_t indexInParent = 0;
    std::vector<uint32_t> children; // in attach order
    uint32_t indexInKindList = 0;   // position in World::sprites or World::cameras

    // Pose, stored as given.
    glm::vec3 position{0.0f};
    glm::vec3 angles{0.0f}; // pitch, yaw, roll in degrees, unwrapped
    glm::vec3 scale{1.0f};

    // Look.
    bool hidden = false;
    float alpha = 1.0f;
    glm::vec3 colour{255.0f};
    int32_t blend = 1;
    int32_t fx = 0;
    int32_t order = 0;
    std::string name;

    // Picking.
    int32_t pickMode = 0;
    int32_t obscurer = 0;
    glm::vec3 boxMin{-1.0f};
    glm::vec3 boxSize{2.0f};

    // Sprite.
    float spriteScaleX = 1.0f;
    float spriteScaleY = 1.0f;
    float spriteAngle = 0.0f;
    int32_t viewMode = 1;
    BrushData brush; // the surface's brush (a copy of what PaintSurface was given)

    // Camera.
    float nearClip = 1.0f;
    float farClip = 1000.0f;
    bool clsColor = true;
    bool clsDepth = true;
    glm::vec3 clsColour{0.0f};

    // Local matrix cache, valid while localValid; world matrix cache, valid while cacheEpoch == World::epoch.
    bool localValid = false;
    glm::mat4 local{1.0f};
    uint64_t cacheEpoch = 0;
    glm::mat4 world{1.0f};
    bool visibleInTree = true;
};

// Nodes live in pages: slot s is node s % nodePageSize of page s / nodePageSize. A node never moves
// while it lives, so a Node reference stays valid across NewNode. A page whose nodes are all dead is
// given back once a few have emptied (a pool freed), so the storage of freed entities does not stay
// in the allocated-memory figure; handles into it stay dead (see World::generationFloor).
constexpr uint32_t nodePageShift = 6;
constexpr uint32_t nodePageSize = 1u << nodePageShift; // 64 nodes, about 37 kB
// Empty pages kept before they are given back: entities made and freed a few at a time (sparks) reuse
// them without allocating.
constexpr uint32_t emptyPagesKept = 3;

struct NodePage
{
    std::array<Node, nodePageSize> nodes;
    uint32_t live = 0;
};

class NodeTable
{
public:
    // Slots addressable so far, given-back pages included.
    std::size_t size() const noexcept { return pages.size() * nodePageSize; }
    // Whether the slot's page exists (its node may be dead).
    bool Holds(uint32_t slot) const noexcept
    {
        const std::size_t page = slot >> nodePageShift;
        return page < pages.size() && pages[page] != nullptr;
    }
    // The slot's node; its page must exist.
    Node& operator[](uint32_t slot) noexcept
    {
        return pages[slot >> nodePageShift]->nodes[slot & (nodePageSize - 1)];
    }
    const Node& operator[](uint32_t slot) const noexcept
    {
        return pages[slot >> nodePageShift]->nodes[slot & (nodePageSize - 1)];
    }
    NodePage& PageOf(uint32_t slot) noexcept { return *pages[slot >> nodePageShift]; }

    std::vector<std::unique_ptr<NodePage>> pages; // null: given back
};

struct World
{
    NodeTable nodes;
    std::vector<uint32_t> freeSlots; // dead slots of existing pages
    uint32_t emptyPages = 0;         // existing pages without a live node
    // The generation a page's nodes start at when the page is made (again): above every generation
    // any slot of a given-back page has handed out, so a handle kept from before stays dead.
    uint32_t generationFloor = 1;
    std::vector<uint32_t> sprites; // live sprite slots, unordered
    std::vector<uint32_t> cameras; // live camera slots, in creation order
    uint64_t nextSerial = 1;
    uint64_t epoch = 1; // bumped by every change of pose, tree or visibility
    int32_t liveCount = 0;
    std::vector<uint32_t> scratch; // reused by tree walks
};

World& TheWorld();

// The live node a handle names, or nullptr.
Node* Find(Entity e);
uint32_t SlotOf(Entity e); // noNode for dead handles
Entity HandleOf(uint32_t slot);

// A new node of `kind` under `parent` (dead parent: the world).
uint32_t NewNode(EntityKind kind, Entity parent);

// Marks every cached world matrix stale.
inline void Touch()
{
    ++TheWorld().epoch;
}

// After a change of the node's own position, angles or scale.
inline void PoseChanged(Node& n)
{
    n.localValid = false;
    Touch();
}

// The node's world matrix and whether it and all its ancestors are shown (cached per epoch).
const glm::mat4& WorldMatrix(uint32_t slot);
bool VisibleInTree(uint32_t slot);

// The parent's world matrix, or the identity for a root.
glm::mat4 ParentWorld(uint32_t slot);

// Frees every entity, marking every handle dead, and gives back all node storage.
void ClearEntities();

// Gives back the node pages without a live node and the spare capacity of the kit's lists (entity
// lists, children, textures, brushes, the renderer's buffers). Live handles stay valid. FreeEntity
// runs it once more than emptyPagesKept pages are empty, so only freeing many entities at once (a
// pool, a set) shrinks anything; a frame that frees a spark or two never does.
void ReleaseEmptyPages();

// The texture list's and brush registry's part of ReleaseEmptyPages (texture.cpp): forgets freed
// brushes and shrinks both lists.
void ShrinkTextureLists();

} // namespace lumivane::detail
