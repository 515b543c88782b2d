// Reading picture files with FreeImage (disk or embedded bytes), with the size guard and the conversion
// to standard 8-bit colour and to top-down pixmaps.
#include "platform/draw2d/picture_file.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace lumivane
{

void FreeImageRelease::operator()(FIBITMAP* bitmap) const noexcept
{
    FreeImage_Unload(bitmap);
}

TFreeImage::TFreeImage(FIBITMAP* bitmap) : bitmap_(bitmap)
{
    if (bitmap != nullptr)
    {
        width = static_cast<int32_t>(FreeImage_GetWidth(bitmap));
        height = static_cast<int32_t>(FreeImage_GetHeight(bitmap));
    }
}

namespace
{

using BitmapPtr = std::unique_ptr<FIBITMAP, FreeImageRelease>;

struct MemoryRelease
{
    void operator()(FIMEMORY* memory) const noexcept { FreeImage_CloseMemory(memory); }
};
using MemoryPtr = std::unique_ptr<FIMEMORY, MemoryRelease>;

struct FileClose
{
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// Embedded bytes, or a regular file on disk (symlinks followed): a FIFO or a device named like a
// picture would block the reader or never end.
bool CanRead(const PictureSource& source)
{
    if (source.embedded)
        return !source.bytes.empty();
    std::error_code ec;
    return std::filesystem::status(std::filesystem::path(source.name), ec).type() ==
           std::filesystem::file_type::regular;
}

FREE_IMAGE_FORMAT FormatOf(std::string_view name)
{
    const std::string text(name);
    return FreeImage_GetFIFFromFilename(text.c_str());
}

// Decodes with FreeImage's own loaders; `flags` as FreeImage takes them.
BitmapPtr LoadBitmap(const PictureSource& source, FREE_IMAGE_FORMAT format, int flags)
{
    if (source.embedded)
    {
        if (source.bytes.empty() || source.bytes.size() > 0xFFFFFFFFu)
            return nullptr;
        // FreeImage only reads through this pointer; its memory streams are not const-correct.
        MemoryPtr memory(FreeImage_OpenMemory(const_cast<BYTE*>(source.bytes.data()),
                                              static_cast<DWORD>(source.bytes.size())));
        if (!memory)
            return nullptr;
        return BitmapPtr(FreeImage_LoadFromMemory(format, memory.get(), flags));
    }
    const std::string path(source.name);
    return BitmapPtr(FreeImage_Load(format, path.c_str(), flags));
}

// The first bytes of a picture (for the formats whose size FreeImage cannot read without decoding).
std::string HeadBytes(const PictureSource& source, std::size_t count)
{
    if (source.embedded)
    {
        const std::size_t n = std::min(count, source.bytes.size());
        return std::string(reinterpret_cast<const char*>(source.bytes.data()), n);
    }
    const std::string path(source.name);
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    std::string head(count, '\0');
    head.resize(std::fread(head.data(), 1, count, file.get()));
    return head;
}

uint32_t Le16(const std::string& s, std::size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}

// GIF: the logical screen, and the first image's own size, whichever is larger. FreeImage's GIF reader
// has no header-only mode, and LZW packs huge blank frames into a few bytes.
PictureSize GifSize(const PictureSource& source)
{
    const std::string s = HeadBytes(source, 64 * 1024);
    if (s.size() < 13 || (s.compare(0, 6, "GIF87a") != 0 && s.compare(0, 6, "GIF89a") != 0))
        return {};
    uint32_t w = Le16(s, 6);
    uint32_t h = Le16(s, 8);
    std::size_t at = 13;
    const auto flags = static_cast<uint8_t>(s[10]);
    if ((flags & 0x80) != 0)
        at += 3u * (1u << ((flags & 7) + 1));
    // Skip extension blocks up to the first image descriptor.
    while (at < s.size() && s[at] == '!')
    {
        at += 2;
        while (at < s.size() && s[at] != 0)
            at += 1 + static_cast<uint8_t>(s[at]);
        ++at;
    }
    if (at + 9 < s.size() && s[at] == ',')
    {
        w = std::max(w, Le16(s, at + 1) + Le16(s, at + 5));
        h = std::max(h, Le16(s, at + 3) + Le16(s, at + 7));
    }
    return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

bool TooManyPixels(int64_t w, int64_t h)
{
    return w * h > maxPicturePixels;
}

// Standard 8-bit colour: 24-bit or 32-bit. 16-bit-per-channel pictures are scaled down to 8 bits, float
// pictures tone-mapped (a linear stretch would turn an even picture black), other sample types scaled
// linearly, and palette and grey pictures expanded to 32 bits with their alpha.
BitmapPtr ToStandardColour(BitmapPtr bitmap)
{
    FIBITMAP* b = bitmap.get();
    switch (FreeImage_GetImageType(b))
    {
    case FIT_BITMAP:
        break;
    case FIT_RGB16:
    case FIT_RGBA16:
        return BitmapPtr(FreeImage_ConvertTo32Bits(b));
    case FIT_RGBF:
        return ToStandardColour(BitmapPtr(FreeImage_ToneMapping(b, FITMO_DRAGO03)));
    case FIT_FLOAT:
    case FIT_RGBAF:
    {
        BitmapPtr rgb(FreeImage_ConvertToRGBF(b));
        if (!rgb)
            return nullptr;
        return ToStandardColour(BitmapPtr(FreeImage_ToneMapping(rgb.get(), FITMO_DRAGO03)));
    }
    default:
        return ToStandardColour(BitmapPtr(FreeImage_ConvertToStandardType(b, TRUE)));
    }
    if (!bitmap)
        return nullptr;
    const unsigned bpp = FreeImage_GetBPP(b);
    if (bpp == 24 || bpp == 32)
        return bitmap;
    return BitmapPtr(FreeImage_ConvertTo32Bits(b));
}

// The JPEG size request that keeps both sides at least fitW x fitH: FreeImage's JPEG reader picks the
// smallest 1/2, 1/4 or 1/8 scale whose longer side is still at least the request.
int JpegSizeRequest(int64_t w, int64_t h, int64_t fitW, int64_t fitH)
{
    const int64_t longer = std::max(w, h);
    const double need =
        std::max(static_cast<double>(fitW) * static_cast<double>(longer) / static_cast<double>(w),
                 static_cast<double>(fitH) * static_cast<double>(longer) / static_cast<double>(h));
    const double request = std::ceil(need);
    if (!(request >= 1.0) || request >= static_cast<double>(longer) || request > 0x7FFF)
        return 0;
    return static_cast<int>(request);
}

void Fail(PictureFailure* why, PictureFailure reason)
{
    if (why != nullptr)
        *why = reason;
}

} // namespace

bool IsKnownPictureName(std::string_view name)
{
    return FormatOf(name) != FIF_UNKNOWN;
}

PictureSize ReadPictureSize(const PictureSource& source)
{
    const FREE_IMAGE_FORMAT format = FormatOf(source.name);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format) || !CanRead(source))
        return {};
    if (format == FIF_GIF)
        return GifSize(source);
    if (!FreeImage_FIFSupportsNoPixels(format))
        return {};
    const BitmapPtr header = LoadBitmap(source, format, FIF_LOAD_NOPIXELS);
    if (!header)
        return {};
    return {static_cast<int32_t>(std::min<unsigned>(FreeImage_GetWidth(header.get()), 0x7FFFFFFF)),
            static_cast<int32_t>(std::min<unsigned>(FreeImage_GetHeight(header.get()), 0x7FFFFFFF))};
}

TFreeImage DecodePicture(const PictureSource& source, int32_t fitWidth, int32_t fitHeight,
                         PictureFailure* why)
{
    Fail(why, PictureFailure::None);
    const FREE_IMAGE_FORMAT format = FormatOf(source.name);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
    {
        Fail(why, PictureFailure::UnknownFormat);
        return {};
    }
    if (!CanRead(source))
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    const PictureSize declared = ReadPictureSize(source);
    if (TooManyPixels(declared.width, declared.height))
    {
        Fail(why, PictureFailure::TooLarge);
        return {};
    }
    int flags = 0;
    if (format == FIF_JPEG && fitWidth > 0 && fitHeight > 0 && declared.width > 0 && declared.height > 0)
        flags = JpegSizeRequest(declared.width, declared.height, fitWidth, fitHeight) << 16;
    BitmapPtr bitmap = LoadBitmap(source, format, flags);
    if (!bitmap || !FreeImage_HasPixels(bitmap.get()))
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    // Formats without a header-only read are checked once decoded.
    if (TooManyPixels(FreeImage_GetWidth(bitmap.get()), FreeImage_GetHeight(bitmap.get())))
    {
        Fail(why, PictureFailure::TooLarge);
        return {};
    }
    bitmap = ToStandardColour(std::move(bitmap));
    if (!bitmap || FreeImage_GetWidth(bitmap.get()) == 0 || FreeImage_GetHeight(bitmap.get()) == 0)
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    return TFreeImage(bitmap.release());
}

TFreeImage RescaleFreeImage(const TFreeImage& image, int32_t w, int32_t h)
{
    if (!image || w < 1 || h < 1)
        return {};
    return TFreeImage(FreeImage_Rescale(image.Bitmap(), w, h, FILTER_BILINEAR));
}

TFreeImage FreeImageThumbnail(const TFreeImage& image, int32_t maxSide)
{
    if (!image || maxSide < 1)
        return {};
    return TFreeImage(FreeImage_MakeThumbnail(image.Bitmap(), maxSide, TRUE));
}

TPixmap FreeImageToPixmap(const TFreeImage& image)
{
    if (!image)
        return nullptr;
    BitmapPtr converted;
    FIBITMAP* source = image.Bitmap();
    if (FreeImage_GetImageType(source) != FIT_BITMAP || FreeImage_GetBPP(source) != 32)
    {
        converted.reset(FreeImage_ConvertTo32Bits(source));
        if (!converted)
            return nullptr;
        source = converted.get();
    }
    const auto w = static_cast<int32_t>(FreeImage_GetWidth(source));
    const auto h = static_cast<int32_t>(FreeImage_GetHeight(source));
    TPixmap pixmap = CreatePixmap(w, h, PF_BGRA8888);
    if (!pixmap)
        return nullptr;
    // FreeImage's 32-bit pixels are B, G, R, A in memory on little-endian machines, rows bottom-up.
    static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    for (int32_t y = 0; y < h; ++y)
    {
        const BYTE* row = FreeImage_GetScanLine(source, h - 1 - y);
        std::memcpy(pixmap->PixelPtr(0, y), row, rowBytes);
    }
    return pixmap;
}

TPixmap LoadPictureFilePixmap(const PictureSource& source, PictureFailure* why)
{
    const TFreeImage image = DecodePicture(source, 0, 0, why);
    if (!image)
        return nullptr;
    TPixmap pixmap = ConvertPixmap(FreeImageToPixmap(image), PF_RGBA8888);
    if (!pixmap)
        Fail(why, PictureFailure::Unreadable);
    return pixmap;
}

} // namespace lumivane
