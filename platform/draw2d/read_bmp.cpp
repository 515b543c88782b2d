// The BMP reader: the header parsed here (SDL has no header-only read), the pixels by SDL's BMP loader
// into one surface, whose rows are then turned into RGBA for the sink one at a time.
//
// SDL reads the whole picture into a surface in one call that cannot be cancelled, so everything that
// decides the surface's size is checked here first: the sizes, the bit depth and compression SDL
// handles, a palette inside the file, and for uncompressed pixels a file long enough to hold every row
// it declares (else a few kilobytes could make SDL allocate and fill hundreds of megabytes).
#include "platform/draw2d/detail/picture_readers.h"
#include "platform/draw2d/picture_file.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace lumivane::detail
{

namespace
{

constexpr std::size_t fileHeaderBytes = 14;

constexpr uint32_t biRgb = 0;
constexpr uint32_t biRle8 = 1;
constexpr uint32_t biRle4 = 2;
constexpr uint32_t biBitFields = 3;

// SDL's own holdings beside the pixels: the surface, its format and blit map, a 256-colour palette and
// the stream, each with allocator overhead, and the alignment slack of the pixel block (measured at
// under 2 KB; stated with room).
constexpr int64_t sdlFixedBytes = 8192;

// What the header says, as far as SDL's loader and the guards need it.
struct BmpLayout
{
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = biRgb;
    uint64_t pixelsAt = 0; // where the pixel data starts
    // Bytes of the last row's padding the file leaves out (some writers do); read as zeros.
    uint32_t missingPadding = 0;
};

std::optional<BmpLayout> ParseBmp(std::span<const uint8_t> file)
{
    if (file.size() < fileHeaderBytes + 12 || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const uint8_t* p = file.data();
    const uint32_t dataOffset = Le32(p + 10);
    const uint32_t infoSize = Le32(p + 14);
    // Core (OS/2 1.x), Windows 3 and its V2/V3 extensions, OS/2 2.x, V4 and V5 headers.
    constexpr uint32_t knownSizes[] = {12, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(knownSizes), std::end(knownSizes), infoSize) == std::end(knownSizes) ||
        file.size() < fileHeaderBytes + infoSize)
        return std::nullopt;
    BmpLayout bmp;
    const bool core = infoSize == 12;
    uint32_t coloursUsed = 0;
    if (core)
    {
        bmp.width = Le16(p + 18);
        bmp.height = Le16(p + 20);
        bmp.bits = Le16(p + 24);
    }
    else
    {
        bmp.width = static_cast<int32_t>(Le32(p + 18));
        const auto height = static_cast<int32_t>(Le32(p + 22)); // negative: rows stored top-down
        if (height == std::numeric_limits<int32_t>::min())
            return std::nullopt;
        bmp.height = height < 0 ? -int64_t{height} : height;
        bmp.bits = Le16(p + 28);
        bmp.compression = Le32(p + 30);
        coloursUsed = Le32(p + 46);
    }
    if (bmp.width < 1 || bmp.height < 1)
        return std::nullopt;
    // The depths and compressions SDL's loader decodes correctly; it takes others (RLE4 with 8 bits,
    // alpha bit fields) and shows garbage. OS/2 2.x numbers its compressions 3 and up differently.
    const uint32_t b = bmp.bits;
    const bool depthKnown = b == 1 || b == 2 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    const bool compressionFits = bmp.compression == biRgb || (bmp.compression == biRle8 && b == 8) ||
                                 (bmp.compression == biRle4 && b == 4) ||
                                 (bmp.compression == biBitFields && (b == 16 || b == 32) && infoSize != 64);
    if (!depthKnown || !compressionFits || (core && (b == 16 || b == 32)))
        return std::nullopt;

    // The palette (or a 40-byte header's masks) must lie inside the file.
    uint64_t tablesEnd = fileHeaderBytes + infoSize;
    if (b <= 8)
    {
        const uint32_t most = 1u << b;
        if (coloursUsed > most)
            return std::nullopt;
        tablesEnd += uint64_t{coloursUsed != 0 ? coloursUsed : most} * (core ? 3 : 4);
    }
    else if (bmp.compression == biBitFields && infoSize == 40)
    {
        tablesEnd += 12;
    }
    if (tablesEnd > file.size())
        return std::nullopt;
    bmp.pixelsAt = dataOffset != 0 ? dataOffset : tablesEnd;
    if (bmp.pixelsAt > file.size())
        return std::nullopt;

    // Uncompressed rows: the file holds every one (the last row's padding may be missing). A picture
    // above the pixel cap is only sized, for the caller to refuse.
    if ((bmp.compression == biRgb || bmp.compression == biBitFields) &&
        bmp.width * bmp.height <= maxPicturePixels)
    {
        const auto w = static_cast<uint64_t>(bmp.width);
        const uint64_t rowBytes = (w * b + 31) / 32 * 4;
        const uint64_t lastRowBytes = (w * b + 7) / 8;
        const uint64_t end = bmp.pixelsAt + rowBytes * static_cast<uint64_t>(bmp.height - 1);
        if (end + lastRowBytes > file.size())
            return std::nullopt;
        bmp.missingPadding =
            static_cast<uint32_t>(std::max<uint64_t>(end + rowBytes, file.size()) - file.size());
    }
    return bmp;
}

// The bytes a pixel takes in the surface SDL makes: palette depths are widened to 8 bits.
int64_t SurfaceBytesPerPixel(uint32_t bits)
{
    return bits <= 8 ? 1 : bits / 8;
}

// An SDL stream over the file's bytes that reads up to `slack` zero bytes past their end: the missing
// padding of the last row, which SDL's loader insists on reading.
struct SpanStream
{
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t slack = 0;
    int64_t at = 0;
};

SpanStream* StreamOf(SDL_RWops* rw)
{
    return static_cast<SpanStream*>(rw->hidden.unknown.data1);
}

Sint64 SDLCALL StreamSize(SDL_RWops* rw)
{
    return StreamOf(rw)->size + StreamOf(rw)->slack;
}

Sint64 SDLCALL StreamSeek(SDL_RWops* rw, Sint64 offset, int whence)
{
    SpanStream* s = StreamOf(rw);
    const int64_t end = s->size + s->slack;
    const int64_t base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? s->at : end;
    if (offset < -base || offset > end - base)
        return -1;
    s->at = base + offset;
    return s->at;
}

size_t SDLCALL StreamRead(SDL_RWops* rw, void* out, size_t size, size_t count)
{
    SpanStream* s = StreamOf(rw);
    if (size == 0 || count == 0)
        return 0;
    const auto left = static_cast<size_t>(s->size + s->slack - s->at);
    const size_t n = std::min(count, left / size);
    const size_t bytes = n * size;
    const auto fromFile = std::min(bytes, static_cast<size_t>(std::max<int64_t>(0, s->size - s->at)));
    if (fromFile > 0)
        std::memcpy(out, s->data + s->at, fromFile);
    std::memset(static_cast<uint8_t*>(out) + fromFile, 0, bytes - fromFile);
    s->at += static_cast<int64_t>(bytes);
    return n;
}

size_t SDLCALL StreamWrite(SDL_RWops*, const void*, size_t, size_t)
{
    return 0;
}

int SDLCALL StreamClose(SDL_RWops* rw)
{
    SDL_FreeRW(rw);
    return 0;
}

struct SurfaceRelease
{
    void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceRelease>;

uint32_t PixelAt(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// True when every pixel's alpha is 0: a writer that left the channel unset, not an invisible picture.
bool AlphaAllZero(const SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    const int bytes = f->BytesPerPixel;
    for (int y = 0; y < s->h; ++y)
    {
        const uint8_t* row =
            static_cast<const uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if ((PixelAt(row + x * bytes, bytes) & f->Amask) != 0)
                return false;
    }
    return true;
}

// SDL's loader sets up SDL's per-thread state (its error buffer), which only threads SDL started free
// as they end: a decode's thread frees it at its own end instead.
struct SdlThreadState
{
    SdlThreadState() = default;
    SdlThreadState(const SdlThreadState&) = delete;
    SdlThreadState& operator=(const SdlThreadState&) = delete;
    ~SdlThreadState() { SDL_TLSCleanup(); }
};

void FreeSdlStateAtThreadEnd()
{
    thread_local SdlThreadState state;
    static_cast<void>(state);
}

// SDL shares one description per RGB pixel format between all surfaces, made by whichever thread first
// asks for it, under a lock of SDL's own that the thread sanitizer cannot see. Making the formats SDL's
// loader uses once, up front, and keeping them, publishes them to every decoding thread through
// call_once. (Palette formats are never shared: each surface gets its own.)
void MakeSharedFormatsOnce()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       for (const Uint32 format :
                            {SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB888,
                             SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_BGRX8888,
                             SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888,
                             SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_BGR565,
                             SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_BGR555, SDL_PIXELFORMAT_ARGB1555,
                             SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_RGB444, SDL_PIXELFORMAT_ARGB2101010})
                           static_cast<void>(SDL_AllocFormat(format)); // kept for the life of the program
                   });
}

} // namespace

std::optional<PictureHeader> ReadBmpHeader(std::span<const uint8_t> file)
{
    const std::optional<BmpLayout> bmp = ParseBmp(file);
    if (!bmp || bmp->width > std::numeric_limits<int32_t>::max() ||
        bmp->height > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    PictureHeader header;
    header.width = static_cast<int32_t>(bmp->width);
    header.height = static_cast<int32_t>(bmp->height);
    header.declaredPixels = bmp->width * bmp->height;
    if (header.declaredPixels > maxPicturePixels)
    {
        // Sized for the refusal, never decoded; the cost is left unstated (and the sums unoverflowed).
        header.readerBytes = std::numeric_limits<int64_t>::max() / 4;
        return header;
    }
    // The surface, rows padded to 4 bytes as SDL lays them out, and SDL's small holdings.
    const int64_t pitch = (bmp->width * SurfaceBytesPerPixel(bmp->bits) + 3) / 4 * 4;
    header.readerBytes = pitch * bmp->height + sdlFixedBytes;
    header.bytesPerColumn = 4; // the converted row
    return header;
}

bool DecodeBmp(std::span<const uint8_t> file, const PictureHeader& header, TargetSize /*target*/,
               RowSink& sink, const std::stop_token& cancel)
{
    const std::optional<BmpLayout> bmp = ParseBmp(file);
    if (!bmp || cancel.stop_requested())
        return false;
    FreeSdlStateAtThreadEnd();
    MakeSharedFormatsOnce();
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr)
        return false;
    SpanStream stream{file.data(), static_cast<int64_t>(file.size()), bmp->missingPadding, 0};
    rw->size = StreamSize;
    rw->seek = StreamSeek;
    rw->read = StreamRead;
    rw->write = StreamWrite;
    rw->close = StreamClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &stream;
    const SurfacePtr surface(SDL_LoadBMP_RW(rw, 1));
    if (!surface || surface->w != header.width || surface->h != header.height || cancel.stop_requested())
        return false;
    const SDL_PixelFormat* format = surface->format;
    const int bytes = format->BytesPerPixel;
    if (bytes < 1 || bytes > 4 || (bytes == 1 && format->palette == nullptr))
        return false;

    // A palette has no alpha in a BMP (its fourth byte is reserved); entries past its end are black.
    std::array<uint8_t, 256 * 4> palette{};
    if (bytes == 1)
        for (int i = 0; i < 256; ++i)
        {
            if (i < format->palette->ncolors)
            {
                const SDL_Color& c = format->palette->colors[i];
                palette[static_cast<std::size_t>(i) * 4] = c.r;
                palette[static_cast<std::size_t>(i) * 4 + 1] = c.g;
                palette[static_cast<std::size_t>(i) * 4 + 2] = c.b;
            }
            palette[static_cast<std::size_t>(i) * 4 + 3] = 255;
        }
    const bool opaque = format->Amask == 0 || AlphaAllZero(surface.get());

    std::vector<uint8_t> row;
    try
    {
        row.resize(static_cast<std::size_t>(header.width) * 4);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (!sink.Begin(header.width, header.height))
        return false;
    for (int y = 0; y < surface->h; ++y)
    {
        if (cancel.stop_requested())
            return false;
        const uint8_t* in =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        uint8_t* out = row.data();
        if (bytes == 1)
        {
            for (int x = 0; x < surface->w; ++x, out += 4)
                std::memcpy(out, &palette[static_cast<std::size_t>(in[x]) * 4], 4);
        }
        else
        {
            for (int x = 0; x < surface->w; ++x, out += 4)
            {
                SDL_GetRGBA(PixelAt(in + x * bytes, bytes), format, &out[0], &out[1], &out[2], &out[3]);
                if (opaque)
                    out[3] = 255;
            }
        }
        sink.Row(row.data());
    }
    return true;
}

} // namespace lumivane::detail
