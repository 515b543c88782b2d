// 2D images: pixels kept in memory, uploaded lazily to each GL context they are drawn in.
#include "platform/draw2d/image.h"

#include "platform/draw2d/detail/renderer2d.h"
#include "platform/draw2d/picture_file.h"
#include "platform/system/embedded.h"

namespace lumivane
{

// Keeps a picture's pixels in memory and draws them as a tinted, scaled quad, uploading them to a
// GL context when first drawn there. Loading and copying both end in FromPixmap, which wraps the
// pixels in a shared ImageData; a null pixmap becomes a null image, which the size and draw
// functions accept. Drawing goes through DrawTextured, which gets the current context's texture
// and passes two triangles to SubmitTriangles.
class ImageData
{
public:
    ImageData(TPixmap pixels, bool filtered) : pixels_(std::move(pixels)), filtered_(filtered) {}

    const TPixmap& Pixels() const noexcept { return pixels_; }
    // No version is passed, so it stays 0: pixels changed after an upload do not show while that
    // texture is cached.
    uint32_t Texture() { return textures_.Get(pixels_, filtered_); }

private:
    TPixmap pixels_; // format 6, top-down
    bool filtered_ = true;
    detail::ContextTextures textures_;
};

namespace
{

bool Filtered(int32_t flags)
{
    return flags == -1 || (flags & filteredImage) != 0;
}

TImage FromPixmap(TPixmap rgba, int32_t flags)
{
    if (!rgba)
        return nullptr;
    return std::make_shared<ImageData>(std::move(rgba), Filtered(flags));
}

void DrawTextured(const TImage& image, float x, float y, float w, float h)
{
    if (!image || !detail::Can2DDraw())
        return;
    const uint32_t texture = image->Texture();
    // Stopping here matters, because SubmitTriangles takes texture 0 as plain white and would draw
    // a solid rectangle.
    if (texture == 0)
        return;
    const detail::State2D& s = detail::Current2DState();
    uint8_t r = 0, g = 0, b = 0, a = 0;
    detail::CurrentVertexColour(r, g, b, a);
    std::vector<detail::Vertex2D>& v = detail::ScratchVertices();
    detail::AppendQuad(v, x, y, x + w * s.scaleX, y + h * s.scaleY, 0.0f, 0.0f, 1.0f, 1.0f, r, g, b, a);
    detail::SubmitTriangles(v, texture, false);
}

} // namespace

TImage LoadImage(const std::string& path, int32_t flags)
{
    return FromPixmap(LoadPictureFilePixmap(PictureSource{path, {}, false}), flags);
}

TImage LoadEmbeddedImage(std::string_view name, int32_t flags)
{
    const auto bytes = OpenEmbeddedFile(name);
    if (!bytes)
        return nullptr;
    return FromPixmap(LoadPictureFilePixmap(PictureSource{name, *bytes, true}), flags);
}

TImage CreateImageFromPixmap(const TPixmap& pixmap, int32_t flags)
{
    if (!pixmap)
        return nullptr;
    // A copy of its own, so later writes to the pixmap do not reach the image.
    TPixmap rgba = pixmap->Format() == PF_RGBA8888 ? CopyPixmap(pixmap) : ConvertPixmap(pixmap, PF_RGBA8888);
    return FromPixmap(std::move(rgba), flags);
}

int32_t ImageWidth(const TImage& image)
{
    return image ? image->Pixels()->Width() : 0;
}

int32_t ImageHeight(const TImage& image)
{
    return image ? image->Pixels()->Height() : 0;
}

TPixmap ImagePixmap(const TImage& image)
{
    return image ? image->Pixels() : nullptr;
}

void DrawImage(const TImage& image, float x, float y)
{
    if (image)
        DrawTextured(image, x, y, static_cast<float>(ImageWidth(image)),
                     static_cast<float>(ImageHeight(image)));
}

void DrawImageRect(const TImage& image, float x, float y, float w, float h)
{
    // The given size replaces the picture's own and is still multiplied by the scale: a width of
    // 200 at scale 0.5 covers 100 pixels.
    DrawTextured(image, x, y, w, h);
}

} // namespace lumivane
