// Textures from pixmaps on the null backend, which records every level it is handed.

#include "platform/scene/detail/backend.h"
#include "platform/scene/display.h"
#include "platform/scene/pixmap_texture.h"
#include "platform/scene/texture.h"
#include "platform/scene/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace lumivane
{
namespace
{

// Creates textures on the null backend and checks them through the uploads it records. The backend
// is one shared object, so both SetUp and TearDown reset its recording switch, its records and its
// size limit; a limit lowered by one test would otherwise refuse the textures of the next. Tests
// that expect an empty TextureList() likewise depend on nothing being left from the test before.
class PixmapTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseNullBackend(640, 480);
        backend().recordUploads = true;
        backend().uploads.clear();
        backend().maxTextureSize = 16384;
    }
    void TearDown() override
    {
        ClearWorld(1, 1, 1);
        backend().recordUploads = false;
        backend().uploads.clear();
        backend().maxTextureSize = 16384;
        // Filters outlive the texture they were set for. If a test ended early with a filter on
        // "pix" in place, later textures named "pixmap" would pick up its flags.
        ClearTextureFilters();
    }
    static detail::NullBackend& backend() { return detail::TheNullBackend(); }
    static bool Listed(const TTexture& tex)
    {
        const auto& list = TextureList();
        // Comparing with exactly one also catches a texture that was listed twice.
        return std::count(list.begin(), list.end(), tex) == 1;
    }
    static TPixmap Filled(int32_t w, int32_t h, int32_t format, uint32_t argb)
    {
        const TPixmap p = CreatePixmap(w, h, format);
        ClearPixels(p, argb);
        return p;
    }
};

// A texture's size and flags with the number of uploads they must cause. The count includes level
// 0, so it is one more than no_mipmaps.
struct MipCase
{
    int32_t width, height, flags;
    int32_t levels;
    const char* why;
};

// The longer side decides the count: 512 takes nine halvings to reach 1, giving ten levels, and 4
// takes two, giving three.
constexpr MipCase mipCases[] = {
    {512, 256, TEXTURE_MIPMAPPED, 10, "halving each side while above 1 down to 1 x 1"},
    {512, 256, 0, 1, "without flag 8 only level 0"},
    {1, 1, TEXTURE_MIPMAPPED, 1, "a 1 x 1 frame stops at once"},
    {4, 1, TEXTURE_MIPMAPPED | TEXTURE_COLOR, 3, "a side at 1 stays 1 while the other halves"},
};

TEST_F(PixmapTextures, MipChainHasTheDocumentedLevels)
{
    for (const MipCase& c : mipCases)
    {
        SCOPED_TRACE(c.why);
        // Records pile up across calls, so they are cleared for each row; after that the index of
        // a record equals its level.
        backend().uploads.clear();
        const TTexture tex = TextureFromPixmap(Filled(c.width, c.height, PF_RGBA8888, 0xFF336699u), c.flags);
        ASSERT_NE(tex, nullptr);
        ASSERT_EQ(backend().uploads.size(), static_cast<size_t>(c.levels));
        EXPECT_EQ(tex->no_mipmaps, c.levels - 1);
        int32_t w = c.width;
        int32_t h = c.height;
        for (int32_t level = 0; level < c.levels; ++level)
        {
            const auto& up = backend().uploads[static_cast<size_t>(level)];
            EXPECT_EQ(up.level, level);
            EXPECT_EQ(up.width, w);
            EXPECT_EQ(up.height, h);
            // Each level keeps the colour of a flat picture.
            EXPECT_EQ(up.pixels[0], 0x33);
            // Index 2 is blue. With red checked at index 0, a swap of the two channels would be
            // noticed as well.
            EXPECT_EQ(up.pixels[2], 0x99);
            // Integer halving with a floor of 1 turns 4 x 1 into 2 x 1 and then 1 x 1; without the
            // floor the height would drop to 0.
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
    }
}

TEST_F(PixmapTextures, TextureFromPixmapFillsTheFieldsAndTheList)
{
    const TPixmap p = Filled(64, 32, PF_RGBA8888, 0xFFFFFFFFu);
    const TTexture tex = TextureFromPixmap(p, 0);
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(Listed(tex));
    // A texture made from a pixmap has no file, so it carries this fixed name, which is also the
    // text that texture filters match against.
    EXPECT_EQ(tex->file, "pixmap");
    EXPECT_EQ(tex->file_abs, "pixmap");
    EXPECT_EQ(tex->no_frames, 1);
    ASSERT_EQ(tex->gltex.size(), 1u);
    EXPECT_NE(tex->gltex[0], 0u);
    EXPECT_EQ(TextureWidth(tex), 64);
    EXPECT_EQ(TextureHeight(tex), 32);
    // This compares handles, not contents, so even an identical copy would fail.
    EXPECT_EQ(tex->pixmap, p); // already RGBA: no conversion, no copy
    // The row length counts pixels, not bytes: 64 rather than 256.
    EXPECT_EQ(backend().uploads.at(0).rowLength, 64);

    FreeTexture(tex);
    EXPECT_FALSE(Listed(tex));
    // The caller's handle stays usable after the free and reads as an empty texture.
    EXPECT_EQ(TextureWidth(tex), 0);
    FreeTexture(tex); // twice is harmless
}

TEST_F(PixmapTextures, OnlyOtherFormatsPrintConvertingAndBgraArrivesAsRgba)
{
    testing::internal::CaptureStdout();
    ASSERT_NE(TextureFromPixmap(Filled(2, 2, PF_RGBA8888, 0xFF112233u), 0), nullptr);
    // Silence is the evidence that an RGBA source skips the conversion.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const TPixmap bgra = CreatePixmap(2, 1, PF_BGRA8888);
    WritePixel(bgra, 0, 0, 0xFF102030u);
    WritePixel(bgra, 1, 0, 0x80405060u);
    backend().uploads.clear();
    testing::internal::CaptureStdout();
    const TTexture tex = TextureFromPixmap(bgra, 0);
    // GetCapturedStdout also ends the capture, so it comes before the ASSERT: leaving the test
    // with a capture still open would upset the next CaptureStdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "converting\n");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->pixmap->Format(), PF_RGBA8888);
    // The second pixel, 0x80405060 as ARGB, becomes 40 50 60 80: red first and alpha last.
    const std::vector<uint8_t> want = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x80};
    EXPECT_EQ(backend().uploads.at(0).pixels, want);
}

TEST_F(PixmapTextures, AlphaAndMaskFlags)
{
    // Flag 2 on a source without alpha: alpha from the colour's mean.
    const TPixmap rgb = CreatePixmap(1, 1, PF_RGB888);
    WritePixel(rgb, 0, 0, 0xFF3060F0u); // (48 + 96 + 240) / 3 = 128
    testing::internal::CaptureStdout();
    const TTexture fromRgb = TextureFromPixmap(rgb, TEXTURE_ALPHA);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(fromRgb, nullptr);
    EXPECT_EQ(ReadPixel(fromRgb->pixmap, 0, 0) >> 24, 128u);
    // On a source with alpha it changes nothing.
    const TTexture fromRgba = TextureFromPixmap(Filled(1, 1, PF_RGBA8888, 0x7F3060F0u), TEXTURE_ALPHA);
    // The mean of this colour is 128, one above 0x7F, so an alpha that had been recomputed would
    // still be told apart.
    EXPECT_EQ(ReadPixel(fromRgba->pixmap, 0, 0) >> 24, 0x7Fu);

    // Flag 4: the top-left colour (the visual top row) becomes transparent wherever it is exact.
    const TPixmap pic = Filled(4, 4, PF_RGBA8888, 0xFF204060u);
    WritePixel(pic, 0, 0, 0xFFFFFFFFu);
    // A second exact match in another row shows that the key colour is cleared beyond the corner
    // it was taken from.
    WritePixel(pic, 2, 3, 0xFFFFFFFFu);
    WritePixel(pic, 1, 1, 0xFFFEFFFFu);
    WritePixel(pic, 0, 3, 0xFF000000u); // bottom-left: must not decide
    const TTexture masked = TextureFromPixmap(pic, TEXTURE_COLOR | TEXTURE_MASKED);
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(ReadPixel(masked->pixmap, 0, 0) >> 24, 0u);
    EXPECT_EQ(ReadPixel(masked->pixmap, 2, 3) >> 24, 0u);
    EXPECT_EQ(ReadPixel(masked->pixmap, 1, 1) >> 24, 255u);
    // Had the bottom-left pixel supplied the key, this black pixel would be transparent and the
    // white ones opaque.
    EXPECT_EQ(ReadPixel(masked->pixmap, 0, 3) >> 24, 255u);
    EXPECT_EQ(ReadPixel(pic, 0, 0) >> 24, 255u); // the caller's pixmap is left alone
}

TEST_F(PixmapTextures, AnimationFramesAreWindowsReadWithTheRowLength)
{
    const TPixmap sheet = CreatePixmap(8, 8, PF_RGBA8888);
    // Blue holds x + 8 * y, a different value from 0 to 63 for each pixel, and red holds x. A
    // frame cut from the wrong cell or read with the wrong stride therefore cannot match.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            WritePixel(sheet, x, y,
                       0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 |
                           static_cast<uint32_t>(x + 8 * y));
    const TTexture tex = PixTTexture::LoadAnimTexturePixMap(sheet, 0, 4, 4, 0, 4, nullptr);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->no_frames, 4);
    EXPECT_EQ(TextureWidth(tex), 4);
    ASSERT_EQ(backend().uploads.size(), 4u);
    // Cells are numbered left to right and then down, so frame 2 starts at (0, 4).
    const int32_t cellX[4] = {0, 4, 0, 4};
    const int32_t cellY[4] = {0, 0, 4, 4};
    for (size_t f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(f);
        const auto& up = backend().uploads[f];
        // The row length is the sheet's width, not the frame's. With 4, the second row of frame 0
        // would start at sheet pixel (4, 0), inside the neighbouring cell, instead of at (0, 1).
        EXPECT_EQ(up.rowLength, 8);
        EXPECT_EQ(up.name, tex->gltex[f]);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
            {
                const uint32_t want = ReadPixel(sheet, cellX[f] + x, cellY[f] + y);
                // The record holds just the frame's 4 x 4 pixels, closely packed, so it is indexed
                // by the frame's width and not by the row length.
                const uint8_t* got = &up.pixels[static_cast<size_t>(y * 4 + x) * 4];
                EXPECT_EQ(got[0], want >> 16 & 0xFF);
                EXPECT_EQ(got[2], want & 0xFF);
            }
    }
}

TEST_F(PixmapTextures, BadFrameSizesAndCountsNeverReadOutside)
{
    const TPixmap p = Filled(8, 8, PF_RGBA8888, 0xFFFFFFFFu);
    // The number of live backend textures is taken first so that the rejected calls can be shown
    // to leave no name behind.
    const int32_t live = backend().liveTextures;
    // Frames larger than the pixmap would divide by zero when laying out the grid.
    EXPECT_EQ(PixTTexture::LoadAnimTexturePixMap(p, 0, 16, 4, 0, 1, nullptr), nullptr);
    EXPECT_EQ(PixTTexture::LoadAnimTexturePixMap(p, 0, 4, 0, 0, 1, nullptr), nullptr);
    EXPECT_EQ(PixTTexture::LoadAnimTexturePixMap(p, 0, 4, 4, 0, 0, nullptr), nullptr);
    EXPECT_EQ(backend().liveTextures, live);
    EXPECT_TRUE(TextureList().empty());
    // More frames than cells are clamped to the cells from the first frame on.
    const TTexture clamped = PixTTexture::LoadAnimTexturePixMap(p, 0, 4, 4, 1, 10, nullptr);
    ASSERT_NE(clamped, nullptr);
    // The 8 x 8 pixmap has four 4 x 4 cells; starting at cell 1 leaves three of the ten requested.
    EXPECT_EQ(clamped->no_frames, 3);
    // A null pixmap, or no display, gives no texture.
    EXPECT_EQ(TextureFromPixmap(nullptr, 0), nullptr);
    // The display is closed last because the loads above need one. SetUp selects the null backend
    // again for the next test.
    EndGraphics();
    EXPECT_EQ(TextureFromPixmap(p, 0), nullptr);
}

TEST_F(PixmapTextures, PassingATextureAgainReusesItWithoutLeaks)
{
    const TTexture tex = TextureFromPixmap(Filled(4, 4, PF_RGBA8888, 0xFFFFFFFFu), 0);
    ASSERT_NE(tex, nullptr);
    const int32_t live = backend().liveTextures;
    // The name is copied before the reload because the reload replaces the entry in gltex.
    const uint32_t oldName = tex->gltex[0];
    // The last argument is a texture to refill. The result must be the same object, so handles
    // held elsewhere see the new size.
    const TTexture again = PixTTexture::LoadTexturePixMap(Filled(8, 2, PF_RGBA8888, 0xFF000000u), 0, tex);
    EXPECT_EQ(again, tex);
    EXPECT_EQ(backend().liveTextures, live); // the old name was deleted
    EXPECT_NE(tex->gltex[0], oldName);
    EXPECT_EQ(TextureWidth(tex), 8);
    EXPECT_TRUE(Listed(tex));
}

TEST_F(PixmapTextures, RefusedUploadIsAFailureAndLeavesNothing)
{
    backend().maxTextureSize = 256;
    const int32_t live = backend().liveTextures;
    // The width of 512 exceeds the limit of 256, so the backend refuses the upload after a texture
    // was requested from it.
    EXPECT_EQ(TextureFromPixmap(Filled(512, 16, PF_RGBA8888, 0xFFFFFFFFu), 0), nullptr);
    EXPECT_EQ(backend().liveTextures, live);
    EXPECT_TRUE(TextureList().empty());
    // A refused texture that was passed in is taken out of the list and left empty.
    backend().maxTextureSize = 16384;
    const TTexture tex = TextureFromPixmap(Filled(4, 4, PF_RGBA8888, 0xFFFFFFFFu), 0);
    // The limit is lowered only after a valid texture exists, so the reload and not the first load
    // is what fails.
    backend().maxTextureSize = 2;
    EXPECT_EQ(PixTTexture::LoadTexturePixMap(Filled(4, 4, PF_RGBA8888, 0xFFFFFFFFu), 0, tex), nullptr);
    EXPECT_FALSE(Listed(tex));
    EXPECT_EQ(TextureWidth(tex), 0);
    // The count in live predates this texture, so equality means that both its old name and any
    // name made for the failed reload were released.
    EXPECT_EQ(backend().liveTextures, live);
}

TEST_F(PixmapTextures, BrushFromPixmapIgnoresTheScales)
{
    // If the scales were applied, the texture would be 64 x 48 instead of 32 x 16.
    const TBrush brush = BrushFromPixmap(Filled(32, 16, PF_RGBA8888, 0xFFFFFFFFu), 0, 2.0f, 3.0f);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->no_texs, 1);
    const TTexture tex = GetBrushTexture(brush, 0);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(TextureWidth(tex), 32);
    EXPECT_EQ(TextureHeight(tex), 16);
    EXPECT_TRUE(Listed(tex));
    EXPECT_EQ(PixTBrush::LoadBrushPixmap(nullptr, 0), nullptr);
}

TEST_F(PixmapTextures, FiltersAddFlagsByFileName)
{
    // The filter text is part of the name "pixmap", so its flags are added although the call below
    // passes 0.
    TextureFilter("pix", TEXTURE_MIPMAPPED);
    const TTexture tex = TextureFromPixmap(Filled(4, 4, PF_RGBA8888, 0xFFFFFFFFu), 0);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->flags, TEXTURE_MIPMAPPED);
    // The levels 2 x 2 and 1 x 1 follow level 0, which is not counted.
    EXPECT_EQ(tex->no_mipmaps, 2);
    ClearTextureFilters();
    const TTexture plain = TextureFromPixmap(Filled(4, 4, PF_RGBA8888, 0xFFFFFFFFu), 0);
    EXPECT_EQ(plain->flags, 0);
}

} // namespace
} // namespace lumivane
