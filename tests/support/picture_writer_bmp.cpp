// Test BMPs, written byte by byte: every info-header size from the OS/2 core header to V5, palettes of
// 1, 4 and 8 bits (plain or run-length coded), 16-bit 5-5-5 or 5-6-5, 24-bit, and 32-bit with alpha.
//
// Where the format has no room for a request, the writer does what real writers do instead: the 12-byte
// core header has unsigned sizes and no compression field, so it is always bottom-up and never run-length
// coded; run-length data is bottom-up by definition. A 32-bit picture with bit fields stores its bytes as
// R, G, B, A (masks 0x000000FF...), not in the default B, G, R, A order, so a reader that ignores the
// masks shows the wrong colours.
#include "tests/support/picture_writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace lumivane::test
{

namespace
{

void PutLe16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(Bytes& out, uint32_t v)
{
    PutLe16(out, v);
    PutLe16(out, v >> 16);
}

void SetLe32(Bytes& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

struct Rgb
{
    uint8_t r = 0, g = 0, b = 0;
    bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

int Distance(const Rgb& a, const Rgb& b)
{
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The picture's colours in the order met, up to `most`; colours past that map to the nearest listed.
struct Palette
{
    std::vector<Rgb> colours;
    std::map<Rgb, uint8_t> index;

    Palette(const TestPicture& p, std::size_t most)
    {
        for (std::size_t i = 0; i < p.rgba.size() && colours.size() < most; i += 4)
        {
            const Rgb c{p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
            if (index.emplace(c, static_cast<uint8_t>(colours.size())).second)
                colours.push_back(c);
        }
    }

    uint8_t Of(const uint8_t* px)
    {
        const Rgb c{px[0], px[1], px[2]};
        const auto found = index.find(c);
        if (found != index.end())
            return found->second;
        std::size_t best = 0;
        for (std::size_t k = 1; k < colours.size(); ++k)
            if (Distance(colours[k], c) < Distance(colours[best], c))
                best = k;
        index.emplace(c, static_cast<uint8_t>(best));
        return static_cast<uint8_t>(best);
    }
};

constexpr uint32_t biRgb = 0;
constexpr uint32_t biRle8 = 1;
constexpr uint32_t biRle4 = 2;
constexpr uint32_t biBitFields = 3;

// Run-length data, bottom-up: runs of one index (RLE4: of one nibble pair), an end of line after each row
// and an end of picture after the last.
Bytes RunLengths(const std::vector<std::vector<uint8_t>>& rowsBottomUp, bool four)
{
    Bytes out;
    for (const std::vector<uint8_t>& row : rowsBottomUp)
    {
        std::size_t x = 0;
        while (x < row.size())
        {
            std::size_t n = 1;
            while (x + n < row.size() && n < 255 && row[x + n] == row[x])
                ++n;
            out.push_back(static_cast<uint8_t>(n));
            out.push_back(four ? static_cast<uint8_t>((row[x] << 4) | row[x]) : row[x]);
            x += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

} // namespace

Bytes EncodeBmp(const TestPicture& picture, const BmpOptions& options)
{
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    const int bits = options.bitsPerPixel;
    const uint32_t infoSize = static_cast<uint32_t>(options.infoHeaderSize);
    const bool core = infoSize == 12;
    const bool paletted = bits <= 8;
    const bool rle = options.rle && !core && (bits == 8 || bits == 4);
    const bool fields = options.bitFields && !core && (bits == 16 || bits == 32);
    const bool topDown = options.topDown && !core && !rle;
    const uint32_t compression = rle ? (bits == 8 ? biRle8 : biRle4) : fields ? biBitFields : biRgb;

    // Masks of the bit-field layouts (red, green, blue, alpha).
    uint32_t masks[4] = {0, 0, 0, 0};
    if (fields && bits == 16)
    {
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
    }
    else if (fields)
    {
        masks[0] = 0x000000FF;
        masks[1] = 0x0000FF00;
        masks[2] = 0x00FF0000;
        masks[3] = 0xFF000000;
    }

    Palette palette(picture, paletted ? std::size_t{1} << bits : 0);
    const std::size_t paletteEntries = paletted ? std::size_t{1} << bits : 0;
    const std::size_t entryBytes = core ? 3 : 4;
    // A 40-byte header keeps its masks after it, three of them (its readers take no alpha mask there).
    const std::size_t trailingMasks = fields && infoSize == 40 ? 12 : 0;

    // The rows as stored, top row first; turned bottom-up below unless the picture is top-down.
    std::vector<std::vector<uint8_t>> indexRows;
    std::vector<Bytes> rows;
    const std::size_t stride = (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    for (int32_t y = 0; y < h; ++y)
    {
        Bytes row(stride, 0);
        std::vector<uint8_t> indexes;
        for (int32_t x = 0; x < w; ++x)
        {
            const uint8_t* px = picture.At(x, y);
            const auto ux = static_cast<std::size_t>(x);
            if (paletted)
            {
                const uint8_t i = palette.Of(px);
                indexes.push_back(i);
                const std::size_t bit = ux * static_cast<std::size_t>(bits);
                row[bit / 8] =
                    static_cast<uint8_t>(row[bit / 8] | (i << (8 - bits - static_cast<int>(bit % 8))));
            }
            else if (bits == 16)
            {
                const uint32_t v = fields ? ((px[0] >> 3u) << 11u) | ((px[1] >> 2u) << 5u) | (px[2] >> 3u)
                                          : ((px[0] >> 3u) << 10u) | ((px[1] >> 3u) << 5u) | (px[2] >> 3u);
                row[ux * 2] = static_cast<uint8_t>(v);
                row[ux * 2 + 1] = static_cast<uint8_t>(v >> 8);
            }
            else if (bits == 24)
            {
                row[ux * 3] = px[2];
                row[ux * 3 + 1] = px[1];
                row[ux * 3 + 2] = px[0];
            }
            else if (fields)
            {
                std::copy(px, px + 4, row.begin() + static_cast<std::ptrdiff_t>(ux * 4));
            }
            else
            {
                row[ux * 4] = px[2];
                row[ux * 4 + 1] = px[1];
                row[ux * 4 + 2] = px[0];
                row[ux * 4 + 3] = px[3];
            }
        }
        rows.push_back(std::move(row));
        indexRows.push_back(std::move(indexes));
    }
    if (!topDown)
    {
        std::reverse(rows.begin(), rows.end());
        std::reverse(indexRows.begin(), indexRows.end());
    }
    Bytes pixels;
    if (rle)
    {
        pixels = RunLengths(indexRows, bits == 4);
    }
    else
    {
        for (const Bytes& row : rows)
            pixels.insert(pixels.end(), row.begin(), row.end());
    }

    Bytes bmp = {'B', 'M'};
    PutLe32(bmp, 0); // the file size, set at the end
    PutLe32(bmp, 0);
    const std::size_t offsetAt = bmp.size();
    PutLe32(bmp, 0);
    PutLe32(bmp, infoSize);
    if (core)
    {
        PutLe16(bmp, static_cast<uint32_t>(w));
        PutLe16(bmp, static_cast<uint32_t>(h));
        PutLe16(bmp, 1);
        PutLe16(bmp, static_cast<uint32_t>(bits));
    }
    else
    {
        PutLe32(bmp, static_cast<uint32_t>(w));
        PutLe32(bmp, topDown ? static_cast<uint32_t>(-h) : static_cast<uint32_t>(h));
        PutLe16(bmp, 1);
        PutLe16(bmp, static_cast<uint32_t>(bits));
        PutLe32(bmp, compression);
        PutLe32(bmp, static_cast<uint32_t>(pixels.size()));
        PutLe32(bmp, 2835); // 72 dpi
        PutLe32(bmp, 2835);
        PutLe32(bmp, static_cast<uint32_t>(paletteEntries));
        PutLe32(bmp, 0);
        if (infoSize >= 52)
            for (int k = 0; k < 3; ++k)
                PutLe32(bmp, masks[k]);
        if (infoSize >= 56)
            PutLe32(bmp, masks[3]);
        if (infoSize >= 108)
        {
            PutLe32(bmp, 0x73524742); // 'sRGB'
            for (int k = 0; k < 9 + 3; ++k)
                PutLe32(bmp, 0); // end points and gamma, unused with sRGB
        }
        if (infoSize >= 124)
        {
            PutLe32(bmp, 4); // rendering intent: pictures
            PutLe32(bmp, 0); // no profile
            PutLe32(bmp, 0);
            PutLe32(bmp, 0);
        }
        for (std::size_t k = 0; k < trailingMasks / 4; ++k)
            PutLe32(bmp, masks[k]);
    }
    for (std::size_t k = 0; k < paletteEntries; ++k)
    {
        const Rgb c = k < palette.colours.size() ? palette.colours[k] : Rgb{};
        bmp.insert(bmp.end(), {c.b, c.g, c.r});
        if (entryBytes == 4)
            bmp.push_back(0);
    }
    SetLe32(bmp, offsetAt, static_cast<uint32_t>(bmp.size()));
    bmp.insert(bmp.end(), pixels.begin(), pixels.end());
    SetLe32(bmp, 2, static_cast<uint32_t>(bmp.size()));
    return bmp;
}

} // namespace lumivane::test
