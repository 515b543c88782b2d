#pragma once
// Textures, brushes and surfaces.
//
// TTexture and TBrush are shared handles (null = none) whose fields are read and written by the
// pixmap upload (pixmap_texture.h) and read by the renderer. A freed texture or brush stays a valid
// object for whoever still holds it, but is empty: its queries return 0 / null and it draws as untextured.
//
// Texture flags: 1 colour, 2 alpha, 4 masked (pixels with alpha below one half are not drawn),
// 8 mipmapped. Whatever the flags, a texture's alpha channel takes part in blending.

#include "platform/scene/entity.h"
#include "platform/scene/pixmap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

constexpr int32_t TEXTURE_COLOR = 1;
constexpr int32_t TEXTURE_ALPHA = 2;
constexpr int32_t TEXTURE_MASKED = 4;
constexpr int32_t TEXTURE_MIPMAPPED = 8;

struct TextureData
{
    std::string file;     // "pixmap" for textures made from pixmaps
    std::string file_abs; // same as file for pixmap textures
    int32_t flags = 0;
    TPixmap pixmap;              // the pixels the frames were cut from; may be set to null after upload
    int32_t no_frames = 0;       // frames (gltex entries)
    std::vector<uint32_t> gltex; // one GL texture name per frame (0: none); fake names on the null backend
    int32_t width = 0;           // frame size in pixels
    int32_t height = 0;
    int32_t no_mipmaps = 0;         // index of the last mip level uploaded (0: level 0 only)
    uint32_t contextGeneration = 0; // GL context the names belong to (see gl.h); 0 none
    bool freed = false;             // set by FreeTexture / ClearWorld / ClearTextureList
};
using TTexture = std::shared_ptr<TextureData>;

constexpr int32_t maxBrushTextures = 8;

struct BrushData
{
    float red = 255.0f; // 0..255, multiplies the entity colour
    float green = 255.0f;
    float blue = 255.0f;
    float alpha = 1.0f; // multiplies the entity alpha
    int32_t blend = 0;  // 0: the entity's blend decides; else 1 alpha, 2 multiply, 3 add
    int32_t fx = 0;     // OR-ed with the entity's fx
    std::array<TTexture, maxBrushTextures> tex{};
    std::array<int32_t, maxBrushTextures> texFrame{};
    int32_t no_texs = 0; // 1 + the highest texture index set
    bool freed = false;
};
using TBrush = std::shared_ptr<BrushData>;

// A sprite's surface (the kit's sprites have exactly one). A value handle that dies with its entity.
class TSurface
{
public:
    TSurface() = default;
    TSurface(Entity owner, int32_t index) : owner_(owner), index_(index) {}
    // True while the owning entity is alive.
    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }
    Entity Owner() const noexcept { return owner_; }
    int32_t Index() const noexcept { return index_; }
    friend bool operator==(const TSurface&, const TSurface&) = default;

private:
    Entity owner_;
    int32_t index_ = 0;
};

// --- Brushes ---

// A new brush of colour (r, g, b) 0..255, alpha 1, without textures.
TBrush CreateBrush(float red = 255.0f, float green = 255.0f, float blue = 255.0f);
// Puts texture `tex` (frame `frame`) into slot `index` (0..7) of the brush; out-of-range slots are ignored.
void BrushTexture(const TBrush& brush, const TTexture& tex, int32_t frame = 0, int32_t index = 0);
void BrushColor(const TBrush& brush, float red, float green, float blue);
void BrushAlpha(const TBrush& brush, float alpha);
// The texture in slot `index`, or null.
TTexture GetBrushTexture(const TBrush& brush, int32_t index = 0);
// Empties the brush (drops its textures, marks it freed). Surfaces painted with it keep their copy.
void FreeBrush(const TBrush& brush);

// --- Surfaces ---

// Surface `index` (1-based) of a sprite; null for other entities, other indices or dead handles.
TSurface GetSurface(Entity e, int32_t index);
// Copies the brush into the surface: later changes to (or FreeBrush of) the brush do not affect it.
void PaintSurface(const TSurface& surface, const TBrush& brush);
// A new brush holding a copy of the surface's brush (sharing its textures); null for a dead surface.
TBrush GetSurfaceBrush(const TSurface& surface);

// --- Textures ---

// Frame size in pixels; 0 for null or freed textures.
int32_t TextureWidth(const TTexture& tex);
int32_t TextureHeight(const TTexture& tex);
// Deletes the texture's GL names, takes it out of the texture list and marks it freed. A second call,
// or a null texture, does nothing.
void FreeTexture(const TTexture& tex);

// The one global texture list: every live texture the kit or the pixmap upload made, each once.
const std::vector<TTexture>& TextureList();
// Frees every texture in the list (as FreeTexture) and empties it.
void ClearTextureList();
// Appends tex to the list unless it is already there (the pixmap upload's registration step).
void AddToTextureList(const TTexture& tex);

// --- Texture filters: flags added to textures whose file name contains a text ---

// Adds a filter: a texture whose `file` contains `text` gets `flags` OR-ed into its flags.
void TextureFilter(std::string_view text, int32_t flags);
// Removes every filter. The kit starts without filters.
void ClearTextureFilters();
// Applies the filters to tex->flags, matching tex->file.
void FilterFlags(const TTexture& tex);

// The texture-flag-2 step: a new pixmap in format 6 whose alpha is the mean of each pixel's R, G and B.
TPixmap ApplyAlpha(const TPixmap& p);

} // namespace lumivane
