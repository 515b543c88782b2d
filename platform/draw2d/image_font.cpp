// Image fonts: FreeType faces rasterised once per font and size into a glyph atlas, drawn as quads.
#include "platform/draw2d/image_font.h"

#include "embedded/assets_draw2d.h"
#include "platform/draw2d/detail/renderer2d.h"
#include "platform/system/embedded.h"
#include "platform/system/memory.h"

#include <ft2build.h>
#include <freetype/freetype.h>
#include <freetype/ftsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace lumivane
{

namespace
{

struct LibraryRelease
{
    void operator()(FT_Library library) const noexcept { FT_Done_FreeType(library); }
};
struct FaceRelease
{
    void operator()(FT_Face face) const noexcept { FT_Done_Face(face); }
};
struct FileClose
{
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// One FreeType library for every font; each font holds a reference, so the library outlives them all.
std::shared_ptr<FT_LibraryRec_> SharedLibrary()
{
    // The holder is allocated on the heap and never deleted, so its reference is not dropped
    // during static destruction and the library stays up until the process ends.
    static std::shared_ptr<FT_LibraryRec_>& library = *new std::shared_ptr<FT_LibraryRec_>;
    // A failed start leaves the holder empty, so the next font load tries again and this one gets
    // null.
    if (!library)
    {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) == 0)
            library.reset(made, LibraryRelease{});
    }
    return library;
}

constexpr int32_t maxFontSize = 512;
// Font files above this are refused (the largest Debian fonts are a few MiB).
constexpr long maxFontFileBytes = 64L * 1024 * 1024;
// Empty pixels around each glyph in the atlas, so filtering never picks up a neighbour.
constexpr int32_t glyphPadding = 1;

// Prepare, TextWidth and DrawText all use this same test, which keeps measured and drawn text in
// step. 160, the no-break space, is not a control character here and has a glyph.
bool IsControl(char32_t c)
{
    return c < 32 || c == 127 || (c >= 128 && c < 160);
}

// The next character of an 8-bit text at `at` (advanced past it): a valid UTF-8 sequence gives its
// character; any other byte is the Latin-1 character of that value.
char32_t NextCharacter(std::string_view text, std::size_t& at)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and fail
    // every range test below.
    const auto lead = static_cast<uint8_t>(text[at]);
    // Advancing before any return means each call consumes at least one byte, which is what ends
    // the callers' loops.
    ++at;
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t c = 0;
    // The smallest character that needs a sequence of this length. It is used below to reject
    // overlong forms, such as C0 80 for 0.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        c = lead & 0x1Fu;
        least = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        c = lead & 0x0Fu;
        least = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        c = lead & 0x07u;
        least = 0x10000;
    }
    else
    {
        return lead;
    }
    // A sequence cut off by the end of the text falls back to Latin-1 for its lead byte alone.
    if (at + static_cast<std::size_t>(extra) > text.size())
        return lead;
    for (int i = 0; i < extra; ++i)
    {
        const auto next = static_cast<uint8_t>(text[at + static_cast<std::size_t>(i)]);
        // Only the lead byte has been consumed at this point, so the bytes after it are read again
        // as characters of their own.
        if ((next & 0xC0) != 0x80)
            return lead;
        // Each continuation byte adds six bits: C3 A9 starts with 3, and (3 << 6) | 0x29 gives
        // 0xE9.
        c = (c << 6) | (next & 0x3Fu);
    }
    // Overlong forms, values past the end of Unicode and UTF-16 surrogates are not valid UTF-8,
    // even when every byte has the right shape.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return lead;
    at += static_cast<std::size_t>(extra);
    return c;
}

} // namespace

// One face at one size and style, with its glyph cache and atlas. Prepare must succeed before Find
// or Texture is used; after that, glyphs are added on demand and never removed.
class ImageFontData
{
public:
    struct Glyph
    {
        int32_t left = 0;  // pixels from the pen to the bitmap's left edge
        int32_t top = 0;   // pixels from the baseline up to the bitmap's top edge
        int32_t width = 0; // bitmap size
        int32_t height = 0;
        int32_t atlasX = 0; // bitmap position in the atlas
        int32_t atlasY = 0;
        int64_t advance = 0; // 1/64 pixels
        // Set once rasterising has been tried, whether or not it worked, so a failing glyph is not
        // tried again on every draw.
        bool ready = false;
    };

    // Takes over `face`, which is released with this object. `bytes` is empty when the font data
    // lives elsewhere, and that data must then outlive the font.
    ImageFontData(std::shared_ptr<FT_LibraryRec_> library, PixelBuffer bytes, FT_Face face, int32_t style)
        : library_(std::move(library)), bytes_(std::move(bytes)), face_(face), style_(style)
    {
    }

    // Fixes the pixel size, the line metrics and the style, then creates the atlas and fills it
    // with the Latin-1 glyphs. The style flags must be set before the first Find, because
    // Rasterise reads them. On false the font is unusable and MakeFont drops it.
    bool Prepare(int32_t size)
    {
        if (FT_Set_Pixel_Sizes(face_.get(), 0, static_cast<FT_UInt>(size)) != 0)
            return false;
        const FT_Size_Metrics& m = face_->size->metrics;
        // Metrics are in 1/64 pixels and are rounded up so that the line box is not too short: 700
        // becomes 763 >> 6 = 11. The descender is negative below the baseline, so it is negated
        // first: -150 becomes 213 >> 6 = 3.
        ascender_ = static_cast<int32_t>((m.ascender + 63) >> 6);
        descender_ = static_cast<int32_t>((-m.descender + 63) >> 6);
        smooth_ = (style_ & smoothFont) != 0;
        // A face that is already bold or italic is left alone, otherwise the effect would be
        // applied twice.
        emboldens_ = (style_ & boldFont) != 0 && (face_->style_flags & FT_STYLE_FLAG_BOLD) == 0;
        slants_ = (style_ & italicFont) != 0 && (face_->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
        // The width is final, as GrowAtlas only adds height. Size 12 starts with a 256 x 128
        // atlas, size 512 with 2048 x 1024.
        const int32_t atlasWidth = size <= 20 ? 256 : size <= 48 ? 512 : size <= 128 ? 1024 : 2048;
        atlas_ = CreatePixmap(atlasWidth, atlasWidth / 2, PF_RGBA8888);
        if (!atlas_)
            return false;
        // Transparent white rather than transparent black: filtering at a glyph's edge then blends
        // only alpha and does not darken the colour.
        ClearPixels(atlas_, 0x00FFFFFFu);
        // The whole Latin-1 range now, so everyday text never rasterises while a frame is drawn.
        for (char32_t c = 32; c < 256; ++c)
        {
            if (!IsControl(c))
                Find(c);
        }
        return true;
    }

    int32_t Ascender() const noexcept { return ascender_; }
    int32_t LineHeight() const noexcept { return ascender_ + descender_; }
    bool Smooth() const noexcept { return smooth_; }
    const TPixmap& Atlas() const noexcept { return atlas_; }
    // Passes atlasVersion_ along with the pixels; Rasterise raises it whenever it has written a
    // glyph.
    uint32_t Texture() { return textures_.Get(atlas_, smooth_, atlasVersion_); }

    // The glyph of a character, rasterised on first use.
    const Glyph& Find(char32_t c)
    {
        Glyph* g = nullptr;
        if (c < latin_.size())
        {
            g = &latin_[c];
        }
        else
        {
            // Creates an empty entry for a new character. References into an unordered_map survive
            // later insertions, so a returned glyph stays valid while others are added.
            g = &extra_[c];
        }
        if (!g->ready)
            Rasterise(c, *g);
        return *g;
    }

private:
    void Rasterise(char32_t c, Glyph& g)
    {
        g = Glyph{};
        // Marked before anything can fail, so each early return below leaves an empty glyph that
        // counts as done.
        g.ready = true;
        FT_Face face = face_.get();
        // A character the face lacks gives index 0, the face's own missing-glyph shape, and is
        // then cached like any other.
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        // Embedded bitmaps are skipped because the synthetic styles below work on outlines. The
        // hinting target matches the render mode used further down.
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (smooth_ ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(face, index, flags) != 0)
            return;
        FT_GlyphSlot slot = face->glyph;
        // The synthetic styles reshape the outline, so they must come before rendering.
        // Emboldening also widens the advance, which is why the advance is read only afterwards.
        if (emboldens_)
            FT_GlyphSlot_Embolden(slot);
        if (slants_)
            FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, smooth_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
            return;
        // Stored before the bitmap is checked, so a space, or a glyph that finds no room in the
        // atlas, still moves the pen.
        g.advance = slot->advance.x;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int32_t>(bitmap.width);
        g.height = static_cast<int32_t>(bitmap.rows);
        if (g.width == 0 || g.height == 0 || !Place(g))
        {
            g.width = 0;
            g.height = 0;
            return;
        }
        for (int32_t y = 0; y < g.height; ++y)
        {
            // Rows are stepped by the pitch, since a row may be padded beyond its pixels.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            uint8_t* out = atlas_->PixelPtr(g.atlasX, g.atlasY + y);
            for (int32_t x = 0; x < g.width; ++x)
            {
                uint8_t coverage = 0;
                // Monochrome rows pack eight pixels to a byte, leftmost in the highest bit: x = 10
                // reads byte 1 with mask 0x20.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    coverage = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
                else
                    coverage = row[x];
                // Only alpha is written; the colour stays the white that the atlas was cleared to.
                out[x * 4 + 3] = coverage;
            }
        }
        ++atlasVersion_;
    }

    // Finds room for the glyph's bitmap on the atlas shelves, growing the atlas when it is full.
    bool Place(Glyph& g)
    {
        const int32_t w = g.width + glyphPadding;
        const int32_t h = g.height + glyphPadding;
        if (w > atlas_->Width())
            return false;
        // Starts a new shelf below the tallest glyph of the current one. In a 256-wide atlas with
        // the pen at 250, a cell 9 wide would end at 259, so the pen returns to 1 and moves down
        // by rowHeight_.
        if (penX_ + w > atlas_->Width())
        {
            penX_ = glyphPadding;
            penY_ += rowHeight_;
            rowHeight_ = 0;
        }
        // Loops because one doubling may not be enough for a tall glyph.
        while (penY_ + h > atlas_->Height())
        {
            if (!GrowAtlas())
                return false;
        }
        g.atlasX = penX_;
        g.atlasY = penY_;
        penX_ += w;
        rowHeight_ = std::max(rowHeight_, h);
        return true;
    }

    // Doubles the height up to 8192 and keeps the width, so the pixel positions stored in existing
    // glyphs stay right; only UVs computed from the old height go stale. On failure the current
    // atlas is left untouched.
    bool GrowAtlas()
    {
        const int32_t height = atlas_->Height() * 2;
        if (height > 8192)
            return false;
        TPixmap bigger = CreatePixmap(atlas_->Width(), height, PF_RGBA8888);
        if (!bigger)
            return false;
        ClearPixels(bigger, 0x00FFFFFFu);
        for (int32_t y = 0; y < atlas_->Height(); ++y)
            std::memcpy(bigger->PixelPtr(0, y), atlas_->PixelPtr(0, y),
                        static_cast<std::size_t>(atlas_->Width()) * 4);
        atlas_ = std::move(bigger);
        return true;
    }

    // Built in this order and torn down in reverse: the face needs its bytes and the library.
    std::shared_ptr<FT_LibraryRec_> library_;
    PixelBuffer bytes_; // the font file, for faces read from disk (embedded fonts stay in place)
    std::unique_ptr<FT_FaceRec_, FaceRelease> face_;
    int32_t style_ = 0;
    int32_t ascender_ = 0;
    int32_t descender_ = 0;
    bool smooth_ = true;
    bool emboldens_ = false;
    bool slants_ = false;
    std::array<Glyph, 256> latin_{};
    std::unordered_map<char32_t, Glyph> extra_;
    TPixmap atlas_; // white, coverage in alpha
    int32_t penX_ = glyphPadding;
    int32_t penY_ = glyphPadding;
    int32_t rowHeight_ = 0;
    uint32_t atlasVersion_ = 0;
    detail::ContextTextures textures_;
};

namespace
{

// `face` is the font data to read and `bytes` its owner, if the font must own it. The size is
// checked here as well because LoadEmbeddedImageFont passes it on unchecked.
TImageFont MakeFont(PixelBuffer bytes, std::span<const uint8_t> face, int32_t size, int32_t style)
{
    if (size < 1 || size > maxFontSize || face.empty())
        return nullptr;
    std::shared_ptr<FT_LibraryRec_> library = SharedLibrary();
    if (!library)
        return nullptr;
    FT_Face made = nullptr;
    // FreeType does not copy this memory and reads from it for as long as the face lives. Index 0
    // picks the first face of a collection.
    if (FT_New_Memory_Face(library.get(), face.data(), static_cast<FT_Long>(face.size()), 0, &made) != 0)
        return nullptr;
    auto font = std::make_shared<ImageFontData>(std::move(library), std::move(bytes), made, style);
    if (!font->Prepare(size))
        return nullptr;
    return font;
}

TImageFont& CurrentFont()
{
    static TImageFont& font = *new TImageFont;
    return font;
}

// The load runs once, on the first call; a null result is kept too and not retried.
ImageFontData* DefaultFont()
{
    // Built into the layer itself, so text works before (and without) any program registration.
    static TImageFont& font = *new TImageFont(
        []
        {
            // Must come before the load, which looks the font up by its registered name.
            RegisterDefaultFontAsset();
            return LoadEmbeddedImageFont(defaultFontName, defaultFontSize, smoothFont);
        }());
    return font.get();
}

// The pointer is borrowed: SetImageFont may release the font behind it, so fetch it anew for each
// operation.
ImageFontData* ActiveFont()
{
    const TImageFont& current = CurrentFont();
    return current ? current.get() : DefaultFont();
}

} // namespace

TImageFont LoadImageFont(const std::string& path, int32_t size, int32_t style)
{
    if (size < 1 || size > maxFontSize)
        return nullptr;
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long length = std::ftell(file.get());
    // ftell reports failure as -1, which this rejects together with empty and oversized files.
    if (length <= 0 || length > maxFontFileBytes || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;
    // Font files stay outside the allocated-memory figure, like pixels.
    PixelBuffer bytes(static_cast<std::size_t>(length));
    if (bytes.size() != static_cast<std::size_t>(length) ||
        std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return nullptr;
    // Taken before the buffer is moved into the font, so the move must hand over the storage at
    // the same address.
    const std::span<const uint8_t> face(bytes.data(), bytes.size());
    return MakeFont(std::move(bytes), face, size, style);
}

TImageFont LoadEmbeddedImageFont(std::string_view name, int32_t size, int32_t style)
{
    const auto bytes = OpenEmbeddedFile(name);
    if (!bytes)
        return nullptr;
    return MakeFont(PixelBuffer{}, *bytes, size, style);
}

// Shares ownership, so the caller may drop its own handle while the font is current.
void SetImageFont(const TImageFont& font)
{
    CurrentFont() = font;
}

TImageFont GetImageFont()
{
    return CurrentFont();
}

// Adds up in 1/64 pixels and rounds once at the end. Three advances of 467 make 1401, which gives
// 22 pixels; rounding each one first would give 21. New characters are rasterised here, but no
// texture is requested.
int32_t TextWidth(std::string_view text)
{
    ImageFontData* font = ActiveFont();
    if (font == nullptr)
        return 0;
    int64_t pen = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const char32_t c = NextCharacter(text, at);
        if (!IsControl(c))
            pen += font->Find(c).advance;
    }
    return static_cast<int32_t>(std::min<int64_t>((pen + 32) >> 6, INT32_MAX));
}

int32_t TextHeight(std::string_view)
{
    ImageFontData* font = ActiveFont();
    return font != nullptr ? font->LineHeight() : 0;
}

void DrawText(std::string_view text, float x, float y)
{
    if (text.empty() || !detail::Can2DDraw())
        return;
    ImageFontData* font = ActiveFont();
    if (font == nullptr)
        return;
    // Rasterise every character first: a new one may grow the atlas, which moves every glyph's UVs.
    for (std::size_t at = 0; at < text.size();)
    {
        const char32_t c = NextCharacter(text, at);
        if (!IsControl(c))
            font->Find(c);
    }
    // Fetched after the first pass, so the texture already holds every glyph of this text.
    const uint32_t texture = font->Texture();
    if (texture == 0)
        return;
    const detail::State2D& s = detail::Current2DState();
    // Whole pixels, so unscaled text stays sharp.
    const float originX = std::floor(x + 0.5f);
    const float originY = std::floor(y + 0.5f);
    // The atlas keeps this size for the rest of the call, since the second pass finds only glyphs
    // that are ready.
    const auto atlasW = static_cast<float>(font->Atlas()->Width());
    const auto atlasH = static_cast<float>(font->Atlas()->Height());
    uint8_t r = 0, g = 0, b = 0, a = 0;
    detail::CurrentVertexColour(r, g, b, a);
    std::vector<detail::Vertex2D>& v = detail::ScratchVertices();
    int64_t pen = 0;
    for (std::size_t at = 0; at < text.size();)
    {
        const char32_t c = NextCharacter(text, at);
        if (IsControl(c))
            continue;
        const ImageFontData::Glyph& glyph = font->Find(c);
        if (glyph.width > 0)
        {
            // The pen is rounded for each glyph but kept in 1/64 pixels, so rounding errors do not
            // add up: a pen of 467 with left 1 gives 8.
            const auto gx = static_cast<float>(((pen + 32) >> 6) + glyph.left);
            // Distance from the top of the text box down to the bitmap: with an ascender of 12, a
            // glyph whose top is 9 above the baseline starts 3 pixels down.
            const auto gy = static_cast<float>(font->Ascender() - glyph.top);
            // The scale applies to offsets within the text, not to the origin, so scaled text
            // keeps its top-left corner.
            const float x0 = originX + gx * s.scaleX;
            const float y0 = originY + gy * s.scaleY;
            const float x1 = x0 + static_cast<float>(glyph.width) * s.scaleX;
            const float y1 = y0 + static_cast<float>(glyph.height) * s.scaleY;
            const float u0 = static_cast<float>(glyph.atlasX) / atlasW;
            const float v0 = static_cast<float>(glyph.atlasY) / atlasH;
            const float u1 = static_cast<float>(glyph.atlasX + glyph.width) / atlasW;
            const float v1 = static_cast<float>(glyph.atlasY + glyph.height) / atlasH;
            detail::AppendQuad(v, x0, y0, x1, y1, u0, v0, u1, v1, r, g, b, a);
        }
        pen += glyph.advance;
    }
    // All glyphs share one atlas texture, so the whole text goes out in a single submission.
    detail::SubmitTriangles(v, texture, true);
}

} // namespace lumivane
