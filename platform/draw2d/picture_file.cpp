// Reading picture files with FreeImage (disk or embedded bytes), with the size guard and the conversion
// to standard 8-bit colour and to top-down pixmaps.
#include "platform/draw2d/picture_file.h"

#include "platform/system/paths.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <unistd.h>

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
        pictureWidth = width;
        pictureHeight = height;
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

// Opens a disk picture for reading only when it is a regular file, checked on the open file itself so
// that nothing can be put in its place after CanRead; the open does not wait for a FIFO's writer.
FilePtr OpenPictureFile(std::string_view name)
{
    const int fd = OpenRegularFile(std::string(name), O_RDONLY);
    if (fd < 0)
        return nullptr;
    FilePtr file(::fdopen(fd, "rb"));
    if (!file)
        ::close(fd);
    return file;
}

// FreeImage's stream calls over a FILE*, as its own file loader has them.
unsigned DLL_CALLCONV ReadStream(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<std::FILE*>(handle)));
}

unsigned DLL_CALLCONV WriteNothing(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV SeekStream(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(handle), offset, origin);
}

long DLL_CALLCONV TellStream(fi_handle handle)
{
    return std::ftell(static_cast<std::FILE*>(handle));
}

// The formats read, by file name extension (compared without regard to case). Only decoders that have
// stood up to fuzzing belong here: FreeImage's readers of other formats crash, loop for ever or decode
// a declared size in full on small crafted files, so a file of any other format is not a picture.
struct ReadFormat
{
    std::string_view extension;
    FREE_IMAGE_FORMAT format;
};
constexpr ReadFormat readFormats[] = {
    {"jpg", FIF_JPEG},  {"jpeg", FIF_JPEG}, {"jpe", FIF_JPEG},  {"jif", FIF_JPEG},
    {"jfif", FIF_JPEG}, {"png", FIF_PNG},   {"gif", FIF_GIF},   {"webp", FIF_WEBP},
    {"bmp", FIF_BMP},   {"tif", FIF_TIFF},  {"tiff", FIF_TIFF},
};

bool SameLetters(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The format of a file name's extension (after the last dot of its last path part), FIF_UNKNOWN for
// anything not in readFormats.
FREE_IMAGE_FORMAT FormatOf(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos)
        return FIF_UNKNOWN;
    const std::string_view extension = file.substr(dot + 1);
    for (const ReadFormat& f : readFormats)
        if (SameLetters(extension, f.extension))
            return FreeImage_FIFSupportsReading(f.format) ? f.format : FIF_UNKNOWN;
    return FIF_UNKNOWN;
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
    const FilePtr file = OpenPictureFile(source.name);
    if (!file)
        return nullptr;
    FreeImageIO io = {ReadStream, WriteNothing, SeekStream, TellStream};
    return BitmapPtr(FreeImage_LoadFromHandle(format, &io, file.get(), flags));
}

// A picture's bytes from the start, in order, through a small buffer: walking the headers of a long
// file costs reading it, never holding it.
class ByteReader
{
public:
    explicit ByteReader(const PictureSource& source)
    {
        if (source.embedded)
            bytes_ = source.bytes;
        else
            file_ = OpenPictureFile(source.name);
    }

    // False when fewer than n bytes are left.
    bool Read(uint8_t* out, std::size_t n)
    {
        if (file_)
            return std::fread(out, 1, n, file_.get()) == n;
        if (n > bytes_.size() - at_)
            return false;
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }

    // False when fewer than n bytes are left. Reads through a file rather than seeking, so a length
    // field can never take the walk past the end unnoticed.
    bool Skip(uint64_t n)
    {
        if (!file_)
        {
            if (n > bytes_.size() - at_)
                return false;
            at_ += static_cast<std::size_t>(n);
            return true;
        }
        uint8_t scratch[4096];
        while (n > 0)
        {
            const auto step = static_cast<std::size_t>(std::min<uint64_t>(n, sizeof scratch));
            if (std::fread(scratch, 1, step, file_.get()) != step)
                return false;
            n -= step;
        }
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
    FilePtr file_;
};

uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | (Le16(p + 2) << 16);
}

uint32_t Be16(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | static_cast<uint32_t>(p[1]);
}

uint32_t Be32(const uint8_t* p)
{
    return (Be16(p) << 16) | Be16(p + 2);
}

// GIF: the logical screen, and the first frame's extent (its offset plus its size), whichever is larger
// on each side; {0, 0} when the blocks do not lead to a frame. FreeImage's GIF reader has no header-only
// read, and LZW packs a huge blank frame into a few bytes, so the walk goes from the header block by
// block to the first image descriptor, however many bytes of extensions (comments, application data)
// come before it. Every step reads at least one byte: the walk ends within the file's length.
PictureSize GifSize(const PictureSource& source)
{
    ByteReader in(source);
    uint8_t screen[13];
    if (!in.Read(screen, sizeof screen) ||
        (std::memcmp(screen, "GIF87a", 6) != 0 && std::memcmp(screen, "GIF89a", 6) != 0))
        return {};
    constexpr uint8_t colourTableFlag = 0x80;
    const uint8_t flags = screen[10];
    if ((flags & colourTableFlag) != 0 && !in.Skip(3u << ((flags & 7) + 1)))
        return {};
    constexpr uint8_t extensionIntroducer = 0x21;
    constexpr uint8_t imageSeparator = 0x2C;
    for (;;)
    {
        uint8_t block[2];
        if (!in.Read(block, 1))
            return {};
        if (block[0] == imageSeparator)
        {
            uint8_t frame[8];
            if (!in.Read(frame, sizeof frame))
                return {};
            const uint32_t w = std::max(Le16(screen + 6), Le16(frame) + Le16(frame + 4));
            const uint32_t h = std::max(Le16(screen + 8), Le16(frame + 2) + Le16(frame + 6));
            return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
        }
        // Anything but an extension here (the trailer, stray bytes) means no frame follows.
        if (block[0] != extensionIntroducer || !in.Read(block + 1, 1))
            return {};
        // The extension's data: sub-blocks of a length byte and that many bytes, up to a zero length.
        for (;;)
        {
            uint8_t length = 0;
            if (!in.Read(&length, 1))
                return {};
            if (length == 0)
                break;
            if (!in.Skip(length))
                return {};
        }
    }
}

// An uncompressed BMP (no compression or bit-field masks) holds every row it declares. One whose pixel
// data is cut short is a broken file, and FreeImage would still allocate and fill the whole declared
// picture: a 3 KB file declaring 16 x 8 million pixels took half a gigabyte and seconds to decode. Other
// compressions (run lengths, embedded JPEG or PNG) are left to the pixel cap. The last row's padding
// may be missing, as some writers leave it out.
bool BmpHoldsItsPixels(const PictureSource& source)
{
    ByteReader in(source);
    uint8_t header[34];
    if (!in.Read(header, sizeof header) || header[0] != 'B' || header[1] != 'M')
        return true; // not a BMP header: FreeImage refuses it on its own
    const uint32_t dataOffset = Le32(header + 10);
    const uint32_t infoSize = Le32(header + 14);
    uint64_t width = 0;
    uint64_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = 0;
    if (infoSize == 12)
    {
        width = Le16(header + 18);
        height = Le16(header + 20);
        bitsPerPixel = Le16(header + 24);
    }
    else if (infoSize >= 40)
    {
        const auto magnitude = [](uint32_t v) { return v >= 0x80000000u ? uint64_t{0x100000000} - v : v; };
        width = magnitude(Le32(header + 18));
        height = magnitude(Le32(header + 22)); // negative: rows stored top-down
        bitsPerPixel = Le16(header + 28);
        compression = Le32(header + 30);
    }
    else
    {
        return true;
    }
    constexpr uint32_t uncompressed = 0;
    constexpr uint32_t bitFields = 3;
    constexpr uint32_t alphaBitFields = 6;
    if ((compression != uncompressed && compression != bitFields && compression != alphaBitFields) ||
        width == 0 || height == 0 || bitsPerPixel == 0 || bitsPerPixel > 64)
        return true;
    if (width * height > static_cast<uint64_t>(maxPicturePixels))
        return false; // also keeps the sums below far from overflowing
    const uint64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    const uint64_t lastRowBytes = (width * bitsPerPixel + 7) / 8;
    const uint64_t end = uint64_t{dataOffset} + rowBytes * (height - 1) + lastRowBytes;
    return end <= sizeof header || in.Skip(end - sizeof header);
}

// The same for an uncompressed TIFF: its file is at least as large as its pixel data, which takes at least
// one bit a sample. Only the first image's directory is read; a directory that cannot be read, or any
// compression, is left to FreeImage and the pixel cap.
bool TiffHoldsItsPixels(const PictureSource& source)
{
    ByteReader in(source);
    uint8_t header[8];
    if (!in.Read(header, sizeof header))
        return true;
    const bool little = header[0] == 'I' && header[1] == 'I';
    if (!little && !(header[0] == 'M' && header[1] == 'M'))
        return true;
    const auto u16 = [little](const uint8_t* p) { return little ? Le16(p) : Be16(p); };
    const auto u32 = [little](const uint8_t* p) { return little ? Le32(p) : Be32(p); };
    const uint32_t directoryAt = u32(header + 4);
    if (directoryAt < sizeof header || !in.Skip(directoryAt - sizeof header))
        return true;
    uint8_t countBytes[2];
    if (!in.Read(countBytes, sizeof countBytes))
        return true;
    constexpr uint16_t shortType = 3;
    constexpr uint32_t imageWidthTag = 256;
    constexpr uint32_t imageLengthTag = 257;
    constexpr uint32_t bitsPerSampleTag = 258;
    constexpr uint32_t compressionTag = 259;
    constexpr uint32_t samplesPerPixelTag = 277;
    constexpr uint32_t noCompression = 1;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t samples = 1;
    uint64_t bitsPerSample = 1;           // the least a sample can take, when the value is not given in place
    uint32_t compression = noCompression; // when the tag is missing
    const uint32_t count = u16(countBytes);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t entry[12];
        if (!in.Read(entry, sizeof entry))
            return true;
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        const uint32_t values = u32(entry + 4);
        const uint32_t value = type == shortType ? u16(entry + 8) : u32(entry + 8);
        if (values != 1)
            continue;
        if (tag == imageWidthTag)
            width = value;
        else if (tag == imageLengthTag)
            height = value;
        else if (tag == bitsPerSampleTag)
            bitsPerSample = std::max<uint64_t>(value, 1);
        else if (tag == compressionTag)
            compression = value;
        else if (tag == samplesPerPixelTag)
            samples = std::max<uint64_t>(value, 1);
    }
    if (compression != noCompression || width == 0 || height == 0)
        return true;
    if (width * height > static_cast<uint64_t>(maxPicturePixels) || samples > 64 || bitsPerSample > 64)
        return false;
    const uint64_t pixelBytes = height * ((width * samples * bitsPerSample + 7) / 8);
    const uint64_t read = uint64_t{directoryAt} + 2 + uint64_t{count} * 12;
    return pixelBytes <= read || in.Skip(pixelBytes - read);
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

bool IsJpegPictureName(std::string_view name)
{
    return FormatOf(name) == FIF_JPEG;
}

PictureSize ReadPictureSize(const PictureSource& source)
{
    const FREE_IMAGE_FORMAT format = FormatOf(source.name);
    if (format == FIF_UNKNOWN || !CanRead(source))
        return {};
    if (format == FIF_GIF)
        return GifSize(source);
    // FreeImage reads the other formats' headers alone (JPEG, PNG, WebP, BMP, TIFF). Its GIF reader
    // takes the header-only flag and decodes in full all the same, so it is never asked.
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
    if (format == FIF_UNKNOWN)
    {
        Fail(why, PictureFailure::UnknownFormat);
        return {};
    }
    if (!CanRead(source))
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    // The pixel cap applies before any pixel is decoded; a header that cannot be read is not decoded
    // blind.
    const PictureSize declared = ReadPictureSize(source);
    if (declared.width <= 0 || declared.height <= 0)
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    if (TooManyPixels(declared.width, declared.height))
    {
        Fail(why, PictureFailure::TooLarge);
        return {};
    }
    if ((format == FIF_BMP && !BmpHoldsItsPixels(source)) ||
        (format == FIF_TIFF && !TiffHoldsItsPixels(source)))
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    int flags = 0;
    if (format == FIF_JPEG && fitWidth > 0 && fitHeight > 0)
        flags = JpegSizeRequest(declared.width, declared.height, fitWidth, fitHeight) << 16;
    BitmapPtr bitmap = LoadBitmap(source, format, flags);
    if (!bitmap || !FreeImage_HasPixels(bitmap.get()))
    {
        Fail(why, PictureFailure::Unreadable);
        return {};
    }
    // Should a decoder make more of a file than its header said, the cap still holds.
    const unsigned decodedW = FreeImage_GetWidth(bitmap.get());
    const unsigned decodedH = FreeImage_GetHeight(bitmap.get());
    if (TooManyPixels(decodedW, decodedH))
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
    TFreeImage image(bitmap.release());
    // A JPEG decoded at 1/2, 1/4 or 1/8 stands for the whole picture of the header's size.
    const bool reduced = flags != 0 && (decodedW < static_cast<unsigned>(declared.width) ||
                                        decodedH < static_cast<unsigned>(declared.height));
    if (reduced)
    {
        image.pictureWidth = declared.width;
        image.pictureHeight = declared.height;
    }
    return image;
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
