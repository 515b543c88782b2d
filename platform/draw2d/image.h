#pragma once
// 2D images: pictures drawn with the current colour (as a tint), alpha, blend and scale.
//
// An image keeps its pixels (top-down RGBA) for its whole life and uploads them to each GL context the
// first time it is drawn there, so it can be loaded before any display exists and survives EndGraphics
// and a new Graphics3D. Its pixel memory is not part of the allocated-memory figure.

#include "platform/scene/pixmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane
{

class ImageData;
// A shared image handle; null means no image (every call on it is a no-op, queries give 0).
using TImage = std::shared_ptr<ImageData>;

// Image flags: -1 asks for the default (filtered). Any other value: bit 2 (filteredImage) filters
// when scaled, without it pixels stay sharp.
constexpr int32_t filteredImage = 2;

// Loads a picture file from disk (a format that is read, by the file name). Null when the file is
// missing, unreadable, of an unknown format or declares more pixels than a picture may have.
TImage LoadImage(const std::string& path, int32_t flags = -1);
// The same for an embedded file registered under `name` (platform/system/embedded.h); the disk is
// never looked at.
TImage LoadEmbeddedImage(std::string_view name, int32_t flags = -1);
// An image holding a copy of the pixmap's pixels (any format); null for a null pixmap.
TImage CreateImageFromPixmap(const TPixmap& pixmap, int32_t flags = -1);

// Size in pixels (0 for null).
int32_t ImageWidth(const TImage& image);
int32_t ImageHeight(const TImage& image);
// The image's pixels, format 6 (RGBA), top-down; null for null. Writing to them changes the image only
// in contexts it has not been uploaded to yet.
TPixmap ImagePixmap(const TImage& image);

// Draws the image with its top-left corner at (x, y), its size times the current scale.
void DrawImage(const TImage& image, float x, float y);
// Draws the whole image stretched to w x h (times the current scale) from (x, y).
void DrawImageRect(const TImage& image, float x, float y, float w, float h);

} // namespace lumivane
