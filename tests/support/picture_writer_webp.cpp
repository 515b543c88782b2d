// Test WebPs through libwebp's simple encoder: lossy or lossless, keeping the picture's alpha (an ALPH
// chunk for lossy pictures) or dropping it.
#include "tests/support/picture_writer.h"

#include <webp/encode.h>

#include <cstdint>
#include <vector>

namespace lumivane::test
{

// Quality matters for the lossy calls only. The simple lossless call with alpha may change the
// colour of fully transparent pixels, so those cannot be compared exactly.
Bytes EncodeWebp(const TestPicture& picture, const WebpOptions& options)
{
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    uint8_t* out = nullptr;
    std::size_t size = 0;
    const auto quality = static_cast<float>(options.quality);
    if (options.keepAlpha)
    {
        const uint8_t* rgba = picture.rgba.data();
        size = options.lossless ? WebPEncodeLosslessRGBA(rgba, w, h, w * 4, &out)
                                : WebPEncodeRGBA(rgba, w, h, w * 4, quality, &out);
    }
    else
    {
        std::vector<uint8_t> rgb;
        rgb.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
        // Copies three of every four bytes, leaving a tightly packed picture with rows of w * 3
        // bytes.
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
            rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                       picture.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
        size = options.lossless ? WebPEncodeLosslessRGB(rgb.data(), w, h, w * 3, &out)
                                : WebPEncodeRGB(rgb.data(), w, h, w * 3, quality, &out);
    }
    // A failed encode gives size 0 and leaves the pointer null, so the result is empty and freeing
    // it does nothing.
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

} // namespace lumivane::test
