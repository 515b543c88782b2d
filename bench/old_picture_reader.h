#pragma once
// The picture reader the show had before each format got its own library: FreeImage's loaders, its
// bilinear rescale and its conversion to 32 bits. Kept for the benchmarks alone, to compare the two in
// one run; nothing in the programs uses it.

#include "engine/picture.h"

#include <cstdint>
#include <string>

namespace lumivane::bench
{

// The old road from a picture file to a texture pixmap within `limit` (TextureSizeForDetail): header,
// decode (a JPEG at the smallest 1/2, 1/4 or 1/8 scale that covers the texture), rescale, RGBA pixmap.
// `admit` is asked, after the header, with the estimate the old loader admitted decodes by (the decoded
// bitmap at 4 bytes a pixel and three texture-sized copies); it cannot be cancelled.
DecodedPicture OldDecodePictureFile(const std::string& path, int32_t limit,
                                    const DecodeAdmission& admit = {});

} // namespace lumivane::bench
