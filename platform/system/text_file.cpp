#include "platform/system/text_file.h"

#include "platform/system/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lumivane
{

namespace
{

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int Get() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool ReadBounded(const std::string& path, std::string& bytes)
{
    std::int64_t size = 0;
    const FileDescriptor file(OpenRegularFile(path, O_RDONLY, &size));
    if (file.Get() < 0 || size > maxTextFileBytes)
        return false;
    // The size is only a hint: the file may grow while it is read, and files under /proc say 0.
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (static_cast<std::int64_t>(bytes.size()) + got > maxTextFileBytes)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Opens path for writing (created when missing; `flags` adds O_TRUNC or O_APPEND) as a stdio stream,
// only when it is a regular file and without waiting for the reader of a pipe of that name. Null on
// failure.
std::FILE* OpenRegularForWriting(const std::string& path, int flags, const char* mode)
{
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT | flags);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr)
    {
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return file;
}

} // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
    if (ReadBounded(path, bytes))
        return true;
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}

TextReader::TextReader(const std::string& path)
{
    open_ = ReadFileBytes(path, text_);
    SkipByteOrderMark();
}

TextReader TextReader::FromBytes(std::span<const std::uint8_t> bytes)
{
    TextReader reader;
    reader.text_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    reader.open_ = true;
    reader.SkipByteOrderMark();
    return reader;
}

// Only at the very start: a mark further on is text like any other.
void TextReader::SkipByteOrderMark()
{
    if (std::string_view(text_).starts_with(byteOrderMark))
        pos_ = byteOrderMark.size();
}

std::string TextReader::ReadLine()
{
    std::string line;
    if (pos_ >= text_.size())
        return line;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string::npos)
        end = text_.size();
    line.reserve(end - pos_);
    for (std::size_t i = pos_; i < end; ++i)
    {
        if (text_[i] != '\r')
            line.push_back(text_[i]);
    }
    // For the bytes a, CR, LF, b the first call finds the LF at 2 and moves to 3; the second finds
    // none, returns b and stops at 4, the end.
    pos_ = end < text_.size() ? end + 1 : end;
    return line;
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), error_(std::exchange(other.error_, 0))
{
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept
{
    if (this != &other)
    {
        Close();
        file_ = std::exchange(other.file_, nullptr);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

TextWriter::~TextWriter()
{
    Close();
}

// Keeps why a call failed; errno 0 (a short write that set nothing) is reported as an I/O error.
bool TextWriter::Failed(int error)
{
    error_ = error != 0 ? error : EIO;
    return false;
}

bool TextWriter::Open(const std::string& path)
{
    Close();
    file_ = OpenRegularForWriting(path, O_TRUNC, "wb");
    if (file_ == nullptr)
        return Failed(errno);
    error_ = 0;
    return true;
}

bool TextWriter::OpenAppend(const std::string& path)
{
    Close();
    file_ = OpenRegularForWriting(path, O_APPEND, "ab");
    if (file_ == nullptr)
        return Failed(errno);
    error_ = 0;
    return true;
}

bool TextWriter::Write(std::string_view text)
{
    if (file_ == nullptr)
        return Failed(EBADF);
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        return Failed(errno);
    return true;
}

bool TextWriter::WriteLine(std::string_view text)
{
    const bool wrote = Write(text);
    // The line end is attempted even when the text failed, and either failure gives false.
    return Write("\r\n") && wrote;
}

bool TextWriter::Flush()
{
    if (file_ == nullptr)
        return Failed(EBADF);
    errno = 0;
    if (std::fflush(file_) != 0)
        return Failed(errno);
    return true;
}

void TextWriter::Close()
{
    if (file_ != nullptr)
    {
        std::fclose(file_);
        file_ = nullptr;
    }
}

} // namespace lumivane
