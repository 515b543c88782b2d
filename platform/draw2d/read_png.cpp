// The PNG reader, on libpng: only the chunks that make the picture are read (every ancillary chunk but
// tRNS is skipped unread), samples are brought to 8-bit RGBA as rows are read, and a non-interlaced
// picture goes to the sink row by row.
#include "platform/draw2d/detail/picture_readers.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumivane::detail
{

namespace
{

// The png and info structures, zlib's inflate state and 32 KiB window, a palette: what a decode holds
// whatever the size.
constexpr int64_t fixedBytes = int64_t{128} << 10;
// A second guard behind the skipped chunks: no chunk's data is held above this, and only so many
// chunks are kept at all.
constexpr png_alloc_size_t chunkBytes = png_alloc_size_t{1} << 20;
constexpr png_uint_32 keptChunks = 64;

struct PngInput
{
    std::span<const uint8_t> file;
    std::size_t at = 0;
};

// Reading past the end is an error like any other: libpng jumps out from png_error.
void ReadBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (n > in->file.size() - in->at)
        png_error(png, "truncated");
    std::memcpy(out, in->file.data() + in->at, n);
    in->at += n;
}

[[noreturn]] void JumpOut(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Owns the read and info structures.
struct PngReader
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngInput input;

    explicit PngReader(std::span<const uint8_t> file) : input{file, 0}
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOut, IgnoreWarning);
        if (png != nullptr)
            info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

// Reads the signature and every chunk up to the picture data; the caller has set the jump target.
bool ReadInfo(PngReader& r)
{
    if (r.input.file.size() < 8 || png_sig_cmp(r.input.file.data(), 0, 8) != 0)
        return false;
    png_set_read_fn(r.png, &r.input, ReadBytes);
    // Text, Exif, ICC profiles, gamma and every other ancillary chunk (tRNS apart) are skipped unread:
    // the show uses none of them, and their lengths and compressed contents are where crafted files
    // hide their bombs.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(r.png, chunkBytes);
    png_set_chunk_cache_max(r.png, keptChunks);
    png_set_user_limits(r.png, 0x7FFFFFFF, 0x7FFFFFFF); // the pixel cap is the caller's
    png_read_info(r.png, r.info);
    return png_get_image_width(r.png, r.info) > 0 && png_get_image_height(r.png, r.info) > 0;
}

PictureHeader HeaderOf(const PngReader& r)
{
    PictureHeader header;
    header.width =
        static_cast<int32_t>(std::min<png_uint_32>(png_get_image_width(r.png, r.info), 0x7FFFFFFF));
    header.height =
        static_cast<int32_t>(std::min<png_uint_32>(png_get_image_height(r.png, r.info), 0x7FFFFFFF));
    header.declaredPixels = int64_t{header.width} * header.height;
    header.readerBytes = fixedBytes;
    // libpng's current and previous rows at the file's depth (at most 8 bytes a pixel), the row it
    // transforms in, and the reader's RGBA row.
    header.bytesPerColumn = 8 + 8 + 8 + 4;
    // An interlaced picture's passes fill the whole picture before any row is complete.
    if (png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE)
        header.readerBytes += header.declaredPixels * 4;
    return header;
}

} // namespace

std::optional<PictureHeader> ReadPngHeader(std::span<const uint8_t> file)
{
    PngReader r(file);
    if (r.png == nullptr || r.info == nullptr)
        return std::nullopt;
    if (setjmp(png_jmpbuf(r.png)) != 0)
        return std::nullopt;
    if (!ReadInfo(r))
        return std::nullopt;
    return HeaderOf(r);
}

bool DecodePng(std::span<const uint8_t> file, const PictureHeader& header, TargetSize, RowSink& sink,
               const std::stop_token& cancel)
{
    if (cancel.stop_requested())
        return false;
    // Made before the jump target is set, so a jump never skips their lifetimes.
    std::vector<uint8_t> pixels;
    PngReader r(file);
    if (r.png == nullptr || r.info == nullptr)
        return false;
    if (setjmp(png_jmpbuf(r.png)) != 0)
        return false;
    if (!ReadInfo(r))
        return false;
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (static_cast<int64_t>(width) != header.width || static_cast<int64_t>(height) != header.height)
        return false;
    // Everything to 8-bit RGBA: palettes and low-bit grey expanded, tRNS made alpha, 16 bits scaled
    // to 8, grey made colour, opaque pictures given an opaque alpha.
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    const std::size_t rowBytes = png_get_rowbytes(r.png, r.info);
    if (rowBytes != static_cast<std::size_t>(width) * 4 || !sink.Begin(header.width, header.height))
        return false;
    if (passes <= 1)
    {
        pixels.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y)
        {
            if (cancel.stop_requested())
                return false;
            png_read_row(r.png, pixels.data(), nullptr);
            sink.Row(pixels.data());
        }
        return true;
    }
    // Adam7: each pass adds pixels to rows all over the picture.
    pixels.resize(rowBytes * height);
    for (int pass = 0; pass < passes; ++pass)
    {
        for (png_uint_32 y = 0; y < height; ++y)
        {
            if (cancel.stop_requested())
                return false;
            png_read_row(r.png, pixels.data() + rowBytes * y, nullptr);
        }
    }
    for (png_uint_32 y = 0; y < height; ++y)
        sink.Row(pixels.data() + rowBytes * y);
    return true;
}

} // namespace lumivane::detail
