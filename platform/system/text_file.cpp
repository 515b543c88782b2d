#include "platform/system/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace lumivane
{

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes.clear();
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes.append(buffer, got);
        if (got < sizeof buffer)
        {
            ok = std::ferror(file) == 0;
            break;
        }
    }
    std::fclose(file);
    return ok;
}

TextReader::TextReader(const std::string& path)
{
    open_ = ReadFileBytes(path, text_);
    if (!open_)
        text_.clear();
}

TextReader TextReader::FromBytes(std::span<const std::uint8_t> bytes)
{
    TextReader reader;
    reader.text_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    reader.open_ = true;
    return reader;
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
    pos_ = end < text_.size() ? end + 1 : end;
    return line;
}

TextWriter::TextWriter(TextWriter&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept
{
    if (this != &other)
    {
        Close();
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

TextWriter::~TextWriter()
{
    Close();
}

bool TextWriter::Open(const std::string& path)
{
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool TextWriter::OpenAppend(const std::string& path)
{
    Close();
    // Non-blocking, so that opening a pipe of that name cannot wait for a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return false;
    }
    file_ = ::fdopen(fd, "ab");
    if (file_ == nullptr)
        ::close(fd);
    return file_ != nullptr;
}

bool TextWriter::Write(std::string_view text)
{
    if (file_ == nullptr)
        return false;
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
}

bool TextWriter::WriteLine(std::string_view text)
{
    const bool wrote = Write(text);
    return Write("\r\n") && wrote;
}

bool TextWriter::Flush()
{
    return file_ != nullptr && std::fflush(file_) == 0;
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
