#pragma once
// The readers of the picture formats, one pair of free functions per format over bytes already in
// memory, and the row sink they all feed. Internal to the 2D layer (picture_file.cpp dispatches by the
// file name's format); tests of the layer call them directly.
//
// A header read parses nothing but what sizing needs (metadata is never read) and says what the decode
// will hold at its peak. A decode feeds the sink its rows top-down as 8-bit RGBA, at the decoded size
// (a JPEG may be decoded at 1/2, 1/4 or 1/8), and checks the cancel token between scans, rows, strips or
// chunks. Every library error or warning stays inside the reader: the result is just "not readable",
// and nothing reaches the console.

#include "platform/scene/pixmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

namespace lumivane::detail
{

// The formats read.
enum class PictureFormat
{
    Jpeg,
    Png,
    Gif,
    Webp,
    Bmp,
    Tiff,
};

// The size a decode is brought to: the texture size. {0, 0} means the decoded size itself.
struct TargetSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// What a reader learns from a header, before any pixel is decoded.
struct PictureHeader
{
    // The picture as it decodes at full scale (a GIF or animated WebP: its first frame's own size).
    int32_t width = 0;
    int32_t height = 0;
    // The pixels the file declares, for the pixel cap: width x height, or for a GIF the larger of its
    // screen and its first frame's extent (offset plus size) on each side.
    int64_t declaredPixels = 0;
    // What the reader itself holds at its peak apart from the rows it hands to the sink: library state,
    // tables, a progressive JPEG's coefficients, an interlaced picture's full buffer, a TIFF's strip or
    // band of tiles, a GIF's frame of indexes. Not the file's bytes, the sink or the output.
    int64_t readerBytes = 0;
    // Bytes the reader holds per pixel of decoded width on top (row buffers): a 16-bit RGBA PNG row is 8
    // bytes a pixel plus the 4 of the converted row.
    int64_t bytesPerColumn = 0;
    // A JPEG: the decode may take 1/2, 1/4 or 1/8 of each side (DCT scaling), whichever is the smallest
    // that still covers the target.
    bool scalable = false;
};

// The decoded size of a `header` picture for `target`: the full size, or for a scalable picture the
// smallest 1/1, 1/2, 1/4 or 1/8 scale (sides rounded up, as libjpeg does) that keeps both sides at least
// the target's.
TargetSize DecodedSize(const PictureHeader& header, TargetSize target);

// Everything a decode of `header` to `target` holds at once: the reader's bytes and rows, the sink's
// rows and the output pixmap (not the file's bytes).
int64_t DecodePeakBytes(const PictureHeader& header, TargetSize target);

// Takes decoded rows top-down, 8-bit RGBA, and brings them to the target size with a bilinear (tent)
// filter whose support widens with the reduction, so a large reduction averages every source pixel.
// Holds only the output and a few rows; rows of a decode that is given up are simply dropped with the
// sink.
class RowSink
{
public:
    explicit RowSink(TargetSize target) : target_(target) {}
    ~RowSink();
    RowSink(const RowSink&) = delete;
    RowSink& operator=(const RowSink&) = delete;

    // The decoded size; called once, before the first row. False when a side is below 1 or the
    // buffers cannot be had (the decode then gives up).
    [[nodiscard]] bool Begin(int32_t width, int32_t height);
    // The next row, `width` x 4 bytes (R, G, B, A). Rows past the height are ignored.
    void Row(const uint8_t* rgba);
    // Rows taken so far.
    int32_t Rows() const noexcept { return rowsIn_; }
    // The finished picture: a format-6 (RGBA) pixmap at the target size (the decoded size for a {0, 0}
    // target). Null unless every row came.
    [[nodiscard]] TPixmap Finish();

    // What Begin's buffers and the output hold for a decoded size and a target.
    static int64_t PeakBytes(TargetSize decoded, TargetSize target);

private:
    struct State;
    TargetSize target_;
    State* state_ = nullptr;
    int32_t rowsIn_ = 0;
};

// Little-endian fields of a header, for the readers that parse one themselves (BMP, GIF, WebP); the
// caller has checked that the bytes are there.
inline uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}
inline uint32_t Le24(const uint8_t* p)
{
    return Le16(p) | (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Le32(const uint8_t* p)
{
    return Le24(p) | (static_cast<uint32_t>(p[3]) << 24);
}

// --- The readers. Each header read returns nothing for a file that is not of its format or whose
// header is broken; each decode returns false when the file is unreadable, the token was set, or the
// sink refused. A decode is only called after its header read succeeded on the same bytes and the
// caller checked the pixel cap. ---

std::optional<PictureHeader> ReadJpegHeader(std::span<const uint8_t> file);
bool DecodeJpeg(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
                const std::stop_token& cancel);

std::optional<PictureHeader> ReadPngHeader(std::span<const uint8_t> file);
bool DecodePng(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
               const std::stop_token& cancel);

std::optional<PictureHeader> ReadGifHeader(std::span<const uint8_t> file);
bool DecodeGif(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
               const std::stop_token& cancel);

std::optional<PictureHeader> ReadWebpHeader(std::span<const uint8_t> file);
bool DecodeWebp(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
                const std::stop_token& cancel);

std::optional<PictureHeader> ReadBmpHeader(std::span<const uint8_t> file);
bool DecodeBmp(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
               const std::stop_token& cancel);

std::optional<PictureHeader> ReadTiffHeader(std::span<const uint8_t> file);
bool DecodeTiff(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
                const std::stop_token& cancel);

} // namespace lumivane::detail
