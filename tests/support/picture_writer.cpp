// Test pictures: the shared makers and file writing; each format's encoder has a file of its own.
#include "tests/support/picture_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace lumivane::test
{

// Builds small RGBA test pictures in memory and writes encoded bytes to disk. The other makers
// start from SolidPicture, which sizes the buffer at four bytes per pixel, and then overwrite the
// colour channels, leaving alpha at its default. Noise and gradient draw their variation from a
// generator seeded by the caller, so the same arguments give the same pixels on each run.
TestPicture SolidPicture(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    TestPicture p{width, height, {}};
    // Widened before multiplying: 30000 x 30000 x 4 is 3.6 billion, too large for int32_t.
    p.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
    {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
        p.rgba[i + 3] = a;
    }
    return p;
}

TestPicture QuarterPicture(int32_t width, int32_t height)
{
    // Each quarter needs at least one pixel, so the result can be larger than requested; callers
    // should read the size from the picture.
    width = std::max(width, 2);
    height = std::max(height, 2);
    TestPicture p = SolidPicture(width, height, 0, 0, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            uint8_t* px = p.At(x, y);
            // Top left is red, top right green, bottom left blue, bottom right white. With odd
            // sizes the right and bottom parts get the extra pixel: width 5 splits into 2 and 3.
            px[0] = static_cast<uint8_t>((!bottom && !right) || (bottom && right) ? 255 : 0);
            px[1] = static_cast<uint8_t>((!bottom && right) || (bottom && right) ? 255 : 0);
            px[2] = static_cast<uint8_t>(bottom ? 255 : 0);
        }
    return p;
}

TestPicture NoisePicture(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b, uint32_t seed)
{
    TestPicture p = SolidPicture(width, height, r, g, b);
    uint32_t state = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < p.rgba.size(); ++i)
    {
        // Alpha is skipped before the generator advances, so it takes three steps per pixel.
        if (i % 4 == 3)
            continue;
        state = state * 1664525u + 1013904223u;
        // The offset runs from -24 to 23. A base of 250 can reach 273, hence the clamp to 255
        // before narrowing.
        const int value = static_cast<int>(p.rgba[i]) + static_cast<int>((state >> 24) % 48u) - 24;
        p.rgba[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
    return p;
}

TestPicture GradientPicture(int32_t width, int32_t height, uint32_t seed)
{
    TestPicture p = SolidPicture(width, height, 0, 0, 0);
    uint32_t state = seed * 2654435761u + 1u;
    // Steps from the top left to the bottom right corner, so t runs from 0 to 1; the minimum of 1
    // avoids dividing by zero for a 1 x 1 picture.
    const double span = std::max(1, width + height - 2);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            state = state * 1664525u + 1013904223u;
            // One offset from -4 to 4 is shared by the three channels, so it shifts brightness
            // rather than hue.
            const int wobble = static_cast<int>((state >> 24) % 9u) - 4;
            const double t = (x + y) / span;
            uint8_t* px = p.At(x, y);
            px[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(40 + 200 * t) + wobble, 0, 255));
            px[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(220 - 150 * t) + wobble, 0, 255));
            px[2] = static_cast<uint8_t>(
                std::clamp(static_cast<int>(90 + 120 * (x / std::max(1.0, width - 1.0))) + wobble, 0, 255));
        }
    return p;
}

bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code keeps create_directories from throwing. It is not read: if the directory is
    // missing, the open fails and the stream's state makes the result false.
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace lumivane::test
