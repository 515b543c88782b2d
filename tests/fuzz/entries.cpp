/*
 * Feeds raw bytes to one parser or loader at a time and aborts through Require when the result
 * breaks a promise that has to hold for any input. A constexpr table ties names to feed functions,
 * and FindEntry looks one up for a caller. Most feeders write their bytes to a relative path and
 * then run the reader on it, so a Scratch must be alive first: its constructor makes the folders,
 * moves the current directory there and starts the engine headless. Engine registries and globals
 * outlive a single call, so feeders that fill them empty or reset them before returning.
 */
#include "tests/fuzz/entries.h"

#include "engine/element.h"
#include "engine/globals.h"
#include "engine/links.h"
#include "engine/menus.h"
#include "engine/picture.h"
#include "engine/pool.h"
#include "engine/set.h"
#include "home/config.h"
#include "home/volumes.h"
#include "kiosk/settings.h"
#include "platform/draw2d/picture_file.h"
#include "platform/scene/entity.h"
#include "platform/scene/pixmap.h"
#include "platform/system/numbers.h"
#include "tests/engine/element_test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/home/home_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace lumivane::fuzz
{

namespace
{

namespace fs = std::filesystem;

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG. The flush comes
// first because abort need not write out buffered streams.
void Require(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::fflush(stderr);
    std::abort();
}

// The view borrows the caller's bytes and has no terminating zero, so it must not outlive them or
// be passed on as a C string.
std::string_view AsText(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void WriteFile(const fs::path& path, Bytes bytes)
{
    // Truncation matters because the same path is written for input after input: a shorter one
    // must not keep the tail of the last.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string_view text = AsText(bytes);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the check, since a failed write may only show when the buffer is flushed.
    out.close();
    Require(static_cast<bool>(out), "the scratch file can be written");
}

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// --- The entries ---

void FeedNumbers(Bytes bytes)
{
    const std::string_view text = AsText(bytes);
    const std::int64_t wide = ParseLong(text);
    // For example, 3000000000 must come out of ParseInteger as 2147483647, not as its low 32 bits.
    Require(ParseInteger(text) == std::clamp<std::int64_t>(wide, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()),
            "the 32-bit integer rule is the 64-bit one saturated");
    const double real = ParseReal(text);
    Require(std::isfinite(real), "a real read from text is finite");
    Require(std::isfinite(ParseFloat(text)), "a float read from text is finite");
    // Truncating 2.7 gives 2, within the bound of 3.7. The comparison is made in double because
    // the magnitude of the smallest 32-bit integer does not fit in 32 bits.
    const std::int32_t truncated = TruncToInt(real);
    Require(std::fabs(static_cast<double>(truncated)) <= std::fabs(real) + 1.0,
            "truncation never grows a value");
    // Run only for the conversion itself, which the sanitizers watch; the result carries no
    // promise.
    static_cast<void>(TruncToLong(real));
    // Seventeen significant digits are enough to restore any finite double exactly. The finiteness
    // check above has to pass first, as a NaN never equals itself.
    Require(ParseReal(FormatReal("%.17g", real)) == real, "a formatted real reads back as itself");
}

void FeedSettings(Bytes bytes)
{
    WriteFile("Settings.txt", bytes);
    const KioskSettings s = ReadKioskSettings("Settings.txt");
    Require(s.fileRead, "a regular settings file is read");
    Require(s.textureLevel >= 0 && s.textureLevel <= 6, "the texture level stays in 0..6");
    Require(s.vramScope > 0, "the texture budget is positive");
    Require(s.autoActivateMs >= 0, "the auto-open time is never negative");
}

void FeedSetFile(Bytes bytes)
{
    WriteFile("Sets/Fuzz.set", bytes);
    // The result of 1 relies on "Fuzz" not being listed yet, which is why the registry is emptied
    // at the end of each run.
    Require(AddSetByName("Fuzz") == 1, "a regular set file is read and listed");
    Require(!allSets.empty() && allSets.front()->name == "Fuzz", "the set is listed under its file name");
    for (const auto& set : allSets)
    {
        for (const intobject& shape : set->shapesQue)
            Require(shape.value >= 1 && shape.value <= 18, "only shapes 1..18 are queued");
        Require(!HasLineEnd(set->picturePath) && !HasLineEnd(set->nextSet), "a list holds no line end");
    }
    FreeAllSets();
}

void FeedLinks(Bytes bytes)
{
    WriteFile("Pictures/Fuzz/links.vnl", bytes);
    TElementLinkList links;
    links.LoadLinksFile("Pictures/Fuzz/links.vnl");
    for (const TElementLink& link : links.links)
        Require(!HasLineEnd(link.parent) && !HasLineEnd(link.child), "a name holds no line end");

    // Written and read back, the links are the same, unless a second byte-order mark now leads the file.
    if (links.links.empty() || !links.links.front().parent.starts_with("\xEF\xBB\xBF"))
    {
        // Saved under another name so that links.vnl still holds the raw input when the pool reads
        // it below.
        Require(links.SaveLinksFile("links.out"), "the links can be written");
        TElementLinkList again;
        again.LoadLinksFile("links.out");
        // Checked before the loop, which indexes both lists with the same i.
        Require(again.links.size() == links.links.size(), "as many links read back as written");
        for (std::size_t i = 0; i < links.links.size(); ++i)
            Require(again.links[i].parent == links.links[i].parent &&
                        again.links[i].child == links.links[i].child,
                    "every link reads back as written");
    }

    // The pool turns the links into stacks: every walk down or up a stack ends. (Parent and child need
    // not agree: a later link of the same child replaces only the child's parent.)
    TElementPool pool;
    pool.init("Fuzz", 0, 0);
    for (const auto& element : pool.elements)
    {
        // A walk without repeats visits at most as many elements as the pool holds, so with four
        // pictures a fifth step proves a loop. The count also ends the walk, which would otherwise
        // hang.
        std::size_t depth = 0;
        for (auto at = element; at; at = at->childElement.lock())
            Require(++depth <= pool.elements.size(), "no stack loops downwards");
        depth = 0;
        for (auto at = element; at; at = at->parentElement.lock())
            Require(++depth <= pool.elements.size(), "no stack loops upwards");
    }
    pool.Free();
}

void FeedTriggers(Bytes bytes)
{
    WriteFile("Menus/Fuzz/Triggers.vnt", bytes);
    for (const auto& trigger : LoadTriggers("Menus/Fuzz/Triggers.vnt"))
    {
        Require(trigger && !trigger->imageName.empty() && !trigger->target.empty(),
                "no trigger names nothing");
        Require(!HasLineEnd(trigger->imageName) && !HasLineEnd(trigger->target), "a name holds no line end");
    }
}

void FeedConfig(Bytes bytes)
{
    WriteFile(configFileName, bytes);
    // Settings left by an earlier input would otherwise show through where this file sets nothing.
    ResetHomeGlobals();
    LoadConfig();
    Require(textureLevel >= minTextureLevel && textureLevel <= maxTextureLevel,
            "the texture level stays in its range");
    Require(timeOptionIndex >= 0 && timeOptionIndex < static_cast<std::int32_t>(timeOptions.size()),
            "the time option stays inside the table");
    Require(!HasLineEnd(pictureFolder), "the picture folder holds no line end");
    ResetHomeGlobals();
    ResetTuningGlobals();
}

void FeedUserDirs(Bytes bytes)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // Checked before the path is built from it, since a null pointer is not a valid path.
    Require(configHome != nullptr, "the scratch folder sets XDG_CONFIG_HOME");
    WriteFile(fs::path(configHome) / "user-dirs.dirs", bytes);
    for (const std::int32_t kind : {customDirPictures, customDirMusic, customDirVideos})
    {
        const std::string dir = GetCustomDir(kind);
        Require(dir.empty() || dir.front() == '/', "a user folder is absolute");
        // The length test lets the root folder "/" through, where the only slash is also the last
        // character.
        Require(dir.size() <= 1 || dir.back() != '/', "a user folder has no trailing slash");
        Require(!HasLineEnd(dir), "a user folder holds no line end");
    }
}

// The sizes a picture entry decodes to: its own, a square texture, a wide one, one pixel high.
constexpr TargetSize pictureTargets[] = {{0, 0}, {256, 256}, {64, 32}, {512, 1}};

// One memory decode of `picture` under the name `name` (which picks the reader), to one of the targets.
void DecodeChecked(const std::string& name, Bytes picture, std::size_t targetIndex)
{
    const PictureSource source{name, picture, true};
    // Runs the size reader on the same bytes even when the decode below refuses them.
    static_cast<void>(ReadPictureSize(source));
    const TargetSize target = pictureTargets[targetIndex % std::size(pictureTargets)];
    PictureFailure why = PictureFailure::None;
    const TFreeImage image = DecodePicture(source, target, &why);
    // Refusing a picture is a valid outcome; the promises cover only what was decoded.
    if (!image)
        return;
    Require(image.width > 0 && image.height > 0, "a decoded picture has pixels");
    // Widened before multiplying: 70000 x 70000 is 4.9 billion, which overflows 32 bits.
    Require(static_cast<int64_t>(image.pictureWidth) * image.pictureHeight <= maxPicturePixels,
            "no picture above the pixel cap is decoded");
    if (target.width > 0)
        Require(image.width == target.width && image.height == target.height,
                "a decode comes out at its target size");
    Require(PixmapFormat(image.Pixmap()) == PF_RGBA8888, "a decoded picture is an RGBA pixmap");
}

void FeedPicture(Bytes bytes)
{
    if (bytes.empty())
        return;
    constexpr std::size_t formats = std::size(pictureExtensions);
    // The low three bits reach 7 but there are six extensions, so 6 and 7 wrap round to .jpg and
    // .png. A first byte of 0x0B gives .webp, and its bit 3 selects the 256 x 256 target.
    const std::string name = std::string("fuzz") + pictureExtensions[(bytes[0] & 7) % formats];
    DecodeChecked(name, bytes.subspan(1), (bytes[0] & 8) != 0 ? 1 : 0);
}

bool IsPowerOfTwo(int32_t n)
{
    // 64 & 63 is 0, while 48 & 47 leaves 32. Testing the sign first rejects zero and keeps n - 1
    // from overflowing.
    return n > 0 && (n & (n - 1)) == 0;
}

// The engine's loader on the same bytes as a disk picture: texture sizing, rescaling and the sprite's
// aspect. Bits 4 and 5 of the format byte give the detail level (64 to 512 pixels).
void FeedPictureFile(Bytes bytes)
{
    if (bytes.empty())
        return;
    const std::string path =
        std::string("Pictures/fuzz") + pictureExtensions[(bytes[0] & 7) % std::size(pictureExtensions)];
    WriteFile(path, bytes.subspan(1));
    ignoreList.clear(); // else the one path fails once and is never read again
    const int32_t level = (bytes[0] >> 4) & 3;
    const TPixmap pixmap = LoadPicturePixmap(path, static_cast<float>(level));
    if (!pixmap)
        return;
    const int32_t limit = TextureSizeForDetail(level);
    Require(IsPowerOfTwo(PixmapWidth(pixmap)) && IsPowerOfTwo(PixmapHeight(pixmap)),
            "a picture's texture has power-of-two sides");
    Require(PixmapWidth(pixmap) <= limit && PixmapHeight(pixmap) <= limit,
            "a texture keeps to its detail level");
    Require(lastPictureWidth > 0 && lastPictureHeight > 0, "a loaded picture has a size for its aspect");
    const Entity sprite = SpriteFromPixmap(pixmap, Entity{}, 0);
    Require(static_cast<bool>(sprite), "a loaded picture becomes a sprite");
    // Freed here so that sprites do not pile up over a long run.
    FreeEntity(sprite);
}

// Bit 6 of the format byte picks the road, so a picture at the pixel cap costs one decode, not two.
void FeedPictureEitherWay(Bytes bytes)
{
    // Empty input has no format byte to test and goes to FeedPicture, which returns at once.
    if (!bytes.empty() && (bytes[0] & 64) != 0)
        FeedPictureFile(bytes);
    else
        FeedPicture(bytes);
}

// One entry per picture format: bytes[0] picks the target (its low 2 bits) and, with bit 2 set, the
// engine's disk load at detail level 0-3 (bits 4 and 5) instead of the memory decode; the rest is the
// picture.
template <std::size_t format> void FeedFormat(Bytes bytes)
{
    if (bytes.empty())
        return;
    if ((bytes[0] & 4) != 0)
    {
        // The input is read-only, so the format byte is rewritten in a copy.
        std::vector<std::uint8_t> tagged(bytes.begin(), bytes.end());
        // Puts the fixed format in the low bits and keeps the detail level: for format 3, 0x24
        // becomes 0x23, a .webp at level 2.
        tagged[0] = static_cast<std::uint8_t>(format | (bytes[0] & 0x30));
        FeedPictureFile(tagged);
        return;
    }
    DecodeChecked(std::string("fuzz") + pictureExtensions[format], bytes.subspan(1), bytes[0] & 3u);
}

// The FeedFormat numbers index pictureExtensions, so the two tables must be reordered together.
constexpr Entry entries[] = {
    {"numbers", FeedNumbers},   {"settings", FeedSettings},
    {"setfile", FeedSetFile},   {"links", FeedLinks},
    {"triggers", FeedTriggers}, {"config", FeedConfig},
    {"userdirs", FeedUserDirs}, {"picture", FeedPictureEitherWay},
    {"jpeg", FeedFormat<0>},    {"png", FeedFormat<1>},
    {"gif", FeedFormat<2>},     {"webp", FeedFormat<3>},
    {"bmp", FeedFormat<4>},     {"tiff", FeedFormat<5>},
};

} // namespace

std::span<const Entry> Entries()
{
    return entries;
}

// Compares text, not pointers. The returned pointer stays valid for the whole program because the
// table is static.
const Entry* FindEntry(std::string_view name)
{
    for (const Entry& entry : entries)
    {
        if (name == entry.name)
            return &entry;
    }
    return nullptr;
}

Scratch::Scratch()
{
    // Taken before the directory changes, so the destructor can go back.
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "lumivane-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern then holds the
    // real folder name.
    Require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    root_ = pattern;
    for (const char* sub : {"Logs", "Sets", "Pictures/Fuzz", "Menus/Fuzz", "home/.config"})
        fs::create_directories(root_ / sub);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
        testing_support::WriteBmp(root_ / "Pictures/Fuzz" / name, 32, 32);
    fs::current_path(root_);
    home_ = std::make_unique<hometest::EnvOverride>("HOME", (root_ / "home").string());
    // ConfigHome() is built from root_, which must be set by now.
    configHome_ = std::make_unique<hometest::EnvOverride>("XDG_CONFIG_HOME", ConfigHome().string());

    ResetTuningGlobals();
    ResetHomeGlobals();
    enginetest::StartHeadlessShow(640, 480);
}

// Undoes the constructor roughly in reverse, ending the engine while its folder still exists.
Scratch::~Scratch()
{
    enginetest::EndHeadlessShow();
    ResetTuningGlobals();
    ResetHomeGlobals();
    configHome_.reset();
    home_.reset();
    std::error_code error;
    // Leaves the folder before deleting it. The error_code overloads matter because an exception
    // escaping a destructor would end the program.
    fs::current_path(previous_, error);
    fs::remove_all(root_, error);
}

} // namespace lumivane::fuzz
