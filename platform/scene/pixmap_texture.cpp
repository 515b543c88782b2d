#include "platform/scene/pixmap_texture.h"

#include "platform/scene/detail/backend.h"
#include "platform/system/console.h"

#include <algorithm>
#include <memory>

namespace lumivane
{
namespace
{

void DeleteNames(detail::RenderBackend& backend, std::vector<uint32_t>& names)
{
    for (uint32_t& name : names)
    {
        if (name != 0)
            backend.DeleteTexture(name);
        name = 0;
    }
}

// Leaves a texture whose upload failed empty and out of the list.
TTexture Fail(const TTexture& tex, detail::RenderBackend* backend)
{
    if (backend != nullptr)
        DeleteNames(*backend, tex->gltex);
    tex->gltex.clear();
    tex->no_frames = 0;
    tex->pixmap = nullptr;
    tex->contextGeneration = 0;
    FreeTexture(tex); // takes it out of the list if it was there
    tex->freed = true;
    return nullptr;
}

// Uploads one frame with its mip chain; the GL name, or 0 when the backend refused.
uint32_t UploadFrame(detail::RenderBackend& backend, TPixmap frame, int32_t flags, int32_t& lastLevel)
{
    const uint32_t name = backend.CreateTexture();
    if (name == 0)
        return 0;
    int32_t level = 0;
    int32_t w = frame->Width();
    int32_t h = frame->Height();
    for (;;)
    {
        // Row length in pixels, so that a window into a wider pixmap is read row by row.
        const int32_t rowLength = frame->Pitch() / frame->BytesPerPixel();
        if (!backend.UploadLevel(name, level, w, h, rowLength, frame->Pixels()))
        {
            backend.DeleteTexture(name);
            return 0;
        }
        if ((flags & TEXTURE_MIPMAPPED) == 0 || (w == 1 && h == 1))
            break;
        if (w > 1)
            w /= 2;
        if (h > 1)
            h /= 2;
        // Each level from the one before, not from the full frame.
        frame = ResizePixmap(frame, w, h);
        if (frame == nullptr)
        {
            backend.DeleteTexture(name);
            return 0;
        }
        ++level;
    }
    backend.FinishTexture(name, level);
    lastLevel = level;
    return name;
}

} // namespace

TTexture TextureFromPixmap(const TPixmap& pixmap, int32_t flags)
{
    return PixTTexture::LoadTexturePixMap(pixmap, flags, nullptr);
}

TBrush BrushFromPixmap(const TPixmap& pixmap, int32_t flags, float uScale, float vScale)
{
    return PixTBrush::LoadBrushPixmap(pixmap, flags, uScale, vScale);
}

TTexture PixTTexture::LoadTexturePixMap(const TPixmap& pixmap, int32_t flags, const TTexture& tex)
{
    return LoadAnimTexturePixMap(pixmap, flags, 0, 0, 0, 1, tex);
}

TTexture PixTTexture::LoadAnimTexturePixMap(const TPixmap& pixmap, int32_t flags, int32_t frameWidth,
                                            int32_t frameHeight, int32_t firstFrame, int32_t frameCount,
                                            const TTexture& given)
{
    detail::RenderBackend* backend = detail::ActiveBackend();
    if (pixmap == nullptr || backend == nullptr)
        return nullptr;

    const TTexture tex = given != nullptr ? given : std::make_shared<TextureData>();
    // A texture passed in again gives up its old names first (they would leak otherwise).
    if (tex->contextGeneration == detail::BackendGeneration())
        DeleteNames(*backend, tex->gltex);
    tex->gltex.clear();

    tex->file = "pixmap";
    tex->file_abs = "pixmap";
    tex->flags = flags;
    FilterFlags(tex);
    flags = tex->flags;

    const bool sourceHasAlpha = FormatHasAlpha(pixmap->Format());
    TPixmap pix = pixmap;
    if (pix->Format() != PF_RGBA8888)
    {
        PrintLine("converting");
        pix = ConvertPixmap(pix, PF_RGBA8888);
        if (pix == nullptr)
            return Fail(tex, backend);
    }
    if ((flags & TEXTURE_ALPHA) != 0 && !sourceHasAlpha)
    {
        pix = ApplyAlpha(pix);
        if (pix == nullptr)
            return Fail(tex, backend);
    }
    if ((flags & TEXTURE_MASKED) != 0)
    {
        const uint8_t* topLeft = pix->PixelPtr(0, 0);
        pix = MaskPixmap(pix, topLeft[0], topLeft[1], topLeft[2]);
        if (pix == nullptr)
            return Fail(tex, backend);
    }
    tex->pixmap = pix;

    if (frameWidth == 0 && frameHeight == 0)
    {
        frameWidth = pix->Width();
        frameHeight = pix->Height();
    }
    // A frame larger than the pixmap gives no cell at all (and a zero divisor below).
    if (frameWidth < 1 || frameHeight < 1 || frameWidth > pix->Width() || frameHeight > pix->Height() ||
        firstFrame < 0 || frameCount < 1)
        return Fail(tex, backend);
    const int32_t perRow = pix->Width() / frameWidth;
    const int32_t perColumn = pix->Height() / frameHeight;
    int32_t x = firstFrame % perRow;
    int32_t y = (firstFrame / perRow) % perColumn;
    // More frames than cells from the first one on would read outside the pixmap.
    const int64_t cellsLeft =
        static_cast<int64_t>(perRow) * perColumn - (static_cast<int64_t>(y) * perRow + x);
    frameCount = static_cast<int32_t>(std::min<int64_t>(frameCount, cellsLeft));

    tex->no_frames = frameCount;
    tex->gltex.assign(static_cast<size_t>(frameCount), 0u);
    tex->contextGeneration = detail::BackendGeneration();
    tex->no_mipmaps = 0;
    for (int32_t j = 0; j < frameCount; ++j)
    {
        const TPixmap frame = pix->Window(x * frameWidth, y * frameHeight, frameWidth, frameHeight);
        if (++x == perRow)
        {
            x = 0;
            ++y;
        }
        tex->width = frameWidth;
        tex->height = frameHeight;
        int32_t lastLevel = 0;
        const uint32_t name = frame != nullptr ? UploadFrame(*backend, frame, flags, lastLevel) : 0;
        if (name == 0)
            return Fail(tex, backend);
        tex->no_mipmaps = lastLevel;
        tex->gltex[static_cast<size_t>(j)] = name;
    }
    tex->freed = false;
    AddToTextureList(tex);
    return tex;
}

TBrush PixTBrush::LoadBrushPixmap(const TPixmap& pixmap, int32_t flags, float, float)
{
    const TTexture tex = PixTTexture::LoadTexturePixMap(pixmap, flags, nullptr);
    if (tex == nullptr)
        return nullptr;
    TBrush brush = CreateBrush(255.0f, 255.0f, 255.0f);
    brush->tex[0] = tex;
    brush->no_texs = 1;
    return brush;
}

} // namespace lumivane
