/*
 * Allocates, views, reads, writes, converts, masks and resizes blocks of pixels in six byte
 * layouts. Storage is one reference-counted malloc block, which a view shares with its source
 * along with the row pitch, so row loops here step by pitch rather than by width. Colour work
 * passes through a neutral RGBA value: ReadRgba unpacks a pixel, WriteRgba packs it for the target
 * format, and conversion and resizing are built on that pair. Failure is reported as a null handle
 * or a zero, and callers test for it before using the result.
 */
#include "platform/scene/pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace lumivane
{

// Builds views and fills private fields; the only other writer besides CreatePixmap.
class PixmapAccess
{
public:
    // The rectangle must already be clipped, as Window does, because nothing is checked here. The
    // pitch stays that of the source: a view at (2, 1) in an 8-pixel-wide packed RGBA pixmap
    // starts 32 + 8 = 40 bytes in and still steps 32 bytes per row.
    static TPixmap View(const PixmapData& source, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        auto view = std::make_shared<PixmapData>();
        // Sharing the block itself, not the source object, keeps the pixels alive after the source
        // handle is gone, and a view of a view holds the same block directly.
        view->storage_ = source.storage_;
        view->pixels_ = source.PixelPtr(x, y);
        view->width_ = w;
        view->height_ = h;
        view->pitch_ = source.pitch_;
        view->format_ = source.format_;
        view->bytesPerPixel_ = source.bytesPerPixel_;
        return view;
    }
};

namespace
{

// Scratch memory for resizing comes from malloc, like the pixels, so that a large resize does not swell
// the allocated-memory figure.
template <typename T> struct MallocAllocator
{
    using value_type = T;
    // Has to be spelled out, since the converting constructor below suppresses the implicit
    // default one. Containers use that converting constructor to rebind the allocator to another
    // element type.
    MallocAllocator() = default;
    template <typename U> MallocAllocator(const MallocAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        // A container does not test for null, so failure must be thrown; ResizePixmap catches it
        // and returns null.
        void* m = std::malloc(n * sizeof(T));
        if (m == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(m);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    // With no members to compare, two allocators are equal, so one vector may take over and free
    // memory that another one allocated.
    friend bool operator==(const MallocAllocator&, const MallocAllocator&) = default;
};
template <typename T> using MallocVector = std::vector<T, MallocAllocator<T>>;

// Common form between formats. The defaults are opaque black, which is what ReadRgba yields for an
// unknown format.
struct Rgba
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// px must have as many readable bytes as BytesPerPixel gives for the format. Channels the format
// lacks are filled in, so grey is repeated three times and missing alpha becomes 255.
Rgba ReadRgba(const uint8_t* px, int32_t format)
{
    switch (format)
    {
    case PF_I8:
        return {px[0], px[0], px[0], 255};
    case PF_A8:
        return {255, 255, 255, px[0]};
    case PF_RGB888:
        return {px[0], px[1], px[2], 255};
    case PF_BGR888:
        return {px[2], px[1], px[0], 255};
    case PF_BGRA8888:
        return {px[2], px[1], px[0], px[3]};
    case PF_RGBA8888:
        return {px[0], px[1], px[2], px[3]};
    default:
        return {};
    }
}

void WriteRgba(uint8_t* px, int32_t format, Rgba c)
{
    switch (format)
    {
    case PF_I8:
        // The sum is computed as int, so 3 * 255 = 765 does not wrap. Division truncates: pure red
        // gives 85, while a grey read by ReadRgba comes back unchanged.
        px[0] = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
        break;
    case PF_A8:
        px[0] = c.a;
        break;
    case PF_RGB888:
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
        break;
    case PF_BGR888:
        px[0] = c.b;
        px[1] = c.g;
        px[2] = c.r;
        break;
    case PF_BGRA8888:
        px[0] = c.b;
        px[1] = c.g;
        px[2] = c.r;
        px[3] = c.a;
        break;
    case PF_RGBA8888:
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
        px[3] = c.a;
        break;
    default:
        break;
    }
}

// Null is tested first, so the size reads after it are reached only with a real pixmap.
bool Inside(const TPixmap& p, int32_t x, int32_t y)
{
    return p != nullptr && x >= 0 && y >= 0 && x < p->Width() && y < p->Height();
}

// Source taps and weights for one destination index along one axis.
struct Tap
{
    int32_t first = 0;
    int32_t count = 0;
    // Index of this tap's first weight in the list shared by the whole axis; its count weights
    // follow from there.
    size_t weightStart = 0;
};

// Area average where the axis shrinks (each destination pixel covers [d, d+1) * src/dst of the source),
// bilinear between pixel centres where it grows or stays.
void BuildTaps(int32_t src, int32_t dst, MallocVector<Tap>& taps, MallocVector<float>& weights)
{
    // Both lists are rebuilt from scratch, and dst must be at least 1 because it is the divisor
    // below.
    taps.assign(static_cast<size_t>(dst), Tap{});
    weights.clear();
    const double ratio = static_cast<double>(src) / static_cast<double>(dst);
    for (int32_t d = 0; d < dst; ++d)
    {
        Tap& tap = taps[static_cast<size_t>(d)];
        tap.weightStart = weights.size();
        if (ratio > 1.0)
        {
            // Shrinking 5 to 2 gives ratio 2.5. Index 0 covers [0, 2.5), pixels 0 to 2 with
            // weights 0.4, 0.4, 0.2; index 1 covers [2.5, 5), pixels 2 to 4 with weights 0.2, 0.4,
            // 0.4.
            const double lo = d * ratio;
            const double hi = (d + 1) * ratio;
            const auto first = static_cast<int32_t>(std::floor(lo));
            // hi is exclusive, hence the - 1. The cap at src - 1 keeps a hi that rounds slightly
            // above src from adding a pixel past the edge.
            const int32_t last = std::min(src - 1, static_cast<int32_t>(std::ceil(hi)) - 1);
            tap.first = first;
            tap.count = last - first + 1;
            for (int32_t s = first; s <= last; ++s)
            {
                // Overlap of source pixel [s, s + 1) with the covered span; dividing by the span's
                // length makes the weights add up to 1, so brightness is kept.
                const double cover = std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s));
                weights.push_back(static_cast<float>(cover / ratio));
            }
        }
        else
        {
            // Growing 2 to 4 gives centres -0.25, 0.25, 0.75 and 1.25. The outer two clamp to
            // pixels 0 and 1, the inner two mix them 0.75/0.25 and 0.25/0.75. At equal size the
            // centre is d itself, so each pixel is copied.
            const double centre = (d + 0.5) * ratio - 0.5;
            const double clamped = std::clamp(centre, 0.0, static_cast<double>(src - 1));
            const auto first = static_cast<int32_t>(std::floor(clamped));
            const double frac = clamped - first;
            // A second tap is added only if it exists and has weight, which keeps the last pixel
            // from reading beyond the axis.
            if (first + 1 < src && frac > 0.0)
            {
                tap.first = first;
                tap.count = 2;
                weights.push_back(static_cast<float>(1.0 - frac));
                weights.push_back(static_cast<float>(frac));
            }
            else
            {
                tap.first = first;
                tap.count = 1;
                weights.push_back(1.0f);
            }
        }
    }
}

} // namespace

// The 0 for an unknown format doubles as the validity test in CreatePixmap and ConvertPixmap.
int32_t BytesPerPixel(int32_t format)
{
    switch (format)
    {
    case PF_I8:
    case PF_A8:
        return 1;
    case PF_RGB888:
    case PF_BGR888:
        return 3;
    case PF_BGRA8888:
    case PF_RGBA8888:
        return 4;
    default:
        return 0;
    }
}

// Texture loading asks this before converting to RGBA, since afterwards the format would report
// alpha whatever the source was.
bool FormatHasAlpha(int32_t format)
{
    return format == PF_A8 || format == PF_BGRA8888 || format == PF_RGBA8888;
}

TPixmap PixmapData::Window(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    // Clip to the pixmap, in 64 bits so that huge arguments cannot overflow.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, width_);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, height_);
    // Also catches a zero or negative w or h, because the far edge then does not lie beyond the
    // near one.
    if (x1 <= x0 || y1 <= y0)
        return nullptr;
    return PixmapAccess::View(*this, static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                              static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0));
}

TPixmap CreatePixmap(int32_t width, int32_t height, int32_t format)
{
    const int32_t bpp = BytesPerPixel(format);
    if (bpp == 0 || width < 1 || height < 1)
        return nullptr;
    const int64_t pitch = static_cast<int64_t>(width) * bpp;
    const int64_t bytes = pitch * height;
    // Keeping the total within int32_t means the pitch fits its 32-bit field too. At 4 bytes per
    // pixel a square of 23170 passes (2147395600 bytes) and one of 23171 does not.
    if (bytes > std::numeric_limits<int32_t>::max())
        return nullptr;
    void* memory = std::malloc(static_cast<size_t>(bytes));
    if (memory == nullptr)
        return nullptr;
    auto p = std::make_shared<PixmapData>();
    // The deleter must be free to match malloc; the default one would use delete.
    p->storage_ = std::shared_ptr<uint8_t>(static_cast<uint8_t*>(memory), [](uint8_t* m) { std::free(m); });
    p->pixels_ = static_cast<uint8_t*>(memory);
    p->width_ = width;
    p->height_ = height;
    p->pitch_ = static_cast<int32_t>(pitch);
    p->format_ = format;
    p->bytesPerPixel_ = bpp;
    return p;
}

TPixmap CopyPixmap(const TPixmap& p)
{
    if (p == nullptr)
        return nullptr;
    TPixmap out = CreatePixmap(p->Width(), p->Height(), p->Format());
    if (out == nullptr)
        return nullptr;
    // Rows are copied one at a time because p may be a view whose pitch is wider than its rows,
    // while the copy is packed.
    const auto rowBytes = static_cast<size_t>(p->Width()) * static_cast<size_t>(p->BytesPerPixel());
    for (int32_t y = 0; y < p->Height(); ++y)
        std::memcpy(out->PixelPtr(0, y), p->PixelPtr(0, y), rowBytes);
    return out;
}

int32_t PixmapWidth(const TPixmap& p)
{
    return p != nullptr ? p->Width() : 0;
}
int32_t PixmapHeight(const TPixmap& p)
{
    return p != nullptr ? p->Height() : 0;
}
int32_t PixmapPitch(const TPixmap& p)
{
    return p != nullptr ? p->Pitch() : 0;
}
int32_t PixmapFormat(const TPixmap& p)
{
    return p != nullptr ? p->Format() : 0;
}
uint8_t* PixmapPixelPtr(const TPixmap& p, int32_t x, int32_t y)
{
    return Inside(p, x, y) ? p->PixelPtr(x, y) : nullptr;
}

TPixmap PixmapWindow(const TPixmap& p, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return p != nullptr ? p->Window(x, y, w, h) : nullptr;
}

uint32_t ReadPixel(const TPixmap& p, int32_t x, int32_t y)
{
    if (!Inside(p, x, y))
        return 0;
    const Rgba c = ReadRgba(p->PixelPtr(x, y), p->Format());
    // Alpha is widened to unsigned before the shift; as a promoted int, 255 << 24 would not fit.
    // BGRA bytes 10, 20, 30, FF in hex read as 0xFF302010.
    return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.g) << 8) | c.b;
}

void WritePixel(const TPixmap& p, int32_t x, int32_t y, uint32_t argb)
{
    if (!Inside(p, x, y))
        return;
    const Rgba c{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                 static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    WriteRgba(p->PixelPtr(x, y), p->Format(), c);
}

void ClearPixels(const TPixmap& p, uint32_t argb)
{
    if (p == nullptr)
        return;
    // Going pixel by pixel leaves bytes between the rows of a view alone, as they belong to the
    // surrounding pixmap.
    for (int32_t y = 0; y < p->Height(); ++y)
        for (int32_t x = 0; x < p->Width(); ++x)
            WritePixel(p, x, y, argb);
}

TPixmap ConvertPixmap(const TPixmap& p, int32_t format)
{
    if (p == nullptr || BytesPerPixel(format) == 0)
        return nullptr;
    // The result is then the same object, so writing to it changes p; a caller that modifies the
    // result must copy first, as MaskPixmap does.
    if (p->Format() == format)
        return p;
    TPixmap out = CreatePixmap(p->Width(), p->Height(), format);
    if (out == nullptr)
        return nullptr;
    const int32_t from = p->Format();
    const int32_t fromBpp = p->BytesPerPixel();
    const int32_t toBpp = out->BytesPerPixel();
    for (int32_t y = 0; y < p->Height(); ++y)
    {
        // Both pointers restart from their own row address, since the two pitches and pixel sizes
        // can differ.
        const uint8_t* src = p->PixelPtr(0, y);
        uint8_t* dst = out->PixelPtr(0, y);
        for (int32_t x = 0; x < p->Width(); ++x, src += fromBpp, dst += toBpp)
            WriteRgba(dst, format, ReadRgba(src, from));
    }
    return out;
}

TPixmap MaskPixmap(const TPixmap& p, uint8_t r, uint8_t g, uint8_t b)
{
    TPixmap rgba = ConvertPixmap(p, PF_RGBA8888);
    if (rgba == nullptr)
        return nullptr;
    // Converted pixels are already private and can be edited in place; an unconverted handle is
    // the caller's own pixmap and needs a copy.
    TPixmap out = rgba == p ? CopyPixmap(p) : rgba;
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < out->Height(); ++y)
    {
        uint8_t* px = out->PixelPtr(0, y);
        for (int32_t x = 0; x < out->Width(); ++x, px += 4)
        {
            if (px[0] == r && px[1] == g && px[2] == b)
                px[3] = 0;
        }
    }
    return out;
}

TPixmap ResizePixmap(const TPixmap& p, int32_t width, int32_t height)
{
    if (p == nullptr || width < 1 || height < 1)
        return nullptr;
    TPixmap out = CreatePixmap(width, height, p->Format());
    if (out == nullptr)
        return nullptr;
    const int32_t srcW = p->Width();
    const int32_t srcH = p->Height();
    const int32_t format = p->Format();

    // Separable: rows first into a float buffer of srcH x width (RGBA), then columns.
    MallocVector<Tap> xTaps;
    MallocVector<float> xWeights;
    MallocVector<Tap> yTaps;
    MallocVector<float> yWeights;

    const auto stride = static_cast<size_t>(width) * 4;
    MallocVector<float> rows;
    try
    {
        // Takes 16 bytes per entry, so 1000 source rows at width 500 need 8 MB. Staying in float
        // between the passes means values are rounded once, at the end.
        rows.resize(static_cast<size_t>(srcH) * stride);
        BuildTaps(srcW, width, xTaps, xWeights);
        BuildTaps(srcH, height, yTaps, yWeights);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    for (int32_t y = 0; y < srcH; ++y)
    {
        float* row = rows.data() + static_cast<size_t>(y) * stride;
        for (int32_t dx = 0; dx < width; ++dx)
        {
            const Tap& tap = xTaps[static_cast<size_t>(dx)];
            float acc[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < tap.count; ++k)
            {
                const Rgba c = ReadRgba(p->PixelPtr(tap.first + k, y), format);
                const float wgt = xWeights[tap.weightStart + static_cast<size_t>(k)];
                acc[0] += wgt * c.r;
                acc[1] += wgt * c.g;
                acc[2] += wgt * c.b;
                acc[3] += wgt * c.a;
            }
            std::copy(acc, acc + 4, row + static_cast<size_t>(dx) * 4);
        }
    }
    // Rounds to nearest with halves going up, so averaging 10 and 13 gives 12; the clamp holds the
    // result in byte range before the cast.
    const auto toByte = [](float v)
    { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(std::lround(v)), 0, 255)); };
    for (int32_t dy = 0; dy < height; ++dy)
    {
        const Tap& tap = yTaps[static_cast<size_t>(dy)];
        for (int32_t dx = 0; dx < width; ++dx)
        {
            float acc[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < tap.count; ++k)
            {
                // The column pass reads the row buffer alone, where x is already in destination
                // pixels, so only y goes through taps.
                const float* src =
                    rows.data() + static_cast<size_t>(tap.first + k) * stride + static_cast<size_t>(dx) * 4;
                const float wgt = yWeights[tap.weightStart + static_cast<size_t>(k)];
                for (int c = 0; c < 4; ++c)
                    acc[c] += wgt * src[c];
            }
            WriteRgba(out->PixelPtr(dx, dy), format,
                      Rgba{toByte(acc[0]), toByte(acc[1]), toByte(acc[2]), toByte(acc[3])});
        }
    }
    return out;
}

} // namespace lumivane
