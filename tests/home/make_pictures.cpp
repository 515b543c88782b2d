// Writes count noisy PNG pictures (above the picture loader's 2048-byte floor) into a folder, for the
// program-level test: make_pictures <folder> <count>.
#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Returns 0 when every picture was written, 1 when one could not be made or saved, and 2 for a
// wrong number of arguments.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_pictures <folder> <count>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Text that is no number gives 0, so nothing is written and the program still returns 0.
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
    {
        FIBITMAP* bitmap = FreeImage_Allocate(96, 64, 24);
        if (bitmap == nullptr)
            return 1;
        // The start value depends on i, so the pictures differ from each other but are the same in
        // every run.
        uint32_t state = static_cast<uint32_t>(i) * 2654435761u + 11u;
        for (int y = 0; y < 64; ++y)
        {
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < 96 * 3; ++x)
            {
                state = state * 1664525u + 1013904223u;
                // Takes the top byte because the low bits of such a generator repeat after short
                // periods.
                row[x] = static_cast<BYTE>(state >> 24);
            }
        }
        const std::string path = folder + "/picture" + std::to_string(i) + ".png";
        const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT) != 0;
        // Comes before the check, so the bitmap is freed after a failed save too.
        FreeImage_Unload(bitmap);
        if (!saved)
            return 1;
    }
    return 0;
}
