#pragma once
// Reading picture files with FreeImage: from disk or from embedded bytes, the format always taken from
// the file name (no content sniffing), into a TFreeImage that can be rescaled and turned into a pixmap.
//
// Every picture is brought to standard 8-bit colour on loading (16-bit, float and palette pictures
// included), and a picture whose header declares more than maxPicturePixels is refused before its
// pixels are decoded. No EXIF rotation is applied.

#include "platform/scene/pixmap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct FIBITMAP;

namespace lumivane
{

// Largest picture decoded, in pixels (2^27, e.g. 16384 x 8192: 512 MiB as 32-bit pixels). A larger
// header is refused without decoding; formats whose header cannot be read alone are checked after
// decoding.
constexpr int64_t maxPicturePixels = int64_t{1} << 27;

struct FreeImageRelease
{
    void operator()(FIBITMAP* bitmap) const noexcept;
};

// A decoded picture (the FreeImage wrapper's image object). Move-only; empty when a load failed.
class TFreeImage
{
public:
    TFreeImage() = default;
    explicit TFreeImage(FIBITMAP* bitmap);

    explicit operator bool() const noexcept { return bitmap_ != nullptr; }
    FIBITMAP* Bitmap() const noexcept { return bitmap_.get(); }

    // Size in pixels (0 when empty). Read directly, as the wrapper's fields.
    int32_t width = 0;
    int32_t height = 0;

private:
    std::unique_ptr<FIBITMAP, FreeImageRelease> bitmap_;
};

// Why a picture did not load.
enum class PictureFailure
{
    None,
    UnknownFormat, // FreeImage knows no format for the file name
    Unreadable,    // missing, not a picture of that format, broken, or zero-sized
    TooLarge,      // declares more than maxPicturePixels
};

// Where a picture's bytes come from: a disk path, or embedded bytes under their embedded name.
struct PictureSource
{
    std::string_view name;          // the path, or the embedded name (decides the format)
    std::span<const uint8_t> bytes; // embedded bytes; used when embedded is true
    bool embedded = false;
};

// True when FreeImage knows a format for this file name (by its extension); the file is not read.
bool IsKnownPictureName(std::string_view name);

// The size a picture declares, read from its header without decoding pixels where the format allows;
// {0, 0} when the header cannot be read alone or is unreadable.
struct PictureSize
{
    int32_t width = 0;
    int32_t height = 0;
};
PictureSize ReadPictureSize(const PictureSource& source);

// Decodes a picture as standard 8-bit colour (24- or 32-bit, or fewer bits with a palette converted to
// 32). When fitWidth and fitHeight are given (> 0), a JPEG may be decoded at a reduced scale that still
// keeps both sides at least that large (the caller rescales it further anyway). Empty on failure, with
// the reason in `why` when given.
TFreeImage DecodePicture(const PictureSource& source, int32_t fitWidth = 0, int32_t fitHeight = 0,
                         PictureFailure* why = nullptr);

// A copy rescaled to w x h with FreeImage's bilinear filter; empty when a side is below 1.
TFreeImage RescaleFreeImage(const TFreeImage& image, int32_t w, int32_t h);
// A copy shrunk so that its longer side is maxSide, keeping the aspect; empty on failure.
TFreeImage FreeImageThumbnail(const TFreeImage& image, int32_t maxSide);

// The picture as a new pixmap in format 5 (B, G, R, A bytes), rows top-down (FreeImage keeps them
// bottom-up); pictures without alpha come out opaque. Null for an empty image.
TPixmap FreeImageToPixmap(const TFreeImage& image);

// Reads a whole picture into a format-6 (RGBA) pixmap: DecodePicture then FreeImageToPixmap then
// ConvertPixmap. Null on failure, with the reason in `why`.
TPixmap LoadPictureFilePixmap(const PictureSource& source, PictureFailure* why = nullptr);

} // namespace lumivane
