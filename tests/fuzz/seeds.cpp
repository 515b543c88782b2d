// Writes small valid inputs for every fuzz entry into <corpus>/<entry>/ (seed-* files; nothing else in
// the folders is touched): fuzz_seeds <corpus> [picture files...]. Pictures are made here in each of the
// six read formats, with the hostile picture makers' headers; the picture files given (the show's own
// samples) are added with their format byte.
#include "tests/draw2d/hostile_pictures.h"
#include "tests/fuzz/entries.h"
#include "tests/support/picture_writer.h"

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

// One hand-written seed. The entry is used as a folder name under the corpus, and main makes
// folders only for the names in Entries(), so it has to match one of those exactly.
struct TextSeed
{
    const char* entry;
    // A view with its own length, not a C string. It points into a string literal, which lives as
    // long as the program, so nothing has to be copied or freed.
    std::string_view bytes;
};

using namespace std::string_view_literals;

// In the entries that begin with a UTF-8 byte order mark, the literal is broken off right after
// \xBF on purpose. A hex escape swallows every hex digit that follows it, so "\xBF" joined
// directly to "5", "a" or "9" would be read as one longer escape. Neighbouring literals are joined
// only after their escapes have been converted.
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

// Replaces a file of the same name, so running the tool again with the same arguments rewrites the
// same seeds. The folder must already exist, because opening a stream does not create one.
void Write(const fs::path& path, std::string_view bytes)
{
    // Binary mode matters here: several text seeds differ precisely in \n against \r\n, and
    // picture bytes must reach the disk unaltered.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Small valid pictures of every variant of one format (by its index in pictureExtensions).
std::vector<lumivane::test::Bytes> MakePictures(std::size_t format)
{
    using namespace lumivane::test;
    const TestPicture p = GradientPicture(40, 30, 3);
    TestPicture holes = QuarterPicture(24, 16);
    // Clears the fourth component of the first 12 of the 24 pixels in row 0, so that the variants
    // written with alpha or a transparent colour have cleared pixels to encode.
    for (int32_t x = 0; x < 12; ++x)
        holes.At(x, 0)[3] = 0;
    // The case numbers are positions in pictureExtensions, and formatEntries in main follows the
    // same order. Moving a format in one of the three means moving it in the others, or pictures
    // would land in another format's folder.
    switch (format)
    {
    case 0:
        return {EncodeJpeg(p),
                EncodeJpeg(p, {.progressive = true}),
                EncodeJpeg(p, {.arithmetic = true}),
                EncodeJpeg(p, {.colour = JpegColour::Grey}),
                EncodeJpeg(p, {.colour = JpegColour::AdobeCmyk}),
                EncodeJpeg(p, {.colour = JpegColour::AdobeYcck, .subsample = false})};
    case 1:
        return {EncodePng(p),
                EncodePng(p, {.colour = PngColour::Rgba, .bitDepth = 16}),
                EncodePng(p, {.colour = PngColour::Palette, .bitDepth = 4}),
                EncodePng(p, {.interlaced = true}),
                EncodePng(holes, {.colour = PngColour::GreyAlpha}),
                EncodePng(holes, {.colour = PngColour::Palette, .transparency = true})};
    case 2:
        return {EncodeGif(p), EncodeGif(holes, {.transparent = true}), EncodeGif(p, {.interlaced = true}),
                EncodeGif(p, {.screenWidth = 64, .screenHeight = 48, .left = 5, .top = 7})};
    case 3:
        return {EncodeWebp(p), EncodeWebp(p, {.lossless = true}), EncodeWebp(holes, {.quality = 50})};
    case 4:
        return {EncodeBmp(p),
                EncodeBmp(p, {.bitsPerPixel = 32}),
                EncodeBmp(p, {.bitsPerPixel = 8, .rle = true}),
                EncodeBmp(p, {.bitsPerPixel = 4, .rle = true}),
                EncodeBmp(p, {.bitsPerPixel = 1}),
                EncodeBmp(p, {.bitsPerPixel = 16, .bitFields = true}),
                EncodeBmp(holes, {.bitsPerPixel = 32, .infoHeaderSize = 124, .bitFields = true}),
                EncodeBmp(p, {.infoHeaderSize = 12, .topDown = false})};
    case 5:
        return {EncodeTiff(p),
                EncodeTiff(p, {.compression = TiffCompression::None, .colour = TiffColour::Grey}),
                EncodeTiff(
                    p, {.compression = TiffCompression::Deflate, .colour = TiffColour::Rgba, .tiled = true}),
                EncodeTiff(p, {.compression = TiffCompression::PackBits, .colour = TiffColour::Palette}),
                EncodeTiff(p, {.compression = TiffCompression::Jpeg}),
                EncodeTiff(p, {.colour = TiffColour::Cmyk, .bitsPerSample = 16}),
                EncodeTiff(p, {.colour = TiffColour::FloatRgb, .bitsPerSample = 32})};
    // An index without a case gives an empty list, for which main writes no pictures.
    default:
        return {};
    }
}

// The format byte for a file name's extension, or -1 for a format that is not read.
int FormatByte(const fs::path& name)
{
    // The extension keeps its leading dot and is compared as spelled, upper and lower case
    // included.
    std::string extension = name.extension().string();
    // Alternative spellings are folded into the one that is looked up: "a.jpeg" and "a.jfif" get
    // the same index as "a.jpg", and "a.tiff" below the same as "a.tif".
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

// Puts the format in front of the picture as a single byte. The format must not be -1: main later
// takes the low three bits of this byte as an index into formatEntries.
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
        // Both tests are needed before the byte is made. A format of -1 would become 0xFF, whose
        // low three bits are 7, beyond the six names in formatEntries.
        if (file.readFormat && format >= 0)
            seeds.push_back(WithFormatByte(format, file.bytes));
    }
    // The indexes are looked up by name, so these seeds follow pictureExtensions if its order
    // changes.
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
    // Done before the first Write, which needs the folders. Folders that already exist are left as
    // they are, with their contents.
    for (const lumivane::fuzz::Entry& entry : lumivane::fuzz::Entries())
        fs::create_directories(corpus / entry.name);
    // One counter runs through all the folders, so no two seeds share a name. The 17 text seeds
    // take seed-0 to seed-16 and the first JPEG picture starts at seed-17; adding a seed early in
    // the order renumbers all that follow.
    int n = 0;
    for (const TextSeed& seed : textSeeds)
        Write(corpus / seed.entry / ("seed-" + std::to_string(n++)), seed.bytes);

    // The format entries' corpora, by the index of their format in pictureExtensions; their first byte
    // picks the target and the road (see FeedFormat).
    constexpr const char* formatEntries[] = {"jpeg", "png", "gif", "webp", "bmp", "tiff"};
    // The index is used for pictureExtensions, MakePictures and formatEntries alike, so the three
    // must cover the same formats.
    for (std::size_t format = 0; format < std::size(pictureExtensions); ++format)
    {
        for (const lumivane::test::Bytes& picture : MakePictures(format))
        {
            // Each picture goes into its format's folder once per control byte (0, 1 and 0x34) and
            // once more into "picture" below. The six JPEG variants therefore make 24 files.
            for (const uint8_t control : {uint8_t{0}, uint8_t{1}, uint8_t{4 | 0x30}})
            {
                std::string bytes(1, static_cast<char>(control));
                bytes.append(picture.begin(), picture.end());
                Write(corpus / formatEntries[format] / ("seed-" + std::to_string(n++)), bytes);
            }
            // The format stays readable in the low three bits because it is at most 5 and the
            // added bits lie above them: for WebP, 3 | 8 | 64 is 75, and 75 & 7 is 3 again.
            std::string tagged(1, static_cast<char>(format | 8u | 64u));
            tagged.append(picture.begin(), picture.end());
            Write(corpus / "picture" / ("seed-" + std::to_string(n++)), tagged);
        }
    }
    // Each header both ways: decoded from memory, and loaded as a disk picture through the engine.
    for (std::string seed : HeaderSeeds())
    {
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), seed);
        // HeaderSeeds puts nothing but a format index in the first byte, so the masked value is a
        // valid position here.
        const std::string entry = formatEntries[static_cast<std::size_t>(seed[0] & 7)];
        // The format folders expect a control byte where "picture" has the format byte, so the
        // first byte is swapped for a zero and not merely kept. The count and character form is
        // used because a literal "\0" would convert to an empty string.
        Write(corpus / entry / ("seed-" + std::to_string(n++)), std::string(1, 0) + seed.substr(1));
        // Marks the seed for the road through the engine, for example 1 | 64 = 65 for PNG. This
        // comes after the other two writes, which need the plain format byte.
        seed[0] = static_cast<char>(seed[0] | 64);
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), seed);
    }
    for (int i = 2; i < argc; ++i)
    {
        // A file of another format is passed over before anything is written, so it uses up no
        // seed number.
        const int format = FormatByte(argv[i]);
        if (format < 0)
            continue;
        std::ifstream in(argv[i], std::ios::binary);
        std::string bytes(1, static_cast<char>(format));
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
        // Control byte 1 takes the place of the format byte. The string holds at least that one
        // byte even when the file gave none, so substr(1) stays in range and may be empty.
        Write(corpus / formatEntries[format] / ("seed-" + std::to_string(n++)), "\x01" + bytes.substr(1));
        bytes[0] = static_cast<char>(bytes[0] | 64);
        Write(corpus / "picture" / ("seed-" + std::to_string(n++)), bytes);
    }
    return 0;
}
