#pragma once
// Picture loading: which files are worth trying, loading them with FreeImage at a texture detail level
// into power-of-two RGBA pixmaps, and turning a pixmap into a white sprite that carries the picture as
// its texture with the picture's aspect ratio. Files that fail are remembered and never tried again.

#include "platform/draw2d/picture_file.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane
{

// Paths whose loading failed; only grows, for the life of the program. Embedded names that failed are
// kept apart (ignoredEmbeddedNames), so a disk file and an embedded file of the same name never shadow
// each other.
extern std::vector<std::string> ignoreList;
extern std::vector<std::string> ignoredEmbeddedNames;
// Texture bytes (width x height x 4) of the sprite SpriteFromPixmap built last.
extern int32_t lastTextureBytes;
// Size in pixels, before any scaling, of the picture LoadPictureImage opened last.
extern int32_t lastPictureWidth;
extern int32_t lastPictureHeight;

// Texture detail levels are brought into this range (64 to 4096 pixels a side), so a level from a
// settings file cannot hang the size loop, overflow, or ask for textures beyond what GL can hold.
constexpr int32_t minTextureLevel = 0;
constexpr int32_t maxTextureLevel = 6;

// Sets up the picture loader (engine start-up); the lists start empty. Calling it again does nothing.
void InitPictureModule();

// 1 when path is an existing regular file named as a picture of a format that is read (JPEG, PNG, GIF,
// WebP, BMP, TIFF: IsKnownPictureName), of more than 2048 and fewer than 10485760 bytes; else 0. Any
// other format counts as no picture at all, however well FreeImage may know it. The contents are not
// read.
uint8_t IsLoadablePicture(const std::string& path);

// The smallest power of two not below n: 1 for n <= 1; 2^30 for n above 2^30 (no overflow).
int32_t NextPowerOfTwo(int32_t n);
// The level actually used: a negative level means textureLevel; the result lies in
// minTextureLevel..maxTextureLevel.
int32_t UsableTextureLevel(int32_t level);
// Largest texture edge for a level: 64 << UsableTextureLevel(level).
int32_t TextureSizeForDetail(int32_t level);
// A detail given as a Float, as a level: truncated toward zero (2.9 is 2, -0.5 is 0); NaN means the
// default (-1); values beyond the level range are clamped first, so no conversion overflows.
int32_t DetailToLevel(float detail);

// The texture size of a width x height picture under a limit (TextureSizeForDetail): not both sides
// powers of two: each rounded up to a power of two, then both halved together while either exceeds the
// limit, never below 1 (so a 1 x 600 picture becomes 1 x 512 at limit 512); both powers of two: the
// same within the limit, else shrunk to the limit on its longer side keeping the aspect.
struct TextureSize
{
    int32_t width = 0;
    int32_t height = 0;
};
TextureSize PictureTextureSize(int32_t width, int32_t height, int32_t limit);

// Loads a picture at detail level `detail` (truncated toward zero; negative: textureLevel), brought to
// power-of-two sides within TextureSizeForDetail (PictureTextureSize): rescaled bilinearly when a side
// is not a power of two, thumbnailed when both are but exceed the limit, else unchanged. Sets
// lastPictureWidth/Height to the picture's own size: the decoded one (a GIF's frame, not its screen),
// or the header's for a JPEG decoded at a reduced scale.
// A path in ignoreList gives an empty image at once. A picture that cannot be read, is empty, declares
// too many pixels or cannot be rescaled logs "Failed to load FreeImage with file <path> added to ignore
// list" (level 1) and joins ignoreList.
TFreeImage LoadPictureImage(const std::string& path, float detail);
// The same for the embedded file `name` (ignoredEmbeddedNames instead of ignoreList).
TFreeImage LoadEmbeddedPictureImage(std::string_view name, float detail);

// --- The thread-safe part of a load ---

// Asked before a decode holds any pixels, with the bytes the decode is expected to hold at its peak;
// may wait until that much may be used. False: give the decode up (an empty result follows).
using DecodeAdmission = std::function<bool(int64_t bytes)>;

// A picture decoded and brought to its texture size, ready to become a sprite.
struct DecodedPicture
{
    TPixmap pixmap;         // format 6 (RGBA, top-down); null when the picture did not load
    int32_t width = 0;      // the picture's own size, before any scaling (the sprite's aspect)
    int32_t height = 0;     //
    bool unreadable = true; // the file could not be decoded or scaled: it joins the ignore list
};

// Decodes the picture file `path` within a texture edge of `limit` pixels (TextureSizeForDetail), as
// LoadPictureImage does, and converts it to a pixmap. Reads no global, logs nothing and touches no
// list, so worker threads may run it side by side (each on its own bitmaps). The picture's size
// comes from the decoded image; the header's only where a reduced JPEG decode took place. `cancel`
// asks the decode to stop early (an empty, unreadable result).
DecodedPicture DecodePictureFile(const std::string& path, int32_t limit, const DecodeAdmission& admit = {},
                                 const std::stop_token& cancel = {});

// The show thread's half: what LoadPicturePixmap(path, ...) gives for that decode. An unreadable
// picture logs "Failed to load FreeImage with file <path> added to ignore list" (level 1) and joins
// ignoreList; a decoded one sets lastPictureWidth/Height. The caller has checked ignoreList first.
TPixmap AcceptDecodedPicture(const std::string& path, DecodedPicture decoded);

// True when path is in ignoreList (exact text).
bool IsIgnoredPicture(std::string_view path);

// LoadPictureImage as a format-6 (RGBA, top-down) pixmap; null when it gives no image.
TPixmap LoadPicturePixmap(const std::string& path, float detail);
TPixmap LoadEmbeddedPicturePixmap(std::string_view name, float detail);

// A sprite under `parent` (null: the world) textured with the pixmap (texture flags `flags`), painted
// with a white brush, scaled to the aspect of lastPictureWidth x lastPictureHeight (longer side 1), so
// it must follow the load of that pixmap. The texture does not keep the pixmap. Sets lastTextureBytes.
// Null (with a level-1 log line) for a null pixmap, a texture that cannot be made, or no surface/brush.
Entity SpriteFromPixmap(const TPixmap& pixmap, Entity parent, int32_t flags);

// LoadPicturePixmap then SpriteFromPixmap with texture flags 0; null when either fails.
Entity LoadPictureSprite(const std::string& path, Entity parent, float detail);
Entity LoadEmbeddedPictureSprite(std::string_view name, Entity parent, float detail);

} // namespace lumivane
