// The WebP reader on libwebp: lossy and lossless pictures, with or without alpha, and an animation's
// first frame (found by the demuxer). The decode is incremental over the bytes in memory, a chunk at a
// time, so a cancel is seen between chunks.
//
// libwebp scales while it decodes (an area average when reducing), into an output buffer of the scaled
// size: asking it for the target directly holds that buffer at the target size instead of the picture's,
// the sink then only copies. An enlargement is left to the sink (libwebp decodes at full size).
//
// What libwebp holds besides its output depends on the bitstream: a lossy picture a few rows of
// macroblocks; its alpha a full plane of one byte a pixel, and for a losslessly coded alpha also the
// lossless decoder's whole picture; a lossless picture its whole picture of four bytes a pixel and its
// Huffman tables. The header walk reads which it is from the chunks.
#include "platform/draw2d/detail/picture_readers.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace lumivane::detail
{

namespace
{

bool Is(const uint8_t* p, const char* fourcc)
{
    return std::memcmp(p, fourcc, 4) == 0;
}

// Feeding the incremental decoder this much more of the file at a time; the cancel token is checked in
// between.
constexpr std::size_t chunkBytes = 64 * 1024;

// libwebp's fixed holdings: the decoder objects, a lossy picture's per-macroblock state beside its
// rows (counted per column below), a lossless picture's transforms and colour cache.
constexpr int64_t libwebpFixedBytes = 64 * 1024;
// A lossy picture's rows of macroblocks, its filter's extra rows and the rescaler's rows: per pixel of
// width (measured at about 110).
constexpr int64_t lossyBytesPerColumn = 160;
// The demuxer's record of each chunk and each frame of an animation (measured at about 25 and 90).
constexpr int64_t demuxBytesPerChunk = 64;
constexpr int64_t demuxBytesPerFrame = 160;
// A losslessly coded alpha chunk: libwebp's lossless decoder holds its whole plane as four bytes a
// pixel, plus about one more for its transforms and the filtered rows (measured at 5.1 a pixel).
constexpr int64_t alphaDecoderBytesPerPixel = 6;
// The most Huffman tables one lossless group of codes takes: its five codes' tables at the largest
// colour cache (2954 to 5004 four-byte entries) and its own record.
constexpr int64_t huffmanBytesPerGroup = 5004 * 4 + 600;

// What the chunks say about the picture that is decoded: the file itself, or an animation's first
// frame.
struct WebpLayout
{
    int32_t width = 0;
    int32_t height = 0;
    int64_t canvasPixels = 0;
    bool animated = false;
    bool lossless = false;
    bool alpha = false;             // an ALPH chunk (lossy pictures; lossless carry their own alpha)
    bool alphaLossless = false;     // the ALPH chunk is coded losslessly
    std::size_t bitstreamBytes = 0; // the VP8 or VP8L chunk's data
    int64_t chunks = 0;
    int64_t frames = 0;
};

// The chunks from `at` to `end`: finds the image's ALPH and VP8/VP8L chunks, counts every chunk, and for
// an animation notes the first frame's. Each step reads at least a chunk header: the walk ends.
struct ChunkWalk
{
    std::size_t alphaAt = 0, alphaSize = 0;
    std::size_t imageAt = 0, imageSize = 0;
    bool lossless = false;
    std::size_t firstFrameAt = 0, firstFrameSize = 0;
    int64_t chunks = 0;
    int64_t frames = 0;
};

ChunkWalk WalkChunks(std::span<const uint8_t> file, std::size_t at, std::size_t end)
{
    ChunkWalk walk;
    while (at < end && end - at >= 8)
    {
        const uint8_t* chunk = file.data() + at;
        const uint32_t size = Le32(chunk + 4);
        const std::size_t payload = at + 8;
        const std::size_t left = end - payload;
        const std::size_t have = std::min<std::size_t>(size, left);
        ++walk.chunks;
        if (Is(chunk, "ALPH") && walk.alphaSize == 0 && walk.imageSize == 0)
        {
            walk.alphaAt = payload;
            walk.alphaSize = have;
        }
        else if ((Is(chunk, "VP8 ") || Is(chunk, "VP8L")) && walk.imageSize == 0)
        {
            walk.imageAt = payload;
            walk.imageSize = have;
            walk.lossless = Is(chunk, "VP8L");
        }
        else if (Is(chunk, "ANMF"))
        {
            if (walk.frames == 0)
            {
                walk.firstFrameAt = payload;
                walk.firstFrameSize = have;
            }
            ++walk.frames;
        }
        if (size >= left)
            break;
        at = payload + size + (size & 1u);
    }
    return walk;
}

std::optional<WebpLayout> ReadLayout(std::span<const uint8_t> file)
{
    WebPBitstreamFeatures features;
    if (file.size() < 12 || !Is(file.data(), "RIFF") || !Is(file.data() + 8, "WEBP") ||
        WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK || features.width < 1 ||
        features.height < 1)
        return std::nullopt;
    WebpLayout layout;
    layout.width = features.width;
    layout.height = features.height;
    layout.canvasPixels = int64_t{features.width} * features.height;
    layout.animated = features.has_animation != 0;
    const std::size_t riffEnd = std::min<std::size_t>(file.size(), std::size_t{8} + Le32(file.data() + 4));
    ChunkWalk walk = WalkChunks(file, 12, riffEnd);
    layout.chunks = walk.chunks;
    layout.frames = walk.frames;
    if (layout.animated)
    {
        // A frame: 16 bytes of placement and size, then its own ALPH and VP8/VP8L chunks.
        if (walk.firstFrameSize < 16 + 8)
            return std::nullopt;
        const std::span<const uint8_t> frame = file.subspan(walk.firstFrameAt + 16, walk.firstFrameSize - 16);
        WebPBitstreamFeatures own;
        if (WebPGetFeatures(frame.data(), frame.size(), &own) != VP8_STATUS_OK)
            return std::nullopt;
        const uint8_t* placement = file.data() + walk.firstFrameAt;
        layout.width = static_cast<int32_t>(Le24(placement + 6) + 1);
        layout.height = static_cast<int32_t>(Le24(placement + 9) + 1);
        // The demuxer takes the frame's size from its placement; libwebp decodes the bitstream's.
        if (own.width != layout.width || own.height != layout.height)
            return std::nullopt;
        const ChunkWalk inner =
            WalkChunks(file, walk.firstFrameAt + 16, walk.firstFrameAt + walk.firstFrameSize);
        layout.chunks += inner.chunks;
        walk.alphaAt = inner.alphaAt;
        walk.alphaSize = inner.alphaSize;
        walk.imageSize = inner.imageSize;
        walk.lossless = inner.lossless;
    }
    if (walk.imageSize == 0)
        return std::nullopt;
    layout.lossless = walk.lossless;
    layout.bitstreamBytes = walk.imageSize;
    layout.alpha = !walk.lossless && walk.alphaSize > 0;
    constexpr uint8_t alphaCompression = 0x03;
    layout.alphaLossless = layout.alpha && (file[walk.alphaAt] & alphaCompression) != 0;
    return layout;
}

// The most Huffman code groups a lossless bitstream can make its decoder hold: one per distinct value of
// its entropy image (at most one per 4 x 4 pixels, at most 65536), each group's five codes taking at
// least 4 bits of the bitstream.
int64_t MostHuffmanGroups(int64_t width, int64_t height, std::size_t bitstreamBytes)
{
    const int64_t byBlocks = ((width + 3) / 4) * ((height + 3) / 4);
    const int64_t byBits = static_cast<int64_t>(bitstreamBytes) * 8 / 20 + 1;
    return std::min({int64_t{65536}, byBlocks, byBits});
}

// The size libwebp is asked for: the target where it lies within the picture, else the picture's.
TargetSize OutputSize(const PictureHeader& header, TargetSize target)
{
    if (target.width < 1 || target.height < 1 || target.width > header.width || target.height > header.height)
        return {header.width, header.height};
    return target;
}

struct DecoderRelease
{
    void operator()(WebPIDecoder* d) const noexcept { WebPIDelete(d); }
};
struct DemuxRelease
{
    void operator()(WebPDemuxer* d) const noexcept { WebPDemuxDelete(d); }
};

} // namespace

std::optional<PictureHeader> ReadWebpHeader(std::span<const uint8_t> file)
{
    const std::optional<WebpLayout> layout = ReadLayout(file);
    if (!layout)
        return std::nullopt;
    PictureHeader header;
    header.width = layout->width;
    header.height = layout->height;
    // An animation declares its canvas, which holds every frame.
    header.declaredPixels = layout->canvasPixels;
    const int64_t pixels = int64_t{layout->width} * layout->height;
    // The output buffer: at most the picture's size (a target above it is left to the sink).
    int64_t bytes = libwebpFixedBytes + pixels * 4;
    if (layout->lossless)
        bytes += pixels * 4 + huffmanBytesPerGroup *
                                  MostHuffmanGroups(layout->width, layout->height, layout->bitstreamBytes);
    if (layout->alpha)
        bytes += pixels + (layout->alphaLossless ? pixels * alphaDecoderBytesPerPixel : 0);
    if (layout->animated)
        bytes += layout->chunks * demuxBytesPerChunk + layout->frames * demuxBytesPerFrame;
    header.readerBytes = bytes;
    header.bytesPerColumn = lossyBytesPerColumn;
    return header;
}

bool DecodeWebp(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
                const std::stop_token& cancel)
{
    if (cancel.stop_requested())
        return false;
    std::span<const uint8_t> bitstream = file;
    WebPData data{file.data(), file.size()};
    std::unique_ptr<WebPDemuxer, DemuxRelease> demux;
    WebPIterator frame{};
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK)
        return false;
    if (features.has_animation != 0)
    {
        demux.reset(WebPDemux(&data));
        if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame))
            return false;
        bitstream = {frame.fragment.bytes, frame.fragment.size};
        const bool sized = frame.width == header.width && frame.height == header.height;
        WebPDemuxReleaseIterator(&frame);
        if (!sized)
            return false;
    }
    else if (features.width != header.width || features.height != header.height)
    {
        return false;
    }

    const TargetSize out = OutputSize(header, target);
    std::vector<uint8_t> pixels;
    try
    {
        pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.width = out.width;
    config.output.height = out.height;
    config.output.u.RGBA.rgba = pixels.data();
    config.output.u.RGBA.stride = out.width * 4;
    config.output.u.RGBA.size = pixels.size();
    if (out.width != header.width || out.height != header.height)
    {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width;
        config.options.scaled_height = out.height;
    }
    const std::unique_ptr<WebPIDecoder, DecoderRelease> decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder || !sink.Begin(out.width, out.height))
        return false;

    // Rows go to the sink as libwebp finishes them.
    int32_t handedOn = 0;
    const auto handOn = [&]
    {
        int lastY = 0;
        int width = 0;
        int height = 0;
        int stride = 0;
        const uint8_t* rgba = WebPIDecGetRGB(decoder.get(), &lastY, &width, &height, &stride);
        if (rgba == nullptr || width != out.width || height != out.height)
            return false;
        for (; handedOn < std::min(lastY, out.height); ++handedOn)
            sink.Row(rgba + static_cast<std::ptrdiff_t>(handedOn) * stride);
        return true;
    };
    std::size_t have = 0;
    for (;;)
    {
        have = std::min(bitstream.size(), have + chunkBytes);
        const VP8StatusCode status = WebPIUpdate(decoder.get(), bitstream.data(), have);
        if (status == VP8_STATUS_OK)
            break;
        // Suspended with every byte given: the file is cut short.
        if (status != VP8_STATUS_SUSPENDED || have == bitstream.size() || cancel.stop_requested())
            return false;
        int lastY = 0;
        if (WebPIDecGetRGB(decoder.get(), &lastY, nullptr, nullptr, nullptr) != nullptr && lastY > handedOn &&
            !handOn())
            return false;
    }
    return handOn() && handedOn == out.height;
}

} // namespace lumivane::detail
