// Writes small valid inputs for every fuzz entry into <corpus>/<entry>/ (seed-* files; nothing else in
// the folders is touched): fuzz_seeds <corpus> [picture files...]. Pictures are made here in each of the
// six read formats; the picture files given (the show's own samples) are added with their format byte.
#include "tests/fuzz/entries.h"

#include <FreeImage.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using lumivane::fuzz::pictureExtensions;

struct TextSeed
{
    const char* entry;
    std::string_view bytes;
};

using namespace std::string_view_literals;

constexpr TextSeed textSeeds[] = {
    {"numbers", "42"sv},
    {"numbers", "  -7px"sv},
    {"numbers", "$1F"sv},
    {"numbers", "%101"sv},
    {"numbers", "99999999999"sv},
    {"numbers", "-1.5e3"sv},
    {"numbers", "0.000123"sv},
    {"settings", "3\r\n1\r\n1280\r\n720\r\n60\r\n64\r\n1\r\n500\r\n2.5\r\n8\r\n1\r\n"sv},
    {"settings", "\xEF\xBB\xBF"
                 "5\n0\n0\n0\n0\n-3\n0\n0\n0.05\n-1\n256\n"sv},
    {"setfile", "Fuzz, Other,c.bmp\nBg\n1, 3, 0, x, 14\n5\nFuzz, Next\n1\n"sv},
    {"setfile", "\xEF\xBB\xBF"
                "a,  b\r\n\r\n19, 8\r\n0\r\n\r\n257\r\n"sv},
    {"links", "a.bmp\nb.bmp\nb.bmp\nc.bmp\n"sv},
    {"links", "a.bmp\r\nb.bmp\r\nb.bmp\r\na.bmp\r\nc.bmp\r\nc.bmp\r\nd.bmp"sv},
    {"triggers", "m1.png\nShow\n\nx\nm2.png\n"sv},
    {"config", "3\r\n0\r\n0\r\n0\r\n128\r\n/srv/photos\r\n4\r\n6\r\n"sv},
    {"config", "\xEF\xBB\xBF"
               "9\n1920\n1080\n60\n0\n\n-1\n8\n"sv},
    {"userdirs", "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
                 "XDG_MUSIC_DIR=\"/srv/music/\"\nXDG_VIDEOS_DIR=$HOME\n"sv},
};

void Write(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A small picture in one format, with its format byte first; empty when FreeImage cannot write it.
std::string MakePicture(std::size_t format, int width, int height, bool fitted)
{
    constexpr FREE_IMAGE_FORMAT formats[] = {FIF_JPEG, FIF_PNG, FIF_GIF, FIF_WEBP, FIF_BMP, FIF_TIFF};
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<BYTE>((x * 7 + y * 13) & 0xFF);
    }
    if (formats[format] == FIF_GIF)
    {
        FIBITMAP* palette = FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT);
        FreeImage_Unload(bitmap);
        bitmap = palette;
    }
    std::string bytes;
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (bitmap != nullptr && FreeImage_SaveToMemory(formats[format], bitmap, memory, 0) != 0)
    {
        BYTE* data = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &data, &size);
        bytes.push_back(static_cast<char>(format | (fitted ? 8u : 0u)));
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus> [picture files...]\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    for (const lumivane::fuzz::Entry& entry : lumivane::fuzz::Entries())
        fs::create_directories(corpus / entry.name);
    int n = 0;
    for (const TextSeed& seed : textSeeds)
        Write(corpus / seed.entry / ("seed-" + std::to_string(n++)), seed.bytes);

    FreeImage_Initialise(FALSE);
    for (std::size_t format = 0; format < std::size(pictureExtensions); ++format)
    {
        for (const bool fitted : {false, true})
        {
            const std::string bytes = MakePicture(format, fitted ? 40 : 16, fitted ? 30 : 16, fitted);
            if (!bytes.empty())
                Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
        }
    }
    for (int i = 2; i < argc; ++i)
    {
        const std::string extension = fs::path(argv[i]).extension().string();
        for (std::size_t format = 0; format < std::size(pictureExtensions); ++format)
        {
            if (extension != pictureExtensions[format])
                continue;
            std::ifstream in(argv[i], std::ios::binary);
            std::string bytes(1, static_cast<char>(format));
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
        }
    }
    FreeImage_DeInitialise();
    return 0;
}
