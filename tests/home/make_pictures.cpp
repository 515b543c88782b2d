// Writes count noisy PNG pictures (above the picture loader's 2048-byte floor) into a folder, for the
// program-level test: make_pictures <folder> <count>.
#include "tests/support/picture_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_pictures <folder> <count>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
    {
        // Every channel random over its whole range: far above the floor at 96 x 64.
        lumivane::test::TestPicture picture = lumivane::test::SolidPicture(96, 64, 0, 0, 0);
        uint32_t state = static_cast<uint32_t>(i) * 2654435761u + 11u;
        for (std::size_t at = 0; at < picture.rgba.size(); ++at)
        {
            if (at % 4 == 3)
                continue;
            state = state * 1664525u + 1013904223u;
            picture.rgba[at] = static_cast<uint8_t>(state >> 24);
        }
        const std::string path = folder + "/picture" + std::to_string(i) + ".png";
        if (!lumivane::test::WriteBytes(path, lumivane::test::EncodePng(picture)))
        {
            std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
