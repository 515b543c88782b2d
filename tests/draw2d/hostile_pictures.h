// Hostile picture files, written byte by byte (no samples from elsewhere), and a child process to try
// them in under an address-space limit and a time bound. Shared by the picture tests of the 2D layer
// and of the engine.
//
// Each maker writes just enough of a format for a reader to get at the part under test: a header that
// declares a huge size over a few bytes of data, a GIF frame hidden behind a long comment, a GIF
// whose frame is smaller than its screen. `padTo` makes a file at least that long (pictures of 2048
// bytes or fewer are not even tried), with filler the format's readers skip.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// AddressSanitizer reserves terabytes of shadow address space: no address-space limit can apply there.
#if defined(__SANITIZE_ADDRESS__)
#define LUMIVANE_HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVANE_HOSTILE_ASAN 1
#endif
#endif

namespace lumivane::hostile
{

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLe24(Bytes& out, uint32_t v)
{
    PutLe16(out, v);
    out.push_back(static_cast<uint8_t>(v >> 16));
}

inline void PutLe32(Bytes& out, uint32_t v)
{
    PutLe16(out, v);
    PutLe16(out, v >> 16);
}

inline void PutBe16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void PutBe32(Bytes& out, uint32_t v)
{
    PutBe16(out, v >> 16);
    PutBe16(out, v);
}

inline void Put(Bytes& out, const char* text)
{
    for (; *text != '\0'; ++text)
        out.push_back(static_cast<uint8_t>(*text));
}

inline uint32_t Crc32(const uint8_t* data, std::size_t n)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
    {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void PngChunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBe32(out, static_cast<uint32_t>(data.size()));
    Bytes body;
    Put(body, type);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBe32(out, Crc32(body.data(), body.size()));
}

// A PNG whose header declares w x h RGB pixels, followed by image data that is not valid: reading the
// header works, decoding fails. A text chunk pads it.
inline Bytes PngDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    PngChunk(png, "IHDR", ihdr);
    if (padTo > png.size() + 60)
    {
        Bytes text;
        Put(text, "Comment");
        text.push_back(0);
        text.resize(padTo - png.size() - 60, 'x');
        PngChunk(png, "tEXt", text);
    }
    PngChunk(png, "IDAT", {1, 2, 3, 4, 5, 6, 7, 8});
    PngChunk(png, "IEND", {});
    return png;
}

// A baseline grey JPEG whose frame header declares w x h (at most 65535 a side) over a few bytes of
// scan data; a comment pads it.
inline Bytes JpegDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    Bytes jpeg = {0xFF, 0xD8};
    if (padTo > 200)
    {
        const std::size_t comment = std::min<std::size_t>(padTo - 200, 65533);
        jpeg.insert(jpeg.end(), {0xFF, 0xFE});
        PutBe16(jpeg, static_cast<uint32_t>(comment + 2));
        jpeg.resize(jpeg.size() + comment, 'c');
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    jpeg.resize(jpeg.size() + 64, 1);
    jpeg.insert(jpeg.end(), {0xFF, 0xC0, 0x00, 0x0B, 0x08});
    PutBe16(jpeg, h);
    PutBe16(jpeg, w);
    jpeg.insert(jpeg.end(), {0x01, 0x01, 0x11, 0x00});
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    jpeg.resize(jpeg.size() + 64, 0);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// A 24-bit BMP whose info header declares w x h; the pixel rows that follow are far too few.
inline Bytes BmpDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    Bytes bmp;
    Put(bmp, "BM");
    const auto total = static_cast<uint32_t>(std::max<std::size_t>(padTo, 54 + 64));
    PutLe32(bmp, total);
    PutLe32(bmp, 0);
    PutLe32(bmp, 54);
    PutLe32(bmp, 40);
    PutLe32(bmp, w);
    PutLe32(bmp, h);
    PutLe16(bmp, 1);
    PutLe16(bmp, 24);
    for (int i = 0; i < 6; ++i)
        PutLe32(bmp, 0);
    bmp.resize(total, 0x80);
    return bmp;
}

// A little-endian, uncompressed 8-bit grey TIFF whose one strip is declared w x h with a few bytes.
inline Bytes TiffDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    Bytes tiff = {'I', 'I', 42, 0};
    PutLe32(tiff, 8);
    struct Entry
    {
        uint16_t tag, type;
        uint32_t value;
    };
    constexpr uint16_t shortType = 3;
    constexpr uint16_t longType = 4;
    const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    const auto dataBytes = static_cast<uint32_t>(std::max<std::size_t>(padTo, dataAt + 64) - dataAt);
    const Entry entries[] = {
        {256, longType, w},  {257, longType, h},  {258, shortType, 8},
        {259, shortType, 1}, {262, shortType, 1}, {273, longType, dataAt},
        {277, shortType, 1}, {278, longType, h},  {279, longType, dataBytes},
    };
    PutLe16(tiff, 9);
    for (const Entry& e : entries)
    {
        PutLe16(tiff, e.tag);
        PutLe16(tiff, e.type);
        PutLe32(tiff, 1);
        if (e.type == shortType)
        {
            PutLe16(tiff, e.value);
            PutLe16(tiff, 0);
        }
        else
        {
            PutLe32(tiff, e.value);
        }
    }
    PutLe32(tiff, 0);
    tiff.resize(dataAt + dataBytes, 0x40);
    return tiff;
}

// RIFF WebP around the given chunks (each already "FOURCC", size, data, padding byte).
inline Bytes Riff(const Bytes& chunks)
{
    Bytes webp;
    Put(webp, "RIFF");
    PutLe32(webp, static_cast<uint32_t>(chunks.size() + 4));
    Put(webp, "WEBP");
    webp.insert(webp.end(), chunks.begin(), chunks.end());
    return webp;
}

inline void RiffChunk(Bytes& out, const char* fourcc, const Bytes& data)
{
    Put(out, fourcc);
    PutLe32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        out.push_back(0);
}

// A lossless bitstream header for w x h (1 to 16384 a side) followed by bytes that are not image data.
inline Bytes Vp8lBitstream(uint32_t w, uint32_t h, std::size_t dataBytes = 16)
{
    Bytes data = {0x2F};
    PutLe32(data, ((w - 1) & 0x3FFF) | (((h - 1) & 0x3FFF) << 14));
    data.resize(data.size() + dataBytes, 0);
    return data;
}

// A lossy key frame header for w x h (1 to 16383 a side) followed by bytes that are not image data.
inline Bytes Vp8Bitstream(uint32_t w, uint32_t h, std::size_t dataBytes = 16)
{
    // Frame tag: key frame, version 0, shown, first partition of dataBytes.
    const auto tag = static_cast<uint32_t>(0x10 | (dataBytes << 5));
    Bytes data;
    data.reserve(10 + dataBytes); // also keeps GCC 12 from a false -Wstringop-overflow once inlined
    PutLe24(data, tag);
    data.insert(data.end(), {0x9D, 0x01, 0x2A});
    PutLe16(data, w & 0x3FFF);
    PutLe16(data, h & 0x3FFF);
    data.resize(data.size() + dataBytes, 0);
    return data;
}

// Simple WebP files (one bitstream chunk), padded by an unknown chunk after it.
inline Bytes WebpPadded(const char* fourcc, const Bytes& bitstream, std::size_t padTo)
{
    Bytes chunks;
    RiffChunk(chunks, fourcc, bitstream);
    if (padTo > chunks.size() + 20)
        RiffChunk(chunks, "PADD", Bytes(padTo - chunks.size() - 20, 0));
    return Riff(chunks);
}

inline Bytes WebpLosslessDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    return WebpPadded("VP8L", Vp8lBitstream(w, h), padTo);
}

inline Bytes WebpLossyDeclaring(uint32_t w, uint32_t h, std::size_t padTo = 0)
{
    return WebpPadded("VP8 ", Vp8Bitstream(w, h), padTo);
}

// An extended WebP whose canvas is canvasW x canvasH (up to 2^24 a side), over a small lossless frame.
inline Bytes WebpCanvasDeclaring(uint32_t canvasW, uint32_t canvasH, std::size_t padTo = 0)
{
    Bytes vp8x = {0, 0, 0, 0};
    PutLe24(vp8x, canvasW - 1);
    PutLe24(vp8x, canvasH - 1);
    Bytes chunks;
    RiffChunk(chunks, "VP8X", vp8x);
    RiffChunk(chunks, "VP8L", Vp8lBitstream(16, 16, std::max<std::size_t>(padTo, 64) - 40));
    return Riff(chunks);
}

// GIF: a screen of screenW x screenH with a 256-colour table (a grey ramp), an optional comment of
// commentBytes bytes (in sub-blocks of 255), then one frame at (x, y) of w x h. With pixels, the frame
// holds real LZW data (colour index (column + row) mod 256); without, only a clear code, one pixel and
// the end code, the few bytes that make a huge blank frame.
struct GifFrame
{
    uint32_t screenW = 0, screenH = 0;
    uint32_t x = 0, y = 0, w = 0, h = 0;
    std::size_t commentBytes = 0;
    bool pixels = false;
};

// LZW codes of 9 bits, LSB first, with a clear code often enough that the code size never grows.
inline Bytes GifLzwLiterals(uint32_t w, uint32_t h, bool pixels)
{
    constexpr uint32_t clearCode = 256;
    constexpr uint32_t endCode = 257;
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    const auto emit = [&](uint32_t code)
    {
        acc |= code << bits;
        bits += 9;
        while (bits >= 8)
        {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    emit(clearCode);
    const uint64_t count = pixels ? uint64_t{w} * h : 1;
    uint32_t sinceClear = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (sinceClear == 250)
        {
            emit(clearCode);
            sinceClear = 0;
        }
        const auto column = static_cast<uint32_t>(i % w);
        const auto row = static_cast<uint32_t>(i / w);
        emit((column + row) % 256);
        ++sinceClear;
    }
    emit(endCode);
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc));
    return out;
}

inline void GifSubBlocks(Bytes& out, const Bytes& data)
{
    for (std::size_t at = 0; at < data.size(); at += 255)
    {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

inline Bytes Gif(const GifFrame& f)
{
    Bytes gif;
    Put(gif, "GIF89a");
    PutLe16(gif, f.screenW);
    PutLe16(gif, f.screenH);
    gif.insert(gif.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i)
        gif.insert(gif.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    if (f.commentBytes > 0)
    {
        gif.insert(gif.end(), {0x21, 0xFE});
        GifSubBlocks(gif, Bytes(f.commentBytes, 'c'));
    }
    gif.push_back(0x2C);
    PutLe16(gif, f.x);
    PutLe16(gif, f.y);
    PutLe16(gif, f.w);
    PutLe16(gif, f.h);
    gif.push_back(0);
    gif.push_back(8);
    GifSubBlocks(gif, GifLzwLiterals(f.w, f.h, f.pixels));
    gif.push_back(0x3B);
    return gif;
}

// --- Formats that are not read at all (their decoders crash, loop or decode in full) ---

// A DirectDraw surface declaring w x h 32-bit pixels.
inline Bytes DdsDeclaring(uint32_t w, uint32_t h, std::size_t padTo)
{
    Bytes dds;
    Put(dds, "DDS ");
    PutLe32(dds, 124);
    PutLe32(dds, 0x1 | 0x2 | 0x4 | 0x1000);
    PutLe32(dds, h);
    PutLe32(dds, w);
    for (int i = 0; i < 3 + 11; ++i)
        PutLe32(dds, 0);
    PutLe32(dds, 32);
    PutLe32(dds, 0x41);
    PutLe32(dds, 0);
    PutLe32(dds, 32);
    for (const uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        PutLe32(dds, mask);
    PutLe32(dds, 0x1000);
    for (int i = 0; i < 4; ++i)
        PutLe32(dds, 0);
    dds.resize(std::max(padTo, dds.size()), 0);
    return dds;
}

// An SGI image declaring w x h x 3 verbatim bytes.
inline Bytes SgiDeclaring(uint32_t w, uint32_t h, std::size_t padTo)
{
    Bytes sgi;
    PutBe16(sgi, 474);
    sgi.insert(sgi.end(), {0, 1});
    PutBe16(sgi, 3);
    PutBe16(sgi, w);
    PutBe16(sgi, h);
    PutBe16(sgi, 3);
    PutBe32(sgi, 0);
    PutBe32(sgi, 255);
    sgi.resize(std::max<std::size_t>(padTo, 512), 0);
    return sgi;
}

// A wireless bitmap declaring w x h (multi-byte integers, 7 bits a byte, high bit: more follows).
inline Bytes WbmpDeclaring(uint32_t w, uint32_t h, std::size_t padTo)
{
    Bytes wbmp = {0, 0};
    for (const uint32_t v : {w, h})
    {
        for (int shift = 28; shift > 0; shift -= 7)
            if ((v >> shift) != 0)
                wbmp.push_back(static_cast<uint8_t>(0x80 | ((v >> shift) & 0x7F)));
        wbmp.push_back(static_cast<uint8_t>(v & 0x7F));
    }
    wbmp.resize(std::max(padTo, wbmp.size()), 0);
    return wbmp;
}

// An X bitmap whose bit list breaks off mid-number.
inline Bytes TruncatedXbm(std::size_t padTo)
{
    Bytes xbm;
    Put(xbm, "#define b_width 4000\n#define b_height 4000\nstatic char b_bits[] = {\n");
    while (xbm.size() + 6 < padTo)
        Put(xbm, "0x00, ");
    Put(xbm, "0x");
    return xbm;
}

// A Truevision header declaring a run-length picture whose data is noise.
inline Bytes TgaHeaderOverNoise(std::size_t padTo)
{
    Bytes tga = {0, 1, 9, 0, 0, 0, 1, 24, 0, 0, 0, 0};
    PutLe16(tga, 4000);
    PutLe16(tga, 4000);
    tga.insert(tga.end(), {8, 0});
    for (uint32_t i = 0; tga.size() < padTo; ++i)
        tga.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
    return tga;
}

// A Photoshop header declaring more channels and a larger size than the noise behind it holds.
inline Bytes PsdHeaderOverNoise(std::size_t padTo)
{
    Bytes psd;
    Put(psd, "8BPS");
    PutBe16(psd, 1);
    psd.resize(psd.size() + 6, 0);
    PutBe16(psd, 56);
    PutBe32(psd, 30000);
    PutBe32(psd, 30000);
    PutBe16(psd, 16);
    PutBe16(psd, 3);
    for (uint32_t i = 0; psd.size() < padTo; ++i)
        psd.push_back(static_cast<uint8_t>(i * 2246822519u >> 24));
    return psd;
}

// The hostile files every picture loader has to refuse, quickly and without growing: each would take
// the old FreeImage reader minutes, gigabytes, a crash or an endless loop to decode.
struct HostileFile
{
    const char* name;
    Bytes bytes;
    bool readFormat; // of a format that is read (else it is refused by its name alone)
    bool tooLarge;   // its header declares more than the pixel cap (else it cannot be read at all)
    const char* why;
};

inline std::vector<HostileFile> HostileFiles()
{
    constexpr std::size_t pad = 3000;
    return {
        {"huge.png", PngDeclaring(60000, 60000, pad), true, true, "a PNG declaring 60000 x 60000"},
        {"huge.jpg", JpegDeclaring(60000, 60000, pad), true, true, "a JPEG declaring 60000 x 60000"},
        {"huge.jfif", JpegDeclaring(65500, 65500, pad), true, true, "the largest JPEG, by its other name"},
        {"huge.bmp", BmpDeclaring(60000, 60000, pad), true, true, "a BMP declaring 60000 x 60000"},
        {"cut.bmp", BmpDeclaring(16, 8000000, pad), true, false,
         "an uncompressed BMP just under the cap whose rows the file cannot hold"},
        {"huge.tif", TiffDeclaring(60000, 60000, pad), true, true, "a TIFF declaring 60000 x 60000"},
        {"cut.tif", TiffDeclaring(16384, 8000, pad), true, false,
         "an uncompressed TIFF under the cap whose pixels the file cannot hold"},
        {"lossless.webp", WebpLosslessDeclaring(16384, 16384, pad), true, true,
         "a lossless WebP, 16384 square"},
        {"lossy.webp", WebpLossyDeclaring(16383, 16383, pad), true, true, "a lossy WebP, 16383 square"},
        {"canvas.webp", WebpCanvasDeclaring(60000, 60000, pad), true, false,
         "a WebP canvas of 60000 x 60000 around a small frame"},
        {"comment.gif", Gif(GifFrame{10, 10, 0, 0, 40000, 40000, 70000}), true, true,
         "a 40000 x 40000 frame behind more than 64 KB of comment"},
        {"offset.gif", Gif(GifFrame{10, 10, 65535, 65535, 1, 1, 70000}), true, true,
         "a one-pixel frame placed 65535 pixels out"},
        {"zeros.pict", Bytes(pad, 0), false, false, "zero bytes that FreeImage's PICT reader loops on"},
        {"zeros.pct", Bytes(pad, 0), false, false, "the same, by PICT's other name"},
        {"truncated.xbm", TruncatedXbm(pad), false, false,
         "a broken-off bit list FreeImage's XBM reader loops on"},
        {"noise.tga", TgaHeaderOverNoise(pad), false, false, "a crafted TGA"},
        {"noise.psd", PsdHeaderOverNoise(pad), false, false, "a crafted PSD"},
        {"huge.dds", DdsDeclaring(60000, 60000, pad), false, false, "a DDS declaring 60000 x 60000"},
        {"huge.sgi", SgiDeclaring(60000, 60000, pad), false, false, "an SGI image declaring 60000 x 60000"},
        {"huge.rgb", SgiDeclaring(60000, 60000, pad), false, false, "the same, by SGI's other name"},
        {"huge.wbmp", WbmpDeclaring(60000, 60000, pad), false, false, "a WBMP declaring 60000 x 60000"},
    };
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// --- A bounded child process ---

// How a child run ended: `report` is what the body returned, when it got that far.
struct ChildRun
{
    bool finished = false; // the body returned and the child exited normally
    std::string report;
    std::string how; // why it did not finish: a signal, the time bound
};

inline std::size_t AddressSpaceInUse()
{
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs body in a forked child whose address space may grow by at most extraBytes (not under
// AddressSanitizer, whose shadow memory needs far more) and which is killed after `seconds`. The
// child does not run destructors or flush the parent's buffers: it ends with _exit.
inline ChildRun RunBounded(const std::function<std::string()>& body, int seconds,
                           std::size_t extraBytes = std::size_t{1} << 30)
{
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0)
    {
        run.how = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(fds[0]);
#if !defined(LUMIVANE_HOSTILE_ASAN)
        const rlim_t bound = AddressSpaceInUse() + extraBytes;
        const rlimit limit{bound, bound};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(4);
#else
        (void)extraBytes;
#endif
        const std::string report = body();
        std::size_t at = 0;
        while (at < report.size())
        {
            const ssize_t n = ::write(fds[1], report.data() + at, report.size() - at);
            if (n <= 0)
                ::_exit(3);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0)
    {
        ::close(fds[0]);
        run.how = "no child";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timedOut = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child closed its end: it has ended
        run.report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (timedOut)
        run.how = "still running after " + std::to_string(seconds) + " s";
    else if (WIFSIGNALED(status))
        run.how = "ended by signal " + std::to_string(WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.how = "exit status " + std::to_string(WEXITSTATUS(status));
    else
        run.finished = true;
    return run;
}

} // namespace lumivane::hostile
