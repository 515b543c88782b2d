#pragma once
// Reading picture files with FreeImage: from disk or from embedded bytes, the format always taken from
// the file name (no content sniffing), into a TFreeImage that can be rescaled and turned into a pixmap.
//
// Only JPEG, PNG, GIF, WebP, BMP and TIFF are read: FreeImage's other readers crash, hang or decode a
// declared size in full on small crafted files, and the file name decides, so no bytes ever reach
// them. A format joins the list only once its reader has been fuzzed clean. Every picture is sized
// from its header first and refused above maxPicturePixels before any pixel is decoded; it is brought
// to standard 8-bit colour on loading (16-bit, float and palette pictures included). No EXIF rotation
// is applied.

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
// header is refused without decoding, and a decode that comes out larger than that whatever its header
// said is refused too.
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
    // The size of the picture it stands for: width x height, except for a JPEG that DecodePicture
    // decoded at a reduced scale, where it is the header's full size.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

private:
    std::unique_ptr<FIBITMAP, FreeImageRelease> bitmap_;
};

// Why a picture did not load.
enum class PictureFailure
{
    None,
    UnknownFormat, // the file name is not of a format that is read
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

// True when the file name's extension is of a format that is read (.jpg .jpeg .jpe .jif .jfif .png .gif
// .webp .bmp .tif .tiff, in any case); the file is not read.
bool IsKnownPictureName(std::string_view name);
// True when the file name is one of the JPEG names that are read (a JPEG can be decoded at a reduced scale).
bool IsJpegPictureName(std::string_view name);

// The size a picture declares, read from its header without decoding pixels (a GIF: its screen or its
// first frame's extent, whichever is larger); {0, 0} when the header is unreadable or of a format that
// is not read.
struct PictureSize
{
    int32_t width = 0;
    int32_t height = 0;
};
PictureSize ReadPictureSize(const PictureSource& source);

// Decodes a picture as standard 8-bit colour (24- or 32-bit, or fewer bits with a palette converted to
// 32). When fitWidth and fitHeight are given (> 0), a JPEG may be decoded at a reduced scale that still
// keeps both sides at least that large (the caller rescales it further anyway; pictureWidth/Height
// keep the full size). Empty on failure, with the reason in `why` when given: a header that cannot be
// read is Unreadable, never decoded.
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
