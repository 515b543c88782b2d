#pragma once
// Textures made from pixmaps already in memory, uploaded by the kit itself.
//
// The upload needs an open display (Graphics3D, or the null backend from UseNullBackend, which hands out
// fake GL names so that everything but the pixels works headless). Without one it returns null.

#include "platform/scene/pixmap.h"
#include "platform/scene/texture.h"

#include <cstdint>

namespace lumivane
{

// PixTTexture::LoadTexturePixMap(pixmap, flags, null).
TTexture TextureFromPixmap(const TPixmap& pixmap, int32_t flags);
// PixTBrush::LoadBrushPixmap(pixmap, flags, uScale, vScale).
TBrush BrushFromPixmap(const TPixmap& pixmap, int32_t flags, float uScale = 1.0f, float vScale = 1.0f);

struct PixTTexture
{
    // LoadAnimTexturePixMap(pixmap, flags, 0, 0, 0, 1, tex): one frame of the pixmap's size.
    static TTexture LoadTexturePixMap(const TPixmap& pixmap, int32_t flags, const TTexture& tex = nullptr);

    // Builds (tex null) or refills (tex given) a texture: file = file_abs = "pixmap", flags, FilterFlags,
    // registered once in the texture list; the pixmap converted to format 6 (printing "converting" to the
    // console for other formats), flag 2 derives alpha from colour when the source had none, flag 4 makes
    // pixels of the top-left colour transparent; then `frameCount` frames of frameWidth x frameHeight
    // (0 x 0: the whole pixmap), starting at cell `firstFrame` of the frame grid, each uploaded as RGBA8
    // with GL_UNPACK_ROW_LENGTH (restored to 0), flag 8 adding the mip chain down to 1 x 1.
    // Fields written: file, file_abs, flags, pixmap, no_frames, gltex, width, height, no_mipmaps.
    //
    // Returns null (and leaves nothing behind: no GL names, not in the list) for a null pixmap, no open
    // display, a frame larger than the pixmap, a frame count below 1 (more frames than cells are clamped
    // to the cells from firstFrame on), or an upload GL refuses (too large for GL_MAX_TEXTURE_SIZE, out of
    // memory). A given tex has its old GL names deleted before the new ones are made, and is never
    // listed twice; on failure it is left freed.
    static TTexture LoadAnimTexturePixMap(const TPixmap& pixmap, int32_t flags, int32_t frameWidth,
                                          int32_t frameHeight, int32_t firstFrame, int32_t frameCount,
                                          const TTexture& tex = nullptr);
};

struct PixTBrush
{
    // A new brush with tex[0] = LoadTexturePixMap(pixmap, flags) and no_texs = 1; the u/v scales are
    // accepted and not applied. Null when the texture could not be made.
    static TBrush LoadBrushPixmap(const TPixmap& pixmap, int32_t flags, float uScale = 1.0f,
                                  float vScale = 1.0f);
};

} // namespace lumivane
