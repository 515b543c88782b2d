#pragma once
// Hostile-input entries: each feeds one byte string to one reader of the programs, the way the programs
// meet it, and checks what must hold whatever the bytes say. Where a program reads a file, the bytes are
// written to that file first, so the one text reader (non-blocking open, regular files only, size bound,
// byte-order mark) is part of every run. Shared by the libFuzzer targets, the replay of kept fixtures and
// the reader tests. A broken promise aborts with a message, which both libFuzzer and CTest report.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumivane::hometest
{
class EnvOverride;
} // namespace lumivane::hometest

namespace lumivane::fuzz
{

using Bytes = std::span<const std::uint8_t>;

struct Entry
{
    const char* name; // the fuzzer is fuzz_<name>; its kept fixtures are in fixtures/<name>/
    void (*feed)(Bytes bytes);
};

// Every entry: numbers, settings, setfile, links, triggers, config, userdirs, picture, and one per
// picture format: jpeg, png, gif, webp, bmp, tiff.
std::span<const Entry> Entries();
// The entry of that name, or null.
const Entry* FindEntry(std::string_view name);

// The picture entry reads bytes[0] as the format (its low 3 bits index pictureExtensions, modulo 6;
// bit 3 asks for a decode fitted to 256 x 256; bits 4 and 5 are the engine loader's detail level;
// bit 6 set loads the rest as a disk picture through the engine, clear decodes it from memory as an
// embedded picture) and the rest as the picture.
constexpr const char* pictureExtensions[] = {".jpg", ".png", ".gif", ".webp", ".bmp", ".tif"};

// A fresh show folder as the current directory (Sets, Pictures, Logs, and a pool Pictures/Fuzz of four
// small pictures a.bmp to d.bmp for the links to stack), with HOME and XDG_CONFIG_HOME inside it, and
// the engine headless on the null render backend with empty registries. One at a time; the destructor
// frees the engine state, puts the directory and environment back and removes the folder.
class Scratch
{
public:
    Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch();

    [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
    // The folder user-dirs.dirs and the home edition's configuration live in.
    [[nodiscard]] std::filesystem::path ConfigHome() const { return root_ / "home/.config"; }

private:
    std::filesystem::path previous_;
    std::filesystem::path root_;
    std::unique_ptr<hometest::EnvOverride> home_;
    std::unique_ptr<hometest::EnvOverride> configHome_;
};

} // namespace lumivane::fuzz
