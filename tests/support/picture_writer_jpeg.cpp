// Test pictures: JPEG through libjpeg, in every colour model, coding and sampling the reader meets.
#include "tests/support/picture_writer.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumivane::test
{
namespace
{

[[noreturn]] void Fail(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(stderr, "EncodeJpeg: libjpeg failed: %s\n", message);
    std::abort();
}

struct CompressRelease
{
    void operator()(jpeg_compress_struct* c) const noexcept { jpeg_destroy_compress(c); }
};

struct MallocRelease
{
    void operator()(unsigned char* p) const noexcept { std::free(p); }
};

uint8_t Luminance(const uint8_t* px)
{
    const int y = (299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000;
    return static_cast<uint8_t>(y);
}

// Full grey replacement: K carries the darkness common to all three inks and C, M, Y are what is left,
// scaled so that R = (255 - C) * (255 - K) / 255 gives the input back within rounding.
void ToCmyk(const uint8_t* px, uint8_t* out)
{
    const int k = 255 - std::max({px[0], px[1], px[2]});
    for (int i = 0; i < 3; ++i)
    {
        const int ink = 255 - px[i] - k;
        out[i] = static_cast<uint8_t>(k == 255 ? 0 : (ink * 255 + (255 - k) / 2) / (255 - k));
    }
    out[3] = static_cast<uint8_t>(k);
}

// One row of the picture in the layout the chosen input colour space wants.
void ConvertRow(const TestPicture& picture, int32_t y, JpegColour colour, uint8_t* out)
{
    for (int32_t x = 0; x < picture.width; ++x)
    {
        const uint8_t* px = picture.At(x, y);
        switch (colour)
        {
        case JpegColour::YCbCr:
            std::memcpy(out + x * 3, px, 3);
            break;
        case JpegColour::Grey:
            out[x] = Luminance(px);
            break;
        case JpegColour::Cmyk:
            ToCmyk(px, out + x * 4);
            break;
        case JpegColour::AdobeCmyk:
        case JpegColour::AdobeYcck:
            ToCmyk(px, out + x * 4);
            for (int i = 0; i < 4; ++i)
                out[x * 4 + i] = static_cast<uint8_t>(255 - out[x * 4 + i]);
            break;
        }
    }
}

} // namespace

Bytes EncodeJpeg(const TestPicture& picture, const JpegOptions& options)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
    {
        std::fprintf(stderr, "EncodeJpeg: a %d x %d picture with %zu bytes of pixels\n", picture.width,
                     picture.height, picture.rgba.size());
        std::abort();
    }
    jpeg_error_mgr errors{};
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = Fail;
    jpeg_create_compress(&cinfo);
    const std::unique_ptr<jpeg_compress_struct, CompressRelease> owner(&cinfo);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    if (options.colour == JpegColour::Grey)
    {
        components = 1;
        input = JCS_GRAYSCALE;
    }
    else if (options.colour != JpegColour::YCbCr)
    {
        components = 4;
        input = JCS_CMYK;
    }
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = components;
    cinfo.in_color_space = input;
    jpeg_set_defaults(&cinfo);
    // The defaults for CMYK input already store CMYK with an Adobe marker; YCCK needs asking for, and
    // plain CMYK is the one written without the marker.
    if (options.colour == JpegColour::AdobeYcck)
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    if (options.colour == JpegColour::Cmyk)
        cinfo.write_Adobe_marker = FALSE;
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (!options.subsample)
        for (int i = 0; i < cinfo.num_components; ++i)
        {
            cinfo.comp_info[i].h_samp_factor = 1;
            cinfo.comp_info[i].v_samp_factor = 1;
        }
    // After the colour space and sampling: the scan script is made for the components as they are.
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(components));
    while (cinfo.next_scanline < cinfo.image_height)
    {
        ConvertRow(picture, static_cast<int32_t>(cinfo.next_scanline), options.colour, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);

    const std::unique_ptr<unsigned char, MallocRelease> written(buffer);
    return Bytes(buffer, buffer + size);
}

} // namespace lumivane::test
