// The TIFF reader: every variant it reads, what its header states, a cancelled decode, and hostile
// files built byte by byte.
#include "platform/draw2d/detail/picture_readers.h"
#include "tests/draw2d/hostile_pictures.h"
#include "tests/support/picture_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lumivane::detail
{
namespace
{

using test::Bytes;
using test::TestPicture;
using test::TiffColour;
using test::TiffCompression;
using test::TiffOptions;

// The header read, then the decode through a sink at the decoded size (or `target`).
TPixmap Read(const Bytes& file, TargetSize target = {}, const std::stop_token& cancel = {})
{
    // A refused header and a failed decode both come back as null, so tests that must tell them
    // apart call `ReadTiffHeader` themselves.
    const auto header = ReadTiffHeader(file);
    if (!header)
        return nullptr;
    // The sink is made anew for each call and finished only after the decode has succeeded, so a
    // half-filled picture is never returned.
    RowSink sink(target);
    if (!DecodeTiff(file, *header, target, sink, cancel))
        return nullptr;
    return sink.Finish();
}

struct Colour
{
    // Plain ints, so that a difference between two channels can go below zero before its absolute
    // value is taken.
    int r, g, b, a;
};

::testing::AssertionResult Near(const TPixmap& p, int32_t x, int32_t y, Colour want, int tolerance)
{
    // The position is not checked here; callers first make sure that there is a picture and that
    // the point lies inside it.
    const uint8_t* px = p->PixelPtr(x, y);
    const int got[4] = {px[0], px[1], px[2], px[3]};
    const int expected[4] = {want.r, want.g, want.b, want.a};
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "at (" << x << ", " << y << "): got " << got[0] << " " << got[1] << " " << got[2] << " "
                   << got[3] << ", want " << want.r << " " << want.g << " " << want.b << " " << want.a;
    return ::testing::AssertionSuccess();
}

// Quarters whose alphas differ, colours at 0 or 255 so that premultiplying loses nothing.
TestPicture SeeThroughQuarters(int32_t w, int32_t h)
{
    // The alphas are 255 and 51 down the left side, 204 and 102 down the right. All four differ,
    // so a quarter that ends up in the wrong place shows in its alpha as well as in its colour.
    TestPicture p = test::QuarterPicture(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.At(x, y)[3] =
                static_cast<uint8_t>(x < w / 2 ? (y < h / 2 ? 255 : 51) : (y < h / 2 ? 204 : 102));
    return p;
}

// --- Every variant, through the header read, the decode and the sink ---

struct VariantCase
{
    TiffOptions options;
    bool seeThrough; // the picture has alpha (SeeThroughQuarters), else opaque quarters
    // The largest difference allowed in a single channel, alpha included. JPEG cases need the most
    // room, as that compression changes the samples themselves.
    int tolerance;
    const char* why;
};

// The base for the tables below: 8-bit strips of 5 rows unless a wrapper changes that. A 24-row
// picture then has four full strips and a last one of 4 rows.
TiffOptions Options(TiffCompression compression, TiffColour colour, int bits = 8)
{
    TiffOptions o;
    o.compression = compression;
    o.colour = colour;
    o.bitsPerSample = bits;
    o.rowsPerStrip = 5; // the last strip is short
    return o;
}

// This and the wrappers below take the options by value, change one setting and return them, so
// they nest freely, as in Tiled(Separate(Options(...))).
TiffOptions Tiled(TiffOptions o)
{
    o.tiled = true;
    return o;
}

TiffOptions Separate(TiffOptions o)
{
    o.separatePlanes = true;
    return o;
}

TiffOptions Predicted(TiffOptions o)
{
    o.predictor = true;
    return o;
}

TiffOptions OneStrip(TiffOptions o)
{
    // More rows than any picture here has, so the whole picture falls into a single strip.
    o.rowsPerStrip = 1 << 20;
    return o;
}

TiffOptions Associated(TiffOptions o)
{
    // The file then stores colours multiplied by alpha, yet the test expects the same straight
    // colours as for unassociated alpha.
    o.associatedAlpha = true;
    return o;
}

TiffOptions MinIsWhite(TiffOptions o)
{
    o.minIsWhite = true;
    return o;
}

using C = TiffCompression;
using K = TiffColour;

// Compressions, sample formats, strips or tiles, and joined or separate planes are crossed here,
// because these choices decide how the samples are fetched and converted. A new row needs only
// options, whether it has alpha, a tolerance and a reason.
const VariantCase variantCases[] = {
    {Options(C::None, K::Rgb), false, 0, "uncompressed RGB strips"},
    {OneStrip(Options(C::None, K::Rgb)), false, 0, "one uncompressed strip, which libtiff reads in pieces"},
    {Options(C::Lzw, K::Rgb), false, 0, "LZW"},
    {Predicted(Options(C::Lzw, K::Rgb)), false, 0, "LZW with the horizontal predictor"},
    {Options(C::Deflate, K::Rgb), false, 0, "Deflate"},
    {OneStrip(Options(C::Deflate, K::Rgb)), false, 0, "one compressed strip for the picture"},
    {Options(C::PackBits, K::Rgb), false, 0, "PackBits"},
    {Options(C::Jpeg, K::Rgb), false, 12, "JPEG in YCbCr, 4:2:0"},
    {Tiled(Options(C::Jpeg, K::Rgb)), false, 12, "JPEG tiles"},
    {Tiled(Options(C::None, K::Rgb)), false, 0,
     "uncompressed tiles, the last column and row cut by the edge"},
    {Tiled(Options(C::Lzw, K::Rgb)), false, 0, "LZW tiles"},
    {Options(C::Lzw, K::Grey), false, 1, "grey, 0 is black"},
    {MinIsWhite(Options(C::Lzw, K::Grey)), false, 1, "grey, 0 is white"},
    {Options(C::Jpeg, K::Grey), false, 6, "grey JPEG"},
    {Options(C::None, K::Grey, 16), false, 1, "16-bit grey"},
    {Options(C::Deflate, K::Palette), false, 0, "palette"},
    {Tiled(Options(C::PackBits, K::Palette)), false, 0, "palette tiles"},
    {Options(C::Lzw, K::Rgba), true, 1, "RGBA, unassociated alpha"},
    {Associated(Options(C::Lzw, K::Rgba)), true, 1, "RGBA, associated alpha: colours come out straight"},
    {Options(C::Deflate, K::Rgba, 16), true, 1, "16-bit RGBA"},
    {Tiled(Associated(Options(C::None, K::Rgba))), true, 1, "associated alpha in tiles"},
    {Options(C::Lzw, K::Cmyk), false, 1, "CMYK"},
    {Options(C::Jpeg, K::Cmyk), false, 12, "CMYK JPEG"},
    {Options(C::Deflate, K::Cmyk, 16), false, 1, "16-bit CMYK, which libtiff's converter cannot read"},
    {Tiled(Options(C::None, K::Cmyk, 16)), false, 1, "16-bit CMYK tiles"},
    {Separate(Options(C::Lzw, K::Cmyk)), false, 1, "CMYK in separate planes"},
    {Options(C::Deflate, K::Rgb, 16), false, 1, "16-bit RGB"},
    {Options(C::Deflate, K::FloatRgb), false, 1, "32-bit float RGB"},
    {Predicted(Options(C::Deflate, K::FloatRgb)), false, 1, "float with the floating-point predictor"},
    {Tiled(Options(C::Lzw, K::FloatRgb)), false, 1, "float tiles"},
    {Separate(Options(C::None, K::FloatRgb)), false, 1, "float in separate planes"},
    {Tiled(Separate(Options(C::Deflate, K::FloatRgb))), false, 1, "float tiles in separate planes"},
    {Separate(Options(C::Deflate, K::Rgb)), false, 0, "RGB in separate planes"},
    {Tiled(Separate(Options(C::Lzw, K::Rgba))), true, 1, "RGBA tiles in separate planes"},
    {Separate(Options(C::Jpeg, K::Rgb)), false, 12, "JPEG, one plane a colour"},
};

// What a quarter looks like in the file's colour model, read back as RGBA.
Colour Expected(const VariantCase& c, bool right, bool bottom)
{
    // The quarters are red and green above, blue and white below. Red is on where `right` equals
    // `bottom`, green on the right, blue at the bottom, so white has all three.
    Colour colour{(!bottom && !right) || (bottom && right) ? 255 : 0, right ? 255 : 0, bottom ? 255 : 0, 255};
    if (c.options.colour == TiffColour::Grey)
    {
        // The weights add up to 1000 and the 500 rounds to nearest. Red becomes 76745 / 1000 = 76,
        // green 150, blue 29, and white stays 255.
        const int grey = (colour.r * 299 + colour.g * 587 + colour.b * 114 + 500) / 1000;
        colour = {grey, grey, grey, 255};
    }
    if (c.seeThrough)
        colour.a = !right ? (!bottom ? 255 : 51) : (!bottom ? 204 : 102);
    return colour;
}

// A function of its own because a failed ASSERT returns from the function it stands in: one bad
// variant ends here and the loop in the test goes on to the next.
void CheckVariant(const VariantCase& c)
{
    constexpr int32_t w = 40; // two and a half tiles across
    constexpr int32_t h = 24; // one and a half down; five strips of 5, the last of 4
    // The see-through picture has the same colours, so `Expected` only has to replace the alpha.
    const TestPicture picture = c.seeThrough ? SeeThroughQuarters(w, h) : test::QuarterPicture(w, h);
    const Bytes file = test::EncodeTiff(picture, c.options);
    ASSERT_FALSE(file.empty());
    const TPixmap p = Read(file);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Width(), w);
    ASSERT_EQ(p->Height(), h);
    // Each quarter's middle, and its corners: a flipped strip or a shifted tile moves them.
    for (const bool bottom : {false, true})
        for (const bool right : {false, true})
        {
            const Colour want = Expected(c, right, bottom);
            // The quarters are 20 x 12 pixels and start at column 0 or 20 and row 0 or 12.
            const int32_t x0 = right ? w / 2 : 0;
            const int32_t y0 = bottom ? h / 2 : 0;
            EXPECT_TRUE(Near(p, x0 + w / 4, y0 + h / 4, want, c.tolerance));
            if (c.options.compression != TiffCompression::Jpeg) // JPEG blurs the edges
            {
                EXPECT_TRUE(Near(p, x0, y0, want, c.tolerance));
                // The far corner: for the top left quarter this is (19, 11), the last pixel before
                // both neighbours begin.
                EXPECT_TRUE(Near(p, x0 + w / 2 - 1, y0 + h / 2 - 1, want, c.tolerance));
            }
        }
}

TEST(TiffReader, ReadsEveryVariantTopDown)
{
    for (const VariantCase& c : variantCases)
    {
        SCOPED_TRACE(c.why);
        CheckVariant(c);
    }
}

TEST(TiffReader, BringsThePictureToTheTarget)
{
    // Going from 64 x 64 to 16 x 8 shrinks by four across and eight down, so a reader that mixed
    // up the two factors would not give this size.
    const Bytes file = test::EncodeTiff(test::QuarterPicture(64, 64), Options(C::Lzw, K::Rgb));
    const TPixmap p = Read(file, {16, 8});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Width(), 16);
    EXPECT_EQ(p->Height(), 8);
    // The quarters now meet at column 8 and row 4. These two points lie inside the red and the
    // white one, clear of the edges.
    EXPECT_TRUE(Near(p, 3, 1, {255, 0, 0, 255}, 2));
    EXPECT_TRUE(Near(p, 12, 6, {255, 255, 255, 255}, 2));
}

// Decodes run on worker threads, several at once: no state is shared between them.
TEST(TiffReader, DecodesOnSeveralThreadsAtOnce)
{
    // Four different routes through the reader, so that different kinds of decode overlap in time
    // and not just copies of the same one.
    const TiffOptions kinds[] = {Options(C::Lzw, K::Rgb), Tiled(Options(C::Jpeg, K::Rgb)),
                                 Options(C::Deflate, K::FloatRgb), Options(C::Lzw, K::Palette)};
    std::vector<Bytes> files;
    std::vector<TPixmap> alone;
    for (const TiffOptions& options : kinds)
    {
        files.push_back(test::EncodeTiff(test::GradientPicture(96, 64), options));
        // The reference pictures are decoded before any thread starts; the threaded results are
        // held against them byte by byte.
        alone.push_back(Read(files.back()));
        ASSERT_NE(alone.back(), nullptr);
    }
    // All eight slots exist before the first thread runs. Each thread appends to its own slot
    // only, so the outer vector never moves and no lock is needed.
    std::vector<std::vector<TPixmap>> together(8);
    {
        // The jthreads join when this vector goes out of scope at the inner brace. The comparison
        // below relies on that, since until then the slots may still be growing.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < together.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Each thread does 4 rounds over 4 files, 16 decodes. Adding `t` shifts its
                    // starting file, so the threads do not all work on the same one in step.
                    for (int round = 0; round < 4; ++round)
                        for (std::size_t i = 0; i < files.size(); ++i)
                            together[t].push_back(Read(files[(i + t) % files.size()]));
                });
    }
    for (std::size_t t = 0; t < together.size(); ++t)
        for (std::size_t k = 0; k < together[t].size(); ++k)
        {
            // Undoes the shift used by the threads. For thread 3 and result 5 the place within the
            // round is 1, and (1 + 3) % 4 = 0 names the first file.
            const TPixmap& want = alone[(k % files.size() + t) % files.size()];
            const TPixmap& got = together[t][k];
            ASSERT_NE(got, nullptr);
            // One comparison covers the whole picture, 96 x 64 pixels of four bytes, which relies
            // on the rows lying in memory without gaps.
            EXPECT_EQ(std::memcmp(got->PixelPtr(0, 0), want->PixelPtr(0, 0), 96 * 64 * 4), 0);
        }
}

// --- A cancelled decode ---

TEST(TiffReader, ACancelledDecodeGivesUp)
{
    // Strips and tiles, integer and float samples, and joined and separate planes, so that the
    // stop request is tried on several decode routes.
    const TiffOptions paths[] = {
        Options(C::Lzw, K::Rgb),
        Tiled(Options(C::Lzw, K::Rgb)),
        Options(C::Deflate, K::FloatRgb),
        Tiled(Separate(Options(C::Deflate, K::FloatRgb))),
    };
    std::stop_source stop;
    // The stop is requested before any decode begins, so the outcome does not depend on timing.
    stop.request_stop();
    for (const TiffOptions& options : paths)
    {
        const Bytes file = test::EncodeTiff(test::QuarterPicture(64, 64), options);
        const auto header = ReadTiffHeader(file);
        ASSERT_TRUE(header);
        // The sink is made here instead of going through `Read`, because the test also looks at
        // what the sink holds after the decode gave up.
        RowSink sink({});
        EXPECT_FALSE(DecodeTiff(file, *header, {}, sink, stop.get_token()));
        EXPECT_EQ(sink.Finish(), nullptr);
    }
}

// --- What the header states ---

struct CostCase
{
    TiffOptions options;
    int32_t side;
    // A floor as well as a ceiling: stating too little would let a decode use more memory than was
    // budgeted, stating too much would turn away harmless pictures.
    int64_t atLeast; // readerBytes
    int64_t atMost;
    const char* why;
};

// The floors follow from the layout. Five rows of 1024 RGBA pixels are 20480 bytes, a band of
// 16-row tiles is 65536, and five rows of three floats are 61440. One compressed strip needs three
// sample bytes and four RGBA bytes for each pixel, 7 MiB in all.
const CostCase costCases[] = {
    {Options(C::Lzw, K::Rgb), 1024, 1024 * 5 * 4, 2 << 20,
     "a strip of 5 rows costs those rows, not the picture"},
    {Tiled(Options(C::Lzw, K::Rgb)), 1024, 1024 * 16 * 4, 2 << 20, "a row of tiles costs its band"},
    {OneStrip(Options(C::Lzw, K::Rgb)), 1024, 1024 * 1024 * 7, 1024 * 1024 * 9 + (4 << 20),
     "one compressed strip is the whole picture: its samples and its RGBA"},
    {OneStrip(Options(C::None, K::Rgb)), 1024, 1024 * 4, 2 << 20,
     "libtiff reads one uncompressed strip in pieces"},
    {Options(C::Deflate, K::FloatRgb), 1024, 1024 * 5 * 12, 2 << 20, "float strips"},
    {OneStrip(Options(C::Jpeg, K::Rgb)), 1024, 1024 * 1024 * 6, 1024 * 1024 * 20,
     "a progressive JPEG strip would hold all its coefficients"},
};

TEST(TiffReader, StatesWhatItsDecodeHolds)
{
    for (const CostCase& c : costCases)
    {
        SCOPED_TRACE(c.why);
        // A single colour packs down to very little under the compressed layouts, so the stated
        // memory has to come from the picture's layout and not from the file's length.
        const Bytes file = test::EncodeTiff(test::SolidPicture(c.side, c.side, 90, 140, 200), c.options);
        const auto header = ReadTiffHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, c.side);
        EXPECT_EQ(header->declaredPixels, int64_t{c.side} * c.side);
        EXPECT_GE(header->readerBytes, c.atLeast);
        EXPECT_LE(header->readerBytes, c.atMost);
    }
}

// --- Hostile files, built byte by byte ---

constexpr uint16_t shortType = 3;
// These are TIFF's own type codes: SHORT values take two bytes, LONG values four.
constexpr uint16_t longType = 4;
// UNDEFINED values are single bytes, so an entry's count is also their length in bytes.
constexpr uint16_t undefinedType = 7;

// One directory entry before it is laid out. Nothing here is checked against the format, so a test
// can pair any tag with any type and values; a `claimed` of 0 means that the true count is
// written.
struct Field
{
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values; // for BYTE and UNDEFINED, the bytes
    uint32_t claimed = 0;         // a count to write instead of the values' own
};

// A classic TIFF laid out as it is built: the header, data blocks and directories in the order they
// are added, in either byte order. A directory's entries are written as given (tags in order, unless
// a test wants them not to be); values that do not fit an entry go just before the directory.
class TiffFile
{
public:
    explicit TiffFile(bool little = true) : little_(little)
    {
        // The byte-order mark and the number 42, itself written in that order. With the offset
        // that follows, the header is 8 bytes, so the first data block added lands at offset 8.
        // Several builders below rely on that.
        bytes_ = little ? Bytes{'I', 'I', 42, 0} : Bytes{'M', 'M', 0, 42};
        Put32(0); // the first directory's offset, set by Finish
    }

    // Returns the offset where the block starts, for use in a later directory. Blocks therefore
    // have to be added before the directories that point at them.
    uint32_t Data(const Bytes& data)
    {
        Align();
        // Taken after aligning and before appending; the other way round it would name the padding
        // or the end of the block.
        const auto at = static_cast<uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return at;
    }

    // Works in two passes: first the values too long for an entry, noting where each went, then
    // the entries themselves. The returned offset goes to `Finish`, or into an entry of another
    // directory.
    uint32_t Directory(const std::vector<Field>& fields, uint32_t next = 0)
    {
        // Zero means that the values sit in the entry itself. It cannot be mistaken for a real
        // offset, as the header occupies the start of the file.
        std::vector<uint32_t> valueAt(fields.size(), 0);
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            const Field& f = fields[i];
            const std::size_t size = f.type == shortType ? 2 : f.type == longType ? 4 : 1;
            // An entry has four bytes of room. Two SHORTs fit, while the three SHORTs of an RGB
            // bit depth take 6 bytes and go outside.
            if (f.values.size() * size <= 4)
                continue;
            Align();
            valueAt[i] = static_cast<uint32_t>(bytes_.size());
            for (const uint32_t v : f.values)
                PutValue(f.type, v);
        }
        Align();
        const auto at = static_cast<uint32_t>(bytes_.size());
        // The entry count is a 16-bit number, so a directory can hold at most 65535 fields.
        Put16(static_cast<uint32_t>(fields.size()));
        for (std::size_t i = 0; i < fields.size(); ++i)
        {
            const Field& f = fields[i];
            Put16(f.tag);
            Put16(f.type);
            // Only the count is falsified by a claim; the values written stay as they are, so the
            // entry can promise more than the file holds.
            Put32(f.claimed != 0 ? f.claimed : static_cast<uint32_t>(f.values.size()));
            if (valueAt[i] != 0)
            {
                Put32(valueAt[i]);
                continue;
            }
            const std::size_t start = bytes_.size();
            for (const uint32_t v : f.values)
                PutValue(f.type, v);
            // Short values stand at the front of the four bytes and zeros fill the rest, in both
            // byte orders.
            bytes_.resize(start + 4, 0);
        }
        // An offset of zero ends the chain of directories.
        Put32(next);
        return at;
    }

    // Works on a copy and patches bytes 4 to 7, which the constructor left at zero. The first
    // directory can only be named now because its place depends on all that was added before it.
    Bytes Finish(uint32_t firstDirectory)
    {
        Bytes out = bytes_;
        const uint8_t b[4] = {static_cast<uint8_t>(firstDirectory), static_cast<uint8_t>(firstDirectory >> 8),
                              static_cast<uint8_t>(firstDirectory >> 16),
                              static_cast<uint8_t>(firstDirectory >> 24)};
        // The bytes are split lowest first, so a big-endian file takes them in reverse.
        for (int i = 0; i < 4; ++i)
            out[4 + static_cast<std::size_t>(i)] = little_ ? b[i] : b[3 - i];
        return out;
    }

private:
    // TIFF wants directories and values stored outside their entry to begin on an even offset.
    void Align()
    {
        if (bytes_.size() % 2 != 0)
            bytes_.push_back(0);
    }
    void Put16(uint32_t v) { little_ ? hostile::PutLe16(bytes_, v) : hostile::PutBe16(bytes_, v); }
    void Put32(uint32_t v) { little_ ? hostile::PutLe32(bytes_, v) : hostile::PutBe32(bytes_, v); }
    // Types other than SHORT and LONG are written as one byte a value, and higher bits are
    // dropped.
    void PutValue(uint16_t type, uint32_t v)
    {
        if (type == shortType)
            Put16(v);
        else if (type == longType)
            Put32(v);
        else
            bytes_.push_back(static_cast<uint8_t>(v));
    }

    bool little_;
    // The file so far. It grows only at its end, so an offset handed out earlier stays right.
    Bytes bytes_;
};

// The fields of a w x h RGB picture in `strips` strips of `rows` rows at `offsets`.
std::vector<Field> RgbFields(uint32_t w, uint32_t h, uint32_t compression, uint32_t rows,
                             std::vector<uint32_t> offsets, std::vector<uint32_t> counts)
{
    // The entries are sorted by tag, and other code counts on their positions: `FloatAtTheCap`
    // changes number 2, the bits per sample, and `HostileCases` picks entries by index. A new
    // entry in the middle would shift those. Photometric 2 means RGB, and 273 and 279 hold the
    // strips' offsets and byte counts.
    return {
        {256, longType, {w}},
        {257, longType, {h}},
        {258, shortType, {8, 8, 8}},
        {259, shortType, {compression}},
        {262, shortType, {2}},
        {273, longType, std::move(offsets)},
        {277, shortType, {3}},
        {278, longType, {rows}},
        {279, longType, std::move(counts)},
    };
}

// A w x h uncompressed RGB quarter picture in one strip, with `extra` fields after the picture's own.
Bytes QuarterTiff(uint32_t w, uint32_t h, const std::vector<Field>& extra = {}, bool little = true,
                  TiffFile* into = nullptr)
{
    TiffFile local(little);
    // A caller that passes its own builder can put blocks into the same file first. That builder's
    // byte order then counts and `little` has no effect.
    TiffFile& file = into != nullptr ? *into : local;
    const TestPicture picture = test::QuarterPicture(static_cast<int32_t>(w), static_cast<int32_t>(h));
    Bytes rgb;
    // The picture holds RGBA; three of every four bytes are copied, as the file declares three
    // samples a pixel.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        rgb.insert(rgb.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                   picture.rgba.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    const uint32_t data = file.Data(rgb);
    std::vector<Field> fields = RgbFields(w, h, 1, h, {data}, {static_cast<uint32_t>(rgb.size())});
    fields.insert(fields.end(), extra.begin(), extra.end());
    // The extra fields may carry any tag, and a directory has to list its tags in ascending order.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    return file.Finish(file.Directory(fields));
}

// The strip of a one-strip little-endian TIFF written by libtiff.
Bytes OnlyStrip(const Bytes& tiff)
{
    const auto u16 = [&](std::size_t at) { return static_cast<uint32_t>(tiff[at] | tiff[at + 1] << 8); };
    // Little-endian words are put together from bytes, so this does not depend on the host's byte
    // order or on alignment.
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t directory = u32(4);
    uint32_t offset = 0;
    uint32_t count = 0;
    for (uint32_t i = 0, n = u16(directory); i < n; ++i)
    {
        // Entries follow the two-byte count and are 12 bytes long: the tag at 0, the type at 2,
        // the count at 4 and the value at 8.
        const std::size_t e = directory + 2 + i * 12;
        // A SHORT fills only the first half of the value field. Reading the value in place works
        // because one strip means one offset and one count, which both fit the entry.
        const uint32_t value = u16(e + 2) == shortType ? u16(e + 8) : u32(e + 8);
        if (u16(e) == 273)
            offset = value;
        else if (u16(e) == 279)
            count = value;
    }
    return Bytes(tiff.begin() + offset, tiff.begin() + offset + count);
}

// A 64 x 64 picture whose first directory points at a 24000 x 24000 one (a SubIFD or an EXIF
// directory) with a few bytes of Deflate data.
Bytes WithHugeSubDirectory(uint16_t pointerTag)
{
    TiffFile file;
    const uint32_t data = file.Data(Bytes{0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    // 24000 x 24000 is 576 million pixels, far above the 2^27 cap, so a reader that took its size
    // from this directory would be noticed at once.
    const uint32_t sub = file.Directory(RgbFields(24000, 24000, 8, 24000, {data}, {8}));
    // The same builder is passed on, so both directories end up in one file and the offset in
    // `sub` stays valid. The small picture's directory is the one the header points to.
    return QuarterTiff(64, 64, {{pointerTag, longType, {sub}}}, true, &file);
}

// The at-cap float picture: 16384 x 8192 RGB floats of zero, Deflate, `rows` a strip, every strip
// the same few bytes (those of 8 rows: a taller strip would not be read anyway).
Bytes FloatAtTheCap(uint32_t rows)
{
    constexpr uint32_t w = 16384;
    constexpr uint32_t h = 8192;
    TiffOptions options = Options(C::Deflate, K::FloatRgb);
    options.rowsPerStrip = 8;
    // The strip is compressed by the test encoder from 8 black rows, so its data is real Deflate
    // and only the directory around it is made by hand.
    const Bytes strip =
        OnlyStrip(test::EncodeTiff(test::SolidPicture(static_cast<int32_t>(w), 8, 0, 0, 0), options));
    TiffFile file;
    const uint32_t data = file.Data(strip);
    // Rounded up, so that a partial last strip counts: 8 rows a strip give 1024 strips, 8192 rows
    // give one.
    const uint32_t strips = (h + rows - 1) / rows;
    // Every offset names the same block, which keeps a picture of 1.5 GB of samples down to a
    // small file.
    std::vector<Field> fields = RgbFields(w, h, 8, rows, std::vector<uint32_t>(strips, data),
                                          std::vector<uint32_t>(strips, static_cast<uint32_t>(strip.size())));
    fields[2].values = {32, 32, 32};
    // Sample format 3 is IEEE floating point; together with 32 bits it makes the samples floats.
    // Tag 339 is above the others, so the list stays sorted without another sort.
    fields.push_back({339, shortType, {3, 3, 3}});
    return file.Finish(file.Directory(fields));
}

// A file of `fields` (sorted by tag) over 64 bytes of data at 8.
Bytes Build(std::vector<Field> fields)
{
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    TiffFile file;
    // Added first, so it lands at offset 8, the strip offset most of the callers write into their
    // fields.
    file.Data(Bytes(64, 0x55));
    return file.Finish(file.Directory(fields));
}

// Adds the field even when its tag is already there, which is how the file with two widths is
// made. Replacing a field means leaving the old one out of `fields`.
Bytes With(std::vector<Field> fields, const Field& extra)
{
    fields.push_back(extra);
    return Build(std::move(fields));
}

// A 64 x 64 RGB picture with one strip of `count` LZW bytes of noise at 8.
Bytes NoiseStrip(uint32_t count)
{
    TiffFile file;
    Bytes noise(count);
    // The product wraps modulo 2^32 and its top byte is kept: 0 for the first byte, 0x9E for the
    // second. The bytes look random but are the same in every run.
    for (uint32_t i = 0; i < count; ++i)
        noise[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    const uint32_t data = file.Data(noise);
    return file.Finish(file.Directory(RgbFields(64, 64, 5, 64, {data}, {count})));
}

// Many entries of tags libtiff does not know.
Bytes ManyEntries(uint32_t count)
{
    std::vector<Field> fields = RgbFields(8, 8, 1, 8, {8}, {192});
    // The loop stops at `count` entries in all, the nine picture fields included. Tags are 16 bits
    // wide, so for a very large count they pass 65535 and start again at 0; this directory is
    // written without sorting.
    for (uint32_t i = 0; fields.size() < count; ++i)
        fields.push_back({static_cast<uint16_t>(40000 + i), shortType, {1}});
    TiffFile file;
    file.Data(Bytes(192, 0x80));
    return file.Finish(file.Directory(fields));
}

// --- Layouts the test writer does not make, laid out by hand ---

// One uncompressed strip of `pixels` (bytes in the file's order) with the picture's own `fields`.
Bytes Laid(uint32_t w, uint32_t h, std::vector<Field> fields, const Bytes& pixels, bool little = true)
{
    TiffFile file(little);
    const uint32_t data = file.Data(pixels);
    // The size and strip fields are added here, so callers give only those that describe the
    // samples. The one strip covers all `h` rows.
    fields.push_back({256, longType, {w}});
    fields.push_back({257, longType, {h}});
    fields.push_back({273, longType, {data}});
    fields.push_back({278, longType, {h}});
    fields.push_back({279, longType, {static_cast<uint32_t>(pixels.size())}});
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    return file.Finish(file.Directory(fields));
}

template <typename T> void PutHost(Bytes& out, T v)
{
    // Copies the value as it lies in memory. The rows built with this go into files marked
    // little-endian, so host and file have to agree on the byte order.
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

// 64 x 64, bilevel stored 0 = white: the left half black.
Bytes Bilevel()
{
    Bytes rows;
    // Eight pixels share a byte, so a row is 8 bytes. Photometric 0 makes a set bit black, which
    // is why the black left half is stored as 0xFF.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 8; ++x)
            rows.push_back(x < 4 ? 0xFF : 0x00);
    return Laid(64, 64, {{258, shortType, {1}}, {259, shortType, {1}}, {262, shortType, {0}}}, rows);
}

// 64 x 64, four-bit palette indexes 0 to 3 by quarter: red, green, blue, white.
Bytes FourBitPalette()
{
    Bytes rows;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; x += 2)
        {
            // Bottom adds 2 and right adds 1, so the bottom right quarter gets index 3, white.
            const int index = (y >= 32 ? 2 : 0) + (x >= 32 ? 1 : 0);
            // Two pixels share a byte, and both lie in the same quarter: index 3 is stored as
            // 0x33.
            rows.push_back(static_cast<uint8_t>(index << 4 | index));
        }
    // A colour map lists all the reds, then all the greens, then all the blues, with 16 entries
    // each for 4-bit indexes. Green's full value therefore stands at 16 + 1 = 17.
    std::vector<uint32_t> map(48, 0);
    // Map entries are 16 bits wide, and multiplying by 257 stretches a byte over that range: 255
    // becomes 65535.
    const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            map[c * 16 + i] = static_cast<uint32_t>(colours[i][c] * 257);
    return Laid(64, 64,
                {{258, shortType, {4}}, {259, shortType, {1}}, {262, shortType, {3}}, {320, shortType, map}},
                rows);
}

// 4 x 1 grey doubles: a quarter, below 0, above 1, not a number.
Bytes GreyDoubles()
{
    Bytes row;
    // 0.25 x 255 is 63.75, which the test expects as 64. The other three have no place in the
    // range 0 to 1 and show how the conversion treats them.
    for (const double v : {0.25, -1.0, 2.0, std::numeric_limits<double>::quiet_NaN()})
        PutHost(row, v);
    return Laid(4, 1,
                {{258, shortType, {64}}, {259, shortType, {1}}, {262, shortType, {1}}, {339, shortType, {3}}},
                row);
}

// 3 x 1 grey half floats: a half, one and a half, the smallest subnormal.
Bytes GreyHalves()
{
    Bytes row;
    // The bit patterns stand for 0.5, 1.5 and 2^-24. They should read as about 128, as 255 after
    // clamping, and as 0.
    for (const uint16_t v : {uint16_t{0x3800}, uint16_t{0x3E00}, uint16_t{0x0001}})
        PutHost(row, v);
    return Laid(3, 1,
                {{258, shortType, {16}}, {259, shortType, {1}}, {262, shortType, {1}}, {339, shortType, {3}}},
                row);
}

// 2 x 1 RGBA floats, half-transparent red and clear, with associated or unassociated alpha.
Bytes FloatRgba(bool associated)
{
    Bytes row;
    // Red at half alpha is stored as 0.5 when associated and as 1.0 when not, so both files have
    // to read back as (255, 0, 0, 128). The second pixel has alpha 0, where dividing the colour by
    // alpha is impossible.
    for (const float v : {associated ? 0.5f : 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f})
        PutHost(row, v);
    // Tag 338 says what the fourth sample is: 1 for associated alpha, 2 for unassociated.
    return Laid(2, 1,
                {{258, shortType, {32, 32, 32, 32}},
                 {259, shortType, {1}},
                 {262, shortType, {2}},
                 {277, shortType, {4}},
                 {338, shortType, {associated ? 1u : 2u}},
                 {339, shortType, {3, 3, 3, 3}}},
                row);
}

// 16-bit samples in a big-endian file: libtiff swaps them for us.
Bytes BigEndianWide(bool cmyk)
{
    Bytes row;
    // The halves of most samples differ, so a missed swap shows: 0x1234 should give 0x12 = 18, not
    // 0x34. In the CMYK file the first pixel is full magenta, read as (255, 0, 255), and the
    // second is about half black.
    const std::vector<uint32_t> samples = cmyk ? std::vector<uint32_t>{0, 0xFFFF, 0, 0, 0, 0, 0, 0x8000}
                                               : std::vector<uint32_t>{0xFFFF, 0, 0x8000, 0x1234, 0xFFFF, 0};
    for (const uint32_t v : samples)
        hostile::PutBe16(row, v);
    const uint32_t n = cmyk ? 4 : 3;
    // Photometric 5 is CMYK and 2 is RGB, with one 16-bit depth entry for each sample. The last
    // argument makes the file big-endian, to match the samples above.
    return Laid(2, 1,
                {{258, shortType, std::vector<uint32_t>(n, 16)},
                 {259, shortType, {1}},
                 {262, shortType, {cmyk ? 5u : 2u}},
                 {277, shortType, {n}}},
                row, false);
}

// The bytes libtiff wrote to a file in `mode` through `write`.
template <typename Write> Bytes WrittenByLibtiff(const char* mode, Write write)
{
    // Every call uses this one path, so calls must not overlap. Each removes the file before it
    // returns.
    const std::string path = ::testing::TempDir() + "lumivane_libtiff.tif";
    TIFF* t = TIFFOpen(path.c_str(), mode);
    // No bytes are returned when the file cannot be opened; the header read refuses such input, so
    // the case fails in the test that uses it.
    if (t == nullptr)
        return {};
    write(t);
    // Closing writes the directory and whatever is still buffered, so the file may only be read
    // back after this.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// 64 x 64 bilevel fax data, the left half black, in 16-row strips.
Bytes Fax(uint16_t compression)
{
    return WrittenByLibtiff("w",
                            [compression](TIFF* t)
                            {
                                // TIFFSetField takes variable arguments and converts nothing, so
                                // the 32-bit tags need an unsigned value, hence the u.
                                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64u);
                                TIFFSetField(t, TIFFTAG_IMAGELENGTH, 64u);
                                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
                                TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                                // Zero is white, so the set bits in the left four bytes of each
                                // row are black.
                                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
                                TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
                                // 64 rows make four strips, so the fax decoder has to start afresh
                                // three times within the picture.
                                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16u);
                                uint8_t row[8];
                                for (int x = 0; x < 8; ++x)
                                    row[x] = x < 4 ? 0xFF : 0x00;
                                for (uint32_t y = 0; y < 64; ++y)
                                    TIFFWriteScanline(t, row, y, 0);
                            });
}

// A 64 x 64 RGB quarter picture in a BigTIFF (64-bit offsets), LZW in 8-row strips.
Bytes BigTiff()
{
    // The 8 in the mode asks libtiff for BigTIFF, whose header and directory differ from the
    // classic layout `TiffFile` writes.
    return WrittenByLibtiff("w8",
                            [](TIFF* t)
                            {
                                TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64u);
                                TIFFSetField(t, TIFFTAG_IMAGELENGTH, 64u);
                                TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
                                TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
                                TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
                                TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
                                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8u);
                                const TestPicture picture = test::QuarterPicture(64, 64);
                                uint8_t row[64 * 3];
                                for (int32_t y = 0; y < 64; ++y)
                                {
                                    // Three of the four RGBA bytes are copied for each pixel,
                                    // which packs the row to 192 bytes.
                                    for (int32_t x = 0; x < 64; ++x)
                                        std::memcpy(row + x * 3, picture.At(x, y), 3);
                                    TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0);
                                }
                            });
}

// One point to look at and the colour it should have. The laid-out pictures are as small as 2 x 1,
// so points are chosen for each file and not by a common rule.
struct Probe
{
    int32_t x, y;
    Colour want;
};

struct LaidCase
{
    const char* why;
    Bytes file;
    std::vector<Probe> probes;
};

TEST(TiffReader, ReadsLayoutsLaidOutByHand)
{
    // The fax files and the plain bilevel one hold the same picture and share their probes. The
    // two float RGBA files share theirs too, since the way alpha is stored must not show in the
    // result.
    const LaidCase cases[] = {
        {"BigTIFF",
         BigTiff(),
         {{10, 10, {255, 0, 0, 255}},
          {50, 10, {0, 255, 0, 255}},
          {10, 50, {0, 0, 255, 255}},
          {50, 50, {255, 255, 255, 255}}}},
        {"bilevel, 0 is white", Bilevel(), {{10, 10, {0, 0, 0, 255}}, {50, 60, {255, 255, 255, 255}}}},
        {"CCITT group 3 fax",
         Fax(COMPRESSION_CCITTFAX3),
         {{10, 10, {0, 0, 0, 255}}, {50, 60, {255, 255, 255, 255}}}},
        {"CCITT group 4 fax",
         Fax(COMPRESSION_CCITTFAX4),
         {{10, 10, {0, 0, 0, 255}}, {50, 60, {255, 255, 255, 255}}}},
        {"CCITT run lengths",
         Fax(COMPRESSION_CCITTRLE),
         {{10, 10, {0, 0, 0, 255}}, {50, 60, {255, 255, 255, 255}}}},
        {"four-bit palette",
         FourBitPalette(),
         {{10, 10, {255, 0, 0, 255}},
          {50, 10, {0, 255, 0, 255}},
          {10, 50, {0, 0, 255, 255}},
          {50, 50, {255, 255, 255, 255}}}},
        {"doubles clamped to 0..1, not a number as 0",
         GreyDoubles(),
         {{0, 0, {64, 64, 64, 255}},
          {1, 0, {0, 0, 0, 255}},
          {2, 0, {255, 255, 255, 255}},
          {3, 0, {0, 0, 0, 255}}}},
        {"half floats",
         GreyHalves(),
         {{0, 0, {128, 128, 128, 255}}, {1, 0, {255, 255, 255, 255}}, {2, 0, {0, 0, 0, 255}}}},
        {"float RGBA, associated alpha", FloatRgba(true), {{0, 0, {255, 0, 0, 128}}, {1, 0, {0, 0, 0, 0}}}},
        {"float RGBA, unassociated alpha",
         FloatRgba(false),
         {{0, 0, {255, 0, 0, 128}}, {1, 0, {0, 0, 0, 0}}}},
        {"big-endian 16-bit RGB",
         BigEndianWide(false),
         {{0, 0, {255, 0, 128, 255}}, {1, 0, {18, 255, 0, 255}}}},
        {"big-endian 16-bit CMYK",
         BigEndianWide(true),
         {{0, 0, {255, 0, 255, 255}}, {1, 0, {127, 127, 127, 255}}}},
    };
    for (const LaidCase& c : cases)
    {
        SCOPED_TRACE(c.why);
        const TPixmap p = Read(c.file);
        // Stops the whole test at the first file that does not read, as the probes below would go
        // through a null picture.
        ASSERT_NE(p, nullptr);
        for (const Probe& probe : c.probes)
            EXPECT_TRUE(Near(p, probe.x, probe.y, probe.want, 1));
    }
}

// How far a file is expected to get. The order follows the reader: the header may refuse, the size
// may be over the cap, the decode may fail, or the picture comes out.
enum class Outcome
{
    Refused,    // by the header read
    Unreadable, // the header reads, the decode fails
    TooLarge,   // the header states more pixels than the cap
    Loads,      // a 64 x 64 quarter picture, as stated
};

struct HostileCase
{
    const char* why;
    Bytes file;
    Outcome outcome;
};

std::vector<HostileCase> HostileCases()
{
    // A sound base: 4 x 4 x 3 = 48 bytes at offset 8, inside the 64 that `Build` lays down. Cases
    // made from it break one thing at a time, so the refusal can be put down to that.
    const std::vector<Field> tiny = RgbFields(4, 4, 1, 4, {8}, {48});
    // Sizes are picked so that the intended check is the one that acts. 16384 x 8000 is 131
    // million pixels, just under the cap of 2^27, so that file has to be refused for its missing
    // data. The uncompressed 64 x 64 strip needs 12288 bytes and claims 64. Four one-row strips
    // come with two offsets. Tags 330 and 34665 are the SubIFD and EXIF pointers.
    return {
        {"a 24000 x 24000 SubIFD behind a 64 x 64 picture", WithHugeSubDirectory(330), Outcome::Loads},
        {"a 24000 x 24000 EXIF directory behind a 64 x 64 picture", WithHugeSubDirectory(34665),
         Outcome::Loads},
        {"big-endian", QuarterTiff(64, 64, {}, false), Outcome::Loads},
        {"tags of its own and a camera's, unknown to libtiff",
         QuarterTiff(64, 64,
                     {{50000, undefinedType, std::vector<uint32_t>(300, 7)}, {65000, shortType, {1, 2, 3}}}),
         Outcome::Loads},
        {"one float strip of 1.5 GB for the picture", FloatAtTheCap(8192), Outcome::Refused},
        {"an uncompressed 7 x 11.9 million picture in 119 bytes", hostile::TiffDeclaring(7, 11900000),
         Outcome::Refused},
        {"uncompressed 16384 x 8000 over 3000 bytes", hostile::TiffDeclaring(16384, 8000, 3000),
         Outcome::Refused},
        {"60000 x 60000 is refused as too large", hostile::TiffDeclaring(60000, 60000, 3000),
         Outcome::TooLarge},
        {"65536 x 65536 tiles over a tiny file",
         Build({{256, longType, {64}},
                {257, longType, {64}},
                {258, shortType, {8}},
                {259, shortType, {8}},
                {262, shortType, {1}},
                {322, longType, {65536}},
                {323, longType, {65536}},
                {324, longType, {8}},
                {325, longType, {64}}}),
         Outcome::Refused},
        {"a strip offset past the end", Build(RgbFields(4, 4, 5, 4, {1 << 20}, {16})), Outcome::Refused},
        {"a strip running past the end", Build(RgbFields(4, 4, 5, 4, {8}, {4096})), Outcome::Refused},
        {"an uncompressed strip short of its rows", Build(RgbFields(64, 64, 1, 64, {8}, {64})),
         Outcome::Refused},
        {"fewer strip offsets than strips", Build(RgbFields(4, 4, 5, 1, {8, 8}, {8, 8})), Outcome::Refused},
        {"a compressed strip of no bytes", Build(RgbFields(4, 4, 5, 4, {8}, {0})), Outcome::Refused},
        {"a directory of 65535 entries", ManyEntries(65535), Outcome::Refused},
        {"the width twice", With(tiny, {256, longType, {4}}), Outcome::Refused},
        {"no width", Build({tiny.begin() + 1, tiny.end()}), Outcome::Refused},
        {"a zero height", Build(RgbFields(4, 0, 1, 4, {8}, {48})), Outcome::Refused},
        {"3 bits a sample",
         With({tiny[0], tiny[1], tiny[3], tiny[4], tiny[5], tiny[6], tiny[7], tiny[8]},
              {258, shortType, {3, 3, 3}}),
         Outcome::Refused},
        {"LZMA, whose stream sets its own window", Build(RgbFields(4, 4, 34925, 4, {8}, {16})),
         Outcome::Refused},
        {"a tag whose values run past the end",
         With(tiny, {700, undefinedType, std::vector<uint32_t>(8, 1), 1 << 30}), Outcome::Refused},
        {"noise for LZW data", NoiseStrip(600), Outcome::Unreadable},
        {"LZW data cut short", NoiseStrip(16), Outcome::Unreadable},
        {"not a TIFF", Bytes(64, 'I'), Outcome::Refused},
        {"no bytes", Bytes{}, Outcome::Refused},
    };
}

TEST(TiffReader, HostileFilesAreRefusedOrReadAsStated)
{
    for (const HostileCase& c : HostileCases())
    {
        SCOPED_TRACE(c.why);
        ::testing::internal::CaptureStderr();
        const auto header = ReadTiffHeader(c.file);
        TPixmap p;
        // The cap is 2^27 = 134217728 pixels. A larger picture is judged by its header alone and
        // never decoded, so the test does not allocate what the file declares.
        if (header && header->declaredPixels <= int64_t{1} << 27)
            p = Read(c.file);
        // The capture has to end before the switch. An ASSERT there may leave the test, and
        // GoogleTest allows only one capture at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "libtiff must not print";
        switch (c.outcome)
        {
        case Outcome::Refused:
            EXPECT_FALSE(header);
            break;
        case Outcome::TooLarge:
            ASSERT_TRUE(header);
            EXPECT_GT(header->declaredPixels, int64_t{1} << 27);
            break;
        case Outcome::Unreadable:
            // Both halves matter: the header must be accepted, so that the failure is known to
            // come from the decode of the strip data.
            EXPECT_TRUE(header);
            EXPECT_EQ(p, nullptr);
            break;
        case Outcome::Loads:
            ASSERT_TRUE(header);
            EXPECT_EQ(header->width, 64);
            EXPECT_EQ(header->height, 64);
            // The memory of a 64 x 64 picture, not of what the other directory declares.
            EXPECT_LT(DecodePeakBytes(*header, {}), 2 << 20);
            // These checks tie the result to the small picture's own pixels, red at the top left
            // and white at the bottom right, with no tolerance because it is stored uncompressed.
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(Near(p, 10, 10, {255, 0, 0, 255}, 0));
            EXPECT_TRUE(Near(p, 50, 50, {255, 255, 255, 255}, 0));
            break;
        }
    }
}

TEST(TiffReader, AFloatPictureAtTheCapDecodesStripByStrip)
{
    // 8 rows a strip make 1024 strips. The same picture as a single strip is among the refused
    // files, so the strip height decides whether it can be read.
    const Bytes file = FloatAtTheCap(8);
    const auto header = ReadTiffHeader(file);
    ASSERT_TRUE(header);
    // 16384 x 8192 is exactly 2^27, the largest size that still counts as within the cap.
    EXPECT_EQ(header->declaredPixels, int64_t{1} << 27);
    // Both sides shrink by 64, so the finished picture is small and the memory bound below is
    // mostly about the strips.
    constexpr TargetSize target{256, 128};
    // A strip of 8 rows of floats and its RGBA, not 1.5 GB of samples.
    EXPECT_LT(DecodePeakBytes(*header, target), 8 << 20);
    const TPixmap p = Read(file, target);
    ASSERT_NE(p, nullptr);
    // Zero floats are black, and a picture without an alpha sample comes out opaque.
    EXPECT_TRUE(Near(p, 128, 64, {0, 0, 0, 255}, 0));
}

// Whatever the bytes: no crash, no message, and a picture only of the size the header stated.
TEST(TiffReader, EveryCutOrChangedByteIsRefusedOrReads)
{
    // Different compressions and layouts, so that damage reaches different decoders as well as the
    // directory.
    const TiffOptions files[] = {Options(C::Lzw, K::Rgb), Tiled(Options(C::Jpeg, K::Rgb)),
                                 Options(C::Deflate, K::FloatRgb), Tiled(Options(C::PackBits, K::Palette)),
                                 Separate(Options(C::Deflate, K::Cmyk, 16))};
    for (const TiffOptions& options : files)
    {
        const Bytes whole = test::EncodeTiff(test::GradientPicture(32, 32), options);
        ::testing::internal::CaptureStderr();
        // Starts with the empty file and ends one byte short of the whole one; each position is
        // also the one byte changed in a file of full length.
        for (std::size_t n = 0; n < whole.size(); ++n)
        {
            Bytes changed = whole;
            // XOR with a value other than zero always changes the byte, so no round tests the
            // intact file by accident.
            changed[n] ^= 0x5A;
            for (const Bytes& file :
                 {Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), changed})
            {
                // Read separately because `Read` keeps its header to itself, and the size check
                // needs to know what was stated.
                const auto header = ReadTiffHeader(file);
                const TPixmap p = Read(file);
                // Null is an accepted outcome. A picture means that `Read` got a header from these
                // same bytes, which is why `header` can be used below without a check of its own.
                if (p != nullptr)
                {
                    EXPECT_EQ(p->Width(), header->width);
                    EXPECT_EQ(p->Height(), header->height);
                }
            }
        }
        // One capture spans all the damaged copies of a file, so a message from any of them fails
        // here, though without saying which byte caused it.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
} // namespace lumivane::detail
