/*
 * Keeps process-wide registries of textures, texture filters and brushes, and the operations that
 * edit, paint with, free or clear them. A loader applies FilterFlags, uploads its frames and then
 * registers the result with AddToTextureList; freeing undoes both steps. Brushes reach sprites by
 * value through PaintSurface, while textures are shared by handle, so freeing a texture is seen by
 * each brush that holds it. GL names are tied to one display by contextGeneration, with 0 meaning
 * that the texture owns none.
 */
#include "platform/scene/texture.h"

#include "platform/scene/detail/backend.h"
#include "platform/scene/detail/world.h"
#include "platform/scene/world.h"
#include "platform/system/memory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumivane
{
namespace
{

struct Filter
{
    std::string text;
    int32_t flags = 0;
};

// Strong handles: a listed texture stays alive after the caller drops its own handle, until it is
// freed or the list is cleared.
std::vector<TTexture>& Textures()
{
    static std::vector<TTexture> list;
    return list;
}

std::vector<Filter>& Filters()
{
    static std::vector<Filter> filters;
    return filters;
}

// Every brush handed out, so that ClearWorld can empty them; expired entries are pruned on the way.
std::vector<std::weak_ptr<BrushData>>& Brushes()
{
    static std::vector<std::weak_ptr<BrushData>> brushes;
    return brushes;
}

// Only a weak reference is stored, so the registry does not prolong a brush's life. Each call
// scans the whole list to prune it.
TBrush RegisterBrush(TBrush brush)
{
    auto& list = Brushes();
    std::erase_if(list, [](const std::weak_ptr<BrushData>& b) { return b.expired(); });
    list.push_back(brush);
    return brush;
}

// The comparison is false for NaN, so NaN becomes 0 just as negative values do.
float Clamp255(float v)
{
    return v > 0.0f ? std::min(v, 255.0f) : 0.0f;
}

bool Usable(const TBrush& brush)
{
    return brush != nullptr && !brush->freed;
}

// Deletes the GL names of a texture when they belong to the display now open.
void ReleaseNames(TextureData& tex)
{
    detail::RenderBackend* backend = detail::ActiveBackend();
    // A name from an earlier display may have the same number as a live texture in the current
    // one, so deleting it without the generation check could destroy the wrong texture.
    if (backend != nullptr && tex.contextGeneration != 0 &&
        tex.contextGeneration == detail::BackendGeneration())
    {
        for (const uint32_t name : tex.gltex)
        {
            if (name != 0)
                backend->DeleteTexture(name);
        }
    }
    std::fill(tex.gltex.begin(), tex.gltex.end(), 0u);
    tex.contextGeneration = 0;
}

// The object itself survives for brushes that still point to it; the renderer tests the freed flag
// and draws those sprites with texture 0.
void MarkFreed(TextureData& tex)
{
    ReleaseNames(tex);
    tex.gltex.clear();
    tex.no_frames = 0;
    tex.pixmap = nullptr;
    tex.freed = true;
}

} // namespace

// --- Brushes ---

TBrush CreateBrush(float red, float green, float blue)
{
    auto brush = std::make_shared<BrushData>();
    brush->red = Clamp255(red);
    brush->green = Clamp255(green);
    brush->blue = Clamp255(blue);
    return RegisterBrush(std::move(brush));
}

void BrushTexture(const TBrush& brush, const TTexture& tex, int32_t frame, int32_t index)
{
    if (!Usable(brush) || index < 0 || index >= maxBrushTextures)
        return;
    const auto i = static_cast<size_t>(index);
    brush->tex[i] = tex;
    // Only the lower bound is enforced here. The renderer checks the frame against gltex and uses
    // texture 0 when it is past the end.
    brush->texFrame[i] = std::max(frame, 0);
    // Counts up to the highest slot set, gaps included: setting index 2 makes it at least 3.
    // Passing a null texture does not lower it.
    brush->no_texs = std::max(brush->no_texs, index + 1);
}

void BrushColor(const TBrush& brush, float red, float green, float blue)
{
    if (!Usable(brush))
        return;
    brush->red = Clamp255(red);
    brush->green = Clamp255(green);
    brush->blue = Clamp255(blue);
}

void BrushAlpha(const TBrush& brush, float alpha)
{
    if (Usable(brush))
        brush->alpha = alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}

TTexture GetBrushTexture(const TBrush& brush, int32_t index)
{
    if (!Usable(brush) || index < 0 || index >= maxBrushTextures)
        return nullptr;
    return brush->tex[static_cast<size_t>(index)];
}

// Resetting the data drops the brush's texture handles without freeing those textures. Other
// holders of the handle then find it unusable, and surfaces already painted keep their copy.
void FreeBrush(const TBrush& brush)
{
    if (brush == nullptr || brush->freed)
        return;
    *brush = BrushData{};
    brush->freed = true;
}

// --- Surfaces ---

TSurface GetSurface(Entity e, int32_t index)
{
    if (index != 1 || EntityKindOf(e) != EntityKind::Sprite)
        return TSurface{};
    return TSurface(e, 1);
}

void PaintSurface(const TSurface& surface, const TBrush& brush)
{
    detail::Node* n = detail::Find(surface.Owner());
    if (n == nullptr || !Usable(brush))
        return;
    // Copied by value, so later edits to the brush do not show until it is painted again.
    n->brush = *brush;
}

TBrush GetSurfaceBrush(const TSurface& surface)
{
    const detail::Node* n = detail::Find(surface.Owner());
    if (n == nullptr)
        return nullptr;
    // A detached copy: changing it leaves the surface alone until PaintSurface puts it back.
    return RegisterBrush(std::make_shared<BrushData>(n->brush));
}

// --- Textures ---

int32_t TextureWidth(const TTexture& tex)
{
    return tex != nullptr && !tex->freed ? tex->width : 0;
}

int32_t TextureHeight(const TTexture& tex)
{
    return tex != nullptr && !tex->freed ? tex->height : 0;
}

void FreeTexture(const TTexture& tex)
{
    if (tex == nullptr || tex->freed)
        return;
    MarkFreed(*tex);
    auto& list = Textures();
    std::erase(list, tex);
}

const std::vector<TTexture>& TextureList()
{
    return Textures();
}

void ClearTextureList()
{
    // Move the list out first: nothing may see a half-freed list.
    std::vector<TTexture> list;
    list.swap(Textures());
    for (const TTexture& tex : list)
    {
        if (tex != nullptr)
            MarkFreed(*tex);
    }
}

void AddToTextureList(const TTexture& tex)
{
    if (tex == nullptr)
        return;
    auto& list = Textures();
    if (std::find(list.begin(), list.end(), tex) == list.end())
        list.push_back(tex);
}

void TextureFilter(std::string_view text, int32_t flags)
{
    Filters().push_back(Filter{std::string(text), flags});
}

void ClearTextureFilters()
{
    Filters().clear();
}

void FilterFlags(const TTexture& tex)
{
    if (tex == nullptr)
        return;
    for (const Filter& f : Filters())
    {
        // A case-sensitive substring match. Flags from every matching filter are OR-ed in, so a
        // filter can add flags but not remove them, and one added later does not affect textures
        // already loaded.
        if (tex->file.find(f.text) != std::string::npos)
            tex->flags |= f.flags;
    }
}

TPixmap ApplyAlpha(const TPixmap& p)
{
    TPixmap out = ConvertPixmap(p, PF_RGBA8888);
    if (out == nullptr)
        return nullptr;
    // ConvertPixmap returns the source itself when the format already matches; without the copy,
    // the loop would overwrite the caller's alpha.
    if (out == p)
        out = CopyPixmap(p);
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < out->Height(); ++y)
    {
        uint8_t* px = out->PixelPtr(0, y);
        // The sum is computed as int, so 255 + 255 + 255 cannot overflow and gives 255; pure red
        // (255, 0, 0) gives 85.
        for (int32_t x = 0; x < out->Width(); ++x, px += 4)
            px[3] = static_cast<uint8_t>((px[0] + px[1] + px[2]) / 3);
    }
    return out;
}

// Called when a display closes: the names died with it.
namespace detail
{
void ShrinkTextureLists()
{
    // An expired entry still holds the freed brush's memory (it shares one block with its count).
    std::erase_if(Brushes(), [](const std::weak_ptr<BrushData>& b) { return b.expired(); });
    ShrinkSpareCapacity(Brushes());
    ShrinkSpareCapacity(Textures());
}

// No backend call is made. Textures stay listed and keep their frame count, and generation 0 stops
// ReleaseNames from deleting the old numbers later.
void ForgetTextureNames()
{
    for (const TTexture& tex : Textures())
    {
        if (tex != nullptr)
        {
            std::fill(tex->gltex.begin(), tex->gltex.end(), 0u);
            tex->contextGeneration = 0;
        }
    }
}
} // namespace detail

// --- The world as a whole ---

void ClearWorld(int32_t entities, int32_t brushes, int32_t textures)
{
    if (entities != 0)
        detail::ClearEntities();
    if (brushes != 0)
    {
        std::vector<std::weak_ptr<BrushData>> list;
        list.swap(Brushes());
        for (const auto& weak : list)
        {
            // Locking skips brushes that have already expired and keeps the others alive while
            // they are emptied.
            if (const TBrush brush = weak.lock())
                FreeBrush(brush);
        }
    }
    if (textures != 0)
        ClearTextureList();
}

} // namespace lumivane
