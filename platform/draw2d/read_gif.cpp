// The GIF reader: the header walked here block by block to the first frame (giflib has no header-only
// read), the first frame decoded by giflib's line reader. A GIF shows its first frame at the frame's
// own size; the logical screen around it counts only for the pixel cap.
#include "platform/draw2d/detail/picture_readers.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace lumivane::detail
{

namespace
{

// giflib's own holdings: the file and its private state (the LZW tables, about 25 KB), the global and
// local colour maps and the saved-image record (measured at about 28 KB; stated with room).
constexpr int64_t giflibBytes = 40 * 1024;

constexpr uint8_t extensionIntroducer = 0x21;
constexpr uint8_t imageSeparator = 0x2C;
constexpr uint8_t colourTableFlag = 0x80;
constexpr uint8_t interlaceFlag = 0x40;

// The first frame as the blocks before it describe it.
struct GifLayout
{
    uint32_t screenW = 0, screenH = 0;
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
};

// Walks from the header block by block to the first image descriptor, however many bytes of
// extensions (comments, application data) come before it: LZW packs a huge blank frame into a few
// bytes, so only the descriptor tells the size. Every step reads at least one byte, so the walk ends
// within the file's length; nothing is allocated.
std::optional<GifLayout> WalkToFirstFrame(std::span<const uint8_t> file)
{
    const std::size_t n = file.size();
    const uint8_t* p = file.data();
    if (n < 13 || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0))
        return std::nullopt;
    GifLayout gif;
    gif.screenW = Le16(p + 6);
    gif.screenH = Le16(p + 8);
    std::size_t at = 13;
    if ((p[10] & colourTableFlag) != 0)
        at += std::size_t{3} << ((p[10] & 7) + 1);
    while (at < n)
    {
        const uint8_t block = p[at++];
        if (block == imageSeparator)
        {
            if (n - at < 9)
                return std::nullopt;
            gif.left = Le16(p + at);
            gif.top = Le16(p + at + 2);
            gif.width = Le16(p + at + 4);
            gif.height = Le16(p + at + 6);
            gif.interlaced = (p[at + 8] & interlaceFlag) != 0;
            if (gif.width == 0 || gif.height == 0)
                return std::nullopt;
            return gif;
        }
        // Anything but an extension here (the trailer, stray bytes) means no frame follows.
        if (block != extensionIntroducer || at >= n)
            return std::nullopt;
        ++at; // the label
        // The extension's data: sub-blocks of a length byte and that many bytes, up to a zero length.
        for (;;)
        {
            if (at >= n)
                return std::nullopt;
            const uint8_t length = p[at++];
            if (length == 0)
                break;
            if (n - at < length)
                return std::nullopt;
            at += length;
        }
    }
    return std::nullopt;
}

struct SpanSource
{
    std::span<const uint8_t> bytes;
    std::size_t at = 0;
};

// giflib's input: the next bytes of the file, fewer at its end (which giflib takes as a read error).
int ReadFromSpan(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* source = static_cast<SpanSource*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(wanted, 0)), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifRelease
{
    void operator()(GifFileType* gif) const noexcept
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifRelease>;

// The rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
constexpr int32_t passStart[] = {0, 4, 2, 1};
constexpr int32_t passStep[] = {8, 8, 4, 2};

} // namespace

std::optional<PictureHeader> ReadGifHeader(std::span<const uint8_t> file)
{
    const std::optional<GifLayout> gif = WalkToFirstFrame(file);
    if (!gif)
        return std::nullopt;
    PictureHeader header;
    header.width = static_cast<int32_t>(gif->width);
    header.height = static_cast<int32_t>(gif->height);
    header.declaredPixels = int64_t{std::max(gif->screenW, gif->left + gif->width)} *
                            int64_t{std::max(gif->screenH, gif->top + gif->height)};
    // An interlaced frame is held whole as colour indexes, to be handed on in display order.
    header.readerBytes = giflibBytes + (gif->interlaced ? int64_t{gif->width} * gif->height : 0);
    header.bytesPerColumn = 1 + 4; // a row of indexes and its RGBA
    return header;
}

bool DecodeGif(std::span<const uint8_t> file, const PictureHeader& header, TargetSize /*target*/,
               RowSink& sink, const std::stop_token& cancel)
{
    SpanSource source{file, 0};
    int error = 0;
    const GifPtr gif(DGifOpen(&source, ReadFromSpan, &error));
    if (!gif)
        return false;
    // The graphic control extension that comes last before the frame says its transparent index.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;)
    {
        if (cancel.stop_requested())
            return false;
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK)
            return false;
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record != EXTENSION_RECORD_TYPE)
            return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
        {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block != nullptr)
            if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                return false;
    }
    if (DGifGetImageDesc(gif.get()) != GIF_OK)
        return false;
    const GifImageDesc& frame = gif->Image;
    if (frame.Width != header.width || frame.Height != header.height)
        return false;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
        return false;

    // Indexes past the map's end (LZW may produce them) show black.
    std::array<uint8_t, 256 * 4> colours{};
    for (int i = 0; i < 256; ++i)
    {
        uint8_t* c = &colours[static_cast<std::size_t>(i) * 4];
        if (i < map->ColorCount)
        {
            c[0] = map->Colors[i].Red;
            c[1] = map->Colors[i].Green;
            c[2] = map->Colors[i].Blue;
        }
        c[3] = i == transparent ? 0 : 255;
    }

    const auto w = static_cast<std::size_t>(frame.Width);
    const auto h = static_cast<std::size_t>(frame.Height);
    std::vector<GifPixelType> indexes;
    std::vector<uint8_t> rgba;
    try
    {
        indexes.resize(frame.Interlace ? w * h : w);
        rgba.resize(w * 4);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (!sink.Begin(frame.Width, frame.Height))
        return false;
    const auto emit = [&](const GifPixelType* line)
    {
        for (std::size_t x = 0; x < w; ++x)
            std::memcpy(&rgba[x * 4], &colours[static_cast<std::size_t>(line[x]) * 4], 4);
        sink.Row(rgba.data());
    };
    if (!frame.Interlace)
    {
        for (std::size_t y = 0; y < h; ++y)
        {
            if (cancel.stop_requested() || DGifGetLine(gif.get(), indexes.data(), frame.Width) != GIF_OK)
                return false;
            emit(indexes.data());
        }
        return true;
    }
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = passStart[pass]; y < frame.Height; y += passStep[pass])
        {
            if (cancel.stop_requested() ||
                DGifGetLine(gif.get(), indexes.data() + static_cast<std::size_t>(y) * w, frame.Width) !=
                    GIF_OK)
                return false;
        }
    for (std::size_t y = 0; y < h; ++y)
    {
        if (cancel.stop_requested())
            return false;
        emit(indexes.data() + y * w);
    }
    return true;
}

} // namespace lumivane::detail
