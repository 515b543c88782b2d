// The JPEG reader, on libjpeg-turbo: header-only sizing, DCT scaling to the smallest scale that covers
// the target, and a decode that stops at a scan limit, a memory limit or the cancel token.
#include "platform/draw2d/detail/picture_readers.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <vector>

namespace lumivane::detail
{

namespace
{

// A progressive file has about ten scans; one with hundreds is built to make the decoder redo its
// whole coefficient buffer again and again (a 9.5 MB file with 42,736 refinement scans decoded for two
// hours). libjpeg-turbo's own advice against such files is a scan limit.
constexpr int maxScans = 100;
// Tables, Huffman or arithmetic decoder state, the source manager: what a decode holds whatever the size.
constexpr int64_t fixedBytes = int64_t{256} << 10;

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the reader,
// past libjpeg's own (C) frames only. Warnings (a premature end of data, a corrupt marker) are ignored,
// as the library then goes on with what it has.
struct JpegError
{
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

struct JpegProgress
{
    jpeg_progress_mgr manager{};
    const std::stop_token* cancel = nullptr;
};

[[noreturn]] void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void PrintNothing(j_common_ptr) {}

// Called by libjpeg between rows of MCUs of every pass, the input passes of a multi-scan file included.
void CheckProgress(j_common_ptr info)
{
    const auto* progress = reinterpret_cast<const JpegProgress*>(info->progress);
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > maxScans ||
        (progress->cancel != nullptr && progress->cancel->stop_requested()))
        JumpOut(info);
}

// Owns a decompressor from jpeg_create_decompress on.
struct Decompressor
{
    jpeg_decompress_struct info{};
    JpegError error;
    JpegProgress progress;
    bool created = false;

    Decompressor()
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = JumpOut;
        error.manager.emit_message = IgnoreMessage;
        error.manager.output_message = PrintNothing;
    }
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

// The bytes of the whole-picture coefficient buffer a multi-scan (progressive, or sequential in several
// scans) file needs: every block of every component, 64 coefficients of 2 bytes, with the sizes
// rounded up to the sampling factors as the library allocates them.
int64_t CoefficientBytes(const jpeg_decompress_struct& info)
{
    int64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c)
    {
        const jpeg_component_info& comp = info.comp_info[c];
        const auto up = [](int64_t n, int64_t m) { return m > 0 ? (n + m - 1) / m * m : n; };
        const int64_t across = up(comp.width_in_blocks, comp.h_samp_factor);
        const int64_t down = up(comp.height_in_blocks, comp.v_samp_factor);
        bytes += across * down * int64_t{sizeof(JBLOCK)};
    }
    return bytes;
}

// Fills `header` from a decompressor whose header has been read; the lock-step with the sizes of
// libjpeg's row buffers is approximate but on the safe side: each component keeps up to (v_samp + 2)
// rows of DCT_scaled_size samples for context, the upsampler and colour converter a few rows more, and
// the reader one RGBA row and (for CMYK) one four-channel row.
PictureHeader HeaderOf(const jpeg_decompress_struct& info)
{
    PictureHeader header;
    header.width = static_cast<int32_t>(info.image_width);
    header.height = static_cast<int32_t>(info.image_height);
    header.declaredPixels = int64_t{header.width} * header.height;
    header.scalable = true;
    header.readerBytes = fixedBytes;
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info)))
        header.readerBytes += CoefficientBytes(info);
    const int64_t rowsPerComponent = 8 * (info.max_v_samp_factor + 2) * 2;
    header.bytesPerColumn = int64_t{info.num_components} * rowsPerComponent + 4 * 4 + 8;
    return header;
}

// Reads the header into `d`; false when it is broken. The caller has set the jump target.
bool ReadHeader(Decompressor& d, std::span<const uint8_t> file)
{
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, file.data(), static_cast<unsigned long>(file.size()));
    return jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK && d.info.image_width > 0 &&
           d.info.image_height > 0;
}

// CMYK as the decoder gives it to RGB. Adobe's files (recognised by their marker, which the library
// reads without keeping) store the inks inverted, 255 meaning no ink; others store them plain.
void CmykToRgba(const uint8_t* cmyk, uint8_t* rgba, std::size_t pixels, bool inverted)
{
    for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, rgba += 4)
    {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c)
        {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgba[c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
        rgba[3] = 255;
    }
}

} // namespace

std::optional<PictureHeader> ReadJpegHeader(std::span<const uint8_t> file)
{
    if (file.size() < 4 || file.size() > 0xFFFFFFFFu)
        return std::nullopt;
    Decompressor d;
    if (setjmp(d.error.jump) != 0)
        return std::nullopt;
    if (!ReadHeader(d, file))
        return std::nullopt;
    return HeaderOf(d.info);
}

bool DecodeJpeg(std::span<const uint8_t> file, const PictureHeader& header, TargetSize target, RowSink& sink,
                const std::stop_token& cancel)
{
    if (file.size() < 4 || file.size() > 0xFFFFFFFFu || cancel.stop_requested())
        return false;
    const TargetSize decoded = DecodedSize(header, target);
    // Both buffers are made before the jump target is set, so a jump never skips their lifetimes.
    std::vector<uint8_t> row;
    std::vector<uint8_t> cmyk;
    Decompressor d;
    d.progress.manager.progress_monitor = CheckProgress;
    d.progress.cancel = &cancel;
    if (setjmp(d.error.jump) != 0)
        return false;
    if (!ReadHeader(d, file))
        return false;
    d.info.progress = &d.progress.manager;
    // The library's virtual arrays (a multi-scan file's coefficients) may not grow beyond what the header
    // stated; there is no backing store, so a larger request fails the decode instead.
    d.info.mem->max_memory_to_use = static_cast<long>(DecodePeakBytes(header, target) + (int64_t{1} << 20));
    const bool cmykOut = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    d.info.out_color_space = cmykOut ? JCS_CMYK : JCS_EXT_RGBA;
    d.info.scale_num = 1;
    d.info.scale_denom = 1;
    for (unsigned denom = 8; denom > 1; denom /= 2)
    {
        const auto part = [denom](int32_t side)
        { return (side + static_cast<int32_t>(denom) - 1) / static_cast<int32_t>(denom); };
        if (part(header.width) == decoded.width && part(header.height) == decoded.height)
        {
            d.info.scale_denom = denom;
            break;
        }
    }
    if (!jpeg_start_decompress(&d.info))
        return false;
    const auto width = static_cast<int32_t>(d.info.output_width);
    const auto height = static_cast<int32_t>(d.info.output_height);
    if (width < 1 || height < 1 || !sink.Begin(width, height))
        return false;
    row.resize(static_cast<std::size_t>(width) * 4);
    if (cmykOut)
        cmyk.resize(static_cast<std::size_t>(width) * 4);
    const bool inverted = d.info.saw_Adobe_marker != 0;
    while (d.info.output_scanline < d.info.output_height)
    {
        if (cancel.stop_requested())
            return false;
        JSAMPROW out = cmykOut ? cmyk.data() : row.data();
        if (jpeg_read_scanlines(&d.info, &out, 1) != 1)
            return false;
        if (cmykOut)
            CmykToRgba(cmyk.data(), row.data(), static_cast<std::size_t>(width), inverted);
        sink.Row(row.data());
    }
    // The rest of the file (trailing markers, a thumbnail after the picture) is never read.
    return true;
}

} // namespace lumivane::detail
