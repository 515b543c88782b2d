// Picture loading and file checks.
#include "engine/picture.h"

#include "engine/globals.h"
#include "engine/log.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/sprite.h"
#include "platform/scene/texture.h"
#include "platform/system/embedded.h"
#include "platform/system/paths.h"

#include <algorithm>
#include <cmath>

namespace lumivane
{

std::vector<std::string> ignoreList;
std::vector<std::string> ignoredEmbeddedNames;
int32_t lastTextureBytes = 0;
int32_t lastPictureWidth = 0;
int32_t lastPictureHeight = 0;

namespace
{

// The bounds of IsLoadablePicture, both exclusive.
constexpr int64_t smallestPictureBytes = 2048;
constexpr int64_t largestPictureBytes = 10485760;
constexpr int32_t largestPowerOfTwo = int32_t{1} << 30;

bool Contains(const std::vector<std::string>& list, std::string_view name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

void Refuse(std::vector<std::string>& ignore, std::string_view name)
{
    LogMessage("Failed to load FreeImage with file " + std::string(name) + " added to ignore list", 1);
    ignore.emplace_back(name);
}

// A picture brought to its texture size, with the picture's own size; no image when it failed.
struct ScaledImage
{
    TFreeImage image;
    int32_t width = 0;
    int32_t height = 0;
};

// Decoding and scaling, shared by the show thread's loads and the workers' decodes: no global is read
// or written here, nothing is logged. The header gives the picture's size before any pixel is decoded,
// and the reader decodes straight to the texture size (a JPEG only as large as that needs).
ScaledImage DecodeScaled(const PictureSource& source, int32_t limit, const DecodeAdmission& admit,
                         const std::stop_token& cancel)
{
    const std::optional<PictureFile> file = PictureFile::Open(source);
    if (!file)
        return {};
    const TextureSize texture = PictureTextureSize(file->Width(), file->Height(), limit);
    const TargetSize target{texture.width, texture.height};
    if (admit && !admit(file->PeakBytes(target)))
        return {};
    TFreeImage image(file->Decode(target, cancel));
    if (!image)
        return {};
    return {std::move(image), file->Width(), file->Height()};
}

// The shared body of LoadPictureImage and LoadEmbeddedPictureImage. Every failure puts the name on the
// ignore list, so no picture is decoded again at every attempt.
TFreeImage LoadFrom(const PictureSource& source, float detail, std::vector<std::string>& ignore)
{
    if (Contains(ignore, source.name))
        return {};
    ScaledImage scaled = DecodeScaled(source, TextureSizeForDetail(DetailToLevel(detail)), {}, {});
    if (!scaled.image)
    {
        Refuse(ignore, source.name);
        return {};
    }
    lastPictureWidth = scaled.width;
    lastPictureHeight = scaled.height;
    return std::move(scaled.image);
}

} // namespace

void InitPictureModule()
{
    // The lists start empty at static initialisation and are never cleared; the picture readers need
    // no set-up. Kept as the module's set-up step in the engine's order.
}

uint8_t IsLoadablePicture(const std::string& path)
{
    if (GetPathKind(path) != pathFile)
        return 0;
    if (!IsKnownPictureName(path))
        return 0;
    const int64_t size = GetFileSize(path);
    return size > smallestPictureBytes && size < largestPictureBytes ? 1 : 0;
}

int32_t NextPowerOfTwo(int32_t n)
{
    if (n > largestPowerOfTwo)
        return largestPowerOfTwo;
    int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

int32_t UsableTextureLevel(int32_t level)
{
    if (level < 0)
        level = textureLevel;
    return std::clamp(level, minTextureLevel, maxTextureLevel);
}

int32_t TextureSizeForDetail(int32_t level)
{
    int32_t size = 64;
    for (int32_t i = UsableTextureLevel(level); i > 0; --i)
        size *= 2;
    return size;
}

int32_t DetailToLevel(float detail)
{
    if (std::isnan(detail))
        return -1;
    const float bounded = std::clamp(detail, -1000.0f, 1000.0f);
    return static_cast<int32_t>(bounded);
}

TextureSize PictureTextureSize(int32_t width, int32_t height, int32_t limit)
{
    limit = std::max(limit, 1);
    if (width < 1 || height < 1)
        return {};
    int32_t w = NextPowerOfTwo(width);
    int32_t h = NextPowerOfTwo(height);
    if (w != width || h != height)
    {
        // Halved together so the ratio stays; a side of 1 stays 1, so the loop always ends.
        while (w > limit || h > limit)
        {
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        return {w, h};
    }
    if (w > limit || h > limit)
    {
        const int32_t longer = std::max(w, h);
        const auto shrink = [&](int32_t side)
        { return std::max(static_cast<int32_t>(static_cast<int64_t>(side) * limit / longer), 1); };
        return {shrink(w), shrink(h)};
    }
    return {w, h};
}

TFreeImage LoadPictureImage(const std::string& path, float detail)
{
    return LoadFrom(PictureSource{path, {}, false}, detail, ignoreList);
}

TFreeImage LoadEmbeddedPictureImage(std::string_view name, float detail)
{
    if (Contains(ignoredEmbeddedNames, name))
        return {};
    const auto bytes = OpenEmbeddedFile(name);
    if (!bytes)
    {
        Refuse(ignoredEmbeddedNames, name);
        return {};
    }
    return LoadFrom(PictureSource{name, *bytes, true}, detail, ignoredEmbeddedNames);
}

DecodedPicture DecodePictureFile(const std::string& path, int32_t limit, const DecodeAdmission& admit,
                                 const std::stop_token& cancel)
{
    ScaledImage scaled = DecodeScaled(PictureSource{path, {}, false}, limit, admit, cancel);
    if (!scaled.image)
        return {};
    DecodedPicture decoded;
    decoded.width = scaled.width;
    decoded.height = scaled.height;
    decoded.unreadable = false;
    decoded.pixmap = scaled.image.Pixmap();
    return decoded;
}

TPixmap AcceptDecodedPicture(const std::string& path, DecodedPicture decoded)
{
    if (decoded.unreadable)
    {
        Refuse(ignoreList, path);
        return nullptr;
    }
    lastPictureWidth = decoded.width;
    lastPictureHeight = decoded.height;
    return std::move(decoded.pixmap);
}

bool IsIgnoredPicture(std::string_view path)
{
    return Contains(ignoreList, path);
}

TPixmap LoadPicturePixmap(const std::string& path, float detail)
{
    return LoadPictureImage(path, detail).Pixmap();
}

TPixmap LoadEmbeddedPicturePixmap(std::string_view name, float detail)
{
    return LoadEmbeddedPictureImage(name, detail).Pixmap();
}

Entity SpriteFromPixmap(const TPixmap& pixmap, Entity parent, int32_t flags)
{
    if (!pixmap)
    {
        LogMessage("No pixmap to make sprite from", 1);
        return Entity{};
    }
    const TTexture tex = TextureFromPixmap(pixmap, flags);
    if (!tex)
    {
        // No display, or GL refused the upload: nothing to show, and no texture bytes to count.
        LogMessage("Failed to make texture for sprite", 1);
        return Entity{};
    }
    // The texture keeps only the uploaded copy; the pixels can go.
    tex->pixmap = nullptr;
    const int64_t bytes = int64_t{TextureHeight(tex)} * TextureWidth(tex) * 4;
    lastTextureBytes = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX));

    const Entity sprite = CreateSprite(parent);
    const TSurface surface = GetSurface(sprite, 1);
    if (!surface)
    {
        LogMessage("Failed to get surface for sprite", 1);
        FreeEntity(sprite);
        FreeTexture(tex);
        return Entity{};
    }
    const TBrush brush = CreateBrush(255.0f, 255.0f, 255.0f);
    if (!brush)
    {
        LogMessage("Failed to get brush for sprite texture", 1);
        FreeEntity(sprite);
        FreeTexture(tex);
        return Entity{};
    }
    BrushTexture(brush, tex, 0, 0);
    PaintSurface(surface, brush);
    FreeBrush(brush);

    // The aspect of the picture as loaded; a pixmap built without a load brings its own size, so a
    // zero size can never divide.
    int32_t width = lastPictureWidth;
    int32_t height = lastPictureHeight;
    if (width <= 0 || height <= 0)
    {
        width = pixmap->Width();
        height = pixmap->Height();
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    if (h <= w)
        ScaleSprite(sprite, 1.0f, h / w);
    else
        ScaleSprite(sprite, w / h, 1.0f);
    return sprite;
}

Entity LoadPictureSprite(const std::string& path, Entity parent, float detail)
{
    const TPixmap pixmap = LoadPicturePixmap(path, detail);
    if (!pixmap)
        return Entity{};
    return SpriteFromPixmap(pixmap, parent, 0);
}

Entity LoadEmbeddedPictureSprite(std::string_view name, Entity parent, float detail)
{
    const TPixmap pixmap = LoadEmbeddedPicturePixmap(name, detail);
    if (!pixmap)
        return Entity{};
    return SpriteFromPixmap(pixmap, parent, 0);
}

} // namespace lumivane
