#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace lumivane
{

// Largest file ReadFileBytes and TextReader read, in bytes. Every text file the programs read is a few
// kilobytes; the bound keeps a link to a huge or endless file from taking all memory.
constexpr std::int64_t maxTextFileBytes = std::int64_t{64} << 20;

// Reads an 8-bit text file line by line. Lines end at LF; every CR byte is dropped; bytes are kept
// as they are (no re-encoding). A UTF-8 byte-order mark at the very start is skipped, so a file saved
// by an editor that writes one reads the same as without it. Reading past the end gives "" (a missing
// line reads as empty). The whole file is read when opened (through ReadFileBytes).
class TextReader
{
public:
    TextReader() = default;
    // Opens a disk file; IsOpen() tells whether it could be read. A file ReadFileBytes refuses (not a
    // regular file, too large) is not open and reads exactly like a missing one.
    explicit TextReader(const std::string& path);
    // Reads from bytes held elsewhere (an embedded file, a test, a fuzzer); the bytes are copied and
    // read exactly as a disk file with those bytes would be.
    static TextReader FromBytes(std::span<const std::uint8_t> bytes);

    [[nodiscard]] bool IsOpen() const { return open_; }
    // The next line without its LF and without any CR; "" past the end or when not open.
    std::string ReadLine();
    // True when no byte is left to read (also when not open).
    [[nodiscard]] bool Eof() const { return pos_ >= text_.size(); }

private:
    void SkipByteOrderMark();

    std::string text_;
    std::size_t pos_ = 0;
    bool open_ = false;
};

// Writes an 8-bit text file; every line ends with CR LF. Move-only; closes in its destructor.
class TextWriter
{
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    TextWriter(TextWriter&& other) noexcept;
    TextWriter& operator=(TextWriter&& other) noexcept;
    ~TextWriter();

    // Creates the file anew (an existing one is emptied). False when it cannot be created, or when the
    // path names something other than a regular file (a FIFO, device or socket): it never blocks.
    [[nodiscard]] bool Open(const std::string& path);
    // Opens the file to add lines at its end, creating it when missing; what it holds is kept. Only a
    // regular file is opened: a pipe or device of that name is refused at once, never waited on.
    [[nodiscard]] bool OpenAppend(const std::string& path);
    [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
    // Writes text + CR LF. False when not open or the write failed.
    bool WriteLine(std::string_view text);
    // Writes text as it is, no line end.
    bool Write(std::string_view text);
    // Pushes buffered bytes to the operating system, so they are in the file when this returns.
    bool Flush();
    void Close();
    // The errno of the last call above that failed (EBADF when not open); 0 since a successful open.
    [[nodiscard]] int LastError() const { return error_; }

private:
    bool Failed(int error);

    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// The whole of a disk file as bytes; false (and bytes empty) when it cannot be read. Never blocks and
// reads only regular files (symlinks followed): a FIFO, folder, device or socket is refused after the
// open, as is a file larger than maxTextFileBytes (also one that grows past it while being read).
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::string& bytes);

} // namespace lumivane
