// The TIFF reader: the first directory is read by hand for sizing and checked against the file, then
// libtiff decodes it from the bytes in memory one strip, or one band of tiles, at a time.
#include "platform/draw2d/detail/picture_readers.h"
#include "platform/draw2d/picture_file.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace lumivane::detail
{

namespace
{

// --- Sizes: 64 bits, saturating, so no header can wrap them ---

// Far below the int64_t limit, so that a caller adding its own figures to a saturated one stays in range.
constexpr uint64_t saturated = uint64_t{1} << 62;

uint64_t Mul(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > saturated / b ? saturated : a * b;
}

uint64_t Add(uint64_t a, uint64_t b)
{
    return a >= saturated || b >= saturated || a > saturated - b ? saturated : a + b;
}

uint64_t CeilDiv(uint64_t a, uint64_t b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

// The most libtiff may take in one allocation. Above it a picture is refused: its strip, tile or raw
// data would not be one sane buffer.
constexpr uint64_t allocationCeiling = uint64_t{256} << 20;
// The most directory entries read; real first directories have a few dozen. libtiff sorts its field
// table again for every tag it does not know: 4096 of them (its own limit) take a fifth of a second.
constexpr uint64_t maxEntries = 1024;
// libtiff splits one big uncompressed strip into strips of about this many bytes when it opens a file.
constexpr uint64_t choppedStripBytes = 8192;

// libtiff's own tables (the LZW code table takes 80 KB at once) must fit under its allocation limit.
constexpr uint64_t smallestAllocationLimit = 1 << 20;
// libtiff's own state, outside the buffers counted below: the TIFF structure and its field tables, a
// codec's state (LZW's code table is the largest), the RGBA converter's lookup tables.
constexpr uint64_t libraryBytes = 512 << 10;
// Per directory entry: libtiff's copy of the entry and, for a tag it does not know, a field made for it.
constexpr uint64_t entryBytes = 256;
// Per strip or tile: its offset and byte count as 64-bit values, and the array they are converted from.
constexpr uint64_t bytesPerStrile = 24;
// libjpeg's fixed state (tables, the decompressor's modules) and its buffers per column of a strip.
constexpr uint64_t jpegBytes = 256 << 10;
constexpr uint64_t jpegBytesPerColumn = 256;

// --- The first directory, read by hand ---

struct Entry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    uint64_t at = 0; // where the values are: in the entry itself or at the offset it holds
};

uint64_t TypeBytes(uint16_t type)
{
    switch (type)
    {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0; // libtiff skips an entry of an unknown type
    }
}

bool IsInteger(uint16_t type)
{
    return type == 1 || type == 3 || type == 4 || type == 6 || type == 8 || type == 9 || type == 13 ||
           type == 16 || type == 17 || type == 18;
}

class FileView
{
public:
    FileView(std::span<const uint8_t> bytes, bool little) : bytes_(bytes), little_(little) {}

    uint64_t Size() const { return bytes_.size(); }
    bool Holds(uint64_t at, uint64_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }

    // An unsigned value of `n` bytes at `at`, which Holds(at, n).
    uint64_t Unsigned(uint64_t at, uint64_t n) const
    {
        uint64_t v = 0;
        for (uint64_t i = 0; i < n; ++i)
        {
            const uint64_t b = bytes_[static_cast<std::size_t>(at + (little_ ? n - 1 - i : i))];
            v = v << 8 | b;
        }
        return v;
    }

    // Value `index` of an integer entry, or nothing when it is negative or not there.
    std::optional<uint64_t> Value(const Entry& e, uint64_t index) const
    {
        const uint64_t size = TypeBytes(e.type);
        if (!IsInteger(e.type) || index >= e.count || !Holds(e.at + index * size, size))
            return std::nullopt;
        const uint64_t v = Unsigned(e.at + index * size, size);
        const bool isSigned = e.type == 6 || e.type == 8 || e.type == 9 || e.type == 17;
        if (isSigned && (v >> (size * 8 - 1)) != 0)
            return std::nullopt;
        return v;
    }

private:
    std::span<const uint8_t> bytes_;
    bool little_;
};

// What the decode will do and hold, from the first directory alone.
struct Layout
{
    // Declares more than the pixel cap: nothing past the size was read, and nothing will be decoded.
    bool overCap = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 1;
    uint32_t samples = 1;
    uint32_t sampleFormat = SAMPLEFORMAT_UINT;
    uint32_t compression = COMPRESSION_NONE;
    uint32_t photometric = 0;
    bool hasPhotometric = false;
    bool separate = false;
    bool tiled = false;
    uint32_t rows = 0;      // rows of a strip as libtiff reads them, or of a tile
    uint32_t tileWidth = 0; // tiled only
    uint32_t vSubsampling = 1;
    bool alpha = false;      // the sample after the colour ones is alpha (direct path)
    bool associated = false; // and colour was multiplied by it
    bool direct = false;     // decoded from the samples here, not by libtiff's RGBA converter
    uint64_t striles = 0;
    uint64_t strileBytes = 0; // what libtiff decodes one strip or tile into (all planes, for the converter)
    uint64_t largestRaw = 0;  // compressed bytes of the largest strip or tile
    uint64_t bandBytes = 0;   // our band: RGBA rows of a strip or a row of tiles, or their samples
    uint64_t readerBytes = 0;
    uint64_t bytesPerColumn = 0;
    uint64_t largestAllocation = 0; // libtiff's largest single allocation
};

struct Tags
{
    const Entry* width = nullptr;
    const Entry* height = nullptr;
    const Entry* bits = nullptr;
    const Entry* compression = nullptr;
    const Entry* photometric = nullptr;
    const Entry* samples = nullptr;
    const Entry* rowsPerStrip = nullptr;
    const Entry* planar = nullptr;
    const Entry* tileWidth = nullptr;
    const Entry* tileLength = nullptr;
    const Entry* offsets = nullptr;
    const Entry* byteCounts = nullptr;
    const Entry* sampleFormat = nullptr;
    const Entry* extraSamples = nullptr;
    const Entry* subsampling = nullptr;
    const Entry* inkSet = nullptr;
};

// The one value of a scalar tag; a missing tag takes `fallback`, a malformed one fails.
std::optional<uint64_t> Scalar(const FileView& file, const Entry* e, uint64_t fallback)
{
    if (e == nullptr)
        return fallback;
    if (e->count != 1)
        return std::nullopt;
    return file.Value(*e, 0);
}

// A per-sample tag (bits, sample format): every sample's value must be the same, as libtiff requires.
std::optional<uint64_t> PerSample(const FileView& file, const Entry* e, uint64_t samples, uint64_t fallback)
{
    if (e == nullptr)
        return fallback;
    if (e->count == 0)
        return std::nullopt;
    const auto first = file.Value(*e, 0);
    for (uint64_t i = 1; first && i < std::min(e->count, samples); ++i)
        if (file.Value(*e, i) != first)
            return std::nullopt;
    return first;
}

bool CompressionAccepted(uint64_t c)
{
    // The codecs worth their risk. LZMA and ZSTD streams choose their own window (up to gigabytes,
    // allocated outside libtiff's limit), old-style JPEG is libtiff's most fragile code, and the rest
    // are rare in pictures.
    switch (c)
    {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return true;
    default:
        return false;
    }
}

// The directory's tags and everything sized from them, or nothing for a file libtiff could not read
// within what it states. Checks every strip or tile lies within the file.
std::optional<Layout> ReadLayout(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M'))
        return std::nullopt;
    const FileView file(bytes, little);
    const uint64_t magic = file.Unsigned(2, 2);
    const bool big = magic == 43;
    if (magic != 42 && !(big && bytes.size() >= 16 && file.Unsigned(4, 2) == 8 && file.Unsigned(6, 2) == 0))
        return std::nullopt;
    const uint64_t wordBytes = big ? 8 : 4;
    const uint64_t headerBytes = big ? 16 : 8;
    const uint64_t directoryAt = file.Unsigned(big ? 8 : 4, wordBytes);
    const uint64_t countBytes = big ? 8 : 2;
    const uint64_t entrySize = big ? 20 : 12;
    if (directoryAt < headerBytes || !file.Holds(directoryAt, countBytes))
        return std::nullopt;
    const uint64_t count = file.Unsigned(directoryAt, countBytes);
    if (count == 0 || count > maxEntries || !file.Holds(directoryAt + countBytes, count * entrySize))
        return std::nullopt;

    std::vector<Entry> entries;
    try
    {
        entries.reserve(static_cast<std::size_t>(count));
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
    uint64_t tagBytes = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t at = directoryAt + countBytes + i * entrySize;
        Entry e;
        e.tag = static_cast<uint16_t>(file.Unsigned(at, 2));
        e.type = static_cast<uint16_t>(file.Unsigned(at + 2, 2));
        e.count = file.Unsigned(at + 4, wordBytes);
        const uint64_t size = TypeBytes(e.type);
        if (size == 0)
            continue;
        const uint64_t dataBytes = Mul(e.count, size);
        e.at = at + 4 + wordBytes;
        if (dataBytes > wordBytes)
        {
            // libtiff reads every tag it finds, including ones it does not know: a tag whose values run
            // past the end is a broken file, and the values of the others are copied, wider at times.
            e.at = file.Unsigned(e.at, wordBytes);
            if (!file.Holds(e.at, dataBytes))
                return std::nullopt;
            const bool strileTag = e.tag == TIFFTAG_STRIPOFFSETS || e.tag == TIFFTAG_STRIPBYTECOUNTS ||
                                   e.tag == TIFFTAG_TILEOFFSETS || e.tag == TIFFTAG_TILEBYTECOUNTS;
            if (!strileTag) // those are read no further than the strips or tiles there are, counted below
                tagBytes = Add(tagBytes, Add(dataBytes, size == 4 ? Mul(e.count, 8) : dataBytes));
        }
        entries.push_back(e);
    }

    Tags tags;
    for (const Entry& e : entries)
    {
        const Entry** slot = nullptr;
        switch (e.tag)
        {
        case TIFFTAG_IMAGEWIDTH:
            slot = &tags.width;
            break;
        case TIFFTAG_IMAGELENGTH:
            slot = &tags.height;
            break;
        case TIFFTAG_BITSPERSAMPLE:
            slot = &tags.bits;
            break;
        case TIFFTAG_COMPRESSION:
            slot = &tags.compression;
            break;
        case TIFFTAG_PHOTOMETRIC:
            slot = &tags.photometric;
            break;
        case TIFFTAG_SAMPLESPERPIXEL:
            slot = &tags.samples;
            break;
        case TIFFTAG_ROWSPERSTRIP:
            slot = &tags.rowsPerStrip;
            break;
        case TIFFTAG_PLANARCONFIG:
            slot = &tags.planar;
            break;
        case TIFFTAG_TILEWIDTH:
            slot = &tags.tileWidth;
            break;
        case TIFFTAG_TILELENGTH:
            slot = &tags.tileLength;
            break;
        // libtiff keeps strip and tile offsets in one field, whichever tag brings them.
        case TIFFTAG_STRIPOFFSETS:
        case TIFFTAG_TILEOFFSETS:
            slot = &tags.offsets;
            break;
        case TIFFTAG_STRIPBYTECOUNTS:
        case TIFFTAG_TILEBYTECOUNTS:
            slot = &tags.byteCounts;
            break;
        case TIFFTAG_SAMPLEFORMAT:
            slot = &tags.sampleFormat;
            break;
        case TIFFTAG_EXTRASAMPLES:
            slot = &tags.extraSamples;
            break;
        case TIFFTAG_YCBCRSUBSAMPLING:
            slot = &tags.subsampling;
            break;
        case TIFFTAG_INKSET:
            slot = &tags.inkSet;
            break;
        default:
            break;
        }
        if (slot == nullptr)
            continue;
        if (*slot != nullptr)
            return std::nullopt; // which of two values libtiff takes is not ours to guess
        *slot = &e;
    }

    Layout l;
    const auto width = Scalar(file, tags.width, 0);
    const auto height = Scalar(file, tags.height, 0);
    if (!width || !height || *width == 0 || *height == 0 || *width > std::numeric_limits<uint32_t>::max() ||
        *height > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    l.width = static_cast<uint32_t>(*width);
    l.height = static_cast<uint32_t>(*height);
    // The cap comes before any other check, so a picture declared too large is refused as that.
    if (Mul(l.width, l.height) > static_cast<uint64_t>(maxPicturePixels))
    {
        l.overCap = true;
        return l;
    }
    const auto samples = Scalar(file, tags.samples, 1);
    if (!samples || *samples == 0 || *samples > 64)
        return std::nullopt;
    l.samples = static_cast<uint32_t>(*samples);
    const auto bits = PerSample(file, tags.bits, l.samples, 1);
    const auto sampleFormat = PerSample(file, tags.sampleFormat, l.samples, SAMPLEFORMAT_UINT);
    const auto compression = Scalar(file, tags.compression, COMPRESSION_NONE);
    const auto planar = Scalar(file, tags.planar, PLANARCONFIG_CONTIG);
    if (!bits || !sampleFormat || !compression || !planar || !CompressionAccepted(*compression) ||
        (*planar != PLANARCONFIG_CONTIG && *planar != PLANARCONFIG_SEPARATE))
        return std::nullopt;
    l.bits = static_cast<uint32_t>(*bits);
    l.sampleFormat = static_cast<uint32_t>(*sampleFormat);
    l.compression = static_cast<uint32_t>(*compression);
    l.separate = *planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    if (tags.photometric != nullptr)
    {
        const auto photometric = Scalar(file, tags.photometric, 0);
        if (!photometric)
            return std::nullopt;
        l.photometric = static_cast<uint32_t>(*photometric);
        l.hasPhotometric = true;
    }

    // Sample types: what libtiff's RGBA converter reads (1 to 16-bit integers), and floats (16, 32 or
    // 64 bits) and 16-bit CMYK, which it cannot and the direct path here reads.
    const bool isFloat = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    if (isFloat)
    {
        if (l.bits != 16 && l.bits != 32 && l.bits != 64)
            return std::nullopt;
    }
    else if ((l.sampleFormat != SAMPLEFORMAT_UINT && l.sampleFormat != SAMPLEFORMAT_INT &&
              l.sampleFormat != SAMPLEFORMAT_VOID) ||
             (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16))
    {
        return std::nullopt;
    }
    const bool cmyk = l.hasPhotometric && l.photometric == PHOTOMETRIC_SEPARATED;
    l.direct = isFloat || (cmyk && l.bits == 16);
    if (l.direct)
    {
        // Grey, RGB or CMYK samples, one byte or more each, with alpha after them when the extra samples
        // say so (an unspecified extra sample of RGB counts as associated alpha, as libtiff has it).
        uint32_t colours = 0;
        if (l.hasPhotometric &&
            (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE))
            colours = 1;
        else if (l.hasPhotometric && l.photometric == PHOTOMETRIC_RGB)
            colours = 3;
        else if (cmyk && Scalar(file, tags.inkSet, INKSET_CMYK) == uint64_t{INKSET_CMYK})
            colours = 4;
        if (colours == 0 || l.samples < colours || l.compression == COMPRESSION_JPEG || l.bits < 8)
            return std::nullopt;
        if (l.samples > colours)
        {
            const std::optional<uint64_t> kind =
                tags.extraSamples != nullptr ? file.Value(*tags.extraSamples, 0) : std::nullopt;
            l.alpha = kind == uint64_t{EXTRASAMPLE_ASSOCALPHA} || kind == uint64_t{EXTRASAMPLE_UNASSALPHA} ||
                      (colours == 3 && (!kind || kind == uint64_t{EXTRASAMPLE_UNSPECIFIED}));
            l.associated = kind != uint64_t{EXTRASAMPLE_UNASSALPHA};
        }
    }
    if (l.hasPhotometric && l.photometric == PHOTOMETRIC_YCBCR && tags.subsampling != nullptr &&
        l.compression != COMPRESSION_JPEG)
    {
        const auto v = tags.subsampling->count == 2 ? file.Value(*tags.subsampling, 1) : std::nullopt;
        if (!v || (*v != 1 && *v != 2 && *v != 4))
            return std::nullopt;
        l.vSubsampling = static_cast<uint32_t>(*v);
    }
    else if (l.hasPhotometric && l.photometric == PHOTOMETRIC_YCBCR && l.compression != COMPRESSION_JPEG)
    {
        l.vSubsampling = 2;
    }

    // Strips or tiles, and how many (libtiff counts one set per plane when planes are separate).
    const uint64_t planes = l.separate ? l.samples : 1;
    const uint64_t pixelSamples = l.separate ? 1 : l.samples;
    const uint64_t rowBytes = CeilDiv(Mul(Mul(l.width, pixelSamples), l.bits), 8); // of one plane
    l.tiled = tags.tileWidth != nullptr || tags.tileLength != nullptr;
    uint64_t perPlane = 0;
    uint64_t strileRowBytes = rowBytes;
    uint64_t strileColumns = l.width;
    if (l.tiled)
    {
        const auto tileWidth = Scalar(file, tags.tileWidth, 0);
        const auto tileLength = Scalar(file, tags.tileLength, 0);
        if (!tileWidth || !tileLength || *tileWidth == 0 || *tileLength == 0 ||
            *tileWidth > std::numeric_limits<uint32_t>::max() ||
            *tileLength > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        l.tileWidth = static_cast<uint32_t>(*tileWidth);
        l.rows = static_cast<uint32_t>(*tileLength);
        perPlane = Mul(CeilDiv(l.width, l.tileWidth), CeilDiv(l.height, l.rows));
        strileRowBytes = CeilDiv(Mul(Mul(l.tileWidth, pixelSamples), l.bits), 8);
        strileColumns = l.tileWidth;
    }
    else
    {
        // A missing, zero or malformed value: libtiff keeps its default, one strip for the picture.
        std::optional<uint64_t> rows = Scalar(file, tags.rowsPerStrip, l.height);
        if (!rows || *rows == 0)
            rows = l.height;
        l.rows = static_cast<uint32_t>(std::min<uint64_t>(*rows, l.height));
        perPlane = CeilDiv(l.height, l.rows);
    }
    l.striles = Mul(perPlane, planes);
    if (tags.offsets == nullptr || tags.offsets->count < l.striles)
        return std::nullopt;
    const bool compressed = l.compression != COMPRESSION_NONE;
    if (tags.byteCounts != nullptr ? tags.byteCounts->count < l.striles : compressed)
        return std::nullopt;

    // Every strip or tile lies in the file; an uncompressed one holds all its rows.
    for (uint64_t i = 0; i < l.striles; ++i)
    {
        const auto offset = file.Value(*tags.offsets, i);
        if (!offset)
            return std::nullopt;
        uint64_t rows = l.rows;
        if (!l.tiled && (i % perPlane) == perPlane - 1)
            rows = l.height - (perPlane - 1) * l.rows;
        const uint64_t expected = compressed ? 0 : Mul(strileRowBytes, rows);
        uint64_t raw = expected;
        if (tags.byteCounts != nullptr)
        {
            const auto byteCount = file.Value(*tags.byteCounts, i);
            if (!byteCount || (compressed && *byteCount == 0) || !file.Holds(*offset, *byteCount))
                return std::nullopt;
            raw = std::max(raw, *byteCount);
        }
        if (!file.Holds(*offset, expected))
            return std::nullopt;
        l.largestRaw = std::max(l.largestRaw, raw);
    }
    // An uncompressed picture's pixels, at the least one bit a sample, fit in its file: a 119-byte file
    // declaring 7 x 11.9 million pixels is refused here, whatever its strips say.
    if (!compressed && Mul(rowBytes, Mul(l.height, planes)) > file.Size())
        return std::nullopt;
    if (!compressed && !l.tiled && !l.separate && l.striles == 1 && l.vSubsampling == 1 && rowBytes > 0)
    {
        // libtiff reads one uncompressed strip as strips of about 8 KB.
        l.rows = static_cast<uint32_t>(std::clamp<uint64_t>(choppedStripBytes / rowBytes, 1, l.rows));
        l.striles = CeilDiv(l.height, l.rows);
    }

    // What one strip or tile decodes into. The RGBA converter reads every plane's strip into one buffer
    // (at least four); JPEG with YCbCr decodes to RGB.
    uint64_t decodedRowBytes = strileRowBytes;
    if (l.compression == COMPRESSION_JPEG && l.hasPhotometric && l.photometric == PHOTOMETRIC_YCBCR)
        decodedRowBytes = Mul(strileColumns, 3 * ((l.bits + 7) / 8));
    const uint64_t strileRows = Add(l.rows, l.vSubsampling);
    const uint64_t convertedPlanes = l.direct ? 1 : std::max<uint64_t>(planes, l.separate ? 4 : 1);
    l.strileBytes = Mul(Mul(decodedRowBytes, strileRows), convertedPlanes);
    // libtiff reads a strip's compressed bytes into a buffer it grows (and may move) as it reads;
    // it holds no more than ten times the decoded size plus 4 KB of a strip.
    if (compressed)
        l.largestRaw = std::min(l.largestRaw, Add(Mul(l.strileBytes, 10), 4096));
    // An uncompressed strip is read straight into the buffer it decodes to; other strips and every tile
    // come through libtiff's buffer of raw bytes.
    const bool rawRead = compressed || l.tiled;
    const uint64_t rawBuffer = rawRead ? Mul(Add(l.largestRaw, 1024), compressed ? 2 : 1) : 0;
    l.largestAllocation = std::max({l.strileBytes, rawRead ? Add(l.largestRaw, 1024) : 0, Mul(l.striles, 8),
                                    tagBytes, smallestAllocationLimit});
    if (l.largestAllocation > allocationCeiling)
        return std::nullopt;

    // Our band: RGBA rows of a strip or a row of tiles, which libtiff's converter decodes through its own
    // strip or tile buffer; or for the direct path the band's samples, one strip or tile on the way
    // there (libtiff decodes straight into it) and a row of RGBA.
    const uint64_t bandRows = std::min(l.rows, l.height);
    if (l.direct)
    {
        l.bandBytes = Mul(Mul(Mul(l.width, l.samples), bandRows), l.bits / 8);
        if (l.tiled || l.separate)
            l.bandBytes = Add(l.bandBytes, l.strileBytes);
        l.bytesPerColumn = 4;
    }
    else
    {
        l.bandBytes = Add(Mul(Mul(l.width, bandRows), 4), l.strileBytes);
    }
    l.readerBytes = Add(libraryBytes, Mul(entries.size(), entryBytes));
    l.readerBytes = Add(l.readerBytes, tagBytes);
    l.readerBytes = Add(l.readerBytes, Mul(l.striles, bytesPerStrile));
    l.readerBytes = Add(l.readerBytes, Add(l.bandBytes, rawBuffer));
    // The floating-point predictor undoes its byte shuffle in a copy of each row.
    l.readerBytes = Add(l.readerBytes, strileRowBytes);
    if (l.compression == COMPRESSION_JPEG)
    {
        // A progressive or non-interleaved JPEG holds every coefficient of its strip or tile: 2 bytes a
        // sample, in whole 16 x 16 blocks.
        const uint64_t blocks = Mul(CeilDiv(strileColumns, 16), CeilDiv(l.rows, 16));
        l.readerBytes = Add(l.readerBytes, Add(jpegBytes, Mul(Mul(blocks, 16 * 16 * 2), l.samples)));
        l.bytesPerColumn += jpegBytesPerColumn;
    }
    // CCITT fax codecs keep two run arrays of a row.
    if (l.compression == COMPRESSION_CCITTRLE || l.compression == COMPRESSION_CCITTFAX3 ||
        l.compression == COMPRESSION_CCITTFAX4)
        l.bytesPerColumn += 16;
    return l;
}

// --- libtiff over the bytes in memory ---

struct MemorySource
{
    std::span<const uint8_t> bytes;
    uint64_t at = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* source = static_cast<MemorySource*>(handle);
    if (size <= 0 || source->at >= source->bytes.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), source->bytes.size() - source->at);
    std::memcpy(buffer, source->bytes.data() + source->at, static_cast<std::size_t>(n));
    source->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<MemorySource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source->at;
    else if (whence == SEEK_END)
        base = source->bytes.size();
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    // Past the end is allowed, as for a file; reads there return nothing.
    if (offset > saturated - base)
        return static_cast<toff_t>(-1);
    source->at = base + offset;
    return source->at;
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<MemorySource*>(handle)->bytes.size();
}

// No mapping: libtiff then reads through ReadProc, into buffers it sizes itself, under its limit.
int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Every error and warning is swallowed: the result is just "not readable". Returning 1 keeps libtiff
// from passing the message on to its process-wide handlers, which print.
int Swallow(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffClose
{
    void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

struct OptionsFree
{
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

TiffPtr Open(MemorySource& source, const Layout& layout)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        static_cast<tmsize_t>(Add(layout.largestAllocation, 64 << 10)));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Swallow, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Swallow, nullptr);
    // "m": no mapping; "C": big uncompressed strips read in pieces, as the layout expects.
    return TiffPtr(TIFFClientOpenExt("picture", "rmC", &source, ReadProc, WriteProc, SeekProc, CloseProc,
                                     SizeProc, MapProc, UnmapProc, options.get()));
}

// libtiff read the directory the way the layout did: same picture, no larger strips or tiles.
bool SameAsLayout(TIFF* tif, const Layout& l)
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t compression = 0;
    uint16_t planar = 0;
    uint16_t sampleFormat = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat))
        return false;
    if (width != l.width || height != l.height || bits != l.bits || samples != l.samples ||
        compression != l.compression || sampleFormat != l.sampleFormat ||
        (planar == PLANARCONFIG_SEPARATE && samples > 1) != l.separate || (TIFFIsTiled(tif) != 0) != l.tiled)
        return false;
    if (l.tiled)
    {
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) || tileWidth != l.tileWidth ||
            tileLength != l.rows || TIFFNumberOfTiles(tif) != l.striles)
            return false;
        const auto size = TIFFTileSize64(tif);
        return size > 0 && size <= l.strileBytes;
    }
    uint32_t rows = 0;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows) || std::min(rows, height) > l.rows ||
        TIFFNumberOfStrips(tif) > l.striles)
        return false;
    const auto size = TIFFStripSize64(tif);
    return size > 0 && size <= l.strileBytes;
}

// Rows of bytes that are held under no exception: a failed allocation is a failed decode.
template <typename T> std::unique_ptr<T[]> Buffer(uint64_t count)
{
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

uint8_t Unpremultiply(uint32_t colour, uint32_t alpha)
{
    return static_cast<uint8_t>(alpha == 0 ? 0 : std::min<uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

// --- libtiff's RGBA converter: every photometric and integer depth it knows ---

struct RgbaImageEnd
{
    void operator()(TIFFRGBAImage* image) const noexcept { TIFFRGBAImageEnd(image); }
};

bool DecodeRgba(TIFF* tif, const Layout& l, RowSink& sink, const std::stop_token& cancel)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        return false;
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif, 1, message))
        return false;
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&image);
    // Rows as they are stored, top first: the Orientation tag is metadata, which pictures here ignore.
    image.req_orientation = image.orientation;
    uint32_t bandRows = l.rows;
    if (!l.tiled)
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::clamp<uint32_t>(bandRows, 1, std::min(l.rows, l.height));
    const auto raster = Buffer<uint32_t>(uint64_t{l.width} * bandRows);
    if (!raster)
        return false;
    // The converter multiplies colour by alpha when the file's alpha is not; our pixels are straight.
    const bool premultiplied = image.alpha != 0;
    for (uint32_t y = 0; y < l.height; y += bandRows)
    {
        if (cancel.stop_requested())
            return false;
        const uint32_t rows = std::min(bandRows, l.height - y);
        image.row_offset = static_cast<int>(y);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.get(), l.width, rows))
            return false;
        for (uint32_t r = 0; r < rows; ++r)
        {
            uint32_t* row = raster.get() + std::size_t{r} * l.width;
            auto* out = reinterpret_cast<uint8_t*>(row);
            for (uint32_t x = 0; x < l.width; ++x)
            {
                const uint32_t abgr = row[x];
                const uint32_t a = TIFFGetA(abgr);
                uint8_t* p = out + std::size_t{x} * 4;
                if (premultiplied && a != 255)
                {
                    p[0] = Unpremultiply(TIFFGetR(abgr), a);
                    p[1] = Unpremultiply(TIFFGetG(abgr), a);
                    p[2] = Unpremultiply(TIFFGetB(abgr), a);
                }
                else
                {
                    p[0] = static_cast<uint8_t>(TIFFGetR(abgr));
                    p[1] = static_cast<uint8_t>(TIFFGetG(abgr));
                    p[2] = static_cast<uint8_t>(TIFFGetB(abgr));
                }
                p[3] = static_cast<uint8_t>(a);
            }
            sink.Row(out);
        }
    }
    return true;
}

// --- The direct path: float samples and 16-bit CMYK, which the converter cannot read ---

float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F;
    const auto mantissa = static_cast<float>(h & 0x3FF);
    float v = 0;
    if (exponent == 0)
        v = std::ldexp(mantissa, -24); // subnormal
    else if (exponent == 31)
        v = (h & 0x3FF) != 0 ? std::numeric_limits<float>::quiet_NaN()
                             : std::numeric_limits<float>::infinity();
    else
        v = std::ldexp(mantissa + 1024.0f, exponent - 25);
    return (h & 0x8000) != 0 ? -v : v;
}

// A sample as 0..1. Floats are taken as they are: reduced to 8 bits later by clamping to 0..1 and
// scaling by 255, no tone mapping (a picture's floats here are display values).
float SampleAt(const uint8_t* p, const Layout& l)
{
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP)
    {
        if (l.bits == 64)
        {
            double d = 0;
            std::memcpy(&d, p, sizeof d);
            return static_cast<float>(d);
        }
        if (l.bits == 16)
        {
            uint16_t h = 0;
            std::memcpy(&h, p, sizeof h);
            return HalfToFloat(h);
        }
        float f = 0;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    if (l.bits == 16)
    {
        uint16_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) / 65535.0f;
    }
    return static_cast<float>(*p) / 255.0f;
}

uint8_t ToByte(float v)
{
    if (!(v > 0.0f)) // NaN too
        return 0;
    return v >= 1.0f ? 255 : static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// One row of contiguous samples (libtiff has put them in host byte order) to RGBA.
void SamplesToRgba(const uint8_t* samples, const Layout& l, uint8_t* out)
{
    const std::size_t sampleBytes = l.bits / 8;
    const std::size_t pixelBytes = sampleBytes * l.samples;
    for (uint32_t x = 0; x < l.width; ++x, out += 4)
    {
        const uint8_t* p = samples + x * pixelBytes;
        float c[4] = {};
        uint32_t colours = 1;
        switch (l.photometric)
        {
        case PHOTOMETRIC_MINISWHITE:
            c[0] = c[1] = c[2] = 1.0f - SampleAt(p, l);
            break;
        case PHOTOMETRIC_MINISBLACK:
            c[0] = c[1] = c[2] = SampleAt(p, l);
            break;
        case PHOTOMETRIC_RGB:
            colours = 3;
            for (std::size_t i = 0; i < 3; ++i)
                c[i] = SampleAt(p + i * sampleBytes, l);
            break;
        default: // CMYK
        {
            colours = 4;
            const float k = 1.0f - std::clamp(SampleAt(p + 3 * sampleBytes, l), 0.0f, 1.0f);
            for (std::size_t i = 0; i < 3; ++i)
                c[i] = (1.0f - std::clamp(SampleAt(p + i * sampleBytes, l), 0.0f, 1.0f)) * k;
            break;
        }
        }
        float alpha = 1.0f;
        if (l.alpha)
        {
            alpha = std::clamp(SampleAt(p + colours * sampleBytes, l), 0.0f, 1.0f);
            if (l.associated)
                for (float& v : c)
                    v = alpha > 0.0f ? v / alpha : 0.0f;
        }
        out[0] = ToByte(c[0]);
        out[1] = ToByte(c[1]);
        out[2] = ToByte(c[2]);
        out[3] = ToByte(alpha);
    }
}

bool DecodeSamples(TIFF* tif, const Layout& l, RowSink& sink, const std::stop_token& cancel)
{
    const uint64_t sampleBytes = l.bits / 8;
    const uint64_t pixelBytes = sampleBytes * l.samples;
    const uint64_t bandRowBytes = pixelBytes * l.width;
    uint32_t bandRows = l.rows;
    if (!l.tiled)
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = std::clamp<uint32_t>(bandRows, 1, std::min(l.rows, l.height));
    const auto band = Buffer<uint8_t>(bandRowBytes * bandRows);
    const auto rgba = Buffer<uint8_t>(uint64_t{l.width} * 4);
    const uint64_t pieceBytes =
        l.tiled ? static_cast<uint64_t>(TIFFTileSize64(tif)) : static_cast<uint64_t>(TIFFStripSize64(tif));
    std::unique_ptr<uint8_t[]> piece;
    if (l.tiled || l.separate)
        piece = Buffer<uint8_t>(pieceBytes);
    if (!band || !rgba || ((l.tiled || l.separate) && !piece))
        return false;
    const uint32_t planes = l.separate ? l.samples : 1;
    const uint64_t pieceSampleBytes = l.separate ? sampleBytes : pixelBytes; // one pixel in a piece
    const uint32_t stripsPerPlane = l.tiled ? 0 : (l.height + bandRows - 1) / bandRows;
    for (uint32_t y = 0; y < l.height; y += bandRows)
    {
        const uint32_t rows = std::min(bandRows, l.height - y);
        if (!l.tiled && !l.separate)
        {
            if (cancel.stop_requested())
                return false;
            const auto want = static_cast<tmsize_t>(bandRowBytes * rows);
            if (TIFFReadEncodedStrip(tif, y / bandRows, band.get(), want) != want)
                return false;
        }
        else
        {
            // Strips of separate planes, or tiles: each piece is copied into the band's place for it.
            const uint32_t pieceWidth = l.tiled ? l.tileWidth : l.width;
            for (uint32_t plane = 0; plane < planes; ++plane)
                for (uint32_t x = 0; x < l.width; x += pieceWidth)
                {
                    if (cancel.stop_requested())
                        return false;
                    const uint32_t strile = l.tiled
                                                ? TIFFComputeTile(tif, x, y, 0, static_cast<uint16_t>(plane))
                                                : plane * stripsPerPlane + y / bandRows;
                    const uint64_t want = l.tiled ? pieceBytes : pieceSampleBytes * l.width * rows;
                    const tmsize_t got =
                        l.tiled ? TIFFReadEncodedTile(tif, strile, piece.get(), static_cast<tmsize_t>(want))
                                : TIFFReadEncodedStrip(tif, strile, piece.get(), static_cast<tmsize_t>(want));
                    if (got != static_cast<tmsize_t>(want))
                        return false;
                    const uint32_t columns = std::min(pieceWidth, l.width - x);
                    for (uint32_t r = 0; r < rows; ++r)
                    {
                        const uint8_t* from = piece.get() + (uint64_t{r} * pieceWidth) * pieceSampleBytes;
                        uint8_t* to = band.get() + r * bandRowBytes + uint64_t{x} * pixelBytes;
                        if (!l.separate)
                        {
                            std::memcpy(to, from, columns * pixelBytes);
                            continue;
                        }
                        for (uint32_t c = 0; c < columns; ++c)
                            std::memcpy(to + c * pixelBytes + plane * sampleBytes, from + c * sampleBytes,
                                        sampleBytes);
                    }
                }
        }
        for (uint32_t r = 0; r < rows; ++r)
        {
            SamplesToRgba(band.get() + r * bandRowBytes, l, rgba.get());
            sink.Row(rgba.get());
        }
    }
    return true;
}

} // namespace

std::optional<PictureHeader> ReadTiffHeader(std::span<const uint8_t> file)
{
    const auto layout = ReadLayout(file);
    if (!layout)
        return std::nullopt;
    PictureHeader header;
    constexpr uint32_t widest = std::numeric_limits<int32_t>::max();
    header.width = static_cast<int32_t>(std::min(layout->width, widest));
    header.height = static_cast<int32_t>(std::min(layout->height, widest));
    header.declaredPixels = static_cast<int64_t>(Mul(layout->width, layout->height));
    if (layout->overCap)
    {
        header.readerBytes = static_cast<int64_t>(saturated);
        return header;
    }
    header.readerBytes = static_cast<int64_t>(layout->readerBytes);
    header.bytesPerColumn = static_cast<int64_t>(layout->bytesPerColumn);
    return header;
}

bool DecodeTiff(std::span<const uint8_t> file, const PictureHeader& header, TargetSize, RowSink& sink,
                const std::stop_token& cancel)
{
    if (cancel.stop_requested())
        return false;
    // The same layout as the header read's (it is read again rather than carried in the header), and
    // libtiff must see the directory as it did: what was stated is what is allocated.
    const auto layout = ReadLayout(file);
    if (!layout || layout->overCap || static_cast<int32_t>(layout->width) != header.width ||
        static_cast<int32_t>(layout->height) != header.height)
        return false;
    MemorySource source{file, 0};
    // libtiff 4.5 reading an uncompressed tile through the RGBA converter wants its raw buffer to be
    // the tile's size exactly, which a buffer of its own (rounded up to 1 KB) is not: it is given one.
    // Declared before the handle, it outlives it.
    std::unique_ptr<uint8_t[]> tileBuffer;
    const TiffPtr tif = Open(source, *layout);
    if (!tif)
        return false;
    if (!layout->direct && layout->tiled && layout->compression == COMPRESSION_NONE)
    {
        const tmsize_t tileBytes = TIFFTileSize(tif.get());
        tileBuffer = Buffer<uint8_t>(static_cast<uint64_t>(std::max<tmsize_t>(tileBytes, 0)));
        if (!tileBuffer || !TIFFReadBufferSetup(tif.get(), tileBuffer.get(), tileBytes))
            return false;
    }
    if (layout->compression == COMPRESSION_JPEG && layout->hasPhotometric &&
        layout->photometric == PHOTOMETRIC_YCBCR && !layout->separate)
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (!SameAsLayout(tif.get(), *layout) || !sink.Begin(header.width, header.height))
        return false;
    const bool done = layout->direct ? DecodeSamples(tif.get(), *layout, sink, cancel)
                                     : DecodeRgba(tif.get(), *layout, sink, cancel);
    return done && sink.Rows() == header.height;
}

} // namespace lumivane::detail
