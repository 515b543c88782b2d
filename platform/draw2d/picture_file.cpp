// Reading picture files: the format from the file name, the bytes (a disk file read once, regular files
// only), the header and the pixel cap, then the format's own reader into a row sink.
#include "platform/draw2d/picture_file.h"

#include "platform/system/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace lumivane
{

// Turns a PictureSource into an RGBA pixmap in two stages. OpenUncapped picks the format, gathers
// the bytes and parses the header; Decode later runs the matching reader on the same bytes. The
// format is chosen once, from the name, and kept in the PictureFile, so header reader and decoder
// agree. Open adds the pixel cap, while ReadPictureSize goes round it to size pictures that Open
// would refuse. Failures travel through the optional why pointer, and DecodePicture chains both
// stages.
TFreeImage::TFreeImage(TPixmap pixmap) : pixmap_(std::move(pixmap))
{
    if (pixmap_)
    {
        width = pixmap_->Width();
        height = pixmap_->Height();
        // Taken as full size for now; DecodePicture overwrites both when the pixels were scaled.
        pictureWidth = width;
        pictureHeight = height;
    }
}

namespace
{

using Kind = detail::PictureFormat;

// The formats read, by file name extension (compared without regard to case). Only readers that have
// stood up to fuzzing belong here; a file of any other format is not a picture.
struct ReadFormat
{
    // Stored without the dot, because KindOf cuts the name just after it.
    std::string_view extension;
    Kind kind;
};
constexpr ReadFormat readFormats[] = {
    {"jpg", Kind::Jpeg},  {"jpeg", Kind::Jpeg}, {"jpe", Kind::Jpeg},  {"jif", Kind::Jpeg},
    {"jfif", Kind::Jpeg}, {"png", Kind::Png},   {"gif", Kind::Gif},   {"webp", Kind::Webp},
    {"bmp", Kind::Bmp},   {"tif", Kind::Tiff},  {"tiff", Kind::Tiff},
};

bool SameLetters(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The size test must come first: std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The format of a file name's extension (after the last dot of its last path part).
std::optional<Kind> KindOf(std::string_view name)
{
    // Cutting the directories off first keeps their dots out: "set.png/cover" has no extension,
    // while "set.v2/cover.PNG" is a PNG. A name ending in a dot gives an empty extension, which
    // matches no entry.
    const std::size_t slash = name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view extension = file.substr(dot + 1);
    for (const ReadFormat& f : readFormats)
        if (SameLetters(extension, f.extension))
            return f.kind;
    return std::nullopt;
}

// A disk picture's bytes: opened once without blocking, checked as a regular file on the descriptor
// itself (nothing can be put in its place between the check and the read), at most
// maxPictureFileBytes. Nothing when it cannot be read whole.
std::optional<std::vector<uint8_t>> ReadDiskFile(std::string_view name)
{
    int64_t size = 0;
    const int fd = OpenRegularFile(std::string(name), O_RDONLY, &size);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    // The size is judged before the buffer is allocated, so an oversized file costs no memory.
    // Both outcomes fall through to the close below.
    if (size > 0 && size <= maxPictureFileBytes)
    {
        bytes.emplace(static_cast<std::size_t>(size));
        std::size_t at = 0;
        while (at < bytes->size())
        {
            // One read may return less than asked, so the loop goes on from what has arrived. A
            // file that grows meanwhile is read only up to the size found at opening.
            const ssize_t got = ::read(fd, bytes->data() + at, bytes->size() - at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            at += static_cast<std::size_t>(got);
        }
        // A file cut short while it was read is read as far as it goes.
        bytes->resize(at);
        if (at == 0)
            bytes.reset();
    }
    ::close(fd);
    return bytes;
}

std::optional<detail::PictureHeader> ReadHeader(Kind kind, std::span<const uint8_t> bytes)
{
    switch (kind)
    {
    case Kind::Jpeg:
        return detail::ReadJpegHeader(bytes);
    case Kind::Png:
        return detail::ReadPngHeader(bytes);
    case Kind::Gif:
        return detail::ReadGifHeader(bytes);
    case Kind::Webp:
        return detail::ReadWebpHeader(bytes);
    case Kind::Bmp:
        return detail::ReadBmpHeader(bytes);
    case Kind::Tiff:
        return detail::ReadTiffHeader(bytes);
    }
    // Reached only by a value that none of the cases names.
    return std::nullopt;
}

void Fail(PictureFailure* why, PictureFailure reason)
{
    if (why != nullptr)
        *why = reason;
}

} // namespace

bool IsKnownPictureName(std::string_view name)
{
    return KindOf(name).has_value();
}

PictureSize ReadPictureSize(const PictureSource& source)
{
    const std::optional<PictureFile> file = PictureFile::OpenUncapped(source, nullptr);
    if (!file)
        return {};
    return {file->Width(), file->Height()};
}

// The bytes span is only a view: embedded data is not copied and must outlive this object.
PictureFile::PictureFile(Format format, std::vector<uint8_t> owned, std::span<const uint8_t> bytes,
                         detail::PictureHeader header)
    : format_(format), owned_(std::move(owned)), bytes_(bytes), header_(header)
{
}

std::span<const uint8_t> PictureFile::Bytes() const noexcept
{
    // An empty owned_ marks an embedded source, which works because ReadDiskFile never hands back
    // an empty vector. The span is made anew on each call, since a stored one would still point
    // into the old buffer after the object is copied.
    return owned_.empty() ? bytes_ : std::span<const uint8_t>(owned_);
}

std::optional<PictureFile> PictureFile::OpenUncapped(const PictureSource& source, PictureFailure* why)
{
    Fail(why, PictureFailure::None);
    // Settled before any disk access, so a name of no read format never opens a file.
    const std::optional<Kind> kind = KindOf(source.name);
    if (!kind)
    {
        Fail(why, PictureFailure::UnknownFormat);
        return std::nullopt;
    }
    std::vector<uint8_t> owned;
    std::span<const uint8_t> bytes = source.bytes;
    if (!source.embedded)
    {
        auto read = ReadDiskFile(source.name);
        if (!read)
        {
            Fail(why, PictureFailure::Unreadable);
            return std::nullopt;
        }
        owned = std::move(*read);
        // Bytes passed along with a disk source are ignored.
        bytes = {};
    }
    const std::span<const uint8_t> all = owned.empty() ? bytes : std::span<const uint8_t>(owned);
    if (all.empty())
    {
        Fail(why, PictureFailure::Unreadable);
        return std::nullopt;
    }
    const auto header = ReadHeader(*kind, all);
    if (!header || header->width < 1 || header->height < 1)
    {
        Fail(why, PictureFailure::Unreadable);
        return std::nullopt;
    }
    return PictureFile(*kind, std::move(owned), bytes, *header);
}

std::optional<PictureFile> PictureFile::Open(const PictureSource& source, PictureFailure* why)
{
    std::optional<PictureFile> file = OpenUncapped(source, why);
    if (!file)
        return std::nullopt;
    // The two counts can differ: a GIF with a 10 x 10 frame on a 20000 x 10000 screen declares
    // 200,000,000 pixels, above the cap of 134,217,728, and is refused. The product is widened to
    // 64 bits because two int32_t sizes can overflow 32.
    if (file->header_.declaredPixels > maxPicturePixels ||
        int64_t{file->Width()} * file->Height() > maxPicturePixels)
    {
        Fail(why, PictureFailure::TooLarge);
        return std::nullopt;
    }
    return file;
}

int64_t PictureFile::PeakBytes(TargetSize target) const
{
    // Embedded bytes add nothing here, as owned_ is empty for them.
    return detail::DecodePeakBytes(header_, target) + static_cast<int64_t>(owned_.size());
}

TPixmap PictureFile::Decode(TargetSize target, const std::stop_token& cancel, PictureFailure* why) const
{
    Fail(why, PictureFailure::None);
    detail::RowSink sink(target);
    const std::span<const uint8_t> bytes = Bytes();
    bool decoded = false;
    switch (format_)
    {
    case Format::Jpeg:
        decoded = detail::DecodeJpeg(bytes, header_, target, sink, cancel);
        break;
    case Format::Png:
        decoded = detail::DecodePng(bytes, header_, target, sink, cancel);
        break;
    case Format::Gif:
        decoded = detail::DecodeGif(bytes, header_, target, sink, cancel);
        break;
    case Format::Webp:
        decoded = detail::DecodeWebp(bytes, header_, target, sink, cancel);
        break;
    case Format::Bmp:
        decoded = detail::DecodeBmp(bytes, header_, target, sink, cancel);
        break;
    case Format::Tiff:
        decoded = detail::DecodeTiff(bytes, header_, target, sink, cancel);
        break;
    }
    // Rows already in the sink are dropped when the reader fails, so no partial picture gets out.
    TPixmap pixmap = decoded ? sink.Finish() : nullptr;
    // Readers return plain false for broken data and for a stop alike, so the token decides the
    // reason.
    if (!pixmap)
        Fail(why, cancel.stop_requested() ? PictureFailure::Cancelled : PictureFailure::Unreadable);
    return pixmap;
}

TFreeImage DecodePicture(const PictureSource& source, TargetSize target, PictureFailure* why,
                         const std::stop_token& cancel)
{
    const std::optional<PictureFile> file = PictureFile::Open(source, why);
    if (!file)
        return {};
    TFreeImage image(file->Decode(target, cancel, why));
    if (image)
    {
        // A 4000 x 3000 picture decoded to 400 x 300 keeps width 400 but reports pictureWidth
        // 4000. A failed decode leaves all four sizes at 0.
        image.pictureWidth = file->Width();
        image.pictureHeight = file->Height();
    }
    return image;
}

TPixmap LoadPictureFilePixmap(const PictureSource& source, PictureFailure* why)
{
    return DecodePicture(source, {}, why).Pixmap();
}

} // namespace lumivane
