// Test TIFFs written through libtiff into memory: every compression, colour, sample size and layout the
// reader has to handle.
#include "tests/support/picture_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>

namespace lumivane::test
{

namespace
{

// The growing file libtiff writes into; it seeks back to patch offsets and may read what it wrote.
struct MemoryFile
{
    Bytes bytes;
    // May lie past the end after a seek: ReadProc then gives 0 bytes, and WriteProc fills the gap
    // with zeros.
    uint64_t at = 0;
};

// Reads can come up short: 8 bytes asked for 3 before the end give 3 and move the position by 3.
// The test for the end comes first, so the subtraction below it cannot wrap.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->at >= file->bytes.size())
        return 0;
    const auto n = std::min<uint64_t>(static_cast<uint64_t>(size), file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, static_cast<std::size_t>(n));
    file->at += n;
    return static_cast<tmsize_t>(n);
}

// Overwrites in place and grows the vector only for what passes its end. With 100 bytes held, at =
// 96 and size = 8, end is 104: four bytes are replaced and four appended.
tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0)
        return 0;
    const uint64_t end = file->at + static_cast<uint64_t>(size);
    try
    {
        if (end > file->bytes.size())
            file->bytes.resize(static_cast<std::size_t>(end), 0);
    }
    catch (...)
    {
        return 0; // no exception may cross libtiff
    }
    // The data pointer has to be taken after the resize, which may move the storage.
    std::memcpy(file->bytes.data() + file->at, buffer, static_cast<std::size_t>(size));
    file->at = end;
    return size;
}

// toff_t is unsigned, so a negative relative offset arrives wrapped; the unsigned addition wraps
// back to the right position. Nothing is clamped to the current size.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->at;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    file->at = base + offset;
    return file->at;
}

// The bytes belong to EncodeTiff's MemoryFile, so there is nothing to release and 0 reports
// success.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// 0 means the file cannot be mapped, which leaves libtiff to go through ReadProc.
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// A non-zero result marks the message as handled, so libtiff does not pass it on to its global
// handlers, which would print it.
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Closing may still flush through the procs above, so the MemoryFile has to outlive the handle
// this deleter closes.
struct TiffClose
{
    void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};

int SamplesOf(TiffColour colour)
{
    switch (colour)
    {
    case TiffColour::Grey:
    case TiffColour::Palette:
        return 1;
    case TiffColour::Rgb:
    case TiffColour::FloatRgb:
        return 3;
    case TiffColour::Rgba:
    case TiffColour::Cmyk:
        return 4;
    }
    return 0;
}

// Up to 256 colours of the picture in order of first sight; a pixel past them takes the nearest.
struct Palette
{
    // A colour's position here is the sample value stored in the file, so EncodeTiff must write
    // the colour map in this same order.
    std::vector<std::array<uint8_t, 3>> colours;
    std::map<uint32_t, uint8_t> index;

    // Emplace runs before push_back, so size() is the position the new colour is about to get; a
    // known colour leaves both containers alone. Pixels red, blue, red give colours {red, blue}
    // with indices 0 and 1. Stopping at 256 colours keeps the highest index at 255, which fits
    // uint8_t. Alpha is not part of the key.
    explicit Palette(const TestPicture& picture)
    {
        for (std::size_t i = 0; i < picture.rgba.size() && colours.size() < 256; i += 4)
        {
            const uint8_t* p = picture.rgba.data() + i;
            const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            if (index.emplace(key, static_cast<uint8_t>(colours.size())).second)
                colours.push_back({p[0], p[1], p[2]});
        }
    }

    // Exact lookup first, then a linear search by squared RGB distance for colours that came after
    // the palette was full.
    uint8_t Of(const uint8_t* p) const
    {
        const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        if (const auto found = index.find(key); found != index.end())
            return found->second;
        int best = 0;
        // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first colour
        // compared replaces it.
        int bestDistance = 1 << 30;
        for (std::size_t i = 0; i < colours.size(); ++i)
        {
            int distance = 0;
            for (int c = 0; c < 3; ++c)
                distance += (p[c] - colours[i][static_cast<std::size_t>(c)]) *
                            (p[c] - colours[i][static_cast<std::size_t>(c)]);
            // Strictly less: on a tie the colour seen first in the picture stays.
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        return static_cast<uint8_t>(best);
    }
};

// The 8-bit samples of one pixel in the file's colour model (before widening to 16 or 32 bits).
void PixelSamples(const TestPicture& picture, const TiffOptions& options, const Palette& palette, int32_t x,
                  int32_t y, uint8_t* out)
{
    const uint8_t* p = picture.At(x, y);
    switch (options.colour)
    {
    case TiffColour::Rgb:
    case TiffColour::FloatRgb:
        std::copy_n(p, 3, out);
        break;
    case TiffColour::Rgba:
        // Associated alpha stores colour already multiplied by alpha, rounded to nearest: 200 at
        // alpha 128 gives (25600 + 127) / 255 = 100.
        for (int c = 0; c < 3; ++c)
            out[c] = options.associatedAlpha ? static_cast<uint8_t>((p[c] * p[3] + 127) / 255) : p[c];
        out[3] = p[3];
        break;
    case TiffColour::Grey:
    {
        // The weights add up to 1000 and the 500 rounds, so white stays 255. Pure red gives 76745
        // / 1000 = 76, stored as 179 when the smallest value means white.
        const auto grey = static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
        out[0] = options.minIsWhite ? static_cast<uint8_t>(255 - grey) : grey;
        break;
    }
    case TiffColour::Palette:
        out[0] = palette.Of(p);
        break;
    case TiffColour::Cmyk:
    {
        // Plain under-colour removal: all the grey in black ink, so the primaries stay exact.
        const int k = 255 - std::max({p[0], p[1], p[2]});
        // Scales what is left after black to the full ink range. For RGB (200, 100, 50) k is 55
        // and the divisor 200, giving inks 0, 128 and 191. Pure black has k = 255 and a divisor of
        // zero, hence its own branch.
        for (int c = 0; c < 3; ++c)
            out[c] =
                static_cast<uint8_t>(k == 255 ? 0 : ((255 - p[c] - k) * 255 + (255 - k) / 2) / (255 - k));
        out[3] = static_cast<uint8_t>(k);
        break;
    }
    }
}

} // namespace

// Gives an empty result for options it does not support and for any failed open or write it
// checks. The order is fixed: tags, then pixel data, then the directory, then closing, and only
// then are the bytes taken.
Bytes EncodeTiff(const TestPicture& picture, const TiffOptions& options)
{
    const bool isFloat = options.colour == TiffColour::FloatRgb;
    // Float and palette pictures set their own sample size; bitsPerSample counts for the other
    // colour models only.
    const int bits = isFloat ? 32 : options.colour == TiffColour::Palette ? 8 : options.bitsPerSample;
    if ((bits != 8 && bits != 16 && !isFloat) || picture.width < 1 || picture.height < 1)
        return {};
    const bool jpeg = options.compression == TiffCompression::Jpeg;
    // Lossy coding would turn palette indices into neighbouring numbers, which can be quite
    // different colours.
    if (jpeg && (bits != 8 || options.colour == TiffColour::Palette))
        return {};
    const int samples = SamplesOf(options.colour);
    const auto width = static_cast<uint32_t>(picture.width);
    const auto height = static_cast<uint32_t>(picture.height);

    // Declared before the TIFF handle so that it is destroyed after it: on an early return,
    // closing the handle may still write here.
    MemoryFile file;
    // The handlers are set for this one handle, so libtiff's process-wide ones stay as other tests
    // have them.
    TIFFOpenOptions* openOptions = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions, Quiet, nullptr);
    std::unique_ptr<TIFF, TiffClose> tif(TIFFClientOpenExt("memory", "w", &file, ReadProc, WriteProc,
                                                           SeekProc, CloseProc, SizeProc, MapProc, UnmapProc,
                                                           openOptions));
    TIFFOpenOptionsFree(openOptions);
    if (!tif)
        return {};
    TIFF* t = tif.get();

    uint16_t compression = COMPRESSION_NONE;
    switch (options.compression)
    {
    case TiffCompression::None:
        break;
    case TiffCompression::Lzw:
        compression = COMPRESSION_LZW;
        break;
    case TiffCompression::Deflate:
        compression = COMPRESSION_ADOBE_DEFLATE;
        break;
    case TiffCompression::PackBits:
        compression = COMPRESSION_PACKBITS;
        break;
    case TiffCompression::Jpeg:
        compression = COMPRESSION_JPEG;
        break;
    }
    // With one sample per pixel both layouts hold the same data, so Grey and Palette stay
    // contiguous.
    const bool separate = options.separatePlanes && samples > 1;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Must come before the predictor and JPEG tags: libtiff knows those only once their codec is
    // selected.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // Without this tag samples count as unsigned integers, and a reader would take the 32-bit
    // floats for whole numbers.
    if (isFloat)
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    // The predictor belongs to LZW and Deflate; with another compression the option is ignored.
    // Floats need their own kind, which rearranges their bytes before differencing.
    if (options.predictor && (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE))
        TIFFSetField(t, TIFFTAG_PREDICTOR, isFloat ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);

    // Built for every colour model since PixelSamples takes one, though its contents matter for
    // Palette alone.
    Palette palette(picture);
    switch (options.colour)
    {
    case TiffColour::Rgb:
    case TiffColour::FloatRgb:
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (jpeg && !separate)
        {
            // The usual JPEG-in-TIFF: YCbCr 4:2:0, converted from RGB by libjpeg.
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
            TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        }
        break;
    case TiffColour::Rgba:
    {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        const uint16_t extra = options.associatedAlpha ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
        break;
    }
    case TiffColour::Grey:
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                     options.minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        break;
    case TiffColour::Palette:
    {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        // Three runs of 256 entries, all reds, then greens, then blues; entries past the last
        // colour stay black. Multiplying by 257 spreads 8 bits over 16: 128 becomes 32896 and 255
        // becomes 65535.
        std::vector<uint16_t> map(256 * 3, 0);
        for (std::size_t i = 0; i < palette.colours.size(); ++i)
            for (std::size_t c = 0; c < 3; ++c)
                map[c * 256 + i] = static_cast<uint16_t>(palette.colours[i][c] * 257);
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
        break;
    }
    case TiffColour::Cmyk:
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
        break;
    }
    if (jpeg)
    {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
        uint16_t photometric = 0;
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        // Lets the strips and tiles below be handed over as plain RGB, with libjpeg converting and
        // subsampling. Otherwise libtiff would expect data that is already subsampled YCbCr.
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }

    // The picture as the file's samples, one plane after another when separate (bytes in host order).
    const std::size_t sampleBytes = static_cast<std::size_t>(bits) / 8;
    const std::size_t planes = separate ? static_cast<std::size_t>(samples) : 1;
    const std::size_t perPixel = separate ? 1 : static_cast<std::size_t>(samples);
    // Widened before multiplying so that large pictures do not overflow 32 bits. A 3 x 2 RGB
    // picture at 16 bits has one plane of 36 bytes when contiguous, or three of 12 when separate.
    const std::size_t planeBytes = std::size_t{width} * height * perPixel * sampleBytes;
    Bytes samplesData(planeBytes * planes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t pixel[4];
            PixelSamples(picture, options, palette, static_cast<int32_t>(x), static_cast<int32_t>(y), pixel);
            for (int s = 0; s < samples; ++s)
            {
                const std::size_t plane = separate ? static_cast<std::size_t>(s) : 0;
                // In that 3 x 2 picture, sample 2 of pixel (1, 1) lies at ((3 + 1) * 3 + 2) * 2 =
                // 28 when contiguous, and at 2 * 12 + 4 * 2 = 32 when separate.
                const std::size_t at =
                    plane * planeBytes +
                    ((std::size_t{y} * width + x) * perPixel + (separate ? 0 : s)) * sampleBytes;
                const uint8_t v = pixel[s];
                if (isFloat)
                {
                    // Floats run from 0 to 1, with 255 as exactly 1.
                    const float f = static_cast<float>(v) / 255.0f;
                    std::memcpy(samplesData.data() + at, &f, sizeof f);
                }
                else if (bits == 16)
                {
                    const auto wide = static_cast<uint16_t>(v * 257);
                    std::memcpy(samplesData.data() + at, &wide, sizeof wide);
                }
                else
                {
                    samplesData[at] = v;
                }
            }
        }

    const std::size_t pixelBytes = perPixel * sampleBytes;
    if (options.tiled)
    {
        // TIFF wants tile sides in multiples of 16, and the smallest gives even little pictures
        // several tiles.
        constexpr uint32_t side = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(t, TIFFTAG_TILELENGTH, side);
        Bytes tile(std::size_t{side} * side * pixelBytes);
        for (std::size_t plane = 0; plane < planes; ++plane)
            for (uint32_t ty = 0; ty < height; ty += side)
                for (uint32_t tx = 0; tx < width; tx += side)
                {
                    // The buffer is reused, so an edge tile would otherwise carry pixels of the
                    // tile before it. A 20 x 20 picture has four tiles; the last holds 4 x 4
                    // pixels and zeros around them.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = ty; y < std::min(height, ty + side); ++y)
                    {
                        const std::size_t columns = std::min(width, tx + side) - tx;
                        std::memcpy(tile.data() + (y - ty) * side * pixelBytes,
                                    samplesData.data() + plane * planeBytes +
                                        (std::size_t{y} * width + tx) * pixelBytes,
                                    columns * pixelBytes);
                    }
                    const uint32_t index = TIFFComputeTile(t, tx, ty, 0, static_cast<uint16_t>(plane));
                    // Edge tiles are written at full size too, as TIFF has no partial tiles.
                    if (TIFFWriteEncodedTile(t, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
                        return {};
                }
    }
    else
    {
        // At least one row, which also keeps the division for the strip count valid.
        auto rows = static_cast<uint32_t>(std::max(1, options.rowsPerStrip));
        if (jpeg) // libtiff wants whole JPEG blocks of the largest subsampling in a strip
            rows = (rows + 15) / 16 * 16;
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
        // Rounds up: 20 rows in strips of 8 make 3 strips, the last with 4 rows.
        const uint32_t strips = (height + rows - 1) / rows;
        for (std::size_t plane = 0; plane < planes; ++plane)
            for (uint32_t s = 0; s < strips; ++s)
            {
                const uint32_t first = s * rows;
                const uint32_t count = std::min(rows, height - first);
                // Strips are numbered plane by plane: with 3 strips each, the second plane starts
                // at 3.
                const auto index = static_cast<uint32_t>(plane * strips + s);
                uint8_t* from =
                    samplesData.data() + plane * planeBytes + std::size_t{first} * width * pixelBytes;
                if (TIFFWriteEncodedStrip(t, index, from,
                                          static_cast<tmsize_t>(std::size_t{count} * width * pixelBytes)) < 0)
                    return {};
            }
    }
    if (!TIFFWriteDirectory(t))
        return {};
    // Closing writes whatever libtiff still holds into the file, so it has to happen before the
    // bytes are moved out.
    tif.reset();
    return std::move(file.bytes);
}

} // namespace lumivane::test
