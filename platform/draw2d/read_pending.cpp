// Placeholder readers while the real ones are written.
#include "platform/draw2d/detail/picture_readers.h"
namespace lumivane::detail
{
// Turns down GIF, WebP and BMP input without looking at the bytes, with the same results the JPEG,
// PNG and TIFF readers give for a broken file: no header, and false from the decode.
std::optional<PictureHeader> ReadGifHeader(std::span<const uint8_t>) { return std::nullopt; }
bool DecodeGif(std::span<const uint8_t>, const PictureHeader&, TargetSize, RowSink&, const std::stop_token&) { return false; }
std::optional<PictureHeader> ReadWebpHeader(std::span<const uint8_t>) { return std::nullopt; }
bool DecodeWebp(std::span<const uint8_t>, const PictureHeader&, TargetSize, RowSink&, const std::stop_token&) { return false; }
std::optional<PictureHeader> ReadBmpHeader(std::span<const uint8_t>) { return std::nullopt; }
// Fails before any Begin or Row, so the sink is left untouched.
bool DecodeBmp(std::span<const uint8_t>, const PictureHeader&, TargetSize, RowSink&, const std::stop_token&) { return false; }
}
