// Writes small valid inputs for every fuzz entry into <corpus>/<entry>/ (seed-* files; nothing else in
// the folders is touched): fuzz_seeds <corpus> [picture files...]. Pictures are made here in each of the
// six read formats, with the hostile picture makers' headers; the picture files given (the show's own
// samples) are added with their format byte.
#include "tests/draw2d/hostile_pictures.h"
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
        bytes.push_back(static_cast<char>(format | (fitted ? 8u | 64u : 0u)));
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

// The format byte for a file name's extension, or -1 for a format that is not read.
int FormatByte(const fs::path& name)
{
    std::string extension = name.extension().string();
    if (extension == ".jfif" || extension == ".jpeg")
        extension = ".jpg";
    if (extension == ".tiff")
        extension = ".tif";
    for (std::size_t format = 0; format < std::size(pictureExtensions); ++format)
    {
        if (extension == pictureExtensions[format])
            return static_cast<int>(format);
    }
    return -1;
}

std::string WithFormatByte(int format, const lumivane::hostile::Bytes& bytes)
{
    std::string out(1, static_cast<char>(format));
    out.append(bytes.begin(), bytes.end());
    return out;
}

// Headers the loader sizes pictures from: the hostile files of the read formats, and small honest
// forms of the same makers (a GIF frame smaller than its screen, frames behind comments).
std::vector<std::string> HeaderSeeds()
{
    namespace h = lumivane::hostile;
    std::vector<std::string> seeds;
    for (const h::HostileFile& file : h::HostileFiles())
    {
        const int format = FormatByte(file.name);
        if (file.readFormat && format >= 0)
            seeds.push_back(WithFormatByte(format, file.bytes));
    }
    const int png = FormatByte("x.png");
    const int jpg = FormatByte("x.jpg");
    const int gif = FormatByte("x.gif");
    const int bmp = FormatByte("x.bmp");
    const int tif = FormatByte("x.tif");
    const int webp = FormatByte("x.webp");
    seeds.push_back(WithFormatByte(png, h::PngDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(jpg, h::JpegDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(bmp, h::BmpDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(tif, h::TiffDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(webp, h::WebpLosslessDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(webp, h::WebpLossyDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(webp, h::WebpCanvasDeclaring(40, 30)));
    seeds.push_back(WithFormatByte(gif, h::Gif(h::GifFrame{80, 60, 0, 0, 40, 10, 0, true})));
    seeds.push_back(WithFormatByte(gif, h::Gif(h::GifFrame{16, 16, 2, 2, 8, 8, 300, true})));
    return seeds;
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
    // Each header both ways: decoded from memory, and loaded as a disk picture through the engine.
    for (std::string seed : HeaderSeeds())
    {
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), seed);
        seed[0] = static_cast<char>(seed[0] | 64);
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), seed);
    }
    for (int i = 2; i < argc; ++i)
    {
        const int format = FormatByte(argv[i]);
        if (format < 0)
            continue;
        std::ifstream in(argv[i], std::ios::binary);
        std::string bytes(1, static_cast<char>(format));
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
        bytes[0] = static_cast<char>(bytes[0] | 64);
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
    }
    FreeImage_DeInitialise();
    return 0;
}
