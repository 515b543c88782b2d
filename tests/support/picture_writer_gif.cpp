// Test GIFs through giflib, written to memory: one frame with a global colour table of the picture's
// colours (a plain 6 x 6 x 6 cube when there are more than fit), optionally a transparent index, the
// four-pass interlacing, and a logical screen larger than the frame with the frame placed inside it.
#include "tests/support/picture_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lumivane::test
{

namespace
{

int WriteToBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct GifRelease
{
    void operator()(GifFileType* gif) const noexcept
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct MapRelease
{
    void operator()(ColorMapObject* map) const noexcept { GifFreeMapObject(map); }
};

uint32_t Key(const uint8_t* px)
{
    return (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
}

// The rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int32_t> StoredRowOrder(int32_t height, bool interlaced)
{
    std::vector<int32_t> order;
    if (!interlaced)
    {
        for (int32_t y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    constexpr int32_t starts[] = {0, 4, 2, 1};
    constexpr int32_t steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = starts[pass]; y < height; y += steps[pass])
            order.push_back(y);
    return order;
}

} // namespace

Bytes EncodeGif(const TestPicture& picture, const GifOptions& options)
{
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    bool anyClear = false;
    for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
        anyClear = anyClear || picture.rgba[i] == 0;
    const bool transparent = options.transparent && anyClear;

    // The palette: every colour of the opaque pixels, or the cube when they do not fit; the transparent
    // index comes after them.
    std::vector<GifColorType> colours;
    std::map<uint32_t, uint8_t> index;
    const std::size_t room = transparent ? 255 : 256;
    bool cube = false;
    for (std::size_t i = 0; i < picture.rgba.size() && !cube; i += 4)
    {
        if (transparent && picture.rgba[i + 3] == 0)
            continue;
        const uint8_t* px = &picture.rgba[i];
        if (index.count(Key(px)) != 0)
            continue;
        if (colours.size() == room)
        {
            cube = true;
            break;
        }
        index.emplace(Key(px), static_cast<uint8_t>(colours.size()));
        colours.push_back({px[0], px[1], px[2]});
    }
    const auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
    if (cube)
    {
        colours.clear();
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    colours.push_back({static_cast<GifByteType>(r * 51), static_cast<GifByteType>(g * 51),
                                       static_cast<GifByteType>(b * 51)});
    }
    const int transparentIndex = transparent ? static_cast<int>(colours.size()) : -1;
    if (transparent)
        colours.push_back({0, 0, 0});
    int count = 2;
    while (count < static_cast<int>(colours.size()))
        count *= 2;
    colours.resize(static_cast<std::size_t>(count), GifColorType{0, 0, 0});
    const std::unique_ptr<ColorMapObject, MapRelease> map(GifMakeMapObject(count, colours.data()));
    if (!map)
        return {};

    const auto indexOf = [&](const uint8_t* px) -> GifPixelType
    {
        if (transparent && px[3] == 0)
            return static_cast<GifPixelType>(transparentIndex);
        if (cube)
            return static_cast<GifPixelType>(level(px[0]) * 36 + level(px[1]) * 6 + level(px[2]));
        return index.at(Key(px));
    };

    Bytes out;
    int error = 0;
    std::unique_ptr<GifFileType, GifRelease> gif(EGifOpen(&out, WriteToBytes, &error));
    if (!gif)
        return {};
    EGifSetGifVersion(gif.get(), true);
    const int screenW = std::max(options.screenWidth, options.left + w);
    const int screenH = std::max(options.screenHeight, options.top + h);
    if (EGifPutScreenDesc(gif.get(), screenW, screenH, 8, 0, map.get()) != GIF_OK)
        return {};
    if (transparent)
    {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK)
            return {};
    }
    if (EGifPutImageDesc(gif.get(), options.left, options.top, w, h, options.interlaced, nullptr) != GIF_OK)
        return {};
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (const int32_t y : StoredRowOrder(h, options.interlaced))
    {
        for (int32_t x = 0; x < w; ++x)
            line[static_cast<std::size_t>(x)] = indexOf(picture.At(x, y));
        if (EGifPutLine(gif.get(), line.data(), w) != GIF_OK)
            return {};
    }
    // Closing writes the trailer; the release above would otherwise do it after `out` is returned.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return {};
    return out;
}

} // namespace lumivane::test
