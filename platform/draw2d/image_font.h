#pragma once
// Image fonts: TrueType faces rendered with FreeType into a glyph atlas once per font and size, then
// drawn as images. Text is a byte string: valid UTF-8 sequences are read as their characters, any
// other byte as the Latin-1 character of that value. Control characters (below 32, 127, 128..159) are
// skipped: they neither draw nor take room.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane
{

class ImageFontData;
// A shared font handle; null means no font.
using TImageFont = std::shared_ptr<ImageFontData>;

// Style bits of LoadImageFont.
constexpr int32_t boldFont = 1;   // bold; made synthetically when the face itself is not bold
constexpr int32_t italicFont = 2; // slanted; synthetic when the face is not italic
constexpr int32_t smoothFont = 4; // anti-aliased and filtered; without it letters are sharp-edged

// The font used before any SetImageFont (and after SetImageFont(null)): DejaVu Sans at this pixel
// size, built into the 2D layer under this embedded name.
constexpr std::string_view defaultFontName = "Data/DejaVuSans.ttf";
constexpr int32_t defaultFontSize = 12;

// Loads a TrueType (or OpenType) font file from disk at `size` pixels (1..512; the em size) with the
// style bits above. Null when the file is missing or not a font, or the size is out of range.
TImageFont LoadImageFont(const std::string& path, int32_t size, int32_t style = smoothFont);
// The same for an embedded font file registered under `name`; the disk is never looked at.
TImageFont LoadEmbeddedImageFont(std::string_view name, int32_t size, int32_t style = smoothFont);

// Makes `font` the current font of DrawText, TextWidth and TextHeight; null selects the default font.
void SetImageFont(const TImageFont& font);
// The current font as set (null while the default font is in use).
TImageFont GetImageFont();

// Draws text in the current font, colour, alpha, blend and scale, with the top-left corner of its text
// box at (x, y). One line: line breaks are control characters and are skipped.
void DrawText(std::string_view text, float x, float y);
// Width in pixels of the text in the current font (unscaled): the sum of its characters' advances.
int32_t TextWidth(std::string_view text);
// Height in pixels of a line of the current font (ascent + descent), whatever the text.
int32_t TextHeight(std::string_view text);

} // namespace lumivane
