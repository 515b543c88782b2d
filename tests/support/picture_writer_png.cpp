// Test pictures: PNG through libpng, every colour type at the depths it allows, interlaced or not.
#include "tests/support/picture_writer.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace lumivane::test
{
namespace
{

// Turns an RGBA picture into a PNG held in memory by driving libpng. EncodePng checks size, depth
// and transparency first, then sets the header, then any palette or transparent colour, converts
// the pixels into packed rows and writes them in one go. libpng hands its output to Append, which
// adds it to the byte vector registered with the write struct. Bad options and libpng errors both
// end in an abort, so no error path returns to the caller and no setjmp is needed.
[[noreturn]] void Abort(const char* why)
{
    std::fprintf(stderr, "EncodePng: %s\n", why);
    std::abort();
}

// libpng requires its error callback not to return. Aborting meets that without a longjmp, which
// would skip the destructors of the vectors in EncodePng.
[[noreturn]] void Fail(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "EncodePng: libpng failed: %s\n", message);
    std::abort();
}

// Unlike Fail this returns, so libpng carries on and the picture is still written.
void Warn(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "EncodePng: libpng warns: %s\n", message);
}

// libpng calls this many times for one picture, so it must add to the end. The io pointer is the
// `out` that EncodePng registers, which has to outlive the last write.
void Append(png_structp png, png_bytep data, png_size_t length)
{
    Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Memory needs no flushing, but the callback must be there: given a null one, libpng falls back to
// its own flush, which treats the io pointer as a FILE*.
void Flush(png_structp) {}

// Owns the write struct and its info struct together, as libpng destroys them.
class PngWriter
{
public:
    PngWriter()
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Warn);
        if (png_ == nullptr)
            Abort("no write struct");
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr)
            Abort("no info struct");
    }
    // A copy would hold the same two pointers and destroy them a second time.
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    png_structp Png() const noexcept { return png_; }
    png_infop Info() const noexcept { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// EncodePng asks this before any conversion, and later steps lean on the answer: a palette depth
// of at most 8 keeps every index within a uint8_t, and the channels that go through Widen are 8 or
// 16 bits.
bool DepthAllowed(PngColour colour, int depth)
{
    switch (colour)
    {
    case PngColour::Grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColour::Palette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColour::GreyAlpha:
    case PngColour::Rgb:
    case PngColour::Rgba:
        return depth == 8 || depth == 16;
    }
    // Reached only by a value outside the enum, which is thereby refused before ColourType or
    // Channels can fall through to their RGB defaults.
    return false;
}

int ColourType(PngColour colour)
{
    switch (colour)
    {
    case PngColour::Grey:
        return PNG_COLOR_TYPE_GRAY;
    case PngColour::GreyAlpha:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PngColour::Rgb:
        return PNG_COLOR_TYPE_RGB;
    case PngColour::Rgba:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngColour::Palette:
        return PNG_COLOR_TYPE_PALETTE;
    }
    return PNG_COLOR_TYPE_RGB;
}

int Channels(PngColour colour)
{
    switch (colour)
    {
    case PngColour::Grey:
    case PngColour::Palette:
        return 1;
    case PngColour::GreyAlpha:
        return 2;
    case PngColour::Rgb:
        return 3;
    case PngColour::Rgba:
        return 4;
    }
    return 3;
}

// The luminance of an RGB pixel as a grey sample of `depth` bits (0 .. 2^depth - 1); at 16 bits that is
// the 8-bit luminance times 257.
int Grey(const uint8_t* px, int depth)
{
    // The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly 255.
    const int y = (299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000;
    const int top = (1 << depth) - 1;
    // Scales 0..255 to 0..top, rounded. Luminance 128 at 2 bits gives (128 * 3 + 127) / 255 = 2;
    // at 1 bit, 128 is the lowest value that becomes 1.
    return (y * top + 127) / 255;
}

int SquaredDistance(const uint8_t* a, const std::array<uint8_t, 4>& b, bool withAlpha)
{
    int sum = 0;
    for (int i = 0; i < (withAlpha ? 4 : 3); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum;
}

// A palette of the picture's colours in the order they first appear, at most `capacity` of them;
// without alphas the colours are told apart by RGB alone.
struct Palette
{
    std::vector<std::array<uint8_t, 4>> colours;
    std::vector<uint8_t> indices; // one per pixel
};

// Each pixel is compared with the colours listed so far. With capacity 2 and black and white
// listed, (200, 200, 200) is 9075 from white and 120000 from black, so it gets white's index.
Palette MakePalette(const TestPicture& picture, std::size_t capacity, bool withAlpha)
{
    Palette palette;
    const std::size_t pixels = picture.rgba.size() / 4;
    palette.indices.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
    {
        const uint8_t* px = picture.rgba.data() + i * 4;
        std::size_t best = 0;
        int bestDistance = std::numeric_limits<int>::max();
        // A distance of 0 is an exact match, so the search can stop there.
        for (std::size_t c = 0; c < palette.colours.size() && bestDistance != 0; ++c)
        {
            const int distance = SquaredDistance(px, palette.colours[c], withAlpha);
            // Strictly less, so among equally near colours the first listed wins.
            if (distance < bestDistance)
            {
                best = c;
                bestDistance = distance;
            }
        }
        // While there is room, any inexact match becomes a new entry; the nearest colour is used
        // only once the palette is full. The first pixel always lands here, as the empty list
        // leaves the distance at its maximum.
        if (bestDistance != 0 && palette.colours.size() < capacity)
        {
            best = palette.colours.size();
            palette.colours.push_back({px[0], px[1], px[2], withAlpha ? px[3] : uint8_t{255}});
        }
        palette.indices[i] = static_cast<uint8_t>(best);
    }
    return palette;
}

// Puts a sample of `depth` bits at sample position `at` of a row (16 bits: big-endian, as PNG stores
// them); samples below 8 bits are packed from the high bits down.
void PutSample(std::vector<uint8_t>& row, std::size_t at, int value, int depth)
{
    if (depth == 16)
    {
        row[at * 2] = static_cast<uint8_t>(value >> 8);
        row[at * 2 + 1] = static_cast<uint8_t>(value & 0xFF);
        return;
    }
    if (depth == 8)
    {
        row[at] = static_cast<uint8_t>(value);
        return;
    }
    const std::size_t perByte = 8 / static_cast<std::size_t>(depth);
    // At 2 bits, sample 5 is the second of byte 1: the shift is 8 - 2 * 2 = 4, so value 3 sets
    // 0x30.
    const int shift = 8 - depth * static_cast<int>(at % perByte + 1);
    // ORs into the byte to keep its neighbours, so the row must start zeroed, each position be
    // written once, and the value fit in `depth` bits.
    row[at / perByte] = static_cast<uint8_t>(row[at / perByte] | (value << shift));
}

// An 8-bit channel value at `depth` bits: 16 bits repeat the byte, so 255 stays full.
int Widen(uint8_t value, int depth)
{
    return depth == 16 ? value * 257 : value;
}

} // namespace

Bytes EncodePng(const TestPicture& picture, const PngOptions& options)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        Abort("the picture's size and its pixels disagree");
    const int depth = options.bitDepth;
    if (!DepthAllowed(options.colour, depth))
        Abort("that bit depth is not allowed for that colour type");
    const bool hasAlpha = options.colour == PngColour::GreyAlpha || options.colour == PngColour::Rgba;
    if (options.transparency && hasAlpha)
        Abort("a tRNS chunk is not allowed with an alpha channel");

    PngWriter writer;
    png_structp png = writer.Png();
    png_infop info = writer.Info();
    Bytes out;
    png_set_write_fn(png, &out, Append, Flush);
    // Must come before the palette and tRNS calls, since libpng checks those against the colour
    // type and depth set here.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 depth, ColourType(options.colour),
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    Palette palette;
    if (options.colour == PngColour::Palette)
    {
        palette = MakePalette(picture, std::size_t{1} << depth, options.transparency);
        std::vector<png_color> entries;
        std::vector<png_byte> alphas;
        for (const std::array<uint8_t, 4>& c : palette.colours)
        {
            entries.push_back(png_color{c[0], c[1], c[2]});
            alphas.push_back(c[3]);
        }
        // Holds only the colours found, which may be fewer than 2^depth.
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        if (options.transparency)
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    else if (options.transparency)
    {
        // The key goes through the same conversion as the rows, so it matches pixel (0, 0)
        // exactly. Every pixel that converts to the same sample turns transparent too: for 1-bit
        // grey with a black first pixel, that is all luminances below 128.
        const uint8_t* first = picture.At(0, 0);
        png_color_16 key{};
        if (options.colour == PngColour::Grey)
            key.gray = static_cast<png_uint_16>(Grey(first, depth));
        else
        {
            key.red = static_cast<png_uint_16>(Widen(first[0], depth));
            key.green = static_cast<png_uint_16>(Widen(first[1], depth));
            key.blue = static_cast<png_uint_16>(Widen(first[2], depth));
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }

    const int channels = Channels(options.colour);
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(channels * depth) + 7) / 8;
    // The zero fill is what PutSample relies on below 8 bits, and it leaves the spare bits at the
    // end of a row at 0.
    std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(picture.height),
                                           std::vector<uint8_t>(rowBytes, 0));
    for (int32_t y = 0; y < picture.height; ++y)
    {
        std::vector<uint8_t>& row = rows[static_cast<std::size_t>(y)];
        for (int32_t x = 0; x < picture.width; ++x)
        {
            const uint8_t* px = picture.At(x, y);
            const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            switch (options.colour)
            {
            case PngColour::Grey:
                PutSample(row, at, Grey(px, depth), depth);
                break;
            case PngColour::GreyAlpha:
                PutSample(row, at, Grey(px, depth), depth);
                PutSample(row, at + 1, Widen(px[3], depth), depth);
                break;
            case PngColour::Rgb:
            case PngColour::Rgba:
                // Rgb stops after three channels, so the picture's alpha is dropped.
                for (int c = 0; c < channels; ++c)
                    PutSample(row, at + static_cast<std::size_t>(c), Widen(px[c], depth), depth);
                break;
            case PngColour::Palette:
                PutSample(
                    row, at,
                    palette.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                    static_cast<std::size_t>(x)],
                    depth);
                break;
            }
        }
    }
    // These point into `rows`, which must not be resized until the image is written.
    std::vector<png_bytep> rowPointers;
    for (std::vector<uint8_t>& row : rows)
        rowPointers.push_back(row.data());

    // No packing or byte-swap transform is set, because PutSample has already laid the samples out
    // as PNG stores them.
    png_write_info(png, info);
    // Writes the seven passes itself when the picture is interlaced.
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    return out;
}

} // namespace lumivane::test
