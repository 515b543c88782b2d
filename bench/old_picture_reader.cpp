// FreeImage's road from a picture file to a texture pixmap, for side-by-side benchmarks.
#include "bench/old_picture_reader.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lumivane::bench
{

namespace
{

// Turns a picture file into an RGBA pixmap by way of FreeImage. The header is loaded first, so the
// size estimate can be refused before pixels are decoded; the bitmap then goes through 32-bit
// conversion, scaling and a row-by-row copy. Failures along the way return a default
// DecodedPicture. One owning pointer holds the bitmap throughout, and each step's result replaces
// and unloads the one before.
struct BitmapRelease
{
    void operator()(FIBITMAP* b) const noexcept { FreeImage_Unload(b); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapRelease>;

bool IsPowerOfTwo(int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The JPEG size request that keeps both sides at least fitW x fitH (FreeImage takes the smallest 1/2,
// 1/4 or 1/8 scale whose longer side is still at least the request).
int JpegSizeRequest(int64_t w, int64_t h, int64_t fitW, int64_t fitH)
{
    const int64_t longer = std::max(w, h);
    // The request is measured on the longer side, so a fit on the shorter side is scaled up: 4000
    // x 3000 for 512 x 512 needs max(512, 682.7), hence 683, and a 1/4 decode (1000 x 750) covers
    // it.
    const double need =
        std::max(static_cast<double>(fitW) * static_cast<double>(longer) / static_cast<double>(w),
                 static_cast<double>(fitH) * static_cast<double>(longer) / static_cast<double>(h));
    const double request = std::ceil(need);
    // 0 asks for a full-size decode. The negated test also catches NaN from zero sides, and the
    // cap keeps the caller's 16-bit shift within a positive int.
    if (!(request >= 1.0) || request >= static_cast<double>(longer) || request > 0x7FFF)
        return 0;
    return static_cast<int>(request);
}

} // namespace

DecodedPicture OldDecodePictureFile(const std::string& path, int32_t limit, const DecodeAdmission& admit)
{
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN)
        return {};
    BitmapPtr header(FreeImage_Load(format, path.c_str(), FIF_LOAD_NOPIXELS));
    if (!header)
        return {};
    const auto w = static_cast<int32_t>(FreeImage_GetWidth(header.get()));
    const auto h = static_cast<int32_t>(FreeImage_GetHeight(header.get()));
    header.reset();
    const TextureSize target = PictureTextureSize(w, h, limit);
    int flags = 0;
    int64_t pixels = int64_t{w} * h;
    if (format == FIF_JPEG && (target.width != w || target.height != h))
    {
        // FreeImage reads the wanted JPEG size from the upper 16 bits of the load flags.
        flags = JpegSizeRequest(w, h, target.width, target.height) << 16;
        int64_t scale = 1;
        // Predicts the decoder's scale for the estimate only; the +1 below allows for sides
        // rounded up.
        while (scale < 8 && w / (scale * 2) >= target.width && h / (scale * 2) >= target.height)
            scale *= 2;
        pixels = (w / scale + 1) * (h / scale + 1);
    }
    if (admit && !admit(pixels * 4 + 3 * int64_t{limit} * limit * 4))
        return {};
    BitmapPtr bitmap(FreeImage_Load(format, path.c_str(), flags));
    if (!bitmap)
        return {};
    if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP || FreeImage_GetBPP(bitmap.get()) != 32)
        bitmap.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
    if (!bitmap)
        return {};
    const auto dw = static_cast<int32_t>(FreeImage_GetWidth(bitmap.get()));
    const auto dh = static_cast<int32_t>(FreeImage_GetHeight(bitmap.get()));
    const bool reduced = dw < w || dh < h;
    // After a reduced decode, scaling choices and the reported size still follow the file's own
    // dimensions.
    const int32_t pw = reduced ? w : dw;
    const int32_t ph = reduced ? h : dh;
    const TextureSize size = PictureTextureSize(pw, ph, limit);
    // Power-of-two pictures within the limit skip scaling altogether.
    if (!IsPowerOfTwo(pw) || !IsPowerOfTwo(ph))
        bitmap.reset(FreeImage_Rescale(bitmap.get(), size.width, size.height, FILTER_BILINEAR));
    else if (pw > limit || ph > limit)
        bitmap.reset(FreeImage_MakeThumbnail(bitmap.get(), limit, TRUE));
    if (!bitmap)
        return {};
    const auto tw = static_cast<int32_t>(FreeImage_GetWidth(bitmap.get()));
    const auto th = static_cast<int32_t>(FreeImage_GetHeight(bitmap.get()));
    DecodedPicture decoded;
    decoded.pixmap = CreatePixmap(tw, th, PF_RGBA8888);
    if (!decoded.pixmap)
        return {};
    for (int32_t y = 0; y < th; ++y)
    {
        // FreeImage stores rows bottom-up, so the last scanline is the pixmap's top row.
        const BYTE* row = FreeImage_GetScanLine(bitmap.get(), th - 1 - y);
        uint8_t* out = decoded.pixmap->PixelPtr(0, y);
        for (int32_t x = 0; x < tw; ++x, row += 4, out += 4)
        {
            out[0] = row[FI_RGBA_RED];
            out[1] = row[FI_RGBA_GREEN];
            out[2] = row[FI_RGBA_BLUE];
            out[3] = row[FI_RGBA_ALPHA];
        }
    }
    decoded.width = pw;
    decoded.height = ph;
    decoded.unreadable = false;
    return decoded;
}

} // namespace lumivane::bench
