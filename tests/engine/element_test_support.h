// Small helpers for the engine tests: picture files on disk and hand-made elements.
#pragma once

#include "engine/element.h"
#include "platform/scene/entity.h"
#include "platform/scene/sprite.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lumivane::testing_support
{

// Writes a 24-bit BMP of width x height in one colour, making its folder if need be. 32 x 32 and larger
// are above the 2048 bytes a loadable picture needs.
inline void WriteBmp(const std::filesystem::path& path, int32_t width, int32_t height, uint8_t red = 200,
                     uint8_t green = 120, uint8_t blue = 40)
{
    const int32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const int32_t pixelBytes = rowBytes * height;
    std::vector<uint8_t> bytes(54 + static_cast<std::size_t>(pixelBytes), 0);
    auto put32 = [&](std::size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;  // planes
    bytes[28] = 24; // bits per pixel
    put32(34, static_cast<uint32_t>(pixelBytes));
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const std::size_t at = 54 + static_cast<std::size_t>(y * rowBytes + x * 3);
            bytes[at] = blue;
            bytes[at + 1] = green;
            bytes[at + 2] = red;
        }
    }
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture element made by hand (sprite of sx x sy, destination pivot, both in the world), counted
// as init counts it so that its Free balances the counters.
inline std::shared_ptr<TElement> MakePicture(float sx = 1.0f, float sy = 1.0f, int32_t bytes = 4096)
{
    auto e = std::make_shared<TElement>();
    e->sprite = CreateSprite();
    ScaleSprite(e->sprite, sx, sy);
    SpriteViewMode(e->sprite, 2);
    e->destination = CreatePivot();
    e->vramsize = bytes;
    totalElements += 1;
    loadedRam += bytes;
    return e;
}

// Links parent -> child both ways, as the pool loader does.
inline void Link(const std::shared_ptr<TElement>& parent, const std::shared_ptr<TElement>& child)
{
    parent->childElement = child;
    child->parentElement = parent;
}

} // namespace lumivane::testing_support
