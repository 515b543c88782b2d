// RenderWorld: per camera, collect the visible sprites, sort them into the drawing order and build one
// vertex array; the backend draws the whole frame in one call. Every buffer is a member that keeps its
// capacity, so a frame allocates nothing once the scene has reached its size.

#include "platform/scene/detail/render.h"

#include "platform/scene/detail/backend.h"
#include "platform/scene/detail/maths.h"
#include "platform/scene/detail/world.h"
#include "platform/scene/display.h"
#include "platform/system/memory.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivane
{
namespace
{

using detail::CameraPass;
using detail::DrawBatch;
using detail::Node;
using detail::QuadVertex;

// Drawing groups, in drawing order.
constexpr int32_t groupBefore = 0;  // positive orders: no depth, before the scene
constexpr int32_t groupOpaque = 1;  // order 0, alpha 1, alpha blend: depth-tested and written
constexpr int32_t groupBlended = 2; // order 0 otherwise: depth-tested, not written, far to near
constexpr int32_t groupAfter = 3;   // negative orders: no depth, after the scene

// Discards fragments of alpha 0 only (the smallest byte above 0 is 1/255).
constexpr float alphaRefDefault = 1.0f / 512.0f;
constexpr float alphaRefMasked = 0.5f;

struct Item
{
    uint32_t slot = 0;
    uint32_t texture = 0;
    int32_t blend = 1;
    float alphaRef = alphaRefDefault;
    glm::vec3 centre{0.0f}; // view space
    glm::vec3 axisX{0.0f};  // half-extent vectors of the quad, view space
    glm::vec3 axisY{0.0f};
    uint8_t rgba[4] = {255, 255, 255, 255};
};

// What the drawing order is decided by, kept small so that sorting moves little.
struct SortKey
{
    int32_t group = 0;
    int32_t order = 0;
    float distance = 0.0f; // squared, in view space
    uint32_t texture = 0;
    uint64_t serial = 0;
    uint32_t item = 0;
    float alphaRef = 0.0f;
};

bool DrawsBefore(const SortKey& a, const SortKey& b)
{
    if (a.group != b.group)
        return a.group < b.group;
    switch (a.group)
    {
    case groupOpaque:
        // Depth sorts these out; group by state so batches are long.
        if (a.texture != b.texture)
            return a.texture < b.texture;
        if (a.alphaRef != b.alphaRef)
            return a.alphaRef < b.alphaRef;
        return a.serial < b.serial;
    case groupBlended:
        if (a.distance != b.distance)
            return a.distance > b.distance; // far to near
        return a.serial < b.serial;
    default:
        if (a.order != b.order)
            return a.order > b.order; // lower orders draw later
        if (a.distance != b.distance)
            return a.distance > b.distance;
        return a.serial < b.serial;
    }
}

uint8_t ToByte(float v)
{
    const float scaled = v * 255.0f + 0.5f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

class Renderer
{
public:
    void Render(int32_t width, int32_t height, detail::RenderBackend& backend)
    {
        passes_.clear();
        batches_.clear();
        drawn_.clear();
        quadCount_ = 0;
        stats_ = RenderStats{};
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        detail::World& w = detail::TheWorld();
        for (const uint32_t camSlot : w.cameras)
        {
            if (!detail::VisibleInTree(camSlot))
                continue;
            RenderCamera(camSlot, aspect);
        }
        vertices_.resize(quadCount_ * 4);
        FillVertices();
        backend.DrawFrame(width, height, passes_, vertices_, batches_);
        stats_.cameras = static_cast<int32_t>(passes_.size());
        stats_.sprites = static_cast<int32_t>(drawn_.size());
        stats_.drawCalls = static_cast<int32_t>(batches_.size());
    }

    std::span<const detail::DrawnSprite> Drawn() const { return drawn_; }
    RenderStats Stats() const { return stats_; }

    void Shrink(std::size_t sprites)
    {
        // What the last frame left in them is spent (the record of drawn sprites names mostly freed
        // ones by now); room stays for every live sprite.
        items_.clear();
        keys_.clear();
        frameItems_.clear();
        vertices_.clear();
        batches_.clear();
        drawn_.clear();
        const std::size_t floor = std::max<std::size_t>(sprites, 64);
        ShrinkSpareCapacity(items_, floor);
        ShrinkSpareCapacity(keys_, floor);
        ShrinkSpareCapacity(frameItems_, floor);
        ShrinkSpareCapacity(vertices_, floor * 4);
        ShrinkSpareCapacity(batches_, floor);
        ShrinkSpareCapacity(drawn_, floor);
    }

private:
    void RenderCamera(uint32_t camSlot, float aspect)
    {
        detail::World& w = detail::TheWorld();
        const Node& cam = w.nodes[camSlot];
        const glm::mat4& camWorld = detail::WorldMatrix(camSlot);
        glm::mat4 rigid(detail::RotationPart(camWorld));
        rigid[3] = camWorld[3];
        const glm::mat4 view = detail::AffineInverse(rigid);
        const glm::mat3 viewRotation(view);
        const glm::vec3 camPosition(camWorld[3]);
        const float nearClip = cam.nearClip;
        const float farClip = cam.farClip;
        const float horizontalNorm = std::sqrt(2.0f);
        const float verticalNorm = std::sqrt(aspect * aspect + 1.0f);

        items_.clear();
        keys_.clear();
        for (const uint32_t slot : w.sprites)
        {
            const Node& n = w.nodes[slot];
            const float alpha = n.alpha * n.brush.alpha;
            if (!(alpha > 0.0f) || !detail::VisibleInTree(slot))
                continue;
            const glm::mat4& world = detail::WorldMatrix(slot);
            const glm::vec3 centreWorld(world[3]);
            Item item;
            item.centre = glm::vec3(view * world[3]);
            float c = 1.0f;
            float s = 0.0f;
            if (n.spriteAngle != 0.0f)
            {
                c = std::cos(glm::radians(n.spriteAngle));
                s = std::sin(glm::radians(n.spriteAngle));
            }
            if (n.viewMode == 2)
            {
                // The quad lies in the sprite's own x/y plane, seen from its -z side.
                if ((n.fx & 16) == 0 && glm::dot(glm::vec3(world[2]), camPosition - centreWorld) >= 0.0f)
                    continue;
                const glm::mat3 toView = viewRotation * glm::mat3(world);
                item.axisX = toView * glm::vec3(n.spriteScaleX * c, n.spriteScaleX * s, 0.0f);
                item.axisY = toView * glm::vec3(-n.spriteScaleY * s, n.spriteScaleY * c, 0.0f);
            }
            else
            {
                // Facing the camera: the quad lies in the view plane through the sprite's position.
                const float ex = n.spriteScaleX * glm::length(glm::vec3(world[0]));
                const float ey = n.spriteScaleY * glm::length(glm::vec3(world[1]));
                item.axisX = glm::vec3(ex * c, ex * s, 0.0f);
                item.axisY = glm::vec3(-ey * s, ey * c, 0.0f);
            }
            // Conservative frustum test on the quad's bounding sphere.
            const float radius = glm::length(item.axisX) + glm::length(item.axisY);
            const glm::vec3& v = item.centre;
            if (v.z + radius < nearClip || v.z - radius > farClip)
                continue;
            if ((std::fabs(v.x) - v.z) / horizontalNorm > radius ||
                (std::fabs(v.y) * aspect - v.z) / verticalNorm > radius)
                continue;

            const int32_t blend = n.brush.blend != 0 ? n.brush.blend : n.blend;
            item.slot = slot;
            item.blend = blend;
            SortKey key;
            key.serial = n.serial;
            key.order = n.order;
            key.distance = glm::dot(v, v);
            if (n.order > 0)
                key.group = groupBefore;
            else if (n.order < 0)
                key.group = groupAfter;
            else
                key.group = alpha < 1.0f || blend != detail::blendAlpha ? groupBlended : groupOpaque;
            const TTexture& tex = n.brush.tex[0];
            if (tex != nullptr && !tex->freed && tex->contextGeneration == detail::BackendGeneration())
            {
                const auto frame = static_cast<size_t>(n.brush.texFrame[0]);
                if (frame < tex->gltex.size())
                    item.texture = tex->gltex[frame];
                if ((tex->flags & TEXTURE_MASKED) != 0)
                    item.alphaRef = alphaRefMasked;
            }
            const glm::vec3 colour =
                n.colour * (glm::vec3(n.brush.red, n.brush.green, n.brush.blue) / 255.0f);
            item.rgba[0] = ToByte(colour.r / 255.0f);
            item.rgba[1] = ToByte(colour.g / 255.0f);
            item.rgba[2] = ToByte(colour.b / 255.0f);
            item.rgba[3] = ToByte(alpha);
            key.texture = item.texture;
            key.alphaRef = item.alphaRef;
            key.item = static_cast<uint32_t>(items_.size());
            items_.push_back(item);
            keys_.push_back(key);
        }
        // In place, ties broken by creation order: stable without stable_sort's buffer.
        std::sort(keys_.begin(), keys_.end(), DrawsBefore);

        CameraPass pass;
        pass.projection = detail::ProjectionMatrix(aspect, nearClip, farClip);
        pass.clsColor = cam.clsColor;
        pass.clsDepth = cam.clsDepth;
        pass.clsColour = cam.clsColour / 255.0f;
        pass.firstBatch = static_cast<uint32_t>(batches_.size());
        const Entity camHandle = detail::HandleOf(camSlot);
        for (const SortKey& key : keys_)
        {
            const Item& item = items_[key.item];
            const bool depthTest = key.group == groupOpaque || key.group == groupBlended;
            const bool depthWrite = key.group == groupOpaque;
            DrawBatch* last = batches_.size() > pass.firstBatch ? &batches_.back() : nullptr;
            if (last == nullptr || last->texture != item.texture || last->blend != item.blend ||
                last->depthTest != depthTest || last->depthWrite != depthWrite ||
                last->alphaRef != item.alphaRef)
            {
                DrawBatch batch;
                batch.firstQuad = static_cast<uint32_t>(quadCount_);
                batch.texture = item.texture;
                batch.blend = item.blend;
                batch.depthTest = depthTest;
                batch.depthWrite = depthWrite;
                batch.alphaRef = item.alphaRef;
                batches_.push_back(batch);
                last = &batches_.back();
            }
            ++last->quadCount;
            ++quadCount_;
            frameItems_.push_back(item);
            drawn_.push_back(detail::DrawnSprite{camHandle, detail::HandleOf(item.slot), depthTest,
                                                 depthWrite, item.blend, item.texture});
        }
        pass.batchCount = static_cast<uint32_t>(batches_.size()) - pass.firstBatch;
        passes_.push_back(pass);
    }

    void FillVertices()
    {
        static constexpr float cornerX[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
        static constexpr float cornerY[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
        size_t v = 0;
        for (const Item& item : frameItems_)
        {
            for (int k = 0; k < 4; ++k)
            {
                const glm::vec3 p = item.centre + item.axisX * cornerX[k] + item.axisY * cornerY[k];
                QuadVertex& out = vertices_[v++];
                out.x = p.x;
                out.y = p.y;
                out.z = p.z;
                // The pixmap's top row is texture row 0: the quad's top edge (y = +1) maps to v = 0.
                out.u = (cornerX[k] + 1.0f) * 0.5f;
                out.v = (1.0f - cornerY[k]) * 0.5f;
                out.r = item.rgba[0];
                out.g = item.rgba[1];
                out.b = item.rgba[2];
                out.a = item.rgba[3];
            }
        }
        frameItems_.clear();
    }

    std::vector<Item> items_;      // one camera's candidates
    std::vector<SortKey> keys_;    // their drawing order
    std::vector<Item> frameItems_; // every drawn quad of the frame, in drawing order
    std::vector<QuadVertex> vertices_;
    std::vector<DrawBatch> batches_;
    std::vector<CameraPass> passes_;
    std::vector<detail::DrawnSprite> drawn_;
    size_t quadCount_ = 0;
    RenderStats stats_;
};

Renderer& TheRenderer()
{
    static Renderer renderer;
    return renderer;
}

} // namespace

std::span<const detail::DrawnSprite> detail::LastDrawnSprites()
{
    return TheRenderer().Drawn();
}

void detail::ShrinkRenderBuffers(std::size_t sprites)
{
    TheRenderer().Shrink(sprites);
}

void RenderWorld()
{
    detail::RenderBackend* backend = detail::ActiveBackend();
    const int32_t width = GraphicsWidth();
    const int32_t height = GraphicsHeight();
    if (backend == nullptr || width <= 0 || height <= 0)
        return;
    TheRenderer().Render(width, height, *backend);
}

RenderStats LastRenderStats()
{
    return TheRenderer().Stats();
}

} // namespace lumivane
