#pragma once
// Pixmaps: rectangles of pixels in memory, in the class library's pixel formats.
//
// A TPixmap is a shared handle (null = no pixmap). Pixel memory comes from std::malloc, so it stays
// outside the program's allocated-memory figure (which counts objects, strings and lists only).
// A window (PixmapWindow / Window) is a view that shares the pixels and pitch of its source: writes
// through one are seen through the other, and the memory lives while either does.
//
// Pixel order in memory: format 5 is B, G, R, A bytes; format 6 is R, G, B, A bytes; rows top-down.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumivane
{

// The class library's format numbers.
constexpr int32_t PF_I8 = 1;       // grey, 1 byte
constexpr int32_t PF_A8 = 2;       // alpha only, 1 byte
constexpr int32_t PF_RGB888 = 3;   // 3 bytes R, G, B
constexpr int32_t PF_BGR888 = 4;   // 3 bytes B, G, R
constexpr int32_t PF_BGRA8888 = 5; // 4 bytes B, G, R, A
constexpr int32_t PF_RGBA8888 = 6; // 4 bytes R, G, B, A

// Bytes per pixel of a format; 0 for an unknown format.
int32_t BytesPerPixel(int32_t format);
// Formats that carry an alpha channel: 2, 5 and 6.
bool FormatHasAlpha(int32_t format);

class PixmapData;
using TPixmap = std::shared_ptr<PixmapData>;

class PixmapData
{
public:
    int32_t Width() const noexcept { return width_; }
    int32_t Height() const noexcept { return height_; }
    // Bytes from the start of one row to the next (at least Width() * BytesPerPixel()).
    int32_t Pitch() const noexcept { return pitch_; }
    int32_t Format() const noexcept { return format_; }
    int32_t BytesPerPixel() const noexcept { return bytesPerPixel_; }
    uint8_t* Pixels() const noexcept { return pixels_; }
    // Address of pixel (x, y); the caller keeps x and y inside the pixmap.
    uint8_t* PixelPtr(int32_t x, int32_t y) const noexcept
    {
        return pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_ +
               static_cast<std::ptrdiff_t>(x) * bytesPerPixel_;
    }
    // A view of the rectangle (x, y, w, h) sharing these pixels. The rectangle is clipped to the pixmap;
    // null when nothing of it lies inside.
    TPixmap Window(int32_t x, int32_t y, int32_t w, int32_t h) const;

private:
    friend TPixmap CreatePixmap(int32_t width, int32_t height, int32_t format);
    friend class PixmapAccess;

    std::shared_ptr<uint8_t> storage_; // malloc'd block, released with std::free
    uint8_t* pixels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;
    int32_t format_ = 0;
    int32_t bytesPerPixel_ = 0;
};

// A new pixmap with uninitialised pixels, rows packed (pitch = width * bytes per pixel).
// Null for an unknown format, a side below 1, or a size whose bytes would exceed 2^31 or fail to allocate.
TPixmap CreatePixmap(int32_t width, int32_t height, int32_t format);
// A packed copy with its own pixels; null for a null pixmap.
TPixmap CopyPixmap(const TPixmap& p);

// Null-safe field reads (0 for a null pixmap).
int32_t PixmapWidth(const TPixmap& p);
int32_t PixmapHeight(const TPixmap& p);
int32_t PixmapPitch(const TPixmap& p);
int32_t PixmapFormat(const TPixmap& p);
uint8_t* PixmapPixelPtr(const TPixmap& p, int32_t x = 0, int32_t y = 0);
// The class library's window call: same as p->Window(x, y, w, h), null for a null pixmap.
TPixmap PixmapWindow(const TPixmap& p, int32_t x, int32_t y, int32_t w, int32_t h);

// Pixel (x, y) as 0xAARRGGBB. Formats without alpha read alpha 255; A8 reads white with its alpha;
// I8 reads grey. Outside the pixmap (or null) reads 0.
uint32_t ReadPixel(const TPixmap& p, int32_t x, int32_t y);
// Writes 0xAARRGGBB into pixel (x, y) in the pixmap's format; outside the pixmap does nothing.
void WritePixel(const TPixmap& p, int32_t x, int32_t y, uint32_t argb);
// Fills every pixel with 0xAARRGGBB.
void ClearPixels(const TPixmap& p, uint32_t argb);

// A new packed pixmap in `format` with the same pixels (the source itself when it already has that
// format). Alpha-less sources become opaque; A8 becomes white with its alpha; colour to A8 keeps only
// alpha. Null for a null pixmap or unknown format.
TPixmap ConvertPixmap(const TPixmap& p, int32_t format);
// A new pixmap in format 6: every pixel whose R, G, B equal (r, g, b) exactly gets alpha 0; every
// other pixel keeps its alpha.
TPixmap MaskPixmap(const TPixmap& p, uint8_t r, uint8_t g, uint8_t b);
// A new pixmap of width x height in p's format, filtered: an area average where a side shrinks,
// bilinear where it grows. Halving a side averages pixel pairs exactly. Null when a side is below 1.
TPixmap ResizePixmap(const TPixmap& p, int32_t width, int32_t height);

} // namespace lumivane
