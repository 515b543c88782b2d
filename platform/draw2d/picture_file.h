#pragma once
// Reading picture files: from disk or from embedded bytes, the format always taken from the file name
// (no content sniffing), each format by its own maintained library (libjpeg-turbo, libpng, giflib,
// libwebp, libtiff; SDL2 for BMP), decoded straight to the size the caller wants as 8-bit RGBA.
//
// Only JPEG, PNG, GIF, WebP, BMP and TIFF are read, and a format joins the list only once its reader has
// been fuzzed clean. Every picture is sized from its header first and refused above maxPicturePixels
// before any pixel is decoded; the header also says what the decode will hold at its peak, so a caller
// can admit decodes by memory. No metadata is read (Exif, text chunks, ICC profiles, maker notes, a
// TIFF's thumbnails and sub-pictures), so no orientation is applied. A decode can be cancelled between
// scans, rows, strips or chunks.

#include "platform/draw2d/detail/picture_readers.h"
#include "platform/scene/pixmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace lumivane
{

// Largest picture decoded, in pixels (2^27, e.g. 16384 x 8192: 512 MiB as 32-bit pixels). A larger
// header is refused without decoding.
constexpr int64_t maxPicturePixels = int64_t{1} << 27;
// Largest picture file read from disk; a larger one is not readable. Pictures worth trying are far
// smaller (IsLoadablePicture stops at 10 MiB); this bounds what a set's single picture file may cost.
constexpr int64_t maxPictureFileBytes = int64_t{64} << 20;

using detail::TargetSize;

// A decoded picture (the picture wrapper's image object): an RGBA pixmap (format 6) with its size.
// Move-only in spirit: copies share the pixels. Empty when a load failed.
class TFreeImage
{
public:
    TFreeImage() = default;
    explicit TFreeImage(TPixmap pixmap);

    explicit operator bool() const noexcept { return pixmap_ != nullptr; }
    const TPixmap& Pixmap() const noexcept { return pixmap_; }

    // Size of the pixels held (0 when empty). Read directly, as the wrapper's fields.
    int32_t width = 0;
    int32_t height = 0;
    // The size of the picture it stands for, before it was brought to its size.
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;

private:
    TPixmap pixmap_;
};

// Why a picture did not load.
enum class PictureFailure
{
    None,
    UnknownFormat, // the file name is not of a format that is read
    Unreadable,    // missing, not a regular file, not a picture of that format, broken, or zero-sized
    TooLarge,      // declares more than maxPicturePixels
    Cancelled,     // the decode's token was set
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

// The size of a picture as it decodes (a GIF or animated WebP: its first frame), read from its header
// without decoding pixels; {0, 0} when the header is unreadable or of a format that is not read.
struct PictureSize
{
    int32_t width = 0;
    int32_t height = 0;
};
PictureSize ReadPictureSize(const PictureSource& source);

// A picture's bytes and header, ready to decode; nothing is decoded yet.
class PictureFile
{
public:
    // Reads the bytes (a disk file is opened once, without blocking, and read only when regular and at
    // most maxPictureFileBytes long) and the header. Nothing when the name is of no read format, the
    // file cannot be read, the header is broken, or it declares more than maxPicturePixels; the reason
    // goes to `why` when given.
    static std::optional<PictureFile> Open(const PictureSource& source, PictureFailure* why = nullptr);

    // The picture's size as it decodes at full scale.
    int32_t Width() const noexcept { return header_.width; }
    int32_t Height() const noexcept { return header_.height; }
    // Everything a Decode to `target` holds at its peak, the file's bytes included.
    int64_t PeakBytes(TargetSize target) const;
    // Decodes brought to `target` ({0, 0}: the full size) as an RGBA pixmap (format 6); null when the
    // file turns out broken or `cancel` was set (the reason in `why`). May be called more than once.
    TPixmap Decode(TargetSize target, const std::stop_token& cancel = {},
                   PictureFailure* why = nullptr) const;

private:
    friend PictureSize ReadPictureSize(const PictureSource& source);
    using Format = detail::PictureFormat;
    // Open without the pixel cap (the size of a picture is read whatever it declares).
    static std::optional<PictureFile> OpenUncapped(const PictureSource& source, PictureFailure* why);
    PictureFile(Format format, std::vector<uint8_t> owned, std::span<const uint8_t> bytes,
                detail::PictureHeader header);
    std::span<const uint8_t> Bytes() const noexcept;

    Format format_;
    std::vector<uint8_t> owned_;     // a disk file's bytes
    std::span<const uint8_t> bytes_; // embedded bytes (owned_ empty)
    detail::PictureHeader header_;
};

// Opens and decodes brought to `target` ({0, 0}: the full size); empty on failure, with the reason in
// `why` when given. pictureWidth/Height are the full size.
TFreeImage DecodePicture(const PictureSource& source, TargetSize target = {}, PictureFailure* why = nullptr,
                         const std::stop_token& cancel = {});

// Reads a whole picture at its full size into a format-6 (RGBA) pixmap. Null on failure, with the reason
// in `why`.
TPixmap LoadPictureFilePixmap(const PictureSource& source, PictureFailure* why = nullptr);

} // namespace lumivane
