// Shared by the picture tests of the 2D layer and of the engine: FreeImage bitmaps made in memory, owned
// by a pointer that unloads them.
#pragma once

#include <FreeImage.h>

#include <memory>

namespace lumivane::bitmaptest
{

struct BitmapRelease
{
    void operator()(FIBITMAP* b) const noexcept { FreeImage_Unload(b); }
};
using BitmapPtr = std::unique_ptr<FIBITMAP, BitmapRelease>;

// 2 x 2, 24-bit: red top-left, green top-right, blue bottom-left, white bottom-right (FreeImage keeps
// rows bottom-up, so the top row is scan line 1).
inline BitmapPtr FourColours()
{
    BitmapPtr b(FreeImage_Allocate(2, 2, 24));
    auto put = [&](unsigned x, unsigned y, BYTE r, BYTE g, BYTE bl)
    {
        BYTE* p = FreeImage_GetScanLine(b.get(), static_cast<int>(y)) + x * 3;
        p[FI_RGBA_RED] = r;
        p[FI_RGBA_GREEN] = g;
        p[FI_RGBA_BLUE] = bl;
    };
    put(0, 1, 255, 0, 0);
    put(1, 1, 0, 255, 0);
    put(0, 0, 0, 0, 255);
    put(1, 0, 255, 255, 255);
    return b;
}

} // namespace lumivane::bitmaptest
