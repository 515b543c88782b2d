#pragma once
// Writing small pictures of every read format, for tests, fuzz seeds and benchmarks: each through the
// format's own library (libjpeg, libpng, libtiff, libwebp, giflib) or, for BMP, byte by byte, with the
// variants the readers must handle. Pictures come in as 8-bit RGBA, rows top-down.
// A writer never fails quietly: options a format cannot take (a bit depth its colour type does not allow,
// a tRNS chunk beside an alpha channel) or an error of the library print one line to stderr and abort the
// process, so a broken fixture stops the test run where it was made instead of as a puzzling decode later.

#include <cstdint>
#include <string>
#include <vector>

namespace lumivane::test
{

using Bytes = std::vector<uint8_t>;

// An RGBA picture in memory, rows top-down, 4 bytes a pixel.
struct TestPicture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* At(int32_t x, int32_t y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const uint8_t* At(int32_t x, int32_t y) const
    {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// A w x h picture filled with one colour.
TestPicture SolidPicture(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Red top-left, green top-right, blue bottom-left, white bottom-right quarters (2 x 2 at the least).
TestPicture QuarterPicture(int32_t width, int32_t height);
// Coloured noise around (r, g, b), +-24 per channel, so it does not compress below the loader's
// 2048-byte floor; `seed` varies the noise.
TestPicture NoisePicture(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b, uint32_t seed = 1);
// A smooth diagonal gradient with a little noise, like a photo for scaling comparisons.
TestPicture GradientPicture(int32_t width, int32_t height, uint32_t seed = 1);

enum class JpegColour
{
    YCbCr, // the usual colour JPEG
    Grey,  // one channel (the luminance of the input)
    // The three CMYK models take full grey replacement: K = 255 - max(R, G, B) and C, M, Y scaled so that
    // R = (255 - C) * (255 - K) / 255 gives the input back within rounding (plain values, before inversion).
    Cmyk,      // four channels, stored plain (0 = no ink), no Adobe marker
    AdobeCmyk, // four channels stored inverted (255 = no ink) with an Adobe marker, as Photoshop writes
    AdobeYcck, // YCCK with an Adobe marker (transform 2), stored inverted like Adobe CMYK: decoded back to
               // CMYK it gives 255 - the plain values
};

struct JpegOptions
{
    int quality = 90;
    JpegColour colour = JpegColour::YCbCr;
    bool progressive = false;
    bool arithmetic = false;
    bool subsample = true; // 4:2:0 for YCbCr and YCCK (false: 4:4:4); grey and CMYK have one sampling
};

enum class PngColour
{
    Grey,
    GreyAlpha,
    Rgb,
    Rgba,
    Palette, // up to 2^bitDepth colours of the picture in first-seen order (extra colours are mapped to the
             // nearest listed); told apart by RGB alone unless `transparency` keeps their alphas
};

struct PngOptions
{
    PngColour colour = PngColour::Rgb;
    int bitDepth = 8;          // 1, 2, 4, 8 or 16 where the colour type allows it
    bool interlaced = false;   // Adam7
    bool transparency = false; // a tRNS chunk: palette alphas, or for Grey/Rgb the colour of pixel (0, 0)
};

enum class TiffCompression
{
    None,
    Lzw,
    Deflate,
    PackBits,
    Jpeg,
};

enum class TiffColour
{
    Rgb,
    Rgba,
    Grey,
    Palette,
    Cmyk,
    FloatRgb, // 32-bit IEEE float samples, 0..1
};

struct TiffOptions
{
    TiffCompression compression = TiffCompression::Lzw;
    TiffColour colour = TiffColour::Rgb;
    int bitsPerSample = 8; // 8 or 16 (FloatRgb: 32)
    bool tiled = false;    // 16 x 16 tiles instead of strips
    int rowsPerStrip = 8;
    bool associatedAlpha = false; // Rgba: premultiplied colour (the default is unassociated alpha)
    bool minIsWhite = false;      // Grey: 0 is white
    bool separatePlanes = false;  // each sample in a plane of its own
    bool predictor = false;       // Lzw, Deflate: horizontal differencing (floating-point for FloatRgb)
};

struct GifOptions
{
    bool transparent = false; // pixels with alpha 0 use a transparent index
    bool interlaced = false;
    // The logical screen, when larger than the picture; the frame is placed at (left, top).
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t left = 0;
    int32_t top = 0;
};

struct WebpOptions
{
    bool lossless = false;
    int quality = 90;
    bool keepAlpha = true;
};

struct BmpOptions
{
    int bitsPerPixel = 24;   // 1, 4, 8 (palette), 16 (5-5-5), 24, 32 (with alpha)
    int infoHeaderSize = 40; // 12, 40, 52, 56, 108 or 124
    bool rle = false;        // RLE8 for 8 bits, RLE4 for 4 bits
    bool bitFields = false;  // 16 or 32 bits with explicit masks (5-6-5 for 16)
    bool topDown = false;    // a negative height
};

Bytes EncodeJpeg(const TestPicture& picture, const JpegOptions& options = {});
Bytes EncodePng(const TestPicture& picture, const PngOptions& options = {});
Bytes EncodeTiff(const TestPicture& picture, const TiffOptions& options = {});
Bytes EncodeGif(const TestPicture& picture, const GifOptions& options = {});
Bytes EncodeWebp(const TestPicture& picture, const WebpOptions& options = {});
Bytes EncodeBmp(const TestPicture& picture, const BmpOptions& options = {});

// Writes bytes to a file, creating its folder; false on failure.
bool WriteBytes(const std::string& path, const Bytes& bytes);

} // namespace lumivane::test
